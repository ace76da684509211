// The editing panel of the main window: what it shows of the current
// document's selected line and of the document's own values, and how its
// edits reach the document.
//
// The panel knows the document it shows and nothing else of the window: the
// window builds its controls and hands them over, tells it which document is
// current and when to show the current line again; the panel tells back by
// signals (a status text, a script shown, a quest changed, the texts
// replaced). Every edit is one step of the document's undo stack.
#pragma once

#include "Class_CodePage.h"
#include "Header_KovaTypes.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWidget;
class TDlgCommand;
class TDlgDocument;
class TDlgNode;

// One row of the animation table: the name shown in the drop-down list, the
// code stored in a line's Animation field, and the row's list position.
struct TAnimation
{
  const char* Name;
  int Value;
  int ItemIndex;
};

inline constexpr std::array<TAnimation, 19> TAnimations = {{
    {"Default", 0, 0},          {"No Animation", 88, 1},
    {"Taunt", 28, 2},           {"Greeting", 29, 3},
    {"Listen", 30, 4},          {"Worship", 33, 5},
    {"Salute", 34, 6},          {"Bow", 35, 7},
    {"Steal", 37, 8},           {"Talk Normal", 38, 9},
    {"Talk Pleading", 39, 10},  {"Talk Forceful", 40, 11},
    {"Talk Laughing", 41, 12},  {"Victory (Fighter)", 44, 13},
    {"Victory (Mage)", 45, 14}, {"Victory (Thief)", 46, 15},
    {"Look Far", 48, 16},       {"Drink", 70, 17},
    {"Read", 71, 18},
}};

// The controls of the panel that show the selected line's values and the
// document's; the panel's table (Class_DlgPanel.cpp) says which field each
// one edits.
enum TPanelControl {
  ctlSpeaker,
  ctlText,
  ctlActive,
  ctlActivePreview,
  ctlScript,
  ctlScriptPreview,
  ctlAnimation,
  ctlSound,
  ctlQuest,
  ctlQuestEntry,
  ctlComments,
  ctlNoZoom,
  ctlEndNormal,
  ctlEndAbort,
  ctlFilePreview
};

// The panel's controls, built by the window.
struct TPanelWidgets
{
  QLineEdit* edSpeaker;
  QPlainTextEdit* meText;
  QToolButton* bbtToken;
  QPushButton* btLangs;
  QComboBox* cbActive;
  QPlainTextEdit* meActive;
  QComboBox* cbScript;
  QPlainTextEdit* meScript;
  QComboBox* cbAnim;
  QLineEdit* edSound;
  QLineEdit* edQuest;
  QPlainTextEdit* meComments;
  QCheckBox* ckNoZoom;
  QComboBox* cbNormal;
  QComboBox* cbAbort;
  QPlainTextEdit* meFile;
};

class TDlgPanel : public QObject
{
  Q_OBJECT

public:
  // Window is the parent of every box the panel shows.
  TDlgPanel(QWidget* Window, const TPanelWidgets& Widgets);

  // The document whose line and values the panel shows and edits; nullptr
  // for none.
  void SetDocument(TDlgDocument* Document);
  TDlgDocument* Document() const;
  // Fills the script lists and the document's values.
  void ShowDocument();

  // Shows the document's current line (it has one).
  void ShowNode();
  // After the node controls were enabled: a link's comment stays editable,
  // a reply has no speaker.
  void ShowNodeKind();
  // The "Current File" page shows the document's values (and the end
  // script's preview).
  void ShowFileValues();
  // The script preview of one of the four script boxes, and for the line's
  // two the keys its parameters may use (ScriptShown).
  void cbActiveChange(QComboBox* Sender);
  void EnableNodeControls(bool Enabled);
  // The "Current File" page's controls.
  void EnableDocumentControls(bool Enabled);
  // Empties the line's controls, and with WithDocument the "Current File"
  // page.
  void ClearPanel(bool WithDocument);
  // Tells in a box of characters typed into a control that could not be
  // stored, once the user leaves the line or the document.
  void ReportUnstorable();
  // Whether the panel is filling its controls (their changes edit nothing).
  bool IsUpdating() const;
  // The language key of the text the text box shows.
  int32_t ShownTextKey() const { return FTextKey; }

  static int AnimToIndex(uint32_t Value);
  static int IndexToAnim(int Index);

Q_SIGNALS:
  // A text for the status bar; empty clears it.
  void StatusMessage(const QString& Text);
  // The condition's script (Pointer) or the action's is now Name.
  void ScriptShown(bool Pointer, const QString& Name);
  // The line's quest changed: it offers other entries.
  void QuestChanged();
  // The line's texts were replaced from the languages editor: the line must
  // be shown again.
  void TextsReplaced();

private:
  friend struct TfmMurmeloProbe;

  void Connect();
  // A panel control changed.
  void ctrlChange(TPanelControl Control);
  void btLangsClick();
  // The one way every edit of the panel reaches a node or a document.
  void ApplyEdit(std::unique_ptr<TDlgCommand> Command);
  // A line without a text of its own shows its reference's text in the text
  // box, greyed and in italics, where typing replaces it.
  void ShowReference(const TDlgNode* Line);
  // The italics follow whether the box shows the reference's text.
  void FollowReferenceLook();
  // A line's text as the panel shows it, in the code page of the texts shown.
  QString PanelText(const std::string& Bytes) const;
  // The bytes of a control's text in LanguageId's code page; false (nothing
  // to store) while the text holds characters the page cannot store, which
  // the status bar then names.
  bool PanelEncode(QObject* Control, const QString& Text, int LanguageId, std::string& Bytes);

  QWidget* FWindow;
  TPanelWidgets W;
  TDlgDocument* FDocument = nullptr;
  bool FUpdating = false;
  // The language whose code page the panel shows the selected line in.
  int FPanelLanguage = NoLanguage;
  // The language key of the text meText shows: the one its edits store.
  int32_t FTextKey = 0;
  // The control whose text holds characters its code page cannot store, the
  // characters and the language; nothing of that text has been stored.
  QObject* FUnstorableControl = nullptr;
  QString FUnstorable;
  int FUnstorableLanguage = NoLanguage;
  // The line breaks to store edits of meText and meComments with.
  QString FTextLineBreak;
  QString FCommentLineBreak;
  // The text box shows the line's reference while it is empty.
  bool FReferenceShown = false;
};

inline TDlgDocument* TDlgPanel::Document() const
{
  return FDocument;
}

inline bool TDlgPanel::IsUpdating() const
{
  return FUpdating;
}
