// The UI tests' entry: one application object of the editor's own kind (so
// its crash reporter is the one under test), on the offscreen platform, and a
// guard in place of the real dialogs so that a test which forgot to script a
// modal window fails instead of waiting for a user who never comes.
#include "Class_Application.h"
#include "Class_Dialogs.h"
#include "Class_Settings.h"

#include <QDialog>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class TUnscriptedDialogs : public TDialogs
{
public:
  TModalResult MessageBox(QWidget*, TMsgKind, const QString&, const QString& Text, TMsgButtons) override
  {
    ADD_FAILURE() << "message box without a script: " << Text.toStdString();
    return mrNo;
  }
  QString OpenFileName(QWidget*, const QString& Caption, const QString&, const QString&) override
  {
    ADD_FAILURE() << "file dialog without a script: " << Caption.toStdString();
    return QString();
  }
  QString SaveFileName(QWidget*, const QString& Caption, const QString&, const QString&, bool) override
  {
    ADD_FAILURE() << "file dialog without a script: " << Caption.toStdString();
    return QString();
  }
  QString FolderName(QWidget*, const QString& Caption, const QString&) override
  {
    ADD_FAILURE() << "folder dialog without a script: " << Caption.toStdString();
    return QString();
  }
  int RunModal(QDialog& Dialog) override
  {
    ADD_FAILURE() << "modal window without a script: " << Dialog.objectName().toStdString();
    return QDialog::Rejected;
  }
};

} // namespace

int main(int argc, char** argv)
{
  // The tests never need a display; running them by hand should not either.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (as the build does to register each one) runs none, so
  // it needs no application: no display, and nothing for the leak checker.
  if (::testing::GTEST_FLAG(list_tests))
    return RUN_ALL_TESTS();
  // What the windows remember, and the recovery files of unsaved changes,
  // go to a folder of this run's own, never to the data of whoever runs the
  // tests.
  QTemporaryDir SettingsFolder;
  qputenv("XDG_DATA_HOME", QFile::encodeName(SettingsFolder.filePath(QStringLiteral("data"))));
  TMurmeloApplication Application(argc, argv);
  TSettings::UseFile(SettingsFolder.filePath(QStringLiteral("murmelo.ini")));
  TUnscriptedDialogs Guard;
  SetDialogs(&Guard);
  int Result = RUN_ALL_TESTS();
  SetDialogs(nullptr);
  return Result;
}
