/*
 * Records each request in the public lists first, then answers it from the front of a scripted
 * queue. The open, save and folder choosers share one queue of names through NextFileName, so a
 * test lists names in the order the dialogs will open. Construction puts the object in place and
 * keeps the one it displaced, which destruction restores; nested objects must therefore end in
 * reverse order.
 */
#include "TestDialogs.h"

#include "Form_CrashReport.h"

TScriptedDialogs::TScriptedDialogs() : FPrevious(SetDialogs(this)) {}

TScriptedDialogs::~TScriptedDialogs()
{
  SetDialogs(FPrevious);
}

TModalResult TScriptedDialogs::MessageBox(QWidget* Parent, TMsgKind Kind, const QString& Title, const QString& Text,
                                          TMsgButtons Buttons)
{
  Messages.push_back({Kind, Title, Text, Buttons, Parent});
  if (Buttons == mbOK)
    return mrOK;
  if (Answers.empty())
    return mrYes;
  TModalResult Answer = Answers.front();
  Answers.pop_front();
  return Answer;
}

QString TScriptedDialogs::OpenFileName(QWidget*, const QString& Caption, const QString& Folder,
                                       const QString& Filter)
{
  return NextFileName(QStringLiteral("open"), Caption, Folder, Filter);
}

QString TScriptedDialogs::SaveFileName(QWidget*, const QString& Caption, const QString& Folder,
                                       const QString& Filter, bool ConfirmOverwrite)
{
  return NextFileName(ConfirmOverwrite ? QStringLiteral("save") : QStringLiteral("save-into"), Caption,
                      Folder, Filter);
}

QString TScriptedDialogs::NextFileName(const QString& Kind, const QString& Caption, const QString& Folder,
                                       const QString& Filter)
{
  // The four lists grow together, so one index describes the same dialog in all of them.
  FileDialogCaptions << Caption;
  FileDialogFolders << Folder;
  FileDialogFilters << Filter;
  FileDialogKinds << Kind;
  if (FileNames.empty())
    return QString();
  QString Name = FileNames.front();
  FileNames.pop_front();
  return Name;
}

QString TScriptedDialogs::FolderName(QWidget*, const QString& Caption, const QString& Folder)
{
  return NextFileName(QStringLiteral("folder"), Caption, Folder, QString());
}

int TScriptedDialogs::RunModal(QDialog& Dialog)
{
  TShownModal Shown{Dialog.objectName(), QString(), QString()};
  if (auto* Report = qobject_cast<TfmCrashReport*>(&Dialog)) {
    Shown.Kind = Report->Kind();
    Shown.Text = Report->Text();
  }
  Modals.push_back(Shown);
  if (ModalHandlers.empty())
    return QDialog::Rejected;
  // The handler leaves the queue before it runs, because it may open a modal window itself, which
  // must then get the next handler.
  auto Handler = std::move(ModalHandlers.front());
  ModalHandlers.pop_front();
  return Handler(Dialog);
}
