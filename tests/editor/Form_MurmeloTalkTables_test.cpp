// Lines that hold no text of their own but a talk table reference: the tree
// and the panel show the table's text, greyed and in italics; typing gives
// the line a text of its own; the string editor shows the reference; nothing
// of a reference changes by showing it.
#include "Form_Murmelo.h"

#include "Class_DlgDocument.h"
#include "Class_DlgTreeModel.h"
#include "Class_ErfFile.h"
#include "Class_TlkWriter.h"
#include "EditorFixture.h"
#include "Form_LocString.h"
#include "Form_Options.h"
#include "Header_TreeTexts.h"
#include "TestDialogs.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The bit 0x01000000 sends a reference to the module's own table and the rest is the entry:
// 0x01000001 is 16777217 in decimal, 16777216 for the table plus entry 1.
constexpr int32_t CustomOne = 0x01000001;
constexpr int32_t GameTwo = 2;
// Lies past the end of the game table made in SetUp, which has the entries 0 to 2.
constexpr int32_t Missing = 99;

std::vector<uint8_t> GffBytesOf(TGffFile& Gff)
{
  TMemoryStream Out;
  Gff.SaveToStream(&Out);
  return Out.Bytes();
}

// One line of the conversation: its own text (maybe none) and its reference.
void AddLine(TGffField* List, const char* PointersLabel, const std::string& Text, int32_t StrRef,
             std::vector<std::pair<int, bool>> Pointers)
{
  // PointersLabel differs by side: an entry points to replies through "RepliesList", a reply to
  // entries through "EntriesList".
  TGffField* S = List->AddField({}, gffStruct);
  S->StructId = List->Count() - 1;
  TGffLocString& Loc = S->AddField("Text", gffLocString)->LocString();
  Loc.StrRef = StrRef;
  // A line without text gets no string at all, not an empty one. That is the state in which the
  // table's text is shown, and the one an undo must bring back.
  if (!Text.empty())
    Loc.SetString(0, Text);
  TGffField* Out = S->AddField(PointersLabel, gffList);
  // Each pair is an index into the opposite list and whether the pointer is a link. {1, true} on
  // the reply refers to entry 1 and writes IsChild as 1.
  for (const auto& [Index, Link] : Pointers) {
    TGffField* P = Out->AddField({}, gffStruct);
    P->AddField("Index", gffDWORD)->PutDWord(Index);
    P->AddField("Active", gffResRef)->PutResRef("");
    P->AddField("IsChild", gffBYTE)->PutByte(Link ? 1 : 0);
  }
}

// "Own words." (its own text beside reference 5) -> reply (game entry 2) ->
// link to the custom line; the custom line (module entry 1); a line whose
// reference the table lacks.
std::vector<uint8_t> DialogBytes()
{
  // Builds the raw lists by hand, so that indexes and references are exactly as the tests need
  // them, then sends them once through the editor's own loading and building.
  TGffFile Gff;
  Gff.FileType = "DLG ";
  Gff.Version = "V3.2";
  Gff.Loaded = true;
  TGffField* Root = Gff.RootStruct;
  Root->StructId = -1;
  Root->AddField("DelayEntry", gffDWORD)->PutDWord(0);
  Root->AddField("DelayReply", gffDWORD)->PutDWord(0);
  Root->AddField("NumWords", gffDWORD)->PutDWord(0);
  Root->AddField("EndConversation", gffResRef)->PutResRef("");
  Root->AddField("EndConverAbort", gffResRef)->PutResRef("");
  Root->AddField("PreventZoomIn", gffBYTE)->PutByte(0);
  TGffField* Entries = Root->AddField("EntryList", gffList);
  // Has both a text and reference 5, to show that the text wins. Its one pointer is no link, so
  // the reply becomes its child.
  AddLine(Entries, "RepliesList", "Own words.", 5, {{0, false}});
  AddLine(Entries, "RepliesList", "", CustomOne, {});
  AddLine(Entries, "RepliesList", "", Missing, {});
  TGffField* Replies = Root->AddField("ReplyList", gffList);
  AddLine(Replies, "EntriesList", "", GameTwo, {{1, true}});
  TGffField* Starts = Root->AddField("StartingList", gffList);
  // All three entries start the conversation. Entry 1 therefore has a place of its own in the tree
  // besides the link below the reply.
  for (int Index : {0, 1, 2}) {
    TGffField* P = Starts->AddField({}, gffStruct);
    P->AddField("Index", gffDWORD)->PutDWord(Index);
    P->AddField("Active", gffResRef)->PutResRef("");
  }
  // In the form the editor writes, so that a save of it unchanged gives the
  // same bytes.
  TDlgTree Tree;
  TDlgFileValues Values;
  EXPECT_EQ(LoadDialogTree(&Gff, Tree, Values), dlrOK);
  return GffBytesOf(*BuildDialogGff(Tree, Values));
}

std::vector<uint8_t> ModuleInfoBytes()
{
  TGffFile Gff;
  Gff.FileType = "IFO ";
  Gff.Version = "V3.2";
  Gff.Loaded = true;
  // Names the module's talk table without folder or extension; SetUp writes the matching
  // tlk/tankard.tlk beside the module.
  Gff.RootStruct->AddField("Mod_CustomTlk", gffString)->PutString("tankard");
  return GffBytesOf(Gff);
}

// Each test gets a module with one conversation, a talk table of its own and a game folder with
// another. OpenTalk must come first, since Line, Shown, Italic and Select all work on the Rec it
// sets.
class TalkTables : public TEditorFixture
{
protected:
  void SetUp() override
  {
    TEditorFixture::SetUp();
    const fs::path Folder = MakeTempFolder("ui-tlk");
    Module = (Folder / "tankard.mod").string();
    Game = (Folder / "game").string();
    fs::create_directories(Folder / "tlk");
    // A string's position in the vector is its entry number from 0, so "Custom one." is entry 1,
    // the one CustomOne refers to.
    ASSERT_TRUE(SaveTlkFile((Folder / "tlk" / "tankard.tlk").string(), 0,
                            std::vector<TTlkString>{{"Custom zero.", "", 0}, {"Custom one.", "", 0}}));
    // The game's table is expected below lang/en/data in the game folder, so this layout has to
    // stay for GameTwo to find its text.
    fs::create_directories(fs::path(Game) / "lang" / "en" / "data");
    ASSERT_TRUE(
        SaveTlkFile((fs::path(Game) / "lang" / "en" / "data" / "dialog.tlk").string(), 0,
                    std::vector<TTlkString>{{"Game zero.", "", 0}, {"", "", 0}, {"Game two.", "", 0}}));
    // Kept beside the module, as the last test compares the saved file with these bytes.
    Dialog = DialogBytes();
    TErfFile Erf;
    Erf.FileType = "MOD ";
    Erf.Version = "V1.0";
    Erf.Loaded = true;
    TMemoryStream Info(ModuleInfoBytes());
    Erf.AddStream(&Info, "module", "IFO");
    TMemoryStream Talk(Dialog);
    Erf.AddStream(&Talk, "talk", "DLG");
    ASSERT_EQ(Erf.SaveToFile(Module), rcOK);
    SetGameFolder(QString::fromStdString(Game));
  }

  void TearDown() override
  {
    // A test that stopped early may have left handlers behind. Clearing them makes the one queued
    // by SetGameFolder the only one for the Options dialog.
    Script.ModalHandlers.clear();
    SetGameFolder(QString());
  }

  // As the user sets it: in the Options, which apply at once.
  void SetGameFolder(const QString& Folder)
  {
    // Queued before the click, because the click runs the dialog. No button is pressed: returning
    // Accepted is what stands for OK.
    Script.ModalHandlers.push_back([Folder](QDialog& Dialog) {
      static_cast<TfmOptions&>(Dialog).edGameFolder->setText(Folder);
      return int(QDialog::Accepted);
    });
    QTest::mouseClick(Form->tbtOptions, Qt::LeftButton);
  }

  // Gives null if the conversation did not open, so tests assert on it before they use the other
  // helpers.
  TDlgRec* OpenTalk()
  {
    Rec = OpenDocument(OpenKovaFile(Module, "talk.dlg"), "talk");
    if (Rec)
      Rec->TreeView->expandAll();
    return Rec;
  }

  TDlgTreeNode* Line(int32_t StrRef, bool Link = false) const
  {
    // Walks the nodes at all depths, so the reply and the link below it are found too. A node
    // without data is passed over. A link is matched by its target's reference, which is how
    // Line(CustomOne, true) gives the link and Line(CustomOne) the line itself.
    for (TDlgTreeNode* Node = Rec->Tree->FirstTopLevel(); Node; Node = Node->GetNext())
      if (const TDlgNode* N = Node->Data();
          N && N->IsLink == Link && (Link ? N->Target : N)->Text.StrRef == StrRef)
        return Node;
    ADD_FAILURE() << "no line of " << StrRef;
    return nullptr;
  }

  QVariant Shown(TDlgTreeNode* Node, int Role = Qt::DisplayRole) const
  {
    // Asks the model by role, as the view does, so the tests see what the user would see.
    return Rec->Model->IndexOf(Node).data(Role);
  }
  // When the model gives no font, the cast yields a default QFont, which is not italic.
  bool Italic(TDlgTreeNode* Node) const { return qvariant_cast<QFont>(Shown(Node, Qt::FontRole)).italic(); }

  void Select(TDlgTreeNode* Node)
  {
    Rec->TreeView->setCurrentIndex(Rec->Model->IndexOf(Node));
    // Makes sure the form took up the node, since the panel checks that follow would otherwise
    // read another line.
    ASSERT_EQ(Probe::CurNode(*Form), Node);
  }

  std::string Module;
  std::string Game;
  std::vector<uint8_t> Dialog;
  TDlgRec* Rec = nullptr;
};

} // namespace

TEST_F(TalkTables, TheTreeShowsAReferencesTextGreyedAndInItalics)
{
  ASSERT_TRUE(OpenTalk());
  TDlgTreeNode* Own = Line(5);
  TDlgTreeNode* Custom = Line(CustomOne);
  TDlgTreeNode* Reply = Line(GameTwo);
  TDlgTreeNode* Link = Line(CustomOne, true);
  TDlgTreeNode* Lacking = Line(Missing);
  // Line gives null for a reference it cannot find, and the nodes are used without further checks
  // below.
  ASSERT_TRUE(Own && Custom && Reply && Link && Lacking);

  EXPECT_EQ(Shown(Own).toString(), QStringLiteral("Own words.")) << "a text of its own wins";
  EXPECT_FALSE(Italic(Own));
  EXPECT_EQ(Shown(Custom).toString(), QStringLiteral("Custom one.")) << "the module's table";
  EXPECT_TRUE(Italic(Custom));
  EXPECT_EQ(qvariant_cast<QColor>(Shown(Custom, Qt::ForegroundRole)),
            TDlgTreeModel::ReadableColour(TDlgTreeModel::ReferencedColour));
  EXPECT_EQ(Shown(Reply).toString(), QStringLiteral("Game two.")) << "the game's table";
  EXPECT_TRUE(Italic(Reply));
  EXPECT_EQ(Shown(Link).toString(), QStringLiteral("Custom one.")) << "a link shows its line's";
  EXPECT_TRUE(Italic(Link));
  EXPECT_EQ(Shown(Lacking).toString(), QString()) << "an entry the table lacks";
  // Italics mark a text that came from a table. With no text found there is nothing to mark,
  // though the line does have a reference.
  EXPECT_FALSE(Italic(Lacking));

  // The one function the tree makes its texts with.
  bool FromTable = false;
  EXPECT_EQ(TreeTexts::ShownLineText(Custom->Data(), Rec->TalkTables.get(), &FromTable),
            QStringLiteral("Custom one."));
  EXPECT_TRUE(FromTable);
  // The flag is still true from the call before, so this also shows that it is written when the
  // text is the line's own.
  EXPECT_EQ(TreeTexts::ShownLineText(Own->Data(), Rec->TalkTables.get(), &FromTable),
            QStringLiteral("Own words."));
  EXPECT_FALSE(FromTable);

  // Without a game folder the game's references show nothing; the module's
  // table beside the module is still found. The rows stay as they were.
  QAbstractItemModelTester Tester(Rec->Model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  // A persistent index follows its row and turns invalid when the model is reset. Staying equal,
  // together with the row staying expanded, shows that the change of folder refreshed the texts
  // without rebuilding the tree.
  const QPersistentModelIndex Kept = Rec->Model->IndexOf(Reply);
  SetGameFolder(QString());
  EXPECT_EQ(Kept, Rec->Model->IndexOf(Reply));
  EXPECT_TRUE(Rec->TreeView->isExpanded(Rec->Model->IndexOf(Reply)));
  EXPECT_EQ(Shown(Reply).toString(), QString());
  EXPECT_EQ(Shown(Custom).toString(), QStringLiteral("Custom one."));
  SetGameFolder(QString::fromStdString(Game));
  EXPECT_EQ(Shown(Reply).toString(), QStringLiteral("Game two."));
  EXPECT_FALSE(Rec->IsModified());
}

TEST_F(TalkTables, ThePanelShowsTheReferenceUntilTheLineGetsATextOfItsOwn)
{
  ASSERT_TRUE(OpenTalk());
  TDlgTreeNode* Custom = Line(CustomOne);
  ASSERT_TRUE(Custom);
  Select(Custom);
  EXPECT_TRUE(Form->meText->toPlainText().isEmpty()) << "the table's text is no text of the line's";
  // The table's text appears as the placeholder, so it is visible while the box itself stays empty
  // and nothing of it can be saved as the line's text.
  EXPECT_EQ(Form->meText->placeholderText(), QStringLiteral("Custom one."));
  EXPECT_TRUE(Form->meText->font().italic());
  EXPECT_FALSE(Rec->IsModified());

  Form->meText->setFocus();
  QTest::keyClicks(Form->meText, QStringLiteral("Mine."));
  const TDlgNode* N = Custom->Data();
  EXPECT_EQ(N->Text.GetString(0), "Mine.");
  EXPECT_EQ(N->Text.StrRef, CustomOne) << "the reference stays";
  EXPECT_TRUE(Rec->IsModified());
  EXPECT_FALSE(Form->meText->font().italic());
  EXPECT_EQ(Shown(Custom).toString(), QStringLiteral("Mine."));
  EXPECT_FALSE(Italic(Custom));

  // A single undo takes back all five typed characters, so the keystrokes must have been joined
  // into one step. Count is 0 afterwards: the string is removed, not left empty.
  Rec->UndoStack->undo();
  EXPECT_EQ(N->Text.Count(), 0);
  EXPECT_EQ(Shown(Custom).toString(), QStringLiteral("Custom one."));
  EXPECT_TRUE(Italic(Custom));

  // A line with its own text shows no reference, whatever it refers to.
  Select(Line(5));
  EXPECT_EQ(Form->meText->toPlainText(), QStringLiteral("Own words."));
  EXPECT_TRUE(Form->meText->placeholderText().isEmpty());
  EXPECT_FALSE(Form->meText->font().italic());
}

TEST_F(TalkTables, TheStringEditorShowsTheReferenceAndItsText)
{
  ASSERT_TRUE(OpenTalk());
  // Holds copies of what the dialog showed, so that it can be checked after the dialog has closed.
  struct TSeen
  {
    QString Label;
    QString Text;
    bool TextShown = false;
  };
  auto Look = [this](TDlgTreeNode* Node) {
    TSeen Seen;
    Select(Node);
    // Seen is captured by reference, which holds because the click below runs the handler before
    // Look returns.
    Script.ModalHandlers.push_back([&Seen](QDialog& Dialog) {
      auto& Editor = static_cast<TfmLocString&>(Dialog);
      Seen.Label = Editor.lbStrRef->text();
      Seen.Text = Editor.meStrRefText->toPlainText();
      // isHidden tells the widget's own state, whether or not the window around it is on screen.
      Seen.TextShown = !Editor.meStrRefText->isHidden();
      EXPECT_FALSE(Editor.gbStrRef->isHidden());
      EXPECT_TRUE(Editor.meStrRefText->isReadOnly());
      // Closes with OK rather than Cancel, so the check that nothing is modified covers the way
      // that could write the string back.
      Editor.btOK->click();
      return Dialog.result();
    });
    Form->btLangs->click();
    return Seen;
  };
  TSeen Seen = Look(Line(CustomOne));
  EXPECT_EQ(Seen.Label, QStringLiteral("Reference 16777217: entry 1 of the module's talk table."));
  EXPECT_EQ(Seen.Text, QStringLiteral("Custom one."));
  EXPECT_TRUE(Seen.TextShown);
  Seen = Look(Line(GameTwo));
  EXPECT_EQ(Seen.Label, QStringLiteral("Reference 2: entry 2 of the game's talk table."));
  EXPECT_EQ(Seen.Text, QStringLiteral("Game two."));
  Seen = Look(Line(Missing));
  EXPECT_EQ(Seen.Label,
            QStringLiteral("Reference 99: entry 99 of the game's talk table. The table has no text for it."));
  // With no text to show, the text box is hidden and the label says so instead.
  EXPECT_FALSE(Seen.TextShown);
  EXPECT_FALSE(Rec->IsModified()) << "OK without a change";

  // Opened without a string, so there is no reference: the whole group is hidden and the size must
  // be the one without it.
  TfmLocString Plain(Form.get(), nullptr);
  EXPECT_EQ(Plain.lbStrRef->text(), QStringLiteral("No talk table reference."));
  EXPECT_TRUE(Plain.gbStrRef->isHidden()) << "the window stays as it was";
  EXPECT_EQ(Plain.size(), QSize(360, 300));
  TGffLocString Far;
  Far.StrRef = CustomOne;
  // Has a reference but is given no tables, so the label must say that the table is not there,
  // which differs from a table that lacks the entry.
  TfmLocString NoTables(Form.get(), &Far);
  EXPECT_TRUE(NoTables.lbStrRef->text().endsWith(
      QStringLiteral("The table is not there: the Options say where the game and your files are.")));
}

TEST_F(TalkTables, ShowingReferencesChangesNothingOfTheFile)
{
  ASSERT_TRUE(OpenTalk());
  const std::string Saved = MakeTempFolder("ui-tlk-save") + "/talk.dlg";
  // Every line shown in the tree, the panel and the string editor.
  for (TDlgTreeNode* Node = Rec->Tree->FirstTopLevel(); Node; Node = Node->GetNext()) {
    (void)Shown(Node);
    (void)Shown(Node, Qt::FontRole);
    Select(Node);
    // The string editor is opened for lines of their own, not for links or a node without data. A
    // handler is queued just before each click and must be used up by it.
    if (Node->Data() && !Node->Data()->IsLink) {
      Script.ModalHandlers.push_back([](QDialog& Dialog) {
        static_cast<TfmLocString&>(Dialog).btOK->click();
        return Dialog.result();
      });
      Form->btLangs->click();
    }
  }
  // A handler still waiting would mean that a click opened no string editor, and that line would
  // have gone untested.
  EXPECT_TRUE(Script.ModalHandlers.empty());
  EXPECT_FALSE(Rec->IsModified());
  ASSERT_TRUE(Probe::SaveAs(*Form, *Rec, Saved));
  std::vector<uint8_t> Written;
  ASSERT_TRUE(ReadWholeFile(Saved, Written));
  // Equal bytes can be expected because DialogBytes already passed through the editor's own
  // building. The comparison is inside EXPECT_TRUE, so a mismatch prints this message and not both
  // byte vectors.
  EXPECT_TRUE(Written == Dialog) << "the same bytes as the module's conversation";
}
