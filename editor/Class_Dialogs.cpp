/*
 * Shows message boxes, file dialogs and modal windows through one replaceable TDialogs object. The
 * helpers at the end build on MessageBox and reach it through Dialogs(), which picks the
 * replacement while one is set and the Qt dialogs otherwise. Answers come back as TModalResult, so
 * callers never see Qt's button codes.
 */
#include "Class_Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace {

// The real dialogs of the toolkit.
class TQtDialogs : public TDialogs
{
public:
  TModalResult MessageBox(QWidget* Parent, TMsgKind Kind, const QString& Title, const QString& Text,
                          TMsgButtons Buttons) override
  {
    QMessageBox Box(Parent);
    Box.setWindowTitle(Title);
    Box.setText(Text);
    switch (Kind) {
    case mkInformation:
      Box.setIcon(QMessageBox::Information);
      break;
    case mkWarning:
      Box.setIcon(QMessageBox::Warning);
      break;
    case mkError:
      Box.setIcon(QMessageBox::Critical);
      break;
    case mkConfirmation:
      Box.setIcon(QMessageBox::Question);
      break;
    }
    switch (Buttons) {
    case mbYesNo:
      Box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      // Enter answers Yes unless the user moves to another button.
      Box.setDefaultButton(QMessageBox::Yes);
      break;
    case mbYesNoCancel:
      Box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      Box.setDefaultButton(QMessageBox::Yes);
      // Escape and the frame's close button then count as Cancel, not as No.
      Box.setEscapeButton(QMessageBox::Cancel);
      break;
    case mbOK:
      Box.setStandardButtons(QMessageBox::Ok);
      break;
    }
    switch (Box.exec()) {
    case QMessageBox::Ok:
      return mrOK;
    case QMessageBox::Yes:
      return mrYes;
    case QMessageBox::No:
      return mrNo;
    case QMessageBox::Cancel:
      return mrCancel;
    default:
      // A box closed by its frame: the answer that changes nothing.
      return Buttons == mbYesNoCancel ? mrCancel : Buttons == mbYesNo ? mrNo : mrOK;
    }
  }

  QString OpenFileName(QWidget* Parent, const QString& Caption, const QString& Folder,
                       const QString& Filter) override
  {
    return QFileDialog::getOpenFileName(Parent, Caption, Folder, Filter);
  }

  QString SaveFileName(QWidget* Parent, const QString& Caption, const QString& Folder, const QString& Filter,
                       bool ConfirmOverwrite) override
  {
    // Qt asks before an existing file is chosen unless told not to, so the option is set only for
    // the false case.
    const QFileDialog::Options Options =
        ConfirmOverwrite ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite;
    return QFileDialog::getSaveFileName(Parent, Caption, Folder, Filter, nullptr, Options);
  }

  QString FolderName(QWidget* Parent, const QString& Caption, const QString& Folder) override
  {
    return QFileDialog::getExistingDirectory(Parent, Caption, Folder);
  }

  int RunModal(QDialog& Dialog) override { return Dialog.exec(); }
};

TQtDialogs RealDialogs;
// Not owned; nullptr stands for RealDialogs, so a replacement must outlive its time in place.
TDialogs* CurrentDialogs = nullptr;

} // namespace

TDialogs& Dialogs()
{
  return CurrentDialogs ? *CurrentDialogs : RealDialogs;
}

TDialogs* SetDialogs(TDialogs* Replacement)
{
  // Handing the returned pointer back restores the earlier state, so replacements can nest:
  // setting A returns nullptr, setting B then returns A, and setting A again undoes B.
  TDialogs* Previous = CurrentDialogs;
  CurrentDialogs = Replacement;
  return Previous;
}

QString ApplicationTitle()
{
  return QApplication::applicationDisplayName();
}

void ShowMessage(QWidget* Parent, const QString& Text)
{
  Dialogs().MessageBox(Parent, mkInformation, ApplicationTitle(), Text, mbOK);
}

void ShowError(QWidget* Parent, const QString& Text)
{
  Dialogs().MessageBox(Parent, mkError, ApplicationTitle(), Text, mbOK);
}

bool AskYesNo(QWidget* Parent, const QString& Text)
{
  // Any answer but mrYes counts as No, so a replacement that returns mrNone or mrCancel declines.
  return Dialogs().MessageBox(Parent, mkConfirmation, ApplicationTitle(), Text, mbYesNo) == mrYes;
}

bool WarnYesNo(QWidget* Parent, const QString& Text)
{
  return Dialogs().MessageBox(Parent, mkWarning, ApplicationTitle(), Text, mbYesNo) == mrYes;
}

TModalResult AskYesNoCancel(QWidget* Parent, const QString& Text)
{
  const TModalResult Answer =
      Dialogs().MessageBox(Parent, mkConfirmation, ApplicationTitle(), Text, mbYesNoCancel);
  // Whatever is neither Yes nor No, mrNone and mrOK included, becomes mrCancel, so callers have
  // three cases to handle.
  return Answer == mrYes || Answer == mrNo ? Answer : mrCancel;
}
