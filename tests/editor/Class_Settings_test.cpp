// What the editor remembers between runs: a window closed and made again
// stands as it stood, the recent files keep ten without repeats, and a file
// dialog starts where the last one of its kind was left. Every test program
// keeps its settings in a temporary folder of its own (EditorTestMain.cpp).
#include "Class_Settings.h"

#include "Class_DlgDocument.h"
#include "Class_MultiRowTabs.h"
#include "Fixtures.h"
#include "Form_Murmelo.h"
#include "Form_Wiz.h"
#include "TestDialogs.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

class Settings : public ::testing::Test
{
protected:
  void SetUp() override { TSettings::Open()->clear(); }

  std::unique_ptr<TfmMurmelo> Start()
  {
    auto Form = std::make_unique<TfmMurmelo>();
    Form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    QTest::qWait(50);
    return Form;
  }

  TScriptedDialogs Script;
};

TEST_F(Settings, TheWindowStandsAsTheLastRunLeftIt)
{
  QList<int> TreeSplit, PanelSplit;
  {
    auto Form = Start();
    Form->resize(800, 640);
    Form->move(40, 30);
    QTest::qWait(10);
    Form->Split1->setSizes({330, 254});
    Form->jSplit->setSizes({300, 480});
    Form->pcPages->setCurrentWidget(Form->tsBookmarks);
    Form->pcContext->setCurrentWidget(Form->tsOther);
    QTest::qWait(50);
    TreeSplit = Form->Split1->sizes();
    PanelSplit = Form->jSplit->sizes();
    ASSERT_TRUE(Form->close());
  }
  {
    auto Form = Start();
    EXPECT_EQ(Form->size(), QSize(800, 640));
    EXPECT_EQ(Form->Split1->sizes(), TreeSplit);
    EXPECT_EQ(Form->jSplit->sizes(), PanelSplit);
    EXPECT_EQ(Form->pcPages->currentWidget(), Form->tsBookmarks);
    EXPECT_EQ(Form->pcContext->currentWidget(), Form->tsOther);
    Form->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->isMaximized(); }, 2000));
    ASSERT_TRUE(Form->close());
  }
  auto Form = Start();
  EXPECT_TRUE(Form->isMaximized());
}

// A maximised window gives its extra height to the tree, not the panel.
TEST_F(Settings, ATallerWindowGivesItsHeightToTheTree)
{
  auto Form = Start();
  const int Tree = Form->Split1->sizes().value(0);
  const int Panel = Form->Split1->sizes().value(1);
  Form->resize(Form->width(), Form->height() + 300);
  QTest::qWait(50);
  EXPECT_GE(Form->Split1->sizes().value(0), Tree + 240);
  EXPECT_GE(Form->Split1->sizes().value(1), Panel);
}

TEST_F(Settings, RecentFilesKeepTenNewestFirstWithoutRepeats)
{
  // Absolute names on every system: the list compares files by them.
  QTemporaryDir Folder;
  ASSERT_TRUE(Folder.isValid());
  const auto File = [&Folder](int Index) { return Folder.filePath(QStringLiteral("f%1.dlg").arg(Index)); };
  for (int Index = 0; Index < 12; ++Index)
    TSettings::AddRecentFile(File(Index));
  TSettings::AddRecentFile(File(5));
  const QStringList Files = TSettings::RecentFiles();
  ASSERT_EQ(Files.size(), TSettings::MaxRecentFiles);
  EXPECT_EQ(Files.first(), File(5));
  EXPECT_EQ(Files.value(1), File(11));
  EXPECT_EQ(Files.count(File(5)), 1);
  EXPECT_FALSE(Files.contains(File(0)));
}

// An opened file becomes a recent one, offered on the Open button's menu,
// and choosing it there opens it.
TEST_F(Settings, AnOpenedFileIsOfferedOnTheOpenButton)
{
  NEED_FIXTURES();
  auto Form = Start();
  const QString Path = QString::fromStdString(FixturePath("dlg/kpb_banker.dlg"));
  Form->OpenFiles({Path});
  ASSERT_EQ(Form->DlgTabs->Tabs()->count(), 1);
  EXPECT_EQ(TSettings::RecentFiles().value(0), QFileInfo(Path).absoluteFilePath());
  ASSERT_TRUE(Form->mnRecent);
  EXPECT_EQ(Form->tbtOpen->menu(), Form->mnRecent);
  QMetaObject::invokeMethod(Form->mnRecent, "aboutToShow");
  ASSERT_FALSE(Form->mnRecent->actions().isEmpty());
  EXPECT_EQ(Form->mnRecent->actions().first()->text(), QFileInfo(Path).absoluteFilePath());
  Form->mnRecent->actions().first()->trigger();
  EXPECT_EQ(Form->DlgTabs->Tabs()->count(), 2);
  EXPECT_TRUE(Script.Messages.empty());
}

// The open dialog starts where the last one was left; a new document's save
// starts where the last save went.
TEST_F(Settings, FileDialogsStartInTheirLastFolder)
{
  QTemporaryDir Folder;
  const QString Dlg = Folder.filePath(QStringLiteral("first.dlg"));
  {
    auto Form = Start();
    Form->actNew->trigger();
    Script.ModalHandlers.push_back([&](QDialog& Dialog) {
      auto& Wiz = dynamic_cast<TfmWiz&>(Dialog);
      Wiz.rbSaveDlg->setChecked(true);
      Script.FileNames.push_back(Dlg);
      Wiz.btNext->click();
      return Wiz.result();
    });
    Form->actSave->trigger();
    ASSERT_TRUE(QFile::exists(Dlg));
    ASSERT_EQ(Script.FileDialogFolders.size(), 1);
    EXPECT_EQ(Script.FileDialogFolders[0], QString()) << "nothing remembered yet";
  }
  auto Form = Start();
  Form->actNew->trigger();
  Script.ModalHandlers.push_back([&](QDialog& Dialog) {
    auto& Wiz = dynamic_cast<TfmWiz&>(Dialog);
    Wiz.rbSaveDlg->setChecked(true);
    Wiz.btNext->click();
    return Wiz.result();
  });
  Form->actSave->trigger();
  ASSERT_EQ(Script.FileDialogFolders.size(), 2);
  EXPECT_EQ(Script.FileDialogFolders[1], QFileInfo(Dlg).absolutePath());

  Script.ModalHandlers.push_back([&](QDialog& Dialog) {
    auto& Wiz = dynamic_cast<TfmWiz&>(Dialog);
    Wiz.rbOpenDlg->setChecked(true);
    Script.FileNames.push_back(Dlg);
    Wiz.btNext->click();
    return Wiz.result();
  });
  Form->actOpen->trigger();
  Script.ModalHandlers.push_back([&](QDialog& Dialog) {
    auto& Wiz = dynamic_cast<TfmWiz&>(Dialog);
    Wiz.btNext->click();
    return Wiz.result();
  });
  Form->actOpen->trigger();
  ASSERT_EQ(Script.FileDialogFolders.size(), 4);
  EXPECT_EQ(Script.FileDialogFolders[3], QFileInfo(Dlg).absolutePath());
}

} // namespace
