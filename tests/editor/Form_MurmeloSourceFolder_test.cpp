// A module kept as source files in a folder, opened in the window: its
// conversations on the pick page, its scripts in the previews and the
// parameter suggestions, its journal in the quest boxes, and a save that
// writes the one file edited.
#include "Form_Murmelo.h"

#include "Class_DlgCommands.h"
#include "Class_DlgDocument.h"
#include "Class_GffJson.h"
#include "Class_ScriptParamsTable.h"
#include "EditorFixture.h"
#include "Form_Wiz.h"
#include "TestDialogs.h"

#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

// The tests compare this text whole with the preview and expect its two keys, gold and item, as
// the suggestions. A changed key or line has to be changed in those expectations as well.
const char* const PayScript = "void main()\n"
                              "{\n"
                              "    int nGold = StringToInt(GetScriptParam(\"gold\"));\n"
                              "    object oItem = GetObjectByTag(GetScriptParam(\"item\"));\n"
                              "}\n";
// Reads one key, mood, and is the condition script of the merchant's reply, so its preview and
// suggestion show once that reply is selected, not the entry above it.
const char* const CheckScript = "int StartingConditional()\n"
                                "{\n"
                                "    return GetScriptParam(\"mood\") == \"good\";\n"
                                "}\n";

// A file that cannot be opened is recorded as a non-fatal failure, because a fatal assertion
// cannot return from a function with a result. The caller then gets empty bytes and the test goes
// on.
QByteArray Contents(const QString& Path)
{
  QFile File(Path);
  EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << Path.toStdString();
  return File.readAll();
}

// Opening for writing cuts an existing file to nothing first, so writing a script again replaces
// it whole. A failed assertion leaves just this function, which is why callers wrap it in
// ASSERT_NO_FATAL_FAILURE to stop as well.
void Write(const QString& Path, const QByteArray& Bytes)
{
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly)) << Path.toStdString();
  File.write(Bytes);
}

// Turns a Qt path into the file system's own bytes for the functions that take std::string. The
// tests go the other way with QFile::decodeName when they read SourceFolder.
std::string Encoded(const QString& Path)
{
  return QFile::encodeName(Path).toStdString();
}

// Every file below Folder with its bytes, by its path from Folder.
std::map<QString, QByteArray> Snapshot(const QString& Folder)
{
  std::map<QString, QByteArray> Files;
  const QDir Root(Folder);
  // Hidden files count too, so a leftover with a dot name would show up when two snapshots are
  // compared.
  for (QDirIterator It(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); It.hasNext();) {
    const QString Path = It.next();
    // Keys are relative, such as "dlg/merchant.dlg.json", so a test can look a file up without
    // knowing the temporary folder.
    Files[Root.relativeFilePath(Path)] = Contents(Path);
  }
  return Files;
}

// A conversation of one entry with Text, its action script and its quest,
// and a reply below it shown under the condition script, written to Path
// (in the JSON form for a ".dlg.json" name).
void WriteDialog(const QString& Path, const std::string& Text, const std::string& Script = {},
                 const std::string& Active = {}, const std::string& Quest = {}, uint32_t QuestEntry = 0)
{
  std::unique_ptr<TDlgDocument> Made = TDlgDocument::CreateNew("made");
  // Added with no parent node, the entry ends up as the first child of the tree's first top level
  // node, where the next line picks it up. The second add hangs the reply below that entry.
  Made->Push(std::make_unique<TDlgAddCommand>(*Made->Tree, nullptr));
  TDlgTreeNode* Entry = Made->Tree->FirstTopLevel()->FirstChild();
  Made->Push(std::make_unique<TDlgAddCommand>(*Made->Tree, Entry));
  // The values are set straight on the nodes, without commands. Nothing here needs undoing, as the
  // document is saved at the end and then dropped.
  TDlgNode* E = Entry->Data();
  E->Text.SetString(0, Text);
  E->Script = Script;
  E->Quest = Quest;
  E->QuestEntry = QuestEntry;
  TDlgNode* R = Entry->FirstChild()->Data();
  R->Text.SetString(0, "Goodbye.");
  // The condition script sits on the reply while the action script and the quest sit on the entry,
  // so a test has to select a different node for each.
  R->Active = Active;
  ASSERT_EQ(Made->SaveAsFile(Encoded(Path), nullptr), rcOK) << Path.toStdString();
}

void AddEntry(TGffField* Category, uint32_t Id, const std::string& Text)
{
  TGffField* List = Category->FindField("EntryList");
  TGffField* E = List->AddField({}, gffStruct);
  // Count already includes the struct just added, so the first entry gets 0 and the second 1. This
  // number follows the position and is independent of Id.
  E->StructId = List->Count() - 1;
  E->AddField("ID", gffDWORD)->PutDWord(Id);
  E->AddField("End", gffWORD)->PutWord(0);
  E->AddField("Text", gffLocString)->LocString().SetString(0, Text);
}

void WriteJournal(const QString& Path)
{
  // Built in memory rather than read, so the type, the version and the Loaded flag are set by hand
  // before the journal is written out.
  TGffFile Journal;
  Journal.FileType = "JRL ";
  Journal.Version = "V3.2";
  Journal.Loaded = true;
  TGffField* Categories = Journal.RootStruct->AddField("Categories", gffList);
  TGffField* Cellar = Categories->AddField({}, gffStruct);
  Cellar->StructId = 0;
  Cellar->AddField("Name", gffLocString)->LocString().SetString(0, "Marta's cellar");
  Cellar->AddField("Tag", gffString)->PutString("tv_cellar");
  Cellar->AddField("EntryList", gffList);
  AddEntry(Cellar, 1, "Marta wants her cellar cleared.");
  // The ids skip 2 on purpose of the check: the second entry has position 1 but id 3, so a label
  // reading "3: The cellar is clear." proves that the id is shown and not the position.
  AddEntry(Cellar, 3, "The cellar is clear.");
  ASSERT_EQ(SaveGffJsonToFile(Journal, Encoded(Path)), rcOK);
}

// Gives each test a fresh source folder of eight files: four conversations, of which one cannot be
// parsed, two scripts, one journal and a text file that is no resource. OpenFolder brings it in
// through the pick page, and DocumentNamed and Select then lead to one node of one opened
// document.
class SourceFolder : public TEditorFixture
{
protected:
  void SetUp() override
  {
    TEditorFixture::SetUp();
    ASSERT_TRUE(Temp.isValid());
    Src = Temp.filePath(QStringLiteral("src"));
    // The empty name makes src itself; the others make its subfolders.
    for (const char* Sub : {"", "/dlg", "/nss", "/jrl"})
      ASSERT_TRUE(QDir().mkpath(Src + QLatin1String(Sub)));
    // The build tools' layout, with a conversation of each form beside the
    // folders too, and one the tools could never have written.
    ASSERT_NO_FATAL_FAILURE(WriteDialog(In("dlg/merchant.dlg.json"), "Welcome, traveller.", "ta_pay",
                                        "ta_check", "tv_cellar", 1));
    // A binary conversation among the JSON ones, without script or quest, so that both forms are
    // listed and opened together.
    ASSERT_NO_FATAL_FAILURE(WriteDialog(In("dlg/guard.dlg"), "Halt!"));
    ASSERT_NO_FATAL_FAILURE(WriteDialog(In("beggar.dlg.json"), "Spare a coin?"));
    ASSERT_NO_FATAL_FAILURE(
        Write(In("dlg/broken.dlg.json"), "{\"__data_type\": \"DLG \",\n  \"Delay\": }\n"));
    ASSERT_NO_FATAL_FAILURE(Write(In("nss/ta_pay.nss"), PayScript));
    ASSERT_NO_FATAL_FAILURE(Write(In("nss/ta_check.nss"), CheckScript));
    ASSERT_NO_FATAL_FAILURE(WriteJournal(In("jrl/module.jrl.json")));
    ASSERT_NO_FATAL_FAILURE(Write(In("notes.txt"), "not a resource"));
  }

  // Builds a path with forward slashes below Src, in the form in which the messages and the save
  // dialog are expected to show it.
  QString In(const char* Relative) const { return Src + QLatin1Char('/') + QLatin1String(Relative); }

  // Opens the folder as the command line does, picking the names Wanted.
  void OpenFolder(const QStringList& Wanted, QStringList* Listed = nullptr)
  {
    // Queued before OpenFiles, because the dialog runs inside that call. The handler plays the
    // user and hands back the wizard's result. Listed is captured as a pointer, so the caller's
    // list must live until the dialog has run.
    Script.ModalHandlers.push_back([Wanted, Listed](QDialog& Dialog) {
      auto& Wiz = dynamic_cast<TfmWiz&>(Dialog);
      EXPECT_EQ(Wiz.CurrentPage(), TfmWiz::piPickOpen);
      EXPECT_TRUE(Wiz.IsSourceFolder());
      // A folder has no container file behind it, so the wizard has a list to pick from but no
      // file object.
      EXPECT_EQ(Wiz.File(), nullptr);
      for (int Row = 0; Row < Wiz.lvPickOpen->count(); ++Row) {
        QListWidgetItem* Item = Wiz.lvPickOpen->item(Row);
        if (Listed)
          *Listed << Item->text();
        // Sets the state of each row both ways, so a row the page had selected by itself is
        // deselected unless it is wanted.
        Item->setSelected(Wanted.contains(Item->text()));
      }
      Wiz.btNext->click();
      return Wiz.result();
    });
    Form->OpenFiles({Src});
  }

  TDlgRec* DocumentNamed(const QString& Caption) const
  {
    // DocumentAt gives null past the last tab, which ends the loop without a tab count.
    for (int Tab = 0; TDlgRec* Rec = Form->DocumentAt(Tab); ++Tab)
      if (Rec->DisplayName() == Caption)
        return Rec;
    ADD_FAILURE() << "no tab " << Caption.toStdString();
    return nullptr;
  }

  // Brings the document's tab to the front before the node is chosen, because the panel the tests
  // read belongs to the form and shows the current document. Node must come from Rec's own tree.
  void Select(TDlgRec& Rec, TDlgTreeNode* Node)
  {
    for (int Tab = 0; Form->DocumentAt(Tab); ++Tab)
      if (Form->DocumentAt(Tab) == &Rec)
        Form->DlgTabs->Tabs()->setCurrentIndex(Tab);
    // Index -1 asks for the document of the current tab, so this proves that the switch took
    // place.
    ASSERT_EQ(Form->DocumentAt(-1), &Rec);
    Rec.TreeView->expandAll();
    Rec.TreeView->setCurrentIndex(Rec.Model->IndexOf(Node));
  }

  // Deletes the folder and all it holds when the fixture is destroyed, so no test finds the files
  // of another.
  QTemporaryDir Temp;
  QString Src;
};

// Follows one folder from the pick page to the panel: the list, the one failure, the context
// shared by the three opened documents, then the merchant's two nodes and finally a script that
// changes and disappears on disk.
TEST_F(SourceFolder, PicksItsConversationsAndOffersItsScriptsAndJournal)
{
  QStringList Listed;
  // All four are picked, the broken one included, so three tabs and one message must come out of
  // it.
  OpenFolder({QStringLiteral("beggar.dlg.json"), QStringLiteral("broken.dlg.json"),
              QStringLiteral("guard.dlg"), QStringLiteral("merchant.dlg.json")},
             &Listed);
  // Beside the sources first, then dlg/, each in name order; no script,
  // journal or other file among them.
  EXPECT_EQ(Listed, (QStringList{QStringLiteral("beggar.dlg.json"), QStringLiteral("broken.dlg.json"),
                                 QStringLiteral("guard.dlg"), QStringLiteral("merchant.dlg.json")}));

  // The broken file is told, where it is broken; the others open.
  ASSERT_EQ(Script.Messages.size(), 1u);
  EXPECT_EQ(Script.Messages[0].Kind, mkError);
  EXPECT_TRUE(Script.Messages[0].Text.contains(In("dlg/broken.dlg.json")))
      << Script.Messages[0].Text.toStdString();
  EXPECT_TRUE(Script.Messages[0].Text.contains(QStringLiteral("line 2")))
      << Script.Messages[0].Text.toStdString();
  ASSERT_EQ(Form->DlgTabs->Tabs()->count(), 3);
  // The file opened last is the current one: beggar is tab 0, guard 1 and merchant 2.
  EXPECT_EQ(Form->DlgTabs->Tabs()->currentIndex(), 2);
  // The modulo below compares tab 0 with 1, 1 with 2 and 2 with 0, which covers each pair of the
  // three source files.
  for (int Tab = 0; Tab < 3; ++Tab) {
    const TDlgRec* Rec = Form->DocumentAt(Tab);
    SCOPED_TRACE(Rec->DisplayName().toStdString());
    // Each is a file of its own, in its own form, with the folder's context.
    EXPECT_NE(Rec->SourceFile, Form->DocumentAt((Tab + 1) % 3)->SourceFile);
    EXPECT_TRUE(Rec->ResName.empty());
    // Expected true for beggar and merchant and false for guard.dlg.
    EXPECT_EQ(Rec->JsonForm, Rec->DisplayName().endsWith(QStringLiteral(".json")));
    // Compared as QDir rather than as strings, so a difference such as a trailing slash does not
    // matter.
    EXPECT_EQ(QDir(QFile::decodeName(Rec->SourceFolder.c_str())), QDir(Src));
    ASSERT_TRUE(Rec->Scripts);
    // The names come without ".nss" and sorted, though ta_pay was written first.
    EXPECT_EQ(*Rec->Scripts, (std::vector<std::string>{"ta_check", "ta_pay"}));
    EXPECT_TRUE(Rec->Journal);
  }

  TDlgRec* Merchant = DocumentNamed(QStringLiteral("merchant.dlg.json"));
  ASSERT_TRUE(Merchant);
  TDlgTreeNode* Entry = Merchant->Tree->FirstTopLevel()->FirstChild();
  ASSERT_TRUE(Entry && Entry->FirstChild());
  Select(*Merchant, Entry);
  ASSERT_EQ(Probe::CurNode(*Form), Entry);
  // The scripts' lists, their previews and the keys they read.
  ASSERT_EQ(Form->cbScript->count(), 2);
  EXPECT_EQ(Form->cbScript->itemText(1), QStringLiteral("ta_pay"));
  EXPECT_EQ(Form->cbScript->currentText(), QStringLiteral("ta_pay"));
  EXPECT_EQ(Form->meScript->toPlainText().toStdString(), PayScript);
  EXPECT_EQ(Form->sgScriptParams->Suggestions(),
            (QStringList{QStringLiteral("gold"), QStringLiteral("item")}));
  // The journal's quests, and the entries of the line's quest.
  QAbstractItemModel* Tags = Form->edQuest->completer()->model();
  ASSERT_TRUE(Tags);
  ASSERT_EQ(Tags->rowCount(), 1);
  EXPECT_EQ(Tags->index(0, 0).data().toString(), QStringLiteral("tv_cellar"));
  EXPECT_EQ(Tags->index(0, 1).data().toString(), QStringLiteral("Marta's cellar"));
  EXPECT_EQ(Form->edQuest->text(), QStringLiteral("tv_cellar"));
  ASSERT_EQ(Form->cbQuestEntry->count(), 2);
  EXPECT_EQ(Form->cbQuestEntry->itemText(0), QStringLiteral("1: Marta wants her cellar cleared."));
  EXPECT_EQ(Form->cbQuestEntry->itemText(1), QStringLiteral("3: The cellar is clear."));

  // The reply carries the condition script, so the second preview and its suggestions are read
  // from here.
  Select(*Merchant, Entry->FirstChild());
  EXPECT_EQ(Form->meActive->toPlainText().toStdString(), CheckScript);
  EXPECT_EQ(Form->sgActiveParams->Suggestions(), QStringList{QStringLiteral("mood")});

  // A script changed beside the editor shows as it is now; one gone since is
  // told as gone.
  ASSERT_NO_FATAL_FAILURE(Write(
      In("nss/ta_check.nss"),
      "// GetScriptParam(\"old\")\nint StartingConditional() { return GetScriptParam(\"new\") != \"\"; }\n"));
  // The box already reads ta_check, and setting the same text again would be no change. Going to
  // ta_pay and back makes the editor look the script up anew.
  Form->cbActive->setEditText(QStringLiteral("ta_pay"));
  Form->cbActive->setEditText(QStringLiteral("ta_check"));
  // The key "old" stands in a comment of the new source and must not be suggested; "mood" from the
  // earlier source must be gone too.
  EXPECT_EQ(Form->sgActiveParams->Suggestions(), QStringList{QStringLiteral("new")});
  ASSERT_TRUE(QFile::remove(In("nss/ta_check.nss")));
  Form->cbActive->setEditText(QStringLiteral("ta_pay"));
  Form->cbActive->setEditText(QStringLiteral("ta_check"));
  EXPECT_EQ(Form->meActive->toPlainText(), QStringLiteral("(Failed loading resource!)"));
  // The keys of the last readable source must not linger once the script is gone.
  EXPECT_TRUE(Form->sgActiveParams->Suggestions().isEmpty());
}

TEST_F(SourceFolder, ASaveWritesTheEditedFileAloneAndOnlyItsEditedLine)
{
  // Taken before the folder is opened, so a file written by the mere opening would be noticed as
  // well as one written by the save.
  const std::map<QString, QByteArray> Before = Snapshot(Src);
  OpenFolder({QStringLiteral("merchant.dlg.json")});
  // The broken file was not picked, so nothing is reported about it.
  ASSERT_TRUE(Script.Messages.empty());
  ASSERT_EQ(Form->DlgTabs->Tabs()->count(), 1);
  TDlgRec* Merchant = Form->DocumentAt(0);
  TDlgTreeNode* Entry = Merchant->Tree->FirstTopLevel()->FirstChild();
  Select(*Merchant, Entry);
  // Selects the whole text first, so the typing replaces it instead of adding to it.
  QTest::keyClick(Form->meText, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(Form->meText, QStringLiteral("Welcome back, traveller."));
  ASSERT_TRUE(Merchant->IsModified());

  // Save as the user does: a DLG file, the one it came from.
  Script.ModalHandlers.push_back([this](QDialog& Dialog) {
    auto& Wiz = dynamic_cast<TfmWiz&>(Dialog);
    Wiz.rbSaveDlg->setChecked(true);
    // The answer to the file dialog has to be waiting before Next is clicked, because that click
    // asks for the name.
    Script.FileNames.push_back(In("dlg/merchant.dlg.json"));
    Wiz.btNext->click();
    return Wiz.result();
  });
  Form->actSave->trigger();
  EXPECT_TRUE(Script.Messages.empty());
  EXPECT_FALSE(Merchant->IsModified());
  EXPECT_EQ(Script.FileDialogFolders.last(), In("dlg/merchant.dlg.json"))
      << "the save starts at its own file";

  const std::map<QString, QByteArray> After = Snapshot(Src);
  // An equal count together with each old name being found below means that the set of files is
  // the same.
  ASSERT_EQ(After.size(), Before.size()) << "no file made, none left behind";
  for (const auto& [Name, Bytes] : Before) {
    SCOPED_TRACE(Name.toStdString());
    // Stops here if the name is gone, as at() further down would throw.
    ASSERT_EQ(After.count(Name), 1u);
    if (Name == QStringLiteral("dlg/merchant.dlg.json"))
      continue;
    EXPECT_EQ(After.at(Name), Bytes);
  }
  const QList<QByteArray> Old = Before.at(QStringLiteral("dlg/merchant.dlg.json")).split('\n');
  const QList<QByteArray> New = After.at(QStringLiteral("dlg/merchant.dlg.json")).split('\n');
  // Lines are compared by position, which makes sense while both versions have the same number of
  // them.
  ASSERT_EQ(Old.size(), New.size());
  QList<qsizetype> Changed;
  for (qsizetype Line = 0; Line < Old.size(); ++Line)
    if (Old[Line] != New[Line])
      Changed << Line;
  ASSERT_EQ(Changed.size(), 1);
  EXPECT_TRUE(Old[Changed[0]].contains("\"Welcome, traveller.\"")) << Old[Changed[0]].toStdString();
  // replace changes the array it is called on, so it works on a copy. "Welcome, traveller."
  // becomes "Welcome back, traveller." and the rest of the line, indentation included, must match
  // byte for byte.
  EXPECT_EQ(New[Changed[0]], QByteArray(Old[Changed[0]]).replace("Welcome,", "Welcome back,"));
}

// Open's third choice asks for the folder and opens the picked files the
// same way; what cannot be read is told once, after the others opened.
TEST_F(SourceFolder, OpenChoosesTheFolderInTheWizard)
{
  // One handler plays both pages, since Next leads from one to the other within the same dialog.
  // Src is queued as the folder dialog's answer before the first Next, which asks for it.
  Script.ModalHandlers.push_back([this](QDialog& Dialog) {
    auto& Wiz = dynamic_cast<TfmWiz&>(Dialog);
    EXPECT_EQ(Wiz.CurrentPage(), TfmWiz::piOpen);
    Wiz.rbOpenFolder->setChecked(true);
    Script.FileNames.push_back(Src);
    Wiz.btNext->click();
    EXPECT_EQ(Wiz.CurrentPage(), TfmWiz::piPickOpen);
    Wiz.lvPickOpen->selectAll();
    Wiz.btNext->click();
    return Wiz.result();
  });
  Form->actOpen->trigger();
  EXPECT_EQ(Script.FileDialogKinds, QStringList{QStringLiteral("folder")});
  ASSERT_EQ(Script.Messages.size(), 1u);
  // The message belongs to the main window and not to the wizard.
  EXPECT_EQ(Script.Messages[0].Parent, Form.get());
  EXPECT_TRUE(Script.Messages[0].Text.startsWith(QStringLiteral("This file could not be opened:")))
      << Script.Messages[0].Text.toStdString();
  EXPECT_TRUE(Script.Messages[0].Text.contains(In("dlg/broken.dlg.json")));
  ASSERT_EQ(Form->DlgTabs->Tabs()->count(), 3);
  EXPECT_EQ(Form->DlgTabs->Tabs()->currentIndex(), 2);
  // The last picked file is current although the broken one before it failed.
  EXPECT_EQ(Form->DocumentAt(-1)->DisplayName(), QStringLiteral("merchant.dlg.json"));
}

// A conversation of the folder opened on its own takes the same scripts and
// journal; one lying elsewhere takes none.
TEST_F(SourceFolder, AConversationOpenedOnItsOwnFindsItsFolder)
{
  // Lies in Temp, one level above src. A source folder below a conversation must not be taken for
  // the one it belongs to.
  const QString Elsewhere = Temp.filePath(QStringLiteral("alone.dlg"));
  ASSERT_NO_FATAL_FAILURE(WriteDialog(Elsewhere, "Alone."));
  // No handler is queued, as files named directly need no pick page. One lies in dlg/ and one in
  // src itself, and both must find the same folder.
  Form->OpenFiles({In("dlg/guard.dlg"), In("beggar.dlg.json"), Elsewhere});
  ASSERT_TRUE(Script.Messages.empty());
  ASSERT_EQ(Form->DlgTabs->Tabs()->count(), 3);
  for (int Tab = 0; Tab < 2; ++Tab) {
    const TDlgRec* Rec = Form->DocumentAt(Tab);
    SCOPED_TRACE(Rec->DisplayName().toStdString());
    EXPECT_EQ(QDir(QFile::decodeName(Rec->SourceFolder.c_str())), QDir(Src));
    ASSERT_TRUE(Rec->Scripts);
    EXPECT_EQ(Rec->Scripts->size(), 2u);
    EXPECT_TRUE(Rec->Journal);
    // Asked for in capitals while the file is ta_pay.nss, so the lookup must ignore case.
    EXPECT_TRUE(Rec->ScriptSource("TA_PAY").Found);
  }
  const TDlgRec* Alone = Form->DocumentAt(2);
  EXPECT_TRUE(Alone->SourceFolder.empty());
  EXPECT_FALSE(Alone->Scripts);
  EXPECT_FALSE(Alone->Journal);
  // Without a folder the script is not even listed, which is another answer than a listed script
  // whose file is gone.
  EXPECT_FALSE(Alone->ScriptSource("ta_pay").Listed);
}

// A folder without conversations is told like a container without any.
TEST_F(SourceFolder, AFolderWithoutConversationsHoldsNoDialogs)
{
  const QString Empty = Temp.filePath(QStringLiteral("empty"));
  // The folder has the layout of a source folder but no file in it.
  ASSERT_TRUE(QDir().mkpath(Empty + QStringLiteral("/nss")));
  Form->OpenFiles({Empty});
  ASSERT_EQ(Script.Messages.size(), 1u);
  EXPECT_EQ(Script.Messages[0].Text, QStringLiteral("This file could not be opened:\n\n") + Empty +
                                         QStringLiteral(": it holds no dialogs"));
  // The pick page must not appear when there is nothing to pick, so the message is all the user
  // sees.
  EXPECT_TRUE(Script.Modals.empty());
  EXPECT_EQ(Form->DlgTabs->Tabs()->count(), 0);
}

} // namespace
