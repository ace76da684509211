/*
 * Exercises how unsaved changes to conversations are kept in a recovery folder and brought back at
 * the next start. The fixture opens documents through a TDocumentManager; edits pushed to a
 * document make it due for writing, which the manager's keeper does after a delay or at once
 * through WriteNow. MakeManager stands in for a restart: it drops the manager and builds another
 * on the same folder, and FindLeftBehind, OfferLeftBehind and Restore then work on what the
 * earlier run left. Answers to dialogs must be queued in Script before the call that shows them.
 * The last test checks the layout of the recovery dialog by itself.
 */
#include "Class_Recovery.h"

#include "Class_Application.h"
#include "Class_DlgCommands.h"
#include "Class_DlgSave.h"
#include "Class_DlgTabs.h"
#include "Class_DocumentManager.h"
#include "Class_Settings.h"
#include "Form_CrashReport.h"
#include "Form_Options.h"
#include "Form_Recovery.h"
#include "TestDialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QPushButton>
#include <QTreeWidget>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

// Runs the event loop until Done says so, for at most a generous while.
bool WaitFor(const std::function<bool()>& Done, int Milliseconds = 20000)
{
  QElapsedTimer Clock;
  Clock.start();
  // Done is asked before the clock, so a condition that already holds passes without waiting.
  // qWait keeps delivering events between the checks, which the keeper's delay needs in order to
  // run out.
  while (!Done()) {
    if (Clock.elapsed() > Milliseconds)
      return false;
    QTest::qWait(10);
  }
  return true;
}

// A line with Text added below "Root".
void AddLine(TDlgDocument& Document, const std::string& Text)
{
  // The plain pointer is taken before the move empties Add. The second command needs the node that
  // the first one made, so the two are pushed one after the other. A line therefore costs two
  // steps on the undo stack.
  auto Add = std::make_unique<TDlgAddCommand>(*Document.Tree, nullptr);
  TDlgAddCommand* Step = Add.get();
  Document.Push(std::move(Add));
  Document.Push(MakeTypedTextCommand(*Step->Node()->Data(), Text));
}

// The texts of the lines below "Root", in order.
std::vector<std::string> LineTexts(const TDlgDocument& Document)
{
  std::vector<std::string> Texts;
  // Expects a tree with a top-level node, which is "Root" here; a tree with nothing below it gives
  // an empty list.
  for (int Row = 0; Row < Document.Tree->FirstTopLevel()->ChildCount(); ++Row)
    Texts.push_back(Document.Tree->FirstTopLevel()->Child(Row)->Data()->Text.GetDefault());
  return Texts;
}

// A conversation of one line, saved as FileName.
void WriteConversation(const QString& FileName, const std::string& Text)
{
  TDlgTree Tree;
  TDlgTreeNode* Root = Tree.AddChild(nullptr, nullptr);
  auto Node = std::make_unique<TDlgNode>();
  Node->Text.SetString(0, Text);
  Tree.AddChild(Root, std::move(Node));
  // A failed assertion leaves just this helper, not the test that called it, which then runs on
  // without a usable file.
  ASSERT_EQ(SaveDialogAsFile(Tree, TDlgFileValues(), QFile::encodeName(FileName).toStdString()), rcOK);
}

QJsonObject ReadRecord(const QString& DataFile)
{
  QString Base = DataFile;
  // Takes off the whole ending, 9 characters for ".dlg.json" and 4 for ".dlg", because the record
  // shares the base name: "3.dlg.json" and "3.dlg" both lead to "3.record". A file that can't be
  // opened fails the test and yields an empty object.
  Base.chop(DataFile.endsWith(QStringLiteral(".dlg.json")) ? 9 : 4);
  QFile File(Base + QStringLiteral(".record"));
  EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << File.fileName().toStdString();
  return QJsonDocument::fromJson(File.readAll()).object();
}

// The files of a run's folder but its lock.
QStringList RunFiles(const QString& Folder)
{
  // Hidden files are listed too, so a leftover with a leading dot would also be counted. A folder
  // that does not exist gives an empty list, so an empty result does not prove that the folder is
  // still there.
  QStringList Files = QDir(Folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  Files.removeAll(QStringLiteral("lock"));
  return Files;
}

int Mode(const QString& Path)
{
  // The mask drops the file type and keeps the permission bits: a plain file's 0100600 becomes
  // 0600. A path that can't be examined gives -1, which equals no set of permissions, so a
  // comparison with it fails.
  struct stat Info {};
  if (::stat(QFile::encodeName(Path).constData(), &Info) != 0)
    return -1;
  return int(Info.st_mode & 0777);
}

// One window's documents, their recovery files in a folder of the test's own.
class Recovering : public ::testing::Test
{
protected:
  Recovering()
  {
    // The folder is set before the manager exists, so that the keeper works in the temporary
    // folder and not in the one of the user running the tests.
    Recovery::UseFolder(Root.filePath(QStringLiteral("recovery")));
    MakeManager();
  }
  ~Recovering() override
  {
    // The manager goes while the folder setting still stands, so that whatever its destruction
    // removes is looked for in the test's folder.
    Documents.reset();
    Recovery::UseFolder({});
  }

  // A new window's documents, as at the next start; the old ones go the way
  // a run that was killed leaves them: nothing removed.
  void MakeManager()
  {
    // The manager holds pointers to the window and its widgets, so it has to be gone before the
    // next line destroys the old window.
    Documents.reset();
    Window = std::make_unique<QWidget>();
    // The window owns the tabs, the label and the progress bar as their Qt parent; Tabs is just a
    // view of them and changes with each new window.
    Tabs = new TDlgTabs(Window.get());
    Documents = std::make_unique<TDocumentManager>(Window.get(), Tabs, new QLabel(Window.get()),
                                                   new QProgressBar(Window.get()));
    // One minute is longer than WaitFor's usual 20 seconds, so the delay does not run out by
    // itself during a test. Tests either call WriteNow or set a shorter delay first.
    Keeper().SetDelay(60000);
  }

  // The keeper belongs to the current manager. A reference must not be held across MakeManager or
  // Documents.reset(); ask again afterwards.
  TRecoveryKeeper& Keeper() { return *Documents->Recovery(); }

  // Gives the document at the last index, relying on LoadDialog to append. The reference lasts
  // until the document is closed or the manager goes.
  TDlgDocument& Open(const QString& FileName)
  {
    auto File = std::make_shared<TKovaFile>();
    EXPECT_EQ(File->Open(QFile::encodeName(FileName).toStdString()), rcOK);
    Documents->LoadDialog(File, {});
    return *Documents->Document(Documents->Count() - 1);
  }

  TDlgDocument& New()
  {
    Documents->New();
    return *Documents->Current();
  }

  // Writes the file afresh on each call, so a test that loops over cases starts every round from
  // the same single line.
  QString UserFile(const char* Name, const std::string& Text = "Hello")
  {
    const QString FileName = Root.filePath(QString::fromLatin1(Name));
    WriteConversation(FileName, Text);
    return FileName;
  }

public:
  // These are public because the case lambdas reach them through a Recovering reference, which a
  // derived test class may not do with protected members. Root is declared first, so it is created
  // before the others and its folder removed after they are gone.
  QTemporaryDir Root;
  // Stands in for the user: Answers and ModalHandlers are filled in beforehand, while Messages and
  // Modals record what was shown and are cleared before checking that nothing more appears.
  TScriptedDialogs Script;
  std::unique_ptr<QWidget> Window;
  TDlgTabs* Tabs = nullptr;
  std::unique_ptr<TDocumentManager> Documents;
};

// -- Writing --------------------------------------------------------------------

TEST_F(Recovering, AChangeIsWrittenOnlyOnceTheChangesStopForTheDelay)
{
  // One second leaves room for the 300 ms pause below, so that the second change arrives well
  // before the first one's write is due.
  Keeper().SetDelay(1000);
  TDlgDocument& Document = Open(UserFile("talk.dlg"));
  EXPECT_FALSE(Keeper().IsPending(Document)) << "an unmodified document has nothing to keep";
  AddLine(Document, "first");
  EXPECT_TRUE(Keeper().IsPending(Document));
  EXPECT_TRUE(Keeper().DataFileOf(Document).isEmpty()) << "nothing at once";
  QTest::qWait(300);
  AddLine(Document, "second");
  // The second change starts the delay again.
  ASSERT_TRUE(Keeper().IsPending(Document));
  EXPECT_TRUE(Keeper().DataFileOf(Document).isEmpty());

  ASSERT_TRUE(WaitFor([&] { return !Keeper().DataFileOf(Document).isEmpty(); }));
  // The name of the data file can be known while the background write is still under way. Flush
  // waits for the worker, so the checks on the files below see finished ones.
  Keeper().Flush();
  const QString Data = Keeper().DataFileOf(Document);
  EXPECT_TRUE(QFileInfo(Data).isFile());
  EXPECT_TRUE(Data.startsWith(Recovery::Folder() + QLatin1Char('/'))) << "never beside the user's file";
  EXPECT_TRUE(Data.endsWith(QStringLiteral(".dlg")));
  // The user's file is as it was.
  TKovaFile User(QFile::encodeName(Root.filePath(QStringLiteral("talk.dlg"))).toStdString());
  TDlgLoadResult Result;
  // Loading through a new TKovaFile reads what is on disk, not the changed document in memory.
  auto UserDocument = TDlgDocument::Load(std::make_shared<TKovaFile>(User.FileName), {}, Result);
  ASSERT_TRUE(UserDocument);
  EXPECT_EQ(LineTexts(*UserDocument), std::vector<std::string>{"Hello"});

  const QJsonObject Record = ReadRecord(Data);
  EXPECT_EQ(Record.value(QStringLiteral("name")).toString(), QStringLiteral("talk.dlg"));
  EXPECT_EQ(Record.value(QStringLiteral("origin")).toString(), QStringLiteral("file"));
  EXPECT_EQ(Record.value(QStringLiteral("file")).toString(),
            QFileInfo(Root.filePath(QStringLiteral("talk.dlg"))).absoluteFilePath());
  EXPECT_EQ(Record.value(QStringLiteral("form")).toString(), QStringLiteral("dlg"));
  EXPECT_TRUE(QDateTime::fromString(Record.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs).isValid());

  // The folders and files are the user's alone.
  EXPECT_EQ(Mode(Recovery::Folder()), 0700);
  EXPECT_EQ(Mode(Keeper().RunFolder()), 0700);
  EXPECT_EQ(Mode(Data), 0600);
  EXPECT_EQ(Mode(Data.chopped(4) + QStringLiteral(".record")), 0600);
}

TEST_F(Recovering, OnlyModifiedDocumentsAreKeptAndOnlyTheirLastState)
{
  TDlgDocument& Changed = Open(UserFile("changed.dlg"));
  TDlgDocument& Untouched = Open(UserFile("untouched.dlg"));
  AddLine(Changed, "one");
  // Writes without waiting for the delay, which the fixture has set to a minute.
  ASSERT_TRUE(Keeper().WriteNow());
  const QString Folder = Keeper().RunFolder();
  // One kept document makes two files, the conversation and its record. Had the untouched document
  // been kept as well, there would be four.
  EXPECT_EQ(RunFiles(Folder).size(), 2) << RunFiles(Folder).join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(Keeper().DataFileOf(Untouched).isEmpty());

  // Many states later: still one file, holding the last.
  for (const char* Text : {"two", "three", "four"}) {
    AddLine(Changed, Text);
    ASSERT_TRUE(Keeper().WriteNow());
  }
  EXPECT_EQ(RunFiles(Folder).size(), 2);
  TDlgLoadResult Result;
  auto Kept = TDlgDocument::Load(
      std::make_shared<TKovaFile>(QFile::encodeName(Keeper().DataFileOf(Changed)).toStdString()), {}, Result);
  ASSERT_TRUE(Kept);
  EXPECT_EQ(LineTexts(*Kept), (std::vector<std::string>{"Hello", "one", "two", "three", "four"}));
}

// Every way a document stops having unsaved changes takes its files away.
TEST_F(Recovering, TheFilesGoWhenTheChangesAreSavedUndoneOrDropped)
{
  // End is one way of leaving the document without unsaved changes. It gets the fixture as a
  // parameter, so the table's lambdas need no captures.
  struct TCase
  {
    const char* Name;
    std::function<void(Recovering&, TDlgDocument&)> End;
  };
  const TCase Cases[] = {
      {"saved", [](Recovering& T, TDlgDocument& D) {
         EXPECT_TRUE(T.Documents->SaveAsFile(D, QFile::encodeName(T.Root.filePath(QStringLiteral("saved.dlg")))
                                                    .toStdString()));
       }},
      {"undone", [](Recovering&, TDlgDocument& D) {
         // Two undos, because AddLine pushes two commands. One would leave an empty line behind
         // and the document still modified.
         D.UndoStack->undo();
         D.UndoStack->undo();
       }},
      {"closed without saving", [](Recovering& T, TDlgDocument& D) {
         // Close asks about the unsaved changes, so the answer has to be waiting before it is
         // called.
         T.Script.Answers = {mrNo};
         EXPECT_TRUE(T.Documents->Close(T.Documents->IndexOf(&D)));
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TDlgDocument& Document = Open(UserFile("talk.dlg"));
    AddLine(Document, "changed");
    ASSERT_TRUE(Keeper().WriteNow());
    const QString Data = Keeper().DataFileOf(Document);
    ASSERT_TRUE(QFileInfo(Data).isFile());
    Case.End(*this, Document);
    // The files are removed by the worker in the background, so their absence can be checked only
    // after it has caught up.
    Keeper().Flush();
    EXPECT_FALSE(QFileInfo::exists(Data));
    EXPECT_TRUE(RunFiles(Keeper().RunFolder()).isEmpty()) << RunFiles(Keeper().RunFolder()).join(' ').toStdString();
    // Clears up for the next case. Marking a document clean first lets it close without a
    // question, for which no answer is queued. After the "closed without saving" case there may be
    // nothing left to close.
    while (Documents->Count() > 0) {
      Documents->Document(0)->UndoStack->setClean();
      Documents->Close(0);
    }
  }
  // A run that ends with every document closed leaves nothing behind.
  const QString Folder = Keeper().RunFolder();
  Documents.reset();
  EXPECT_FALSE(QFileInfo::exists(Folder));
}

// A removal right behind a write in the background: the worker's order is
// the order they were asked in, so the write never brings the files back.
TEST_F(Recovering, ARemovalNeverComesBeforeTheWriteItFollows)
{
  // With no delay, a write is due as soon as the event loop runs, which brings the write and the
  // removal as close together as possible.
  Keeper().SetDelay(0);
  TDlgDocument& Document = Open(UserFile("talk.dlg"));
  // Whether the two would overlap depends on thread timing, so one round proves little; twenty
  // give a wrong order more chances to show.
  for (int Round = 0; Round < 20; ++Round) {
    AddLine(Document, "changed");
    ASSERT_TRUE(WaitFor([&] { return !Keeper().DataFileOf(Document).isEmpty(); }));
    // Being clean again asks for the removal. There is deliberately no Flush before it, because
    // that would let the write finish first and leave nothing to put in order.
    Document.UndoStack->setClean();
    Keeper().Flush();
    EXPECT_TRUE(RunFiles(Keeper().RunFolder()).isEmpty()) << "round " << Round;
  }
}

TEST_F(Recovering, AJsonDocumentIsKeptInTheJsonForm)
{
  TDlgDocument& Document = New();
  AddLine(Document, "in json");
  ASSERT_TRUE(Documents->SaveAsFile(Document, QFile::encodeName(Root.filePath(QStringLiteral("talk.dlg.json")))
                                                  .toStdString()));
  // Saving under a ".dlg.json" name switched the document to the JSON form, and its recovery file
  // has to follow that form.
  ASSERT_TRUE(Document.JsonForm);
  AddLine(Document, "more");
  ASSERT_TRUE(Keeper().WriteNow());
  const QString Data = Keeper().DataFileOf(Document);
  EXPECT_TRUE(Data.endsWith(QStringLiteral(".dlg.json"))) << Data.toStdString();
  QFile File(Data);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  // The name alone would not show that the content is JSON; the opening brace does.
  EXPECT_EQ(File.read(1), QByteArray("{"));
  EXPECT_EQ(ReadRecord(Data).value(QStringLiteral("form")).toString(), QStringLiteral("dlg.json"));
}

// -- The next start -------------------------------------------------------------

// A run killed with three modified documents: a file, a dialog of a module
// and a new one.
class LeftBehind : public Recovering
{
protected:
  void SetUp() override
  {
    FileName = UserFile("talk.dlg");
    ModuleName = Root.filePath(QStringLiteral("game.mod"));
    {
      // The module gets a "guard" conversation with just a root, so the only line found in it
      // later is the edit. The block ends this TKovaFile before the module is opened again below.
      std::unique_ptr<TKovaFile> Module = TKovaFile::CreateNew(ftERF, QFile::encodeName(ModuleName).toStdString());
      TDlgTree Tree;
      Tree.AddChild(nullptr, nullptr);
      ASSERT_EQ(SaveDialogIntoContainer(Tree, TDlgFileValues(), *Module, "guard"), rcOK);
    }
    AddLine(Open(FileName), "file edit");
    auto Module = std::make_shared<TKovaFile>();
    ASSERT_EQ(Module->Open(QFile::encodeName(ModuleName).toStdString()), rcOK);
    ASSERT_EQ(Module->PickResource("guard.dlg"), rcOK);
    Documents->LoadDialog(Module, "guard");
    // The file was loaded first as document 0, so the module's dialog is document 1.
    AddLine(*Documents->Document(1), "module edit");
    AddLine(New(), "new edit");
    ASSERT_TRUE(Keeper().WriteNow());
    // Drops the three modified documents without saving or closing them, so their recovery files
    // stay. Each test starts with an empty manager and three documents to recover.
    MakeManager();
  }

  // The dialog's rows, by name.
  int Row(const TfmRecovery& Form, const QString& Name)
  {
    // The first row with the name wins. A missing name fails the test and gives -1, which is no
    // valid row.
    for (int Row = 0; Row < Form.lvRecovered->topLevelItemCount(); ++Row)
      if (Form.lvRecovered->topLevelItem(Row)->text(0) == Name)
        return Row;
    ADD_FAILURE() << "no row " << Name.toStdString();
    return -1;
  }

  QString FileName;
  QString ModuleName;
};

TEST_F(LeftBehind, TheDialogListsThemAndDoesWhatWasChosenForEach)
{
  QStringList Shown;
  // Runs in place of the user when the dialog would be shown, and its return value serves as the
  // dialog's result. The cast to a reference throws if some other dialog turns up, so a wrong one
  // can't pass unnoticed.
  Script.ModalHandlers.push_back([&](QDialog& Dialog) {
    auto& Form = dynamic_cast<TfmRecovery&>(Dialog);
    EXPECT_EQ(Form.lvRecovered->topLevelItemCount(), 3);
    for (int R = 0; R < Form.lvRecovered->topLevelItemCount(); ++R) {
      QTreeWidgetItem* Item = Form.lvRecovered->topLevelItem(R);
      Shown << Item->text(0) + QStringLiteral(" | ") + Item->text(1);
      EXPECT_FALSE(Item->text(2).isEmpty()) << "when";
      EXPECT_EQ(Form.Choice(R), rvRestore) << "restoring is the first offer";
    }
    Form.SetChoice(Row(Form, QStringLiteral("talk.dlg")), rvRestore);
    Form.SetChoice(Row(Form, QStringLiteral("game.mod: guard")), rvRestore);
    Form.SetChoice(Row(Form, QStringLiteral("New dialog")), rvDiscard);
    Form.btOK->click();
    return Form.result();
  });
  const QStringList Restored = Recovery::OfferLeftBehind(Window.get(), *Documents);
  ASSERT_EQ(Script.Modals.size(), 1u);
  EXPECT_EQ(Script.Modals[0].ObjectName, QStringLiteral("fmRecovery"));
  // The order of the rows is not part of what is checked. Sorting by character code puts the
  // capital "N" before "g" and "t".
  Shown.sort();
  EXPECT_EQ(Shown, (QStringList{QStringLiteral("New dialog | A new conversation, never saved"),
                                QStringLiteral("game.mod: guard | guard.dlg in ") +
                                    QFileInfo(ModuleName).absoluteFilePath(),
                                QStringLiteral("talk.dlg | ") + QFileInfo(FileName).absoluteFilePath()}));
  EXPECT_EQ(Restored.size(), 2);

  // Restored: modified, with the edit, named and placed as before.
  ASSERT_EQ(Documents->Count(), 2);
  TDlgDocument* File = nullptr;
  TDlgDocument* Resource = nullptr;
  // The order in which the documents come back is not assumed: the one without a resource name is
  // the file. If both were of the same kind, one pointer would stay null and the assertion below
  // would stop the test.
  for (int Index = 0; Index < 2; ++Index)
    (Documents->Document(Index)->ResName.empty() ? File : Resource) = Documents->Document(Index);
  ASSERT_TRUE(File && Resource);
  EXPECT_TRUE(File->IsModified());
  EXPECT_EQ(File->Caption(), QStringLiteral("talk.dlg *"));
  EXPECT_EQ(QFile::decodeName(File->NamingFileName().c_str()), FileName);
  EXPECT_EQ(LineTexts(*File), (std::vector<std::string>{"Hello", "file edit"}));
  EXPECT_TRUE(Resource->IsModified());
  EXPECT_EQ(Resource->Caption(), QStringLiteral("game.mod: guard *"));
  EXPECT_TRUE(Resource->SourceFile->IsContainer()) << "saves into its module";
  EXPECT_EQ(LineTexts(*Resource), std::vector<std::string>{"module edit"});

  // Saving the resource puts it into its module.
  ASSERT_TRUE(Documents->SaveIntoContainer(*Resource, *Resource->SourceFile, "guard"));
  // The module is opened anew, so the line has to come from the disk and not from the restored
  // document.
  auto Module = std::make_shared<TKovaFile>(QFile::encodeName(ModuleName).toStdString());
  ASSERT_EQ(Module->PickResource("guard.dlg"), rcOK);
  TDlgLoadResult Result;
  std::unique_ptr<TDlgDocument> Saved = TDlgDocument::Load(Module, "guard", Result);
  ASSERT_TRUE(Saved);
  EXPECT_EQ(LineTexts(*Saved), std::vector<std::string>{"module edit"});

  // Their old files went; they have new ones of this run. The discarded one
  // is gone; nothing is offered again.
  Keeper().Flush();
  EXPECT_TRUE(QFileInfo(Keeper().DataFileOf(*File)).isFile());
  // This run's own files, such as the one just checked, don't count as left behind while the run
  // is alive.
  EXPECT_TRUE(Recovery::FindLeftBehind().empty());
  Script.Modals.clear();
  EXPECT_TRUE(Recovery::OfferLeftBehind(Window.get(), *Documents).isEmpty());
  EXPECT_TRUE(Script.Modals.empty()) << "nothing to ask";
}

TEST_F(LeftBehind, KeptForLaterTheyAreOfferedAgainAndClosingTheWindowKeepsThemAll)
{
  Script.ModalHandlers.push_back([&](QDialog& Dialog) {
    auto& Form = dynamic_cast<TfmRecovery&>(Dialog);
    for (int R = 0; R < 3; ++R)
      Form.SetChoice(R, rvKeep);
    Form.btOK->click();
    return Form.result();
  });
  EXPECT_TRUE(Recovery::OfferLeftBehind(Window.get(), *Documents).isEmpty());
  EXPECT_EQ(Documents->Count(), 0);
  EXPECT_EQ(Recovery::FindLeftBehind().size(), 3u);

  // The window closed by its frame (or "Keep all for later").
  Script.ModalHandlers.push_back([](QDialog&) { return int(QDialog::Rejected); });
  // The rows start out at rvRestore, yet a rejected dialog must neither restore nor discard
  // anything, whatever the rows say.
  EXPECT_TRUE(Recovery::OfferLeftBehind(Window.get(), *Documents).isEmpty());
  EXPECT_EQ(Recovery::FindLeftBehind().size(), 3u);

  // Discarded at last: their files, and the run's folder, are gone.
  Script.ModalHandlers.push_back([&](QDialog& Dialog) {
    auto& Form = dynamic_cast<TfmRecovery&>(Dialog);
    for (int R = 0; R < 3; ++R)
      Form.SetChoice(R, rvDiscard);
    Form.btOK->click();
    return Form.result();
  });
  Recovery::OfferLeftBehind(Window.get(), *Documents);
  EXPECT_TRUE(Recovery::FindLeftBehind().empty());
  // The current manager has kept nothing so far, so no run folder of its own may be found here
  // either.
  EXPECT_TRUE(QDir(Recovery::Folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(LeftBehind, ARunThatStillLivesIsNotOffered)
{
  // This document is kept by the running manager in the same recovery folder, so a search that
  // ignored living runs would find four.
  TDlgDocument& Document = New();
  AddLine(Document, "live");
  ASSERT_TRUE(Keeper().WriteNow());
  // Only the three of the run that is over.
  EXPECT_EQ(Recovery::FindLeftBehind().size(), 3u);
}

// Where a document came from may be gone by the next start: it comes back
// as a new document named like it, to be saved wherever the user says.
TEST_F(LeftBehind, ADocumentWhoseOriginIsGoneComesBackAsANewOneNamedLikeIt)
{
  ASSERT_TRUE(QFile::remove(FileName));
  ASSERT_TRUE(QFile::remove(ModuleName));
  const std::vector<TRecoveredDocument> Found = Recovery::FindLeftBehind();
  ASSERT_EQ(Found.size(), 3u);
  std::vector<std::string> Captions;
  for (const TRecoveredDocument& Doc : Found) {
    QString Why;
    // Called directly, without the dialog. Restore leaves the recovery files where they are, which
    // is why the same entry can be restored a second time further down.
    std::unique_ptr<TDlgDocument> Document = Recovery::Restore(Doc, &Why);
    ASSERT_TRUE(Document) << Why.toStdString();
    EXPECT_TRUE(Document->IsModified());
    EXPECT_TRUE(Document->Untitled);
    // With its module gone, the dialog is no longer a resource. It becomes an ordinary new
    // document whose caption, "guard.dlg", is built from the resource's name.
    EXPECT_TRUE(Document->ResName.empty());
    Captions.push_back(Document->Caption().toStdString());
  }
  std::sort(Captions.begin(), Captions.end());
  EXPECT_EQ(Captions, (std::vector<std::string>{"New dialog *", "guard.dlg *", "talk.dlg *"}));

  // Restored, changed and lost again: it keeps the name it came back with.
  for (const TRecoveredDocument& Doc : Found)
    if (Doc.Origin == roFile)
      Documents->AddRestored(Recovery::Restore(Doc, nullptr), Doc);
  ASSERT_EQ(Documents->Count(), 1);
  AddLine(*Documents->Current(), "and again");
  ASSERT_TRUE(Keeper().WriteNow());
  MakeManager();
  bool Found2 = false;
  // The guard and new dialogs of the first run are still found here and are skipped by name. Any
  // entry called "talk.dlg" has to hold both edits, so the first run's copy must have gone when
  // the restored document was added.
  for (const TRecoveredDocument& Doc : Recovery::FindLeftBehind())
    if (Doc.Name == QStringLiteral("talk.dlg")) {
      std::unique_ptr<TDlgDocument> Again = Recovery::Restore(Doc, nullptr);
      ASSERT_TRUE(Again);
      EXPECT_EQ(Again->Caption(), QStringLiteral("talk.dlg *"));
      EXPECT_EQ(LineTexts(*Again), (std::vector<std::string>{"Hello", "file edit", "and again"}));
      Found2 = true;
    }
  EXPECT_TRUE(Found2);
}

// A damaged file is told, is never restored and is lost only when the user
// discards it.
TEST_F(LeftBehind, ADamagedFileIsToldAndKeptUnlessDiscarded)
{
  const std::vector<TRecoveredDocument> Before = Recovery::FindLeftBehind();
  ASSERT_EQ(Before.size(), 3u);
  const QString RunFolder = Before[0].Folder;
  struct TCase
  {
    const char* Name;
    std::function<void()> Damage;
  };
  // The cases build on each other and are judged together, not one by one. The last two hit the
  // same document, which loses its record's content and then its conversation. That leaves three
  // damaged entries plus the orphan "77.dlg", which has no record but can be read: four in all,
  // three of them damaged.
  const TCase Cases[] = {
      {"garbage bytes", [&] {
         QFile File(Before[0].DataFile);
         ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
         File.write("GFF rubbish");
       }},
      {"a truncated conversation", [&] {
         QFile File(Before[1].DataFile);
         ASSERT_TRUE(File.open(QIODevice::ReadWrite));
         ASSERT_TRUE(File.resize(60));
       }},
      {"a broken record", [&] {
         QFile File(Before[2].RecordFile);
         ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
         File.write("{ \"name\": ");
       }},
      {"a record without its conversation", [&] {
         QFile::remove(Before[2].DataFile);
         WriteConversation(RunFolder + QStringLiteral("/77.dlg"), "orphan");
       }},
  };
  for (const TCase& Case : Cases)
    Case.Damage();
  const std::vector<TRecoveredDocument> Found = Recovery::FindLeftBehind();
  ASSERT_EQ(Found.size(), 4u);
  int Damaged = 0;
  for (const TRecoveredDocument& Doc : Found)
    if (!Doc.Damage.isEmpty())
      ++Damaged;
  EXPECT_EQ(Damaged, 3) << "the record-less conversation still reads";

  // Set inside the handler to the first damaged row; -1 means that none has been met yet.
  int DamagedRow = -1;
  Script.ModalHandlers.push_back([&](QDialog& Dialog) {
    auto& Form = dynamic_cast<TfmRecovery&>(Dialog);
    for (int R = 0; R < Form.lvRecovered->topLevelItemCount(); ++R) {
      // Rows and Form.Documents() run in the same order, so the row number also finds the
      // document.
      const bool IsDamaged = !Form.Documents()[size_t(R)].Damage.isEmpty();
      EXPECT_EQ(Form.lvRecovered->topLevelItem(R)->text(4).isEmpty(), !IsDamaged) << "the row says why";
      if (!IsDamaged)
        continue;
      EXPECT_EQ(Form.Choice(R), rvKeep) << "kept unless the user says otherwise";
      // Asking for a restore must have no effect on a damaged row: the choice stays at rvKeep.
      Form.SetChoice(R, rvRestore);
      EXPECT_EQ(Form.Choice(R), rvKeep) << "not offered";
      if (DamagedRow < 0)
        DamagedRow = R;
    }
    // Discards one of the three damaged entries, so two remain to be found. The orphan is left at
    // its first choice, which restores it as the one open document.
    Form.SetChoice(DamagedRow, rvDiscard);
    Form.btOK->click();
    return Form.result();
  });
  Recovery::OfferLeftBehind(Window.get(), *Documents);
  EXPECT_EQ(Documents->Count(), 1) << "the readable one";
  EXPECT_EQ(Recovery::FindLeftBehind().size(), 2u) << "the other damaged ones stay";
}

// -- The crash reporter --------------------------------------------------------

TEST_F(Recovering, TheCrashReporterWritesEveryModifiedDocumentBeforeItShows)
{
  TDlgDocument& Document = Open(UserFile("talk.dlg"));
  AddLine(Document, "before the crash");
  ASSERT_TRUE(Keeper().IsPending(Document));
  bool WrittenWhenShown = false;
  // Looks at the disk at the moment the report would appear; a check after ReportError returned
  // could not tell a write before the dialog from one after it.
  Script.ModalHandlers.push_back([&](QDialog&) {
    const QString Data = Keeper().DataFileOf(Document);
    WrittenWhenShown = !Data.isEmpty() && QFileInfo(Data).isFile();
    return int(TfmCrashReport::crContinue);
  });
  // Needs the test program to run on a TMurmeloApplication; with another application class the
  // cast gives null and the test stops here.
  auto* App = qobject_cast<TMurmeloApplication*>(QCoreApplication::instance());
  ASSERT_TRUE(App);
  App->ReportError(QStringLiteral("Range error"), QStringLiteral("boom"));
  EXPECT_TRUE(WrittenWhenShown);
  EXPECT_FALSE(Keeper().IsPending(Document));
}

// std::terminate and qFatal may come on any thread; the documents are the
// UI thread's, so only there are they written.
TEST_F(Recovering, WritingEverythingNowFromAnotherThreadTouchesNoDocument)
{
  TDlgDocument& Document = Open(UserFile("talk.dlg"));
  AddLine(Document, "changed");
  std::thread Other([] { Recovery::WriteEverythingNow(); });
  // The thread has finished before anything is checked, so an unwritten document means the call
  // declined, not that it was still busy.
  Other.join();
  EXPECT_TRUE(Keeper().DataFileOf(Document).isEmpty());
  EXPECT_TRUE(Keeper().IsPending(Document));
  // The same call on the UI thread does write, and the file is checked without a Flush because the
  // call has to finish its work before returning.
  Recovery::WriteEverythingNow();
  EXPECT_TRUE(QFileInfo(Keeper().DataFileOf(Document)).isFile()) << "written before it returns";
}

// -- The reopen offer --------------------------------------------------------

TEST_F(Recovering, TheReopenOfferLeavesOutTheFilesWhoseChangesWereRestored)
{
  // With automatic reopening switched off, the user is asked, which is what makes the message
  // countable below.
  TSettings::SetValue(QStringLiteral("Options/ReopenLastFiles"), false);
  const QString Restored = UserFile("restored.dlg");
  const QString Other = UserFile("other.dlg");
  Script.Answers = {mrYes};
  EXPECT_EQ(Options::FilesToReopen(Window.get(), {Restored, Other}, {Restored}), QStringList{Other});
  ASSERT_EQ(Script.Messages.size(), 1u);
  Script.Messages.clear();
  EXPECT_TRUE(Options::FilesToReopen(Window.get(), {Restored}, {Restored}).isEmpty());
  EXPECT_TRUE(Script.Messages.empty()) << "nothing left to offer";
}

// A file named on the command line whose changes were just restored is open
// already; a container named is still offered for its other conversations.
TEST_F(Recovering, AFileNamedAtTheStartIsNotOpenedAgainOnceRestored)
{
  const QString Restored = UserFile("restored.dlg");
  const QString Json = UserFile("restored.dlg.json");
  const QString Other = UserFile("other.dlg");
  const QString Module = UserFile("module.mod");
  // Restored files are listed by absolute path while a command line may name them relative to the
  // working folder; both have to be recognised as the same file.
  const QString Relative = QDir::current().relativeFilePath(Restored);
  EXPECT_EQ(Options::FilesToOpen({Relative, Other, Json, Module}, {Restored, Json, Module}),
            (QStringList{Other, Module}));
  EXPECT_EQ(Options::FilesToOpen({Other}, {}), QStringList{Other});
}

// -- A killed editor ----------------------------------------------------------

// The editor in a process of its own makes unsaved changes and is killed
// (SIGKILL: no code of its runs); the next start restores them.
TEST_F(Recovering, AKilledEditorsChangesComeBackAtTheNextStart)
{
  // The child gets its own home, data and configuration folders, so it touches neither the
  // settings nor the recovery files of the user running the tests.
  QTemporaryDir Home;
  ASSERT_TRUE(Home.isValid());
  const QString FileName = UserFile("talk.dlg");
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.insert(QStringLiteral("HOME"), Home.path());
  Environment.insert(QStringLiteral("XDG_DATA_HOME"), Home.filePath(QStringLiteral("data")));
  Environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Home.filePath(QStringLiteral("config")));
  Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QProcess Editor;
  Editor.setProcessEnvironment(Environment);
  // Standard error passes straight through, while standard output is held back to explain an
  // editor that ended too early.
  Editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  Editor.start(QStringLiteral(RECOVERY_CHILD), {FileName, QStringLiteral("typed before the kill")});
  ASSERT_TRUE(Editor.waitForStarted(20000));

  // Its recovery folder, as it finds it from its data folder.
  Recovery::UseFolder(Home.filePath(QStringLiteral("data/Murmelo/recovery")));
  // Counts records, not conversations: a record is written after its conversation, so two records
  // mean that both conversations are there.
  const auto Kept = [] {
    int Conversations = 0;
    const QDir Root(Recovery::Folder());
    for (const QString& Run : Root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      for (const QString& Name : QDir(Root.filePath(Run)).entryList(QDir::Files))
        if (Name.endsWith(QStringLiteral(".record")))
          ++Conversations;
    return Conversations;
  };
  // An editor that has ended also stops the wait, so an early exit is reported at once instead of
  // after a minute.
  ASSERT_TRUE(WaitFor([&] { return Kept() == 2 || Editor.state() == QProcess::NotRunning; }, 60000))
      << "the editor kept nothing";
  ASSERT_EQ(Editor.state(), QProcess::Running) << Editor.readAllStandardOutput().toStdString();
  // The record comes after the conversation; let the last write finish.
  QTest::qWait(300);
  Editor.kill();
  ASSERT_TRUE(Editor.waitForFinished(20000));
  EXPECT_EQ(Editor.exitStatus(), QProcess::CrashExit);

  // The next start: the file's changes restored, the new dialog discarded.
  Script.ModalHandlers.push_back([&](QDialog& Dialog) {
    auto& Form = dynamic_cast<TfmRecovery&>(Dialog);
    EXPECT_EQ(Form.lvRecovered->topLevelItemCount(), 2);
    for (int R = 0; R < Form.lvRecovered->topLevelItemCount(); ++R)
      Form.SetChoice(R, Form.Documents()[size_t(R)].Origin == roNew ? rvDiscard : rvRestore);
    Form.btOK->click();
    return Form.result();
  });
  QString Discarded;
  // The path is looked up before the offer, because the discarded entry can't be found any more
  // afterwards.
  for (const TRecoveredDocument& Doc : Recovery::FindLeftBehind())
    if (Doc.Origin == roNew)
      Discarded = Doc.DataFile;
  ASSERT_TRUE(QFileInfo(Discarded).isFile());
  const QStringList Restored = Recovery::OfferLeftBehind(Window.get(), *Documents);
  EXPECT_EQ(Restored, QStringList{QFileInfo(FileName).absoluteFilePath()});
  ASSERT_EQ(Documents->Count(), 1);
  TDlgDocument& Document = *Documents->Document(0);
  EXPECT_TRUE(Document.IsModified());
  EXPECT_EQ(LineTexts(Document), (std::vector<std::string>{"Hello", "typed before the kill"}));
  EXPECT_FALSE(QFileInfo::exists(Discarded)) << "a discarded recovery file is gone";
  EXPECT_TRUE(Recovery::FindLeftBehind().empty());
  // This run's files lie in the editor's data folder too, which goes with
  // the test.
  Documents.reset();
}

} // namespace

// A module deep in the user's folders keeps the choice in sight at the
// dialog's starting size; the whole path stays in the tooltip.
TEST(RecoveryDialog, ALongOriginLeavesTheChoiceInSight)
{
  TRecoveredDocument Doc;
  Doc.Name = QStringLiteral("tankard.mod: innkeeper");
  Doc.Origin = roResource;
  // Never opened: only its length matters.
  Doc.FileName = QDir::tempPath() + QStringLiteral("/projects/persistent-world/modules/chapter-three").repeated(3) +
                 QStringLiteral("/tankard.mod");
  Doc.ResName = QStringLiteral("innkeeper");
  Doc.Time = QDateTime::currentDateTime();
  TfmRecovery Form({Doc});
  // The columns get their real positions and widths only once the window is shown and its layout
  // events have been handled.
  Form.show();
  QCoreApplication::processEvents();
  QHeaderView* Header = Form.lvRecovered->header();
  // Column 3 holds the choice. Its left edge plus its width gives its right edge, which has to lie
  // within the visible width; otherwise the user would have to scroll sideways to reach it.
  const int ChoiceEnd = Header->sectionViewportPosition(3) + Header->sectionSize(3);
  EXPECT_LE(ChoiceEnd, Form.lvRecovered->viewport()->width());
  EXPECT_EQ(Form.lvRecovered->topLevelItem(0)->toolTip(1), Recovery::OriginText(Doc));
}
