/*
 * Checks how an open conversation tracks unsaved changes, how a list of open conversations drives
 * its tabs and undo group, and how a conversation travels to and from a JSON text file. The tests
 * push undo commands into a document, then save, undo or close it, and look at captions, signals,
 * tab texts and what ended up on disk. No user is involved: message box answers, wizard handlers
 * and file names are queued in a shared script object, so they have to be queued before the call
 * that opens the dialog. Saves go into temporary folders, which leaves the fixture files as they
 * are. The JSON tests build on the manager's fixture class and add helpers that read, write and
 * compare file contents.
 */
#include "Class_DocumentManager.h"

#include "Class_DlgCommands.h"
#include "Class_DlgJson.h"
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

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Uses EXPECT rather than ASSERT because gtest's fatal checks need a function returning void. A
// file that fails to open is therefore still returned, and the caller's own checks have to stop
// the test. With an empty Resource nothing is picked, as for a plain .dlg file.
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
  // The new value is worked out when the command is made, from the value the document has then.
  // Two edits made and pushed in turn therefore go 0 to 1 and back to 0, so each must be pushed
  // before the next is made.
  return std::make_unique<TDlgSetFileValueCommand>(Document.Values, dffPreventZoomIn,
                                                   uint32_t(Document.Values.PreventZoomIn ? 0 : 1));
}

std::string InFolder(const QTemporaryDir& Folder, const char* Name)
{
  // encodeName gives the path in the byte encoding the platform uses for file names, which is the
  // form the std::string paths here carry.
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

  // Two toggles bring the value back to what was loaded, yet the document counts as modified: the
  // position on the undo stack decides, not a comparison of values.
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
  // One step redone puts the stack at position 1 with a second step still ahead of it, so the save
  // below marks position 1 as the saved one.
  Document->UndoStack->redo();
  QSignalSpy Names(Document.get(), &TDlgDocument::NameChanged);
  // The name has no extension on purpose: the document adds ".dlg", as the display name below
  // shows.
  ASSERT_EQ(Document->SaveAsFile(InFolder(Folder, "saved"), nullptr), rcOK);
  EXPECT_FALSE(Document->IsModified());
  EXPECT_EQ(Names.count(), 1);
  EXPECT_EQ(Document->DisplayName(), QStringLiteral("saved.dlg"));
  Document->UndoStack->undo();
  EXPECT_TRUE(Document->IsModified());
  // Pushing from position 0 deletes the undone steps, the saved position 1 among them. The stack
  // passes position 1 again on the way back, but with a different step below it, so it no longer
  // counts as saved.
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
  // The test saves into the module, so it works on a copy and the fixture keeps its contents.
  ASSERT_TRUE(QFile::copy(QString::fromStdString(FixturePath("mod/sample.mod")), QString::fromStdString(Module)));
  std::shared_ptr<TKovaFile> File = OpenFile(Module, "1to4.dlg");
  TDlgLoadResult Result;
  std::unique_ptr<TDlgDocument> Document = TDlgDocument::Load(File, "1to4", Result);
  ASSERT_TRUE(Document);
  ASSERT_TRUE(Document->Scripts);
  // Must be read before the push, which flips the value. It is the same expression ZoomEdit uses,
  // so it holds what the saved copy should contain.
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

  // A second file object reads the module from disk, so the check does not rest on anything File
  // still holds in memory.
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
  // Window owns the tabs, label and progress bar as their Qt parent, so the raw pointers are not
  // deleted here. Members are built in the order of their declaration: Documents comes last
  // because it is handed the others, and for the same reason it is destroyed first, while they
  // still exist.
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
    // The handler runs later, when the dialog opens, so Path is captured by value. The cast to a
    // reference throws if some other dialog turns up in the wizard's place. The file name is
    // queued before the click, because the click is what leads to the file dialog that takes it.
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
  // The first document loaded became the current one, and the second only joined the list.
  EXPECT_EQ(Documents.Current(), Documents.Document(0)) << "loading leaves the current one";
  EXPECT_EQ(Documents.UndoGroup()->stacks().size(), 2);

  Tabs->Tabs()->setCurrentIndex(1);
  EXPECT_EQ(Documents.Current(), Documents.Document(1));
  EXPECT_EQ(Documents.UndoGroup()->activeStack(), Documents.Document(1)->UndoStack.get());
  Documents.Document(1)->Push(ZoomEdit(*Documents.Document(1)));
  EXPECT_EQ(Tabs->Tabs()->tabText(1), QStringLiteral("kpb_banker.dlg *"));
  // The undo goes through the group, so it reaches the second document only because its stack is
  // the active one.
  Documents.UndoGroup()->undo();
  EXPECT_EQ(Tabs->Tabs()->tabText(1), QStringLiteral("kpb_banker.dlg"));
}

TEST_F(Manager, TheCloseQuestionKeepsTheDocumentUnlessTheUserLetsItGo)
{
  NEED_FIXTURES();
  Load("1to4.dlg");
  Load("kpb_banker.dlg");
  // Valid only until the close that succeeds below; it must not be used after that.
  TDlgDocument* Banker = Documents.Document(1);
  Banker->Push(ZoomEdit(*Banker));
  int Closing = 0;
  // Counts closes that really happen: a close the user calls off must not announce itself to
  // listeners.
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
  // The remaining document was never edited, so no answer is queued. The messages were cleared
  // first because the earlier questions are still recorded.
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
  // The document at index 1 stays unmodified, to show that saving all passes over it.
  for (int Index : {0, 2})
    Documents.Document(Index)->Push(ZoomEdit(*Documents.Document(Index)));

  // The first wizard is cancelled: the second document is never asked about.
  Script.ModalHandlers.push_back([](QDialog&) { return int(QDialog::Rejected); });
  // Documents 0 and 2 both need saving, but the cancelled wizard for document 0 ends the run, so
  // one dialog is shown and both stay modified.
  EXPECT_FALSE(Documents.SaveAll());
  EXPECT_EQ(Script.Modals.size(), 1u);
  EXPECT_TRUE(Documents.Document(0)->IsModified());
  EXPECT_TRUE(Documents.Document(2)->IsModified());

  // Handlers are used up in the order they are queued: the first serves document 0, the second
  // document 2.
  ScriptSaveAsDlg(Folder.filePath(QStringLiteral("first")));
  ScriptSaveAsDlg(Folder.filePath(QStringLiteral("third")));
  EXPECT_TRUE(Documents.SaveAll());
  // The count includes the cancelled wizard from before: 1 + 2 = 3. A question about the
  // unmodified document would make it 4.
  EXPECT_EQ(Script.Modals.size(), 3u) << "the unmodified one is not asked about";
  for (int Index = 0; Index < 3; ++Index)
    EXPECT_FALSE(Documents.Document(Index)->IsModified()) << Index;
  EXPECT_TRUE(QFile::exists(Folder.filePath(QStringLiteral("first.dlg"))));
  EXPECT_TRUE(QFile::exists(Folder.filePath(QStringLiteral("third.dlg"))));
  EXPECT_EQ(Tabs->Tabs()->tabText(2), QStringLiteral("third.dlg"));
  EXPECT_EQ(Status->text(), QStringLiteral("third.dlg saved"));
}

} // namespace

// -- The JSON form ------------------------------------------------------------

class JsonForm : public Manager
{
protected:
  // Returns a value, so a failed open can only be noted with EXPECT; the result is then an empty
  // array.
  static QByteArray Contents(const QString& Path)
  {
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << Path.toStdString();
    return File.readAll();
  }

  // A failed ASSERT leaves only this function, which is why callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well. The file is closed when File goes out of
  // scope, so the bytes can be read back once this returns.
  static void Write(const QString& Path, const QByteArray& Bytes)
  {
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly)) << Path.toStdString();
    File.write(Bytes);
  }

  // The lines of Before and After that differ, side by side.
  static std::vector<std::pair<QByteArray, QByteArray>> ChangedLines(const QByteArray& Before,
                                                                     const QByteArray& After)
  {
    // Lines are paired by position, so one inserted line would make the lines after it look
    // changed too. The size check reports that case, and the loop stops at the shorter list to
    // stay in range.
    const QList<QByteArray> Old = Before.split('\n');
    const QList<QByteArray> New = After.split('\n');
    EXPECT_EQ(Old.size(), New.size()) << "an edit of a text adds or drops no line";
    std::vector<std::pair<QByteArray, QByteArray>> Changed;
    for (qsizetype Index = 0; Index < std::min(Old.size(), New.size()); ++Index)
      if (Old[Index] != New[Index])
        Changed.emplace_back(Old[Index], New[Index]);
    return Changed;
  }

  // The first entry (made when there is none) gets Text, typed.
  void EditFirstLine(TDlgDocument& Document, const std::string& Text)
  {
    // Pushing runs the command at once, so the entry exists when the next statement asks for the
    // first child. On an empty conversation this helper therefore takes two undo steps, otherwise
    // one.
    if (!Document.Tree->FirstTopLevel()->FirstChild())
      Document.Push(std::make_unique<TDlgAddCommand>(*Document.Tree, nullptr));
    Document.Push(MakeTypedTextCommand(*Document.Tree->FirstTopLevel()->FirstChild()->Data(), Text));
  }

  // Created afresh for each test and removed with its contents at the end.
  QTemporaryDir Folder;
};

// A file named from the current folder (as a shell names it) is known by its
// whole path: its save starts there, wherever the editor's current folder is
// by then.
TEST_F(JsonForm, AFileNamedFromTheCurrentFolderSavesWhereItCameFrom)
{
  const QString Path = Folder.filePath(QStringLiteral("relative.dlg.json"));
  ASSERT_NO_FATAL_FAILURE(Write(Path, R"({"__data_type": "DLG ", "EntryList": {"type": "list", "value": []},
                                  "ReplyList": {"type": "list", "value": []},
                                  "StartingList": {"type": "list", "value": []}})"));
  // The current folder belongs to the whole process, so it is put back before the save. That also
  // makes the test meaningful: by then the bare name would no longer lead to the file.
  const QString Before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Folder.path()));
  Documents.OpenFiles({QStringLiteral("relative.dlg.json")});
  ASSERT_TRUE(QDir::setCurrent(Before));
  ASSERT_EQ(Documents.Count(), 1);
  ScriptSaveAsDlg(Path);
  ASSERT_TRUE(Documents.Save(*Documents.Document(0)));
  EXPECT_EQ(Script.FileDialogFolders.last(), Path);
}

TEST_F(JsonForm, AFixtureSavesBackByteForByteAndAnEditChangesOnlyItsLine)
{
  NEED_FIXTURES();
  const QString Path = Folder.filePath(QStringLiteral("ta_dibbler.dlg.json"));
  const QByteArray Original = Contents(QString::fromStdString(FixturePath("json/ta_dibbler.dlg.json")));
  ASSERT_NO_FATAL_FAILURE(Write(Path, Original));

  Documents.OpenFiles({Path});
  ASSERT_EQ(Documents.Count(), 1);
  EXPECT_TRUE(Script.Messages.empty());
  TDlgDocument& Document = *Documents.Document(0);
  EXPECT_TRUE(Document.JsonForm);

  // Save offers the file it came from; taking it writes the same form.
  ScriptSaveAsDlg(Path);
  // Nothing has been edited yet, but an explicit save still writes the file, so the comparison
  // below covers a full load and save.
  ASSERT_TRUE(Documents.Save(Document));
  EXPECT_EQ(Script.FileDialogFolders.last(), Path) << "the save starts at the JSON file itself";
  EXPECT_EQ(Script.FileDialogFilters.last(), QStringLiteral("DLG file (*.dlg);;DLG file, JSON form (*.dlg.json)"));
  EXPECT_EQ(Contents(Path), Original);

  EditFirstLine(Document, "An edited first line");
  ScriptSaveAsDlg(Path);
  ASSERT_TRUE(Documents.Save(Document));
  EXPECT_FALSE(Document.IsModified());
  const auto Changed = ChangedLines(Original, Contents(Path));
  // Compared with the original bytes, exactly one line may differ. This also relies on the fixture
  // already having a first entry, since adding one would add lines.
  ASSERT_EQ(Changed.size(), 1u);
  EXPECT_TRUE(Changed[0].second.contains("An edited first line")) << Changed[0].second.toStdString();
}

// Without the fixtures: a conversation saved as JSON opens again in that
// form, keeps it under a name that does not say so, and leaves it for a
// plain ".dlg" name.
TEST_F(JsonForm, TheFormFollowsTheFileItCameFromAndTheNameSavedTo)
{
  // Made directly, not through the manager, so the manager's list holds only the two files opened
  // below.
  std::unique_ptr<TDlgDocument> Made = TDlgDocument::CreateNew("new");
  EditFirstLine(*Made, "Hello there");
  const std::string Json = InFolder(Folder, "made.dlg.json");
  ASSERT_EQ(Made->SaveAsFile(Json, nullptr), rcOK);
  EXPECT_TRUE(Made->JsonForm);
  EXPECT_EQ(Made->FileName, Json) << "no \".dlg\" goes after a JSON name";
  const QByteArray Text = Contents(QString::fromStdString(Json));
  ASSERT_TRUE(Text.startsWith('{')) << Text.left(40).toStdString();

  // The JSON form under a ".dlg" name: the opener knows it by its content.
  const QString Disguised = Folder.filePath(QStringLiteral("disguised.dlg"));
  ASSERT_NO_FATAL_FAILURE(Write(Disguised, Text));
  Documents.OpenFiles({QString::fromStdString(Json), Disguised});
  ASSERT_EQ(Documents.Count(), 2);
  EXPECT_TRUE(Script.Messages.empty());
  for (int Index = 0; Index < 2; ++Index)
    EXPECT_TRUE(Documents.Document(Index)->JsonForm) << Index;
  EXPECT_EQ(Documents.Document(0)->Tree->FirstTopLevel()->FirstChild()->Data()->Text.GetDefault(), "Hello there");

  TDlgDocument& Other = *Documents.Document(1);
  EditFirstLine(Other, "Changed");
  // Saving under the document's own file name keeps the JSON form, although the name ends in
  // ".dlg". The save to plain.dlg below is to another file, and there the name decides: the
  // document leaves the JSON form.
  ASSERT_TRUE(Documents.SaveAsFile(Other, QFile::encodeName(Disguised).toStdString()));
  EXPECT_TRUE(Contents(Disguised).startsWith('{')) << "its own file keeps the form it came in";

  const std::string Binary = InFolder(Folder, "plain.dlg");
  ASSERT_TRUE(Documents.SaveAsFile(Other, Binary));
  EXPECT_FALSE(Other.JsonForm);
  // The binary format starts with its type and version, where the JSON text starts with a brace.
  EXPECT_TRUE(Contents(QString::fromStdString(Binary)).startsWith("DLG V3.2"));
  TDlgLoadResult Result;
  EXPECT_NE(TDlgDocument::Load(OpenFile(Binary), {}, Result), nullptr);
}

TEST_F(JsonForm, FailuresAreToldAndWriteNothing)
{
  // A damaged JSON file: the box says where.
  const QString Broken = Folder.filePath(QStringLiteral("broken.dlg.json"));
  ASSERT_NO_FATAL_FAILURE(Write(Broken, "{\"__data_type\": \"DLG \",\n  \"Delay\": }\n"));
  Documents.OpenFiles({Broken});
  EXPECT_EQ(Documents.Count(), 0);
  ASSERT_EQ(Script.Messages.size(), 1u);
  EXPECT_TRUE(Script.Messages[0].Text.contains(QStringLiteral("line 2"))) << Script.Messages[0].Text.toStdString();

  // A text with a byte Windows-1252 has no character for cannot go into the
  // JSON form: refused before the file is made, and the document stays as it
  // was.
  Script.Messages.clear();
  std::unique_ptr<TDlgDocument> Made = TDlgDocument::CreateNew("new");
  // The space after \x81 ends the escape. Without it the "b" of "byte" would be read as another
  // hex digit.
  EditFirstLine(*Made, std::string("bad \x81 byte"));
  TDlgDocument& Document = *Made;
  const std::string Json = InFolder(Folder, "refused.dlg.json");
  EXPECT_FALSE(Documents.SaveAsFile(Document, Json));
  ASSERT_EQ(Script.Messages.size(), 1u);
  EXPECT_TRUE(Script.Messages[0].Text.contains(QStringLiteral("Windows-1252"))) << Script.Messages[0].Text.toStdString();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Json)));
  EXPECT_TRUE(Document.IsModified());
  // The name is still empty, so a refused save has not tied the document to the file it failed to
  // write.
  EXPECT_TRUE(Document.FileName.empty());
}
