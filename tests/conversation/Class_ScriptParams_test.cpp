/*
 * Exercises the key and value rows that conversation scripts take as parameters, stored as GFF
 * lists among the extra fields of a line or of a pointer to it. ExtraFieldsOf turns a field tree
 * into a shared block, ReadScriptParams reads rows from it, and ReplaceScriptParams returns
 * another block and leaves the given one alone, so the caller has to store the result back in the
 * node. ExtraFieldsTree makes a tree of a block again for inspection. Further tests save and
 * reload a whole conversation, check keys, and compare the keys a script's source reads with the
 * rows present.
 */
#include "Class_ScriptParams.h"

#include "Class_DlgExtras.h"
#include "Class_DlgWriter.h"
#include "Class_GffFile.h"
#include "Class_Stream.h"
#include "DlgTestSupport.h"
#include "TestSupport.h"
#include "ReferenceDlgWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Rows as gtest prints them in a failure.
void PrintTo(const TScriptParam& P, std::ostream* Out)
{
  *Out << '{' << P.Key << '=' << P.Value << '}';
}

namespace {

using TRows = TScriptParams;

// Writes a row in the form the replacement code also uses: Key, then Value, both strings, with the
// struct id left at its default. The row is returned so that a test can make it differ.
TGffField* AddRow(TGffField* List, const std::string& Key, const std::string& Value)
{
  TGffField* Row = List->AddField({}, gffStruct);
  Row->AddField("Key", gffString)->PutString(Key);
  Row->AddField("Value", gffString)->PutString(Value);
  return Row;
}

// A block of extra fields as a loaded line keeps them: a field before the
// list, the list, a field after it.
TDlgExtraFields MakeBlock(const TRows& Rows, std::string_view ListLabel = "ActionParams")
{
  TGffField Block;
  // The fields on both sides of the list let a test see whether its place is kept: the list is
  // always at index 1, between 0 and 2.
  Block.AddField("Before", gffINT)->PutInt(-7);
  TGffField* List = Block.AddField(ListLabel, gffList);
  for (const TScriptParam& P : Rows)
    AddRow(List, P.Key, P.Value);
  TGffField* After = Block.AddField("After", gffStruct);
  // The struct id and the string under id 2 are details that a careless copy of the field would
  // lose.
  After->StructId = 9;
  After->AddField("Note", gffLocString)->LocString().SetString(2, "note");
  return ExtraFieldsOf(Block);
}

// Gives the labels in stored order and with their stored spelling, so one comparison covers both.
std::vector<std::string> Labels(const TGffField& Struct)
{
  std::vector<std::string> Out;
  for (const TGffField* F = Struct.FirstChild(); F; F = F->NextSibling())
    Out.push_back(F->Label.str());
  return Out;
}

std::vector<std::string> Labels(const TDlgExtraFields& Extras)
{
  // The tree is a temporary that lives until the return is done, and the labels are copied out of
  // it as strings before that.
  return Labels(*ExtraFieldsTree(Extras));
}

TEST(ScriptParams, ReadsTheListsOfTheFixture)
{
  NEED_FIXTURES();
  TGffFile Gff;
  TMemoryStream In(ReadFixture("dlg/ta_dibbler_params.dlg"));
  ASSERT_EQ(Gff.LoadFromStream(&In), rcOK);
  const TGffField* Entries = Gff.RootStruct->FindField("EntryList", gffList);
  ASSERT_NE(Entries, nullptr);
  const TGffField* Line = Entries->FirstChild();
  ASSERT_NE(Line, nullptr);
  const TGffField* Actions = Line->FindField("ActionParams", gffList);
  ASSERT_NE(Actions, nullptr);
  // ReadScriptParamList works on the kept form of a field and not on the file's tree, so the list
  // is converted first.
  EXPECT_EQ(ReadScriptParamList(KeptFieldOf(*Actions)->Top()), (TRows{{"store", "ta_dibbler_store"}}));
  // Condition parameters are stored with the pointer in RepliesList, not with the line it leads
  // to, so the same reply can have other conditions elsewhere.
  const TGffField* Conditions =
      Line->FindField("RepliesList", gffList)->FirstChild()->FindField("ConditionParams", gffList);
  ASSERT_NE(Conditions, nullptr);
  EXPECT_EQ(ReadScriptParamList(KeptFieldOf(*Conditions)->Top()), (TRows{{"gold", "50"}, {"item", "nw_it_gold001"}}));
  // What the replacement writes is what the file holds.
  for (const TGffField* Row = Conditions->FirstChild(); Row; Row = Row->NextSibling()) {
    EXPECT_EQ(Row->StructId, 0);
    EXPECT_EQ(Row->FindField("Key")->FieldType, gffString);
    EXPECT_EQ(Row->FindField("Value")->FieldType, gffString);
  }
}

TEST(ScriptParams, ReadsOddRowsAsTheyAre)
{
  TGffField Fields;
  // A field of the label that is no list is not the parameter list.
  Fields.AddField("actionparams", gffString)->PutString("not a list");
  // Two fields now share the label but for case. The reader has to pass over the string that comes
  // first and take the list.
  TGffField* List = Fields.AddField("ACTIONPARAMS", gffList);
  TGffField* Row = List->AddField({}, gffStruct);
  // Keys and values of other types are read as text: the ResRef gives its name and the integer
  // gives "-3".
  Row->AddField("Key", gffResRef)->PutResRef("resref_key");
  Row->AddField("Value", gffINT)->PutInt(-3);
  // A row with one half missing is kept, with an empty string for that half, so the rows shown
  // match the rows in the file one for one.
  List->AddField({}, gffStruct)->AddField("Key", gffString)->PutString("no_value");
  List->AddField({}, gffStruct)->AddField("Value", gffString)->PutString("no key");
  // Equal keys are neither merged nor dropped, and their order is kept.
  AddRow(List, "dup", "1");
  AddRow(List, "dup", "2");
  // A list has no text to offer, so the key reads as empty while the value beside it survives.
  TGffField* Nested = List->AddField({}, gffStruct);
  Nested->AddField("Key", gffList);
  Nested->AddField("Value", gffString)->PutString("v");
  const TDlgExtraFields Block = ExtraFieldsOf(Fields);

  EXPECT_EQ(
      ReadScriptParams(Block, ActionParamsLabel),
      (TRows{{"resref_key", "-3"}, {"no_value", ""}, {"", "no key"}, {"dup", "1"}, {"dup", "2"}, {"", "v"}}));
  // This block holds no condition list at all, and a null block stands for a line without extra
  // fields. Both read as no rows.
  EXPECT_TRUE(ReadScriptParams(Block, ConditionParamsLabel).empty());
  EXPECT_TRUE(ReadScriptParams(nullptr, ActionParamsLabel).empty());
}

TEST(ScriptParams, ReplacesTheListWhereItStands)
{
  // The label is spelled unlike the constant on purpose: the list must be found without regard to
  // case and still keep the file's spelling when it is replaced.
  const TDlgExtraFields Old = MakeBlock({{"gold", "5"}}, "actionParams");
  const TRows New{{"gold", "7"}, {"gold", "8"}, {"item", ""}};
  const TDlgExtraFields Changed = ReplaceScriptParams(Old, ActionParamsLabel, New);
  ASSERT_NE(Changed, Old);
  EXPECT_EQ(Labels(Changed), (std::vector<std::string>{"Before", "actionParams", "After"}));
  EXPECT_EQ(ReadScriptParams(Changed, ActionParamsLabel), New);
  const std::unique_ptr<TGffField> Tree = ExtraFieldsTree(Changed);
  const TGffField* List = Tree->FindField(ActionParamsLabel, gffList);
  for (const TGffField* Row = List->FirstChild(); Row; Row = Row->NextSibling()) {
    EXPECT_EQ(Row->StructId, 0);
    EXPECT_EQ(Labels(*Row), (std::vector<std::string>{"Key", "Value"}));
    EXPECT_EQ(Row->FirstChild()->FieldType, gffString);
    EXPECT_EQ(Row->LastChild()->FieldType, gffString);
  }
  // Every other field is a copy; the shared block is never touched.
  EXPECT_EQ(Tree->FirstChild()->GetAsInteger(), -7);
  EXPECT_EQ(Tree->LastChild()->StructId, 9);
  EXPECT_EQ(Tree->LastChild()->FindField("Note")->LocString().GetString(2), "note");
  // The old block still gives gold as 5 after the change, which matters because others may hold
  // the same block.
  EXPECT_EQ(ReadScriptParams(Old, ActionParamsLabel), (TRows{{"gold", "5"}}));
  EXPECT_EQ(Labels(Old), Labels(Changed));
  // Only the list is new: the fields beside it are the old block's own
  // pieces, shared, not copies.
  ASSERT_EQ(Changed->Count(), Old->Count());
  // These compare addresses, not contents: fields 0 and 2 are the very same objects in both
  // blocks, and only the list at 1 is another one.
  EXPECT_EQ(Changed->Fields[0].Field, Old->Fields[0].Field);
  EXPECT_NE(Changed->Fields[1].Field, Old->Fields[1].Field);
  EXPECT_EQ(Changed->Fields[2].Field, Old->Fields[2].Field);
  // The recorded places must match too, as they decide where each field goes when the line is
  // written.
  for (size_t i = 0; i < Old->Count(); ++i)
    EXPECT_EQ(Changed->PlaceOf(i), Old->PlaceOf(i)) << i;
}

TEST(ScriptParams, RowsLeftAsTheyWereStayAsTheFileHadThem)
{
  TGffField Fields;
  TGffField* List = Fields.AddField("ConditionParams", gffList);
  TGffField* A = List->AddField({}, gffStruct);
  // The struct id, the ResRef key and the third field are all things a newly written row would not
  // have, so they reveal whether this row was kept or rebuilt.
  A->StructId = 5;
  A->AddField("Key", gffResRef)->PutResRef("a");
  A->AddField("Value", gffString)->PutString("1");
  A->AddField("Note", gffString)->PutString("another tool's");
  AddRow(List, "b", "2");
  AddRow(List, "c", "3")->StructId = 7;
  const TDlgExtraFields Old = ExtraFieldsOf(Fields);

  // Describes each row as struct id, key, type of the key and number of fields. A kept first row
  // starts with 5 and ends with 3; a rebuilt one starts with 0, has a string key and ends with 2.
  const auto Rows = [](const TDlgExtraFields& Block) {
    std::vector<std::string> Out;
    const std::unique_ptr<TGffField> Tree = ExtraFieldsTree(Block);
    for (const TGffField* R = Tree->FindField(ConditionParamsLabel, gffList)->FirstChild(); R;
         R = R->NextSibling())
      Out.push_back(std::to_string(R->StructId) + ":" + R->FirstChild()->GetAsString() + ":" +
                    std::to_string(R->FirstChild()->FieldType) + ":" + std::to_string(R->Count()));
    return Out;
  };
  // Old rows are reused only when key and value both match, and only in their old order. In the
  // last case c takes the third old row, so a, which stood before it, can't be reused: it comes
  // out with id 0, a string key and no note.
  const std::string ResRef = std::to_string(gffResRef);
  const std::string Text = std::to_string(gffString);
  // An edit of the middle row: the first and the last stay as they were.
  EXPECT_EQ(Rows(ReplaceScriptParams(Old, ConditionParamsLabel, {{"a", "1"}, {"b", "9"}, {"c", "3"}})),
            (std::vector<std::string>{"5:a:" + ResRef + ":3", "0:b:" + Text + ":2", "7:c:" + Text + ":2"}));
  // The first row removed, one added before the last.
  EXPECT_EQ(Rows(ReplaceScriptParams(Old, ConditionParamsLabel, {{"b", "2"}, {"new", ""}, {"c", "3"}})),
            (std::vector<std::string>{"0:b:" + Text + ":2", "0:new:" + Text + ":2", "7:c:" + Text + ":2"}));
  // A row that moves up past another is written anew.
  EXPECT_EQ(Rows(ReplaceScriptParams(Old, ConditionParamsLabel, {{"c", "3"}, {"a", "1"}})),
            (std::vector<std::string>{"7:c:" + Text + ":2", "0:a:" + Text + ":2"}));
}

TEST(ScriptParams, AddsAListOnlyForAFirstParameter)
{
  // No list and nothing to store: nothing changes.
  EXPECT_EQ(ReplaceScriptParams(nullptr, ConditionParamsLabel, {}), nullptr);
  // A block with fields but neither parameter list. Getting the same block back below shows that
  // no needless copy is made.
  const TDlgExtraFields Other = MakeBlock({}, "SomethingElse");
  EXPECT_EQ(ReplaceScriptParams(Other, ConditionParamsLabel, {}), Other);

  // A first parameter adds the list in the game's spelling, where the
  // Toolset writes it: before fields made in code, which go last.
  const TDlgExtraFields First = ReplaceScriptParams(nullptr, ConditionParamsLabel, {{"k", "v"}});
  ASSERT_NE(First, nullptr);
  EXPECT_EQ(Labels(First), (std::vector<std::string>{"ConditionParams"}));
  // The new list goes in front of all three fields, so old field i is found at i + 1 in the loop
  // below.
  const TDlgExtraFields Appended = ReplaceScriptParams(Other, ConditionParamsLabel, {{"k", "v"}});
  EXPECT_EQ(Labels(Appended),
            (std::vector<std::string>{"ConditionParams", "Before", "SomethingElse", "After"}));
  EXPECT_EQ(ReadScriptParams(Appended, ConditionParamsLabel), (TRows{{"k", "v"}}));
  ASSERT_EQ(Appended->Count(), Other->Count() + 1);
  for (size_t i = 0; i < Other->Count(); ++i)
    EXPECT_EQ(Appended->Fields[i + 1].Field, Other->Fields[i].Field) << "the fields beside the new list are shared";

  // Removing every row keeps the list, empty.
  const TDlgExtraFields Emptied = ReplaceScriptParams(Appended, ConditionParamsLabel, {});
  // The lookup result is true for a list that is present but empty, which is how that differs from
  // having no list at all.
  ASSERT_TRUE(FindScriptParamList(Emptied, ConditionParamsLabel));
  EXPECT_EQ(FindScriptParamList(Emptied, ConditionParamsLabel).Count(), 0);
  EXPECT_EQ(Labels(Emptied), Labels(Appended));
}

TEST(ScriptParams, ChangedListsSaveWhereTheyStoodAndNothingElseChanges)
{
  NEED_FIXTURES();
  TGffFile Gff;
  TMemoryStream In(ReadFixture("dlg/ta_dibbler_params.dlg"));
  ASSERT_EQ(Gff.LoadFromStream(&In), rcOK);
  const std::unique_ptr<TDlgDoc> Doc = LoadDoc(&Gff);
  ASSERT_EQ(Doc->Result, dlrOK);
  // Takes the first line at the top that is no link and has action parameters.
  TDlgNode* Entry = nullptr;
  for (TDlgTreeNode* N = Doc->Tree.FirstTopLevel(); N && !Entry; N = N->GetNext())
    if (N->Data() && !N->Data()->IsLink && !ActionParamsOf(*N->Data()).empty())
      Entry = N->Data();
  ASSERT_NE(Entry, nullptr);
  // The reply is taken from child 0, so without this check a changed fixture would crash the test
  // instead of failing it.
  ASSERT_GT(Entry->TreeNode->ChildCount(), 0);
  TDlgNode* Reply = Entry->TreeNode->Child(0)->Data();
  EXPECT_EQ(ActionParamsOf(*Entry), (TRows{{"store", "ta_dibbler_store"}}));
  EXPECT_EQ(ConditionParamsOf(*Reply), (TRows{{"gold", "50"}, {"item", "nw_it_gold001"}}));

  // This save has to come before the edits below, as it is the reference the changed file is
  // compared with at the end.
  const std::unique_ptr<TGffFile> Unchanged = ReadBack(*BuildDialogGff(Doc->Tree, Doc->Values));
  // A repeated key and an empty value are included, since both have to survive a save and a
  // reload.
  const TRows NewActions{{"store", "other_store"}, {"markup", ""}, {"store", "again"}};
  // Action parameters go into the extras of the line and condition parameters into those of the
  // pointer; each node is given the new block in place of its old one.
  Entry->LineExtras = ReplaceScriptParams(Entry->LineExtras, ActionParamsLabel, NewActions);
  Reply->PointerExtras = ReplaceScriptParams(Reply->PointerExtras, ConditionParamsLabel, {});
  const std::unique_ptr<TGffFile> Changed = ReadBack(*BuildDialogGff(Doc->Tree, Doc->Values));
  ASSERT_TRUE(Changed->Loaded);

  // The reloaded conversation holds exactly the new lists.
  const std::unique_ptr<TDlgDoc> Again = LoadDoc(Changed.get());
  ASSERT_EQ(Again->Result, dlrOK);
  // The line is looked up by its Index in the entry list. Replies are numbered in a list of their
  // own, so one could carry the same number and has to be ruled out.
  const TDlgTreeNode* Moved = Again->Tree.FirstTopLevel();
  while (Moved && !(Moved->Data() && !Moved->Data()->IsReply && Moved->Data()->Index == Entry->Index))
    Moved = Moved->GetNext();
  ASSERT_NE(Moved, nullptr);
  EXPECT_EQ(ActionParamsOf(*Moved->Data()), NewActions);
  EXPECT_TRUE(ConditionParamsOf(*Moved->Child(0)->Data()).empty());

  // Each list stands where it stood, and once the old rows are put back
  // the file is the one an unchanged save writes, byte for byte.
  const auto LineStruct = [&](const TGffFile& File) {
    return File.RootStruct->FindField("EntryList", gffList)->GetChild(Entry->Index);
  };
  // The cast gives both returns the same type, without which the lambda's return type could not be
  // deduced. A missing label gives null.
  const auto ListOf = [](TGffField* Struct, std::string_view Label) {
    for (TGffField* F = Struct->FirstChild(); F; F = F->NextSibling())
      if (F->Label == Label)
        return F;
    return static_cast<TGffField*>(nullptr);
  };
  TGffField* OldLine = LineStruct(*Unchanged);
  TGffField* NewLine = LineStruct(*Changed);
  TGffField* OldActions = ListOf(OldLine, "ActionParams");
  TGffField* NewActionsList = ListOf(NewLine, "ActionParams");
  ASSERT_NE(NewActionsList, nullptr);
  // Equal indexes show that the list was neither moved to the end nor to the front of its struct.
  EXPECT_EQ(NewActionsList->GetIndex(), OldActions->GetIndex());
  TGffField* OldPointer = ListOf(OldLine, "RepliesList")->GetChild(0);
  TGffField* NewPointer = ListOf(NewLine, "RepliesList")->GetChild(0);
  TGffField* OldConditions = ListOf(OldPointer, "ConditionParams");
  TGffField* NewConditions = ListOf(NewPointer, "ConditionParams");
  ASSERT_NE(NewConditions, nullptr);
  EXPECT_EQ(NewConditions->Count(), 0);
  EXPECT_EQ(NewConditions->GetIndex(), OldConditions->GetIndex());
  // The new rows have to go before the old ones are copied in, or the lists would hold both and
  // could not match the unchanged save.
  for (TGffField* List : {NewActionsList, NewConditions})
    List->Clear();
  for (const TGffField* Row = OldActions->FirstChild(); Row; Row = Row->NextSibling())
    CopyFieldTree(*Row, NewActionsList);
  for (const TGffField* Row = OldConditions->FirstChild(); Row; Row = Row->NextSibling())
    CopyFieldTree(*Row, NewConditions);
  // The trees are compared before the bytes, so a failure here points to the content and one
  // further down to the way it was written.
  EXPECT_TRUE(SameFieldTree(*Unchanged->RootStruct, *Changed->RootStruct));
  // The rows put back carry no label numbers of the file they came from.
  Unchanged->RenumberLabels();
  // Both files are renumbered, the unchanged one as well, so that their label tables come out by
  // the same rule.
  Changed->RenumberLabels();
  EXPECT_EQ(GffBytes(*Unchanged), GffBytes(*Changed));
}

TEST(ScriptParams, NodesReadTheirOwnLists)
{
  TDlgNode Line;
  Line.LineExtras = MakeBlock({{"act", "1"}});
  Line.PointerExtras = ReplaceScriptParams(nullptr, ConditionParamsLabel, {{"cond", "line"}});
  // Line is declared first and so outlives the link that refers to it.
  TDlgNode Link(nullptr, &Line);
  Link.IsLink = true;
  // A link has no action parameters of its own and shows those of its line. Conditions belong to
  // each pointer, so the link and the line give different ones.
  Link.PointerExtras = ReplaceScriptParams(nullptr, ConditionParamsLabel, {{"cond", "link"}});
  EXPECT_EQ(ActionParamsOf(Line), (TRows{{"act", "1"}}));
  EXPECT_EQ(ActionParamsOf(Link), (TRows{{"act", "1"}}));
  EXPECT_EQ(ConditionParamsOf(Line), (TRows{{"cond", "line"}}));
  EXPECT_EQ(ConditionParamsOf(Link), (TRows{{"cond", "link"}}));
}

TEST(ScriptParams, RefusesEmptyKeys)
{
  // The starting value shows that a good list leaves the index alone. With rows 1 and 2 both
  // lacking a key, the first of them is reported.
  size_t Bad = 99;
  EXPECT_EQ(CheckScriptParams({{"a", ""}, {"b", "x"}}, &Bad), spcOK);
  EXPECT_EQ(Bad, 99u);
  EXPECT_EQ(CheckScriptParams({{"a", "1"}, {"", "2"}, {"", "3"}}, &Bad), spcEmptyKey);
  EXPECT_EQ(Bad, 1u);
  // Only an empty key is refused; a blank is a key like any other, and an empty value is fine.
  EXPECT_EQ(CheckScriptParamKey(" "), spcOK);
  EXPECT_EQ(CheckScriptParamKey(""), spcEmptyKey);
  EXPECT_STREQ(ScriptParamCheckText(spcEmptyKey), "A script parameter needs a key.");
  EXPECT_STREQ(ScriptParamCheckText(spcOK), "");
}

TEST(ScriptParams, FindsTheKeysAScriptReads)
{
  struct TCase
  {
    const char* Source;
    std::vector<std::string> Keys;
  };
  // A key counts only when the whole argument is one string literal, so "pre" + sName gives none.
  // Comments and the insides of other strings are passed over, and the function name must stand
  // alone, which rules out MyGetScriptParam and the letters run together with 0x. Escapes are
  // resolved, each key is given once in the order first read, and a comment, string or line that
  // breaks off yields nothing.
  const TCase Cases[] = {
      {R"nss(int StartingConditional()
{
    int nGold = StringToInt(GetScriptParam("gold"));
    string sItem = GetScriptParam ( /* the blueprint */ "item" );
    return GetScriptParam("gold") != "" && nGold > 0;
})nss",
       {"gold", "item"}},
      {"// GetScriptParam(\"commented\")\n/* GetScriptParam(\"block\") */ GetScriptParam(\"real\")",
       {"real"}},
      {R"nss(string s = "GetScriptParam(\"inside\")";
  GetScriptParam("a\"b\\c");)nss",
       {"a\"b\\c"}},
      // Not a plain literal: the key is not known before the script runs.
      {R"nss(GetScriptParam("pre" + sName); GetScriptParam(sName); MyGetScriptParam("mine"); GetScriptParam(""))nss",
       {}},
      // The declaration in the game's own script header.
      {"string GetScriptParam(string sParamName);", {}},
      {"GetScriptParam(\"unclosed", {}},
      {"/* GetScriptParam(\"never closed\")nss", {}},
      {"GetScriptParam(\"a\nb\")", {}},
      {"x = 0xGetScriptParam; GetScriptParam(\"after_number\")", {"after_number"}},
      {"", {}},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(ScriptParamKeysRead(Case.Source), Case.Keys) << Case.Source;
}

TEST(ScriptParams, NamesTheKeysATableLacks)
{
  // Keys are compared with their case, so Gold is missing although gold is there. An empty value
  // still counts as present, as item shows.
  EXPECT_EQ(MissingScriptParamKeys({"gold", "item", "Gold"}, {{"item", ""}, {"gold", "1"}}),
            (std::vector<std::string>{"Gold"}));
  // With no rows at all, every key is missing, in the order the script reads them.
  EXPECT_EQ(MissingScriptParamKeys({"quest", "entry"}, {}), (std::vector<std::string>{"quest", "entry"}));
}

} // namespace
