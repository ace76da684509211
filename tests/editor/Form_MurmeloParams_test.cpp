/*
 * Drives the main form through the script parameter tables and the quest boxes, checking the
 * tables, the nodes, the undo stack and the saved file against each other. A test opens either a
 * standalone dialog or a module that is built in the temporary folder, and selects a node through
 * the tree view. It then edits cells as a user would and compares what is shown with what the node
 * holds. Open must come first, since it sets the document pointer that the other helpers use.
 * Saving goes through the scripted wizard, and the result is read back by a separate loader so
 * that nothing is taken from the form's memory.
 */
#include "Form_Murmelo.h"

#include "Class_DlgDocument.h"
#include "Class_DlgLoader.h"
#include "Class_Journal.h"
#include "Class_ScriptParams.h"
#include "Class_ScriptParamsTable.h"
#include "Class_Stream.h"
#include "EditorFixture.h"
#include "Fixtures.h"
#include "Form_Wiz.h"
#include "TestDialogs.h"

#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>


// GoogleTest finds this by argument-dependent lookup, so it stands outside the unnamed namespace,
// beside the type. A failed comparison then prints {gold=50} instead of raw bytes.
void PrintTo(const TScriptParam& P, std::ostream* Out)
{
  *Out << '{' << P.Key << '=' << P.Value << '}';
}

namespace {

using TRows = TScriptParams;

const std::string ModulePath = FixturePath("mod/sample.mod");
const std::string ParamsDlg = FixturePath("dlg/ta_dibbler_params.dlg");

// A script that reads three parameters, one of them twice; the ones in a
// comment and in another string are not read.
const char* const ParamsScript = "// GetScriptParam(\"commented\")\r\n"
                                 "void main()\r\n"
                                 "{\r\n"
                                 "    int nGold = StringToInt(GetScriptParam(\"gold\"));\r\n"
                                 "    string sNote = \"GetScriptParam(\\\"quoted\\\")\";\r\n"
                                 "    object oItem = GetObjectByTag(GetScriptParam(\"item\"));\r\n"
                                 "    SetLocalString(oItem, \"name\", GetScriptParam(\"name\"));\r\n"
                                 "    nGold += StringToInt(GetScriptParam(\"gold\"));\r\n"
                                 "}\r\n";

// Appends one entry to a category made by AddCategory; the EntryList it creates must exist, as the
// found field is used at once. Text is given as raw bytes in the code page of Lang, not as UTF-8.
void AddEntry(TGffField* Category, uint32_t Id, int32_t Lang, const std::string& Text)
{
  TGffField* List = Category->FindField("EntryList");
  TGffField* E = List->AddField({}, gffStruct);
  // Count already includes the struct just added, so the first entry gets 0 and the second 1. This
  // is the position in the list and is separate from ID: the cellar's second entry has StructId 1
  // but ID 3.
  E->StructId = List->Count() - 1;
  E->AddField("ID", gffDWORD)->PutDWord(Id);
  E->AddField("End", gffWORD)->PutWord(0);
  E->AddField("Text", gffLocString)->LocString().SetString(Lang, Text);
}

// The returned struct is where AddEntry puts entries. The list is created even if none follow, so
// a quest such as tv_apples has an empty list rather than a missing one.
TGffField* AddCategory(TGffField* Categories, const std::string& Tag, const std::string& Name)
{
  TGffField* C = Categories->AddField({}, gffStruct);
  C->StructId = Categories->Count() - 1;
  C->AddField("Name", gffLocString)->LocString().SetString(0, Name);
  C->AddField("Tag", gffString)->PutString(Tag);
  C->AddField("EntryList", gffList);
  return C;
}

// The fixture module with a journal and a script that reads parameters,
// written to Path.
void WriteModule(const std::string& Path)
{
  // The fixture is only the source: the additions are made to this open copy and SaveToFile writes
  // them to Path. The ASSERT macros leave the function with a plain return, which is why it must
  // return void.
  TKovaFile Module(ModulePath);
  ASSERT_TRUE(Module.IsContainer());
  TGffFile Journal;
  Journal.FileType = "JRL ";
  Journal.Version = "V3.2";
  // The file type, version and loaded mark are set by hand because this journal is built in memory
  // and not read from a file.
  Journal.Loaded = true;
  TGffField* Categories = Journal.RootStruct->AddField("Categories", gffList);
  TGffField* Cellar = AddCategory(Categories, "tv_cellar", "Marta's cellar");
  AddEntry(Cellar, 1, 0, "Marta wants her cellar cleared.");
  AddEntry(Cellar, 3, 0, "The cellar is clear.");
  // Polish only: byte B3 is "\u0142" in its code page, not the "\u00b3" of Windows-1252.
  AddEntry(AddCategory(Categories, "tv_mill", "The mill"), 10, 5 * 2, "Mi\xb3y m\xb3yn");
  // Out of alphabetical order: the journal's order is the one shown.
  AddCategory(Categories, "tv_apples", "Apples for the mill");
  ASSERT_TRUE(Module.Erf->AddGff(&Journal, "module", "jrl"));
  // The length comes from strlen, so the terminating zero is left out and the script resource ends
  // with its last line break.
  TMemoryStream Source(std::vector<uint8_t>(ParamsScript, ParamsScript + std::strlen(ParamsScript)));
  ASSERT_TRUE(Module.Erf->AddStream(&Source, "ta_params", "nss"));
  ASSERT_EQ(Module.Erf->SaveToFile(Path), rcOK);
}

// Latin-1 maps each byte to one character, which is enough for the plain ASCII texts passed here.
// Text with other characters goes through Type, which decodes UTF-8.
QString Q(const char* Text)
{
  return QString::fromLatin1(Text);
}

// Adds to the editor fixture a temporary folder, one open document and helpers that act on it.
// Files written by a test go into the folder, so the shared fixtures stay as they are.
class Params : public TEditorFixture
{
protected:
  // The base comes first because it prepares the form and the scripted dialogs. A fatal failure in
  // SetUp keeps GoogleTest from running the test body, so no test starts without a usable folder.
  void SetUp() override
  {
    TEditorFixture::SetUp();
    ASSERT_TRUE(Folder.isValid());
  }

  // The path is encoded as the system encodes file names, since the library takes it as
  // std::string. SaveAsDlg reverses this with decodeName when it hands the path to the file
  // dialog.
  std::string InFolder(const char* Name) const
  {
    return QFile::encodeName(Folder.filePath(Q(Name))).toStdString();
  }

  // Opens a standalone file, or ta_dibbler of the extended module.
  void Open(const std::string& Path, bool FromModule)
  {
    // For a module the dialog must be picked before LoadDialog is called, and its name is passed
    // along. A standalone file has nothing to pick, so the name stays empty.
    auto File = std::make_shared<TKovaFile>();
    ASSERT_EQ(File->Open(Path), rcOK);
    if (FromModule) {
      ASSERT_EQ(File->PickResource("ta_dibbler.dlg"), rcOK);
    }
    Form->LoadDialog(File, FromModule ? "ta_dibbler" : "");
    // An index of -1 asks for the current document, here the one just loaded.
    Rec = Form->DocumentAt(-1);
    ASSERT_TRUE(Rec);
    Rec->TreeView->expandAll();
    // As Open leaves a document: current, with its commands and undo stack.
    Probe::DlgTabsChange(*Form);
  }
  void OpenModule()
  {
    WriteModule(InFolder("sample.mod"));
    Open(InFolder("sample.mod"), true);
  }

  // Walks the tree from the first top-level node with GetNext and returns the first match, passing
  // over nodes that have no data. Without a match the test is marked as failed and null comes
  // back. Callers use the result straight away, so a predicate has to fit something in the
  // fixture.
  TDlgTreeNode* Find(const std::function<bool(const TDlgNode&)>& Match) const
  {
    for (TDlgTreeNode* Node = Rec->Tree->FirstTopLevel(); Node; Node = Node->GetNext())
      if (Node->Data() && Match(*Node->Data()))
        return Node;
    ADD_FAILURE() << "no such node";
    return nullptr;
  }
  // Goes through the view rather than the form's state, so the panel and both tables are filled by
  // the same signal that a user's click causes.
  void Select(TDlgTreeNode* Node) { Rec->TreeView->setCurrentIndex(Rec->Model->IndexOf(Node)); }

  // Reads what the table displays, not what the node stores. Tests compare this with
  // ActionParamsOf or ConditionParamsOf to see that both sides agree, for example after an undo.
  static TRows Shown(const TScriptParamsTable* Table)
  {
    TRows Out;
    for (const auto& [Key, Value] : Table->Rows())
      Out.push_back({Key.toStdString(), Value.toStdString()});
    return Out;
  }
  // Setting an item's text raises the table's change signal, as the end of a cell edit does. It
  // doesn't depend on the edit triggers, so it also reaches a table that a user couldn't type
  // into. The cell's item must exist.
  static void Type(TScriptParamsTable* Table, int Row, int Column, const char* Text)
  {
    Table->Table()->item(Row, Column)->setText(QString::fromUtf8(Text));
  }

  // Saves the document as a DLG file named Path through the wizard.
  void SaveAsDlg(const std::string& Path)
  {
    // The handler is queued before the save is triggered, because the wizard runs modally inside
    // trigger(). Within it the file name is queued before Next is clicked, since that click is
    // what asks for it.
    Script.ModalHandlers.push_back([this, Path](QDialog& Dialog) {
      auto& Wiz = dynamic_cast<TfmWiz&>(Dialog);
      Wiz.rbSaveDlg->setChecked(true);
      Script.FileNames.push_back(QFile::decodeName(Path.c_str()));
      Wiz.btNext->click();
      return Wiz.result();
    });
    Form->actSave->trigger();
    // A save that failed or was cancelled would leave the document modified, so this check stands
    // for success before the file is read back.
    ASSERT_FALSE(Rec->IsModified());
  }

  // The conversation a file holds (Name: a dialog of the container).
  struct TLoaded
  {
    // The tree and the file's values live together in one object. Nodes returned by Line point
    // into this tree, so the object must be kept for as long as they are used.
    TDlgTree Tree;
    TDlgFileValues Values;
    // The node loaded from the line of that kind and index.
    const TDlgNode* Line(bool IsReply, int32_t Index) const
    {
      for (const TDlgTreeNode* N = Tree.FirstTopLevel(); N; N = N->GetNext())
        if (N->Data() && !N->Data()->IsLink && N->Data()->IsReply == IsReply && N->Data()->Index == Index)
          return N->Data();
      return nullptr;
    }
  };
  // Opens the file anew and builds a second tree, independent of the one in the form. The checks
  // are EXPECT and not ASSERT because a function that returns a value cannot use the latter.
  static std::unique_ptr<TLoaded> Reload(const std::string& Path, const std::string& Name = {})
  {
    TKovaFile File(Path);
    if (!Name.empty()) {
      EXPECT_EQ(File.PickResource(Name), rcOK);
    }
    auto Loaded = std::make_unique<TLoaded>();
    EXPECT_EQ(LoadDialogTree(File.Gff, Loaded->Tree, Loaded->Values), dlrOK);
    return Loaded;
  }

  QTemporaryDir Folder;
  // Null until Open has run. Find, Select and SaveAsDlg use it without a check.
  TDlgRec* Rec = nullptr;
};

TEST_F(Params, AreShownEditedInPlaceAndSavedBackExactly)
{
  NEED_FIXTURES();
  Open(ParamsDlg, false);
  // The node found has the action list store=ta_dibbler_store. Its first child is reached through
  // a pointer with two conditions, and its second through one with none.
  TDlgTreeNode* Entry = Find([](const TDlgNode& N) { return !ActionParamsOf(N).empty(); });
  TDlgNode* Reply = Entry->Child(0)->Data();
  // Going to the child first makes the next selection a real change, even if the entry was already
  // the current row; setting the same index again would signal nothing.
  Select(Entry->Child(0));
  Select(Entry);
  TScriptParamsTable* Actions = Form->sgScriptParams;
  TScriptParamsTable* Conditions = Form->sgActiveParams;
  // The two tables belong to different things: sgScriptParams shows the actions of the line,
  // sgActiveParams the conditions of the pointer that leads to it. The entry's conditions are
  // therefore empty although its child has two.
  EXPECT_EQ(Shown(Actions), (TRows{{"store", "ta_dibbler_store"}}));
  EXPECT_EQ(Shown(Conditions), TRows{});
  EXPECT_TRUE(Actions->Editable());

  Select(Entry->Child(0));
  EXPECT_EQ(Shown(Conditions), (TRows{{"gold", "50"}, {"item", "nw_it_gold001"}}));
  EXPECT_FALSE(Rec->IsModified());

  // A value edited in place: one change of the pointer's list.
  Type(Conditions, 0, 1, "75");
  EXPECT_EQ(ConditionParamsOf(*Reply), (TRows{{"gold", "75"}, {"item", "nw_it_gold001"}}));
  EXPECT_TRUE(Rec->IsModified());
  EXPECT_TRUE(Form->DlgTabs->Tabs()->tabText(0).endsWith(QStringLiteral(" *")));

  // "+" alone adds nothing; a key typed into the new row adds it, last.
  Conditions->AddButton()->click();
  // Two stored rows and one pending row. The node keeps its two parameters until the new row gets
  // a key.
  EXPECT_EQ(Conditions->Table()->rowCount(), 3);
  EXPECT_EQ(ConditionParamsOf(*Reply).size(), 2u);
  Type(Conditions, 2, 0, "name");
  EXPECT_EQ(ConditionParamsOf(*Reply), (TRows{{"gold", "75"}, {"item", "nw_it_gold001"}, {"name", ""}}));

  // An emptied key is refused with the library's words, and shows again.
  Type(Conditions, 1, 0, "");
  // Row 1 is "item". The refusal brings one message, leaves the list at three parameters and puts
  // the old key back into the cell.
  ASSERT_EQ(Script.Messages.size(), 1u);
  EXPECT_EQ(Script.Messages[0].Kind, mkError);
  EXPECT_EQ(Script.Messages[0].Text, Q(ScriptParamCheckText(spcEmptyKey)));
  EXPECT_EQ(ConditionParamsOf(*Reply).size(), 3u);
  EXPECT_EQ(Conditions->Table()->item(1, 0)->text(), QStringLiteral("item"));
  // A value typed into a new row without a key, too.
  Conditions->AddButton()->click();
  Type(Conditions, 3, 1, "orphan");
  // The count continues from the refusal above, so 2 means one new message. The pending row is
  // dropped as well: the table had four rows after "+" and is back to three.
  EXPECT_EQ(Script.Messages.size(), 2u);
  EXPECT_EQ(Conditions->Table()->rowCount(), 3);

  // A character the line's code page cannot store is refused whole.
  Script.Messages.clear();
  Type(Conditions, 2, 1, "\u0142");
  ASSERT_EQ(Script.Messages.size(), 1u);
  EXPECT_EQ(Script.Messages[0].Kind, mkError);
  // The list is unchanged, and the cell is emptied again so that the table doesn't show a value
  // the node lacks.
  EXPECT_EQ(ConditionParamsOf(*Reply).back(), (TScriptParam{"name", ""}));
  EXPECT_TRUE(Conditions->Table()->item(2, 1)->text().isEmpty());

  // The current row goes.
  Conditions->Table()->setCurrentCell(0, 1);
  // Removal goes by the row of the current cell, here 0, which holds gold=75.
  Conditions->RemoveButton()->click();
  const TRows Kept{{"item", "nw_it_gold001"}, {"name", ""}};
  EXPECT_EQ(ConditionParamsOf(*Reply), Kept);

  // Each change was one step: value, added row, removed row.
  EXPECT_EQ(Rec->UndoStack->count(), 3);
  Form->actUndo->trigger();
  const TRows Three{{"gold", "75"}, {"item", "nw_it_gold001"}, {"name", ""}};
  EXPECT_EQ(ConditionParamsOf(*Reply), Three);
  EXPECT_EQ(Shown(Conditions), Three);
  Form->actUndo->trigger();
  Form->actUndo->trigger();
  EXPECT_EQ(ConditionParamsOf(*Reply), (TRows{{"gold", "50"}, {"item", "nw_it_gold001"}}));
  // Three undos bring the stack back to where the file was loaded, so the modified mark goes away
  // without a save.
  EXPECT_FALSE(Rec->IsModified());
  for (int i = 0; i < 3; ++i)
    Form->actRedo->trigger();
  EXPECT_EQ(ConditionParamsOf(*Reply), Kept);
  EXPECT_EQ(Shown(Conditions), Kept);
  EXPECT_TRUE(Rec->IsModified());

  // The line's own list, on the other page.
  Select(Entry);
  Type(Actions, 0, 0, "shop");
  // Only the key was renamed, from store to shop; its value stays with the row.
  EXPECT_EQ(ActionParamsOf(*Entry->Data()), (TRows{{"shop", "ta_dibbler_store"}}));

  const std::string Saved = InFolder("saved.dlg");
  SaveAsDlg(Saved);
  auto Again = Reload(Saved);
  // The line is looked up by kind and index, with false for an entry, because node pointers of the
  // form's tree mean nothing in the tree read back.
  const TDlgNode* Line = Again->Line(false, Entry->Data()->Index);
  ASSERT_TRUE(Line && Line->TreeNode->ChildCount() > 0);
  EXPECT_EQ(ActionParamsOf(*Line), (TRows{{"shop", "ta_dibbler_store"}}));
  EXPECT_EQ(ConditionParamsOf(*Line->TreeNode->Child(0)->Data()), Kept);
  // The second child had no conditions before and has none now, so the edited list went to the
  // first pointer alone.
  EXPECT_EQ(ConditionParamsOf(*Line->TreeNode->Child(1)->Data()), TRows{});
}

// The extras of a node stay null until there is something to store. An empty list created by a
// mere click would change what is written for a line that has no parameters.
TEST_F(Params, ANewLineGetsAListOnlyWithItsFirstParameter)
{
  NEED_FIXTURES();
  Open(ParamsDlg, false);
  Select(Find([](const TDlgNode& N) { return !ActionParamsOf(N).empty(); }));
  Form->actAdd->trigger();
  // Adding makes the new line current, so it is reached through the view's current index.
  TDlgNode* Added = TfmMurmelo::NodeOf(Rec->Model->NodeAt(Rec->TreeView->currentIndex()));
  ASSERT_TRUE(Added);
  ASSERT_FALSE(Added->LineExtras);
  Form->sgScriptParams->AddButton()->click();
  Form->sgScriptParams->RemoveButton()->click();
  Form->sgActiveParams->AddButton()->click();
  // This second "+" leaves one pending row in the action table, which the key "k" is typed into
  // further down.
  Form->sgScriptParams->AddButton()->click();
  EXPECT_FALSE(Added->LineExtras);
  EXPECT_FALSE(Added->PointerExtras);
  Type(Form->sgScriptParams, 0, 0, "k");
  ASSERT_TRUE(Added->LineExtras);
  EXPECT_EQ(ActionParamsOf(*Added), (TRows{{"k", ""}}));
  // Only the action list got a parameter. The pointer's extras are separate and stay null,
  // although the condition table still has a pending row.
  EXPECT_FALSE(Added->PointerExtras);
}

TEST_F(Params, ALinkShowsItsOwnConditionsAndItsLinesActionsReadOnly)
{
  NEED_FIXTURES();
  Open(ParamsDlg, false);
  TDlgTreeNode* LinkNode = Find([](const TDlgNode& N) { return N.IsLink; });
  TDlgNode* Link = LinkNode->Data();
  // Both lists are written straight into the nodes before the link is selected. The tables then
  // show them on selection, and as no command ran, any later modified mark could only come from
  // the tables. ReplaceScriptParams hands back the new extras, so its result has to be assigned.
  Link->PointerExtras = ReplaceScriptParams(Link->PointerExtras, ConditionParamsLabel, {{"via", "link"}});
  Link->Target->LineExtras = ReplaceScriptParams(Link->Target->LineExtras, ActionParamsLabel, {{"do", "it"}});
  Select(LinkNode);
  EXPECT_EQ(Shown(Form->sgActiveParams), (TRows{{"via", "link"}}));
  EXPECT_EQ(Shown(Form->sgScriptParams), (TRows{{"do", "it"}}));
  for (TScriptParamsTable* Table : {Form->sgActiveParams, Form->sgScriptParams}) {
    EXPECT_FALSE(Table->Editable());
    EXPECT_FALSE(Table->AddButton()->isEnabled());
    EXPECT_EQ(Table->Table()->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The text is forced into the cell despite the disabled triggers. This checks that the change
    // handler itself leaves a read-only list alone, not just that the user can't open an editor.
    Type(Table, 0, 1, "changed");
  }
  EXPECT_EQ(ConditionParamsOf(*Link), (TRows{{"via", "link"}}));
  // Asking the link for its actions gives the list of its target, the do=it set above.
  EXPECT_EQ(ActionParamsOf(*Link), (TRows{{"do", "it"}}));
  EXPECT_FALSE(Rec->IsModified());
}

TEST_F(Params, TheKeysAScriptReadsAreOfferedAndTheMissingOnesNamed)
{
  NEED_FIXTURES();
  // The script ta_params is only in the module that WriteModule builds, so a standalone dialog
  // wouldn't do here.
  OpenModule();
  TDlgTreeNode* Reply = Find([](const TDlgNode& N) { return N.IsReply && !N.IsLink; });
  Select(Reply);
  TScriptParamsTable* Actions = Form->sgScriptParams;
  EXPECT_TRUE(Actions->Suggestions().isEmpty());
  EXPECT_TRUE(Actions->Hint()->isHidden());

  // The resource is stored as ta_params; the different case shows that the lookup ignores it.
  Form->cbScript->setEditText(QStringLiteral("TA_Params"));
  // The script reads gold twice but it is offered once. The keys named in the comment and inside
  // the quoted string are left out.
  const QStringList Read{QStringLiteral("gold"), QStringLiteral("item"), QStringLiteral("name")};
  EXPECT_EQ(Actions->Suggestions(), Read);
  EXPECT_EQ(Actions->Hint()->text(), QStringLiteral("The script also reads: gold, item, name"));
  EXPECT_FALSE(Actions->Hint()->isHidden());

  // The key column's editor offers them.
  Actions->AddButton()->click();
  // An item view makes its open cell editor a child of the viewport, so finding the box there also
  // shows that "+" has opened the key cell for editing.
  auto* Editor = Actions->Table()->viewport()->findChild<QComboBox*>(QStringLiteral("cbParamKey"));
  ASSERT_TRUE(Editor);
  QStringList Offered;
  for (int i = 0; i < Editor->count(); ++i)
    Offered << Editor->itemText(i);
  EXPECT_EQ(Offered, Read);
  Editor->setCurrentIndex(1);
  // Setting the index from code doesn't emit activated, which Qt sends only for a user's choice,
  // so it is emitted by hand. Index 1 is "item".
  Q_EMIT Editor->activated(1);
  EXPECT_EQ(ActionParamsOf(*Reply->Data()), (TRows{{"item", ""}}));
  // A key already in the list no longer counts as missing, so the hint drops item while the
  // suggestions are a matter of the script alone.
  EXPECT_EQ(Actions->Hint()->text(), QStringLiteral("The script also reads: gold, name"));

  // The condition page follows its own script; another script, other keys.
  Form->cbActive->setEditText(QStringLiteral("ta_params"));
  EXPECT_EQ(Form->sgActiveParams->Suggestions(), Read);
  Form->cbScript->setEditText(QStringLiteral("no_such_script"));
  // A script that can't be found offers nothing, and the hint is hidden although the list still
  // holds item.
  EXPECT_TRUE(Actions->Suggestions().isEmpty());
  EXPECT_TRUE(Actions->Hint()->isHidden());
}

TEST_F(Params, QuestEntriesAreTypedOrPickedFromTheJournalAndSaved)
{
  NEED_FIXTURES();
  OpenModule();
  ASSERT_TRUE(Rec->Journal);
  TDlgTreeNode* Entry = Find([](const TDlgNode& N) { return !N.IsReply && !N.IsLink; });
  Select(Entry);
  TDlgNode* N = Entry->Data();
  EXPECT_TRUE(Form->cbQuestEntry->isEnabled());
  // Each quest is offered with its tag and its name, in the journal's order,
  // both in the list that pops up; the tag is what the box completes.
  QCompleter* Completer = Form->edQuest->completer();
  // Column 0 of the completer's model has the tag and column 1 the quest's name. tv_apples comes
  // last, as in the journal, so a sorted model would fail the comparison.
  QAbstractItemModel* Tags = Completer->model();
  ASSERT_TRUE(Tags);
  QList<QStringList> Offered;
  for (int Row = 0; Row < Tags->rowCount(); ++Row)
    Offered.append({Tags->index(Row, 0).data().toString(), Tags->index(Row, 1).data().toString()});
  EXPECT_EQ(Offered,
            (QList<QStringList>{{QStringLiteral("tv_cellar"), QStringLiteral("Marta's cellar")},
                                {QStringLiteral("tv_mill"), QStringLiteral("The mill")},
                                {QStringLiteral("tv_apples"), QStringLiteral("Apples for the mill")}}));
  EXPECT_EQ(Completer->completionColumn(), 0);
  auto* Popup = qobject_cast<QTreeView*>(Completer->popup());
  ASSERT_TRUE(Popup);
  EXPECT_EQ(Popup->model()->columnCount(), 2);
  EXPECT_FALSE(Popup->isColumnHidden(1));
  // The capital prefix matches the three lower-case tags, so completion ignores case, and row 2 is
  // still tv_apples.
  Completer->setCompletionPrefix(QStringLiteral("TV_"));
  EXPECT_EQ(Completer->completionModel()->index(2, 1).data().toString(),
            QStringLiteral("Apples for the mill"));

  // The chosen quest's entries, with their ids and texts. The tag list is
  // not reset by the change, which would bring its popup up again.
  QSignalSpy TagResets(Tags, &QAbstractItemModel::modelReset);
  QSignalSpy TagRemovals(Tags, &QAbstractItemModel::rowsRemoved);
  Form->edQuest->setText(QStringLiteral("tv_cellar"));
  EXPECT_EQ(TagResets.count(), 0);
  EXPECT_EQ(TagRemovals.count(), 0);
  ASSERT_EQ(Form->cbQuestEntry->count(), 2);
  EXPECT_EQ(Form->cbQuestEntry->itemText(0), QStringLiteral("1: Marta wants her cellar cleared."));
  EXPECT_EQ(Form->cbQuestEntry->itemText(1), QStringLiteral("3: The cellar is clear."));

  // Typed: a number is stored, anything else refused and shown as it was.
  const auto TypeEntry = [&](const char* Text) {
    // Setting the text from code doesn't emit editingFinished, which is what ends a typed edit, so
    // the helper emits it itself.
    Form->cbQuestEntry->setEditText(Q(Text));
    Q_EMIT Form->cbQuestEntry->lineEdit()->editingFinished();
  };
  TypeEntry(" 7 ");
  // The spaces around the number are ignored. The journal's cellar quest has only the entries 1
  // and 3, yet 7 is stored; with no text to show, the box displays the bare number.
  EXPECT_EQ(N->QuestEntry, 7u);
  EXPECT_EQ(Form->cbQuestEntry->currentText(), QStringLiteral("7"));
  // One case for each way to fail: below zero, one above the largest 32-bit value, nothing at all,
  // and a number followed by text. Each must leave the 7 from before in the node and in the box.
  for (const char* Bad : {"-1", "4294967296", "", "3: The cellar"}) {
    SCOPED_TRACE(Bad);
    Script.Messages.clear();
    TypeEntry(Bad);
    ASSERT_EQ(Script.Messages.size(), 1u);
    EXPECT_EQ(Script.Messages[0].Kind, mkError);
    EXPECT_EQ(Script.Messages[0].Text, Q(QuestEntryErrorText));
    EXPECT_EQ(N->QuestEntry, 7u);
    EXPECT_EQ(Form->cbQuestEntry->currentText(), QStringLiteral("7"));
  }
  // The largest value a 32-bit unsigned number can hold, one less than the refused one, is
  // accepted.
  TypeEntry("4294967295");
  EXPECT_EQ(N->QuestEntry, 4294967295u);

  // Picked: the entry's id.
  Form->cbQuestEntry->setCurrentIndex(1);
  Q_EMIT Form->cbQuestEntry->activated(1);
  // Row 1 of the list is the entry with ID 3; the ID is stored, not the row.
  EXPECT_EQ(N->QuestEntry, 3u);
  EXPECT_EQ(Form->cbQuestEntry->currentText(), QStringLiteral("3: The cellar is clear."));
  // Everything done in the box without leaving it is one step.
  Form->actUndo->trigger();
  // A single undo takes back 7, 4294967295 and the picked 3 together and returns to 0. The quest
  // was set in another box, so it is a step of its own and stays.
  EXPECT_EQ(N->QuestEntry, 0u);
  EXPECT_EQ(N->Quest, "tv_cellar");
  EXPECT_EQ(Form->cbQuestEntry->currentText(), QStringLiteral("0"));
  Form->actRedo->trigger();
  EXPECT_EQ(N->QuestEntry, 3u);

  // Another quest's texts in their own code page.
  Select(Entry->Child(0));
  Form->edQuest->setText(QStringLiteral("tv_mill"));
  ASSERT_EQ(Form->cbQuestEntry->count(), 1);
  // The byte B3 must be read in the Polish code page. Read as Windows-1252 it would show a
  // superscript three.
  EXPECT_EQ(Form->cbQuestEntry->itemText(0), QStringLiteral("10: Mi\u0142y m\u0142yn"));
  // The child has its own entry number, still 0, and tv_mill has no entry with that ID, so the
  // number stands alone.
  EXPECT_EQ(Form->cbQuestEntry->currentText(), QStringLiteral("0"));
  Select(Entry);
  EXPECT_EQ(Form->cbQuestEntry->currentText(), QStringLiteral("3: The cellar is clear."));

  // Saved into the module, the line has the chosen quest and entry.
  Script.Messages.clear();
  Script.ModalHandlers.push_back([this](QDialog& Dialog) {
    auto& Wiz = dynamic_cast<TfmWiz&>(Dialog);
    Script.FileNames.push_back(Folder.filePath(QStringLiteral("sample.mod")));
    // Saving into the module takes two presses of Next, where the DLG file above took one. The
    // name is queued first, and it is the module the document was opened from.
    Wiz.btNext->click();
    Wiz.btNext->click();
    return Wiz.result();
  });
  Form->actSave->trigger();
  ASSERT_FALSE(Rec->IsModified());
  auto Again = Reload(InFolder("sample.mod"), "ta_dibbler.dlg");
  const TDlgNode* Line = Again->Line(false, N->Index);
  ASSERT_TRUE(Line);
  EXPECT_EQ(Line->Quest, "tv_cellar");
  EXPECT_EQ(Line->QuestEntry, 3u);
}

} // namespace
