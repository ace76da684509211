// The localized string editor "Edit String": the text of one conversation
// line in every game language and both genders, and the language table that
// maps the game's language ids to the names shown.
//
// The window edits a private copy of the caller's loc string and writes it
// back only on OK. Each language is shown and edited in its own code page; a
// text that is shown and not edited keeps its exact bytes, and an edit holding
// characters that the language's page cannot store is never stored: the user
// is told which characters they are, and OK is refused until they are gone.
//
// How the panel runs it:
//
//   TfmLocString Editor(this, &Node->Text);
//   Dialogs().RunModal(Editor);   // Node->Text changed only by OK
#pragma once

#include "Class_DlgNode.h" // TGffLocString, the text a line carries
#include "Class_TalkTables.h"

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// One row of the language table: the name shown and the game's language id.
struct TLanguage
{
  const char* Name;
  int32_t LangId;
};

inline constexpr std::array<TLanguage, 10> TLangName = {{
    {"English", 0},
    {"French", 1},
    {"German", 2},
    {"Italian", 3},
    {"Spanish", 4},
    {"Polish", 5},
    {"Korean", 128},
    {"Chinese Traditional", 129},
    {"Chinese Simplified", 130},
    {"Japanese", 131},
}};

// The id of the first row named exactly Name (letter case counts); 0 for none.
int32_t LangNameToId(const QString& Name);
// The name of the first row with LangId; empty for none.
QString LangIdToName(int32_t LangId);
// Each character once, as itself and by its code point: "ł" (U+0142).
QString DescribeCharacters(const QString& Characters);

class TfmLocString : public QDialog
{
  Q_OBJECT

public:
  // LocString may be nullptr: the window then edits an empty text and
  // writes nothing back. Tables, when given, give the text of the string's
  // reference, which the window shows beside the texts it edits.
  TfmLocString(QWidget* Owner, TGffLocString* LocString, const TTalkTables* Tables = nullptr);
  ~TfmLocString() override;

  // The string's talk table reference and its text (read only). The group
  // is hidden for a string without a reference, the text without a text to
  // show.
  QGroupBox* gbStrRef;
  QLabel* lbStrRef;
  QPlainTextEdit* meStrRefText;
  QGroupBox* gbLang;
  QComboBox* cbLang;
  QPlainTextEdit* meText;
  // Names the characters of meText that its language cannot store; hidden
  // while every character can be stored.
  QLabel* lbUnstorable;
  QRadioButton* rbMale;
  QRadioButton* rbFemale;
  QPushButton* btOK;
  QPushButton* btCancel;

private Q_SLOTS:
  void cbLangChange();
  void meTextChange();
  void rbClick(QRadioButton* Sender);
  void btOKClick();

private:
  void FormCreate();
  void ShowReference(const TTalkTables* Tables);
  // The language id of the selected name (0, English, without a selection).
  int32_t ShownLanguage() const;
  // When the text in meText cannot be stored, tells the user with Outcome
  // after the characters, and answers true.
  bool ReportUnstorable(const QString& Outcome);

  TGffLocString* FTarget;
  std::unique_ptr<TGffLocString> FWork;
  bool FUpdating = false;
  // The line break of the text shown, kept when it is edited.
  QString FLineBreak;
  // The characters of meText that cannot be stored (empty when it is
  // stored), and the language they cannot be stored in.
  QString FUnstorable;
  int32_t FUnstorableLanguage = 0;
};
