// The panel's script parameters and journal entries: the tables under the
// condition and the action script, the keys a script's source reads, and the
// quests and entries of the module's journal.
//
// It knows the document it shows and nothing else of the window: the window
// builds the tables and the quest boxes, tells it which document is current,
// when to show the current line and which script each table's line names.
// Every change is one step of the document's undo stack.
#pragma once

#include "Header_KovaTypes.h"

#include <QObject>
#include <QString>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QWidget;
class TDlgDocument;
class TDlgNode;
class TScriptParamsTable;
struct TScriptParam;

// The controls of the parameters and the journal, built by the window. The
// quest's own text is the panel's; this part only offers the journal's tags
// in edQuest's completer.
struct TParamsWidgets
{
  TScriptParamsTable* sgActiveParams;
  TScriptParamsTable* sgScriptParams;
  QLineEdit* edQuest;
  QComboBox* cbQuestEntry;
};

class TParamsPanel : public QObject
{
  Q_OBJECT

public:
  // Window is the parent of every box the part shows.
  TParamsPanel(QWidget* Window, const TParamsWidgets& Widgets);

  // The document whose current line the part shows; nullptr for none.
  void SetDocument(TDlgDocument* Document);
  // Shows the document's current line: both tables and the journal.
  void ShowNode();
  // The condition parameters (Pointer) or the action parameters the panel
  // shows of Node: for a link, its own condition's and its line's actions.
  static std::vector<TScriptParam> ShownParams(const TDlgNode& Node, bool Pointer);
  // Fills both tables from the current node; a link's are read-only.
  void ShowScriptParams();
  // The keys the script ScriptName reads, offered in the key column of the
  // condition's table (Pointer) or the action's, and the hint that names
  // those the table lacks.
  void UpdateParamHints(bool Pointer, const QString& ScriptName);
  // The journal's quest tags for edQuest, and the entries of the current
  // line's quest in cbQuestEntry with the line's entry chosen.
  void ShowJournal();
  // The tables and the quest entry take edits, or only show.
  void SetEditable(bool Editable);
  // Empties the tables and the quest entry.
  void Clear();

private:
  // The user changed a table: its rows replace the node's list, or are
  // refused and the table shows the list again.
  void sgParamsEdited(TScriptParamsTable* Table);
  // The quest entry was typed or picked: its id is stored, or a text that
  // is no number is refused.
  void cbQuestEntryCommit();
  void UpdateParamHints(TScriptParamsTable* Table);
  // The code page of the current line's texts.
  int PanelLanguage() const;
  QString PanelText(const std::string& Bytes) const;

  QWidget* FWindow;
  TParamsWidgets W;
  TDlgDocument* FDocument = nullptr;
  bool FUpdating = false;
  // The scripts the line names, whose keys the tables offer.
  QString FActiveScript;
  QString FActionScript;
};
