// The one door through which the editor asks the user anything: message
// boxes, file dialogs and every other modal window go through TDialogs.
// Production code calls Dialogs(); the UI tests put a scripted TDialogs in its
// place, so that no test ever waits on a real modal window and every text the
// user would have seen can be checked.
#pragma once

#include <QString>

class QDialog;
class QWidget;

// The kind of a message box, which decides its icon.
enum TMsgKind { mkInformation, mkWarning, mkError, mkConfirmation };

// The buttons a message box offers.
enum TMsgButtons { mbOK, mbYesNo, mbYesNoCancel };

// What the user answered.
enum TModalResult { mrNone, mrOK, mrCancel, mrYes, mrNo };

// The interface every modal interaction goes through.
class TDialogs
{
public:
  virtual ~TDialogs() = default;

  // A message box titled Title with the text Text.
  virtual TModalResult MessageBox(QWidget* Parent, TMsgKind Kind, const QString& Title, const QString& Text,
                                  TMsgButtons Buttons) = 0;
  // A file-open dialog; an empty result means the user cancelled.
  virtual QString OpenFileName(QWidget* Parent, const QString& Caption, const QString& Folder,
                               const QString& Filter) = 0;
  // A file-save dialog; an empty result means the user cancelled. Without
  // ConfirmOverwrite the dialog does not ask before an existing file is
  // chosen: for a container that a dialog is saved into, the file is opened
  // and added to, not replaced, so the question would mislead.
  virtual QString SaveFileName(QWidget* Parent, const QString& Caption, const QString& Folder,
                               const QString& Filter, bool ConfirmOverwrite = true) = 0;
  // A folder dialog; an empty result means the user cancelled.
  virtual QString FolderName(QWidget* Parent, const QString& Caption, const QString& Folder) = 0;
  // Runs a window of the editor's own (the wizard, the language editor, the
  // crash report) modally and returns its result code.
  virtual int RunModal(QDialog& Dialog) = 0;
};

// The seam in use: the real dialogs unless a test has put its own in place.
TDialogs& Dialogs();
// Puts Replacement in place (nullptr brings the real dialogs back) and returns
// what was in place before. The caller keeps ownership of Replacement.
TDialogs* SetDialogs(TDialogs* Replacement);

// The application's title, which titles every message box.
QString ApplicationTitle();

// A plain information box with an OK button, titled with the application title.
void ShowMessage(QWidget* Parent, const QString& Text);
// Errors in an error box with one OK button.
void ShowError(QWidget* Parent, const QString& Text);
// A question in a confirmation box with Yes and No; true for Yes.
bool AskYesNo(QWidget* Parent, const QString& Text);
// A warning box with Yes and No; true for Yes.
bool WarnYesNo(QWidget* Parent, const QString& Text);
// A question in a confirmation box with Yes, No and Cancel: mrYes, mrNo or
// mrCancel (also when the box is closed by its frame or by Escape).
TModalResult AskYesNoCancel(QWidget* Parent, const QString& Text);

// The answer of every command that is not there yet.
inline constexpr const char* NotYetImplementedText = "Not yet implemented.";
