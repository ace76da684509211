#include "Class_DocumentManager.h"

#include "Class_DlgCommands.h"
#include "Class_DlgLoader.h"
#include "Class_DlgTabs.h"
#include "Fixtures.h"
#include "Form_Wiz.h"
#include "TestDialogs.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoGroup>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::shared_ptr<TKovaFile> OpenFile(const std::string& Path, const std::string& Resource = {})
{
  auto File = std::make_shared<TKovaFile>();
  EXPECT_EQ(File->Open(Path), rcOK) << Path;
  if (!Resource.empty())
    EXPECT_EQ(File->PickResource(Resource), rcOK) << Resource;
  return File;
}

// An edit of the file's values, the smallest step a document can take.
std::unique_ptr<TDlgCommand> ZoomEdit(TDlgDocument& Document)
{
  return std::make_unique<TDlgSetFileValueCommand>(Document.Values, dffPreventZoomIn,
                                                   uint32_t(Document.Values.PreventZoomIn ? 0 : 1));
}

std::string InFolder(const QTemporaryDir& Folder, const char* Name)
{
  return QFile::encodeName(Folder.filePath(QString::fromLatin1(Name))).toStdString();
}

// -- The document -------------------------------------------------------------

TEST(Document, ModifiedFollowsTheStackAndNothingElse)
{
  NEED_FIXTURES();
  TDlgLoadResult Result;
  std::unique_ptr<TDlgDocument> Document = TDlgDocument::Load(OpenFile(FixturePath("dlg/1to4.dlg")), {}, Result);
  ASSERT_TRUE(Document);
  QSignalSpy Changes(Document.get(), &TDlgDocument::ModifiedChanged);
  EXPECT_FALSE(Document->IsModified());
  EXPECT_EQ(Document->Caption(), QStringLiteral("1to4.dlg"));

  Document->Push(ZoomEdit(*Document));
  Document->Push(ZoomEdit(*Document));
  EXPECT_TRUE(Document->IsModified());
  EXPECT_EQ(Document->Caption(), QStringLiteral("1to4.dlg *"));
  ASSERT_EQ(Changes.count(), 1) << "told once, not per step";
  Document->UndoStack->undo();
  EXPECT_TRUE(Document->IsModified());
  Document->UndoStack->undo();
  EXPECT_FALSE(Document->IsModified()) << "back where it was opened";
  ASSERT_EQ(Changes.count(), 2);
  EXPECT_FALSE(Changes.last().at(0).toBool());

  // Saved after one step: undoing it leaves the saved state; a new step from
  // there drops the saved state for good.
  QTemporaryDir Folder;
  Document->UndoStack->redo();
  QSignalSpy Names(Document.get(), &TDlgDocument::NameChanged);
  ASSERT_EQ(Document->SaveAsFile(InFolder(Folder, "saved"), nullptr), rcOK);
  EXPECT_FALSE(Document->IsModified());
  EXPECT_EQ(Names.count(), 1);
  EXPECT_EQ(Document->DisplayName(), QStringLiteral("saved.dlg"));
  Document->UndoStack->undo();
  EXPECT_TRUE(Document->IsModified());
  Document->Push(ZoomEdit(*Document));
  Document->Push(ZoomEdit(*Document));
  Document->UndoStack->undo();
  Document->UndoStack->undo();
  EXPECT_TRUE(Document->IsModified()) << "the saved state is not on the stack any more";
}

TEST(Document, ANewDocumentIsUnmodifiedUntilItsFirstStep)
{
  std::unique_ptr<TDlgDocument> Document = TDlgDocument::CreateNew("New dialog");
  EXPECT_EQ(Document->Caption(), QStringLiteral("New dialog"));
  ASSERT_NE(Document->Tree->FirstTopLevel(), nullptr);
  EXPECT_EQ(TreeCaptionOf(*Document->Tree->FirstTopLevel()), "Root");
  Document->Push(ZoomEdit(*Document));
  EXPECT_EQ(Document->Caption(), QStringLiteral("New dialog *"));
}

TEST(Document, SavedIntoAContainerItBecomesThatResource)
{
  NEED_FIXTURES();
  QTemporaryDir Folder;
  const std::string Module = InFolder(Folder, "sample.mod");
  ASSERT_TRUE(QFile::copy(QString::fromStdString(FixturePath("mod/sample.mod")), QString::fromStdString(Module)));
  std::shared_ptr<TKovaFile> File = OpenFile(Module, "1to4.dlg");
  TDlgLoadResult Result;
  std::unique_ptr<TDlgDocument> Document = TDlgDocument::Load(File, "1to4", Result);
  ASSERT_TRUE(Document);
  ASSERT_TRUE(Document->Scripts);
  const uint32_t Zoom = Document->Values.PreventZoomIn ? 0 : 1;
  Document->Push(ZoomEdit(*Document));

  // A name no resource may carry changes nothing.
  EXPECT_EQ(Document->SaveIntoContainer(*File, "not a name!", {}, nullptr), rcBadResName);
  EXPECT_TRUE(Document->IsModified());
  EXPECT_EQ(Document->DisplayName(), QStringLiteral("sample.mod: 1to4"));

  QSignalSpy Names(Document.get(), &TDlgDocument::NameChanged);
  ASSERT_EQ(Document->SaveIntoContainer(*File, "copy_of_1to4", {}, nullptr), rcOK);
  EXPECT_FALSE(Document->IsModified());
  EXPECT_EQ(Names.count(), 1);
  EXPECT_EQ(Document->DisplayName(), QStringLiteral("sample.mod: copy_of_1to4"));

  TKovaFile Again(Module);
  ASSERT_EQ(Again.PickResource("copy_of_1to4.dlg"), rcOK);
  TDlgTree Tree;
  TDlgFileValues Values;
  ASSERT_EQ(LoadDialogTree(Again.Gff, Tree, Values), dlrOK);
  EXPECT_EQ(Values.PreventZoomIn, Zoom);
  EXPECT_EQ(Again.PickResource("1to4.dlg"), rcOK) << "the resource it came from stays";
}

// -- The manager --------------------------------------------------------------

class Manager : public ::testing::Test
{
protected:
  Manager()
      : Tabs(new TDlgTabs(&Window)), Status(new QLabel(&Window)), Progress(new QProgressBar(&Window)),
        Documents(&Window, Tabs, Status, Progress)
  {
  }

  void Load(const char* Name)
  {
    Documents.LoadDialog(OpenFile(FixturePath(std::string("dlg/") + Name)), {});
  }

  // The next wizard saves as the .dlg file Path.
  void ScriptSaveAsDlg(const QString& Path)
  {
    Script.ModalHandlers.push_back([this, Path](QDialog& Dialog) {
      auto& Wiz = dynamic_cast<TfmWiz&>(Dialog);
      Wiz.rbSaveDlg->setChecked(true);
      Script.FileNames.push_back(Path);
      Wiz.btNext->click();
      return Wiz.result();
    });
  }

  TScriptedDialogs Script;
  QWidget Window;
  TDlgTabs* Tabs;
  QLabel* Status;
  QProgressBar* Progress;
  TDocumentManager Documents;
};

TEST_F(Manager, TheTabsShowItsListAndTheUndoGroupFollowsTheCurrentOne)
{
  NEED_FIXTURES();
  int Created = 0;
  QObject::connect(&Documents, &TDocumentManager::DocumentCreated, [&](TDlgDocument&) { ++Created; });
  Load("1to4.dlg");
  Load("kpb_banker.dlg");
  ASSERT_EQ(Documents.Count(), 2);
  EXPECT_EQ(Created, 2);
  EXPECT_EQ(Tabs->Tabs()->count(), 2);
  EXPECT_EQ(Tabs->Tabs()->tabText(1), QStringLiteral("kpb_banker.dlg"));
  EXPECT_EQ(Documents.Current(), Documents.Document(0)) << "loading leaves the current one";
  EXPECT_EQ(Documents.UndoGroup()->stacks().size(), 2);

  Tabs->Tabs()->setCurrentIndex(1);
  EXPECT_EQ(Documents.Current(), Documents.Document(1));
  EXPECT_EQ(Documents.UndoGroup()->activeStack(), Documents.Document(1)->UndoStack.get());
  Documents.Document(1)->Push(ZoomEdit(*Documents.Document(1)));
  EXPECT_EQ(Tabs->Tabs()->tabText(1), QStringLiteral("kpb_banker.dlg *"));
  Documents.UndoGroup()->undo();
  EXPECT_EQ(Tabs->Tabs()->tabText(1), QStringLiteral("kpb_banker.dlg"));
}

TEST_F(Manager, TheCloseQuestionKeepsTheDocumentUnlessTheUserLetsItGo)
{
  NEED_FIXTURES();
  Load("1to4.dlg");
  Load("kpb_banker.dlg");
  TDlgDocument* Banker = Documents.Document(1);
  Banker->Push(ZoomEdit(*Banker));
  int Closing = 0;
  QObject::connect(&Documents, &TDocumentManager::DocumentClosing, [&](TDlgDocument&) { ++Closing; });

  Script.Answers = {mrCancel};
  EXPECT_FALSE(Documents.Close(1));
  ASSERT_EQ(Script.Messages.size(), 1u);
  EXPECT_EQ(Script.Messages[0].Text, QStringLiteral("Save changes to kpb_banker.dlg?"));
  EXPECT_EQ(Documents.Count(), 2);
  EXPECT_EQ(Closing, 0);

  // Yes with a cancelled wizard saves nothing and keeps it too.
  Script.Answers = {mrYes};
  Script.ModalHandlers.push_back([](QDialog&) { return int(QDialog::Rejected); });
  EXPECT_FALSE(Documents.Close(1));
  EXPECT_EQ(Documents.Count(), 2);

  Script.Answers = {mrNo};
  EXPECT_TRUE(Documents.Close(1));
  EXPECT_EQ(Documents.Count(), 1);
  EXPECT_EQ(Tabs->Tabs()->count(), 1);
  EXPECT_EQ(Closing, 1);

  // An unmodified document goes without a question.
  Script.Messages.clear();
  EXPECT_TRUE(Documents.CloseAll());
  EXPECT_TRUE(Script.Messages.empty());
  EXPECT_EQ(Documents.Count(), 0);
  EXPECT_EQ(Documents.Current(), nullptr);
}

TEST_F(Manager, SaveAllSavesEveryModifiedDocumentAndStopsAtTheFirstNotSaved)
{
  NEED_FIXTURES();
  QTemporaryDir Folder;
  Load("1to4.dlg");
  Load("kpb_banker.dlg");
  Load("legionmerch.dlg");
  for (int Index : {0, 2})
    Documents.Document(Index)->Push(ZoomEdit(*Documents.Document(Index)));

  // The first wizard is cancelled: the second document is never asked about.
  Script.ModalHandlers.push_back([](QDialog&) { return int(QDialog::Rejected); });
  EXPECT_FALSE(Documents.SaveAll());
  EXPECT_EQ(Script.Modals.size(), 1u);
  EXPECT_TRUE(Documents.Document(0)->IsModified());
  EXPECT_TRUE(Documents.Document(2)->IsModified());

  ScriptSaveAsDlg(Folder.filePath(QStringLiteral("first")));
  ScriptSaveAsDlg(Folder.filePath(QStringLiteral("third")));
  EXPECT_TRUE(Documents.SaveAll());
  EXPECT_EQ(Script.Modals.size(), 3u) << "the unmodified one is not asked about";
  for (int Index = 0; Index < 3; ++Index)
    EXPECT_FALSE(Documents.Document(Index)->IsModified()) << Index;
  EXPECT_TRUE(QFile::exists(Folder.filePath(QStringLiteral("first.dlg"))));
  EXPECT_TRUE(QFile::exists(Folder.filePath(QStringLiteral("third.dlg"))));
  EXPECT_EQ(Tabs->Tabs()->tabText(2), QStringLiteral("third.dlg"));
  EXPECT_EQ(Status->text(), QStringLiteral("third.dlg saved"));
}

} // namespace
