/*
 * Checks that BuildDialogGff turns a conversation tree into the right GFF structs, and that
 * WriteDialogToStream gives the very bytes that saving those structs gives. The first half makes
 * small trees or loads files, builds the structs and compares field order, list positions and
 * pointer indices as short strings; several tests also load the result again and compare it with
 * the tree. The second half runs one function twice to get two equal conversations and saves one
 * each way. The first half thus pins down the layout, and the second carries it over to the direct
 * writer.
 */
#include "Class_DlgCompare.h"
#include "Class_DlgExtras.h"
#include "Class_DlgLoader.h"
#include "Class_DlgWriter.h"
#include "Class_KovaFile.h"
#include "Class_ScriptParams.h"
#include "DlgTestSupport.h"
#include "Header_KovaErrors.h"
#include "TestSupport.h"
#include "ReferenceDlgWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Labels and types of a struct's fields, in order: "Index:DWORD Active:ResRef".
std::string Fields(const TGffField* Struct)
{
  // The order of the fields is part of the string, so one comparison covers presence, type and
  // position. Values are not in it.
  std::string Out;
  for (const TGffField* F = Struct->FirstChild(); F; F = F->NextSibling())
    Out += (Out.empty() ? "" : " ") + F->Label.str() + ":" + GffTypeName(F->FieldType, true);
  return Out;
}

// A pointer list as "Index/IsChild" items: "[0/0 1/1]"; starting pointers as "[1 0]".
std::string Pointers(const TGffField* List)
{
  // An empty list gives "[]". Every item must have an Index field, since it is read without a test
  // for null.
  std::string Out = "[";
  for (const TGffField* P = List->FirstChild(); P; P = P->NextSibling()) {
    if (P != List->FirstChild())
      Out += " ";
    Out += std::to_string(P->FindField("Index")->GetAsDWord());
    // Whether the field exists decides, not its value: an ordinary pointer with IsChild 0 still
    // shows "/0", while a starting pointer has no such field and shows the bare index.
    if (const TGffField* IsChild = P->FindField("IsChild"))
      Out += "/" + std::to_string(IsChild->GetAsInteger());
  }
  return Out + "]";
}

// The field order of every struct of a file, sorted: the same for two
// files whose structs are laid out alike, whatever their numbering.
std::vector<std::string> StructLayouts(const TGffFile& Gff)
{
  // Equal layouts are kept as often as they occur, so two files match only if they also have the
  // same number of structs of each layout.
  std::vector<std::string> Out;
  for (const TGffField* F = Gff.RootStruct; F; F = F->GetNext())
    if (F->IsStruct())
      Out.push_back(Fields(F));
  std::sort(Out.begin(), Out.end());
  return Out;
}

// Gives each test a fresh tree with its root already in place, and default file values. Tests hang
// lines below Root with Add and pass Tree and Values to BuildDialogGff.
class DlgWriterTest : public ::testing::Test
{
protected:
  // Adds a line below Parent and returns its tree node. With LinkTo the line becomes a link to
  // that node's dialog node, and Text is then just the link's own text. Parent must be Root or
  // have a dialog node.
  TDlgTreeNode* Add(TDlgTreeNode* Parent, const std::string& Text, TDlgTreeNode* LinkTo = nullptr)
  {
    auto N = std::make_unique<TDlgNode>();
    // Kinds alternate by depth: a child of Root is an entry, its child a reply, the next an entry
    // again. Root is tested first because it has no dialog node to ask.
    N->IsReply = Parent != Root && !Parent->Data()->IsReply;
    N->Text.SetString(0, Text);
    if (LinkTo) {
      N->IsLink = true;
      N->SetTarget(LinkTo->Data());
    }
    return Tree.AddChild(Parent, std::move(N));
  }
  std::string TextOf(const TGffField* Line) { return Line->FindField("Text")->LocString().GetDefault(); }

  TDlgTree Tree;
  TDlgFileValues Values;
  // Root uses Tree in its initializer, so it must stay declared after it: members are initialized
  // in the order of their declaration. It has no dialog node of its own.
  TDlgTreeNode* Root = Tree.AddChild(nullptr, nullptr);
};

// Entries and replies are counted apart, and the last starting line is numbered before the first.
// E2 and its R2 both get 0, then E1 and R1 get 1, and E3 below them gets 2.
TEST_F(DlgWriterTest, WritesTheWorkedExampleWithItsListsAndIndices)
{
  TDlgTreeNode* E1 = Add(Root, "E1");
  TDlgTreeNode* E2 = Add(Root, "E2");
  TDlgTreeNode* R1 = Add(E1, "R1");
  TDlgTreeNode* E3 = Add(R1, "E3");
  TDlgTreeNode* R2 = Add(E2, "R2");
  TDlgTreeNode* L = Add(E2, "R1", R1);
  L->Data()->Comment = "back to R1";

  // Taken before the build, so that a build which renumbers or moves nodes shows up as a different
  // outline below.
  const std::string Before = Outline(Tree);
  auto Gff = BuildDialogGff(Tree, Values);
  const TDlgNumbering Numbering(Tree);
  EXPECT_EQ(Numbering.IndexOf(*E2->Data()), 0);
  EXPECT_EQ(Numbering.IndexOf(*R2->Data()), 0);
  EXPECT_EQ(Numbering.IndexOf(*E1->Data()), 1);
  EXPECT_EQ(Numbering.IndexOf(*R1->Data()), 1);
  EXPECT_EQ(Numbering.IndexOf(*E3->Data()), 2);
  // A link has no number of its own: it answers with its target's, here the 1 of R1.
  EXPECT_EQ(Numbering.IndexOf(*L->Data()), 1);
  // The numbering lives beside the tree: the nodes keep what they had.
  EXPECT_EQ(Outline(Tree), Before);
  for (TDlgTreeNode* N : {E1, E2, R1, E3, R2, L})
    EXPECT_EQ(N->Data()->Index, 0);

  const TGffField* EntryList = Gff->RootStruct->FindField("EntryList");
  const TGffField* ReplyList = Gff->RootStruct->FindField("ReplyList");
  // Six nodes were added, but the link L becomes a pointer and not a line, which leaves three
  // entries and two replies.
  ASSERT_EQ(EntryList->Count(), 3);
  ASSERT_EQ(ReplyList->Count(), 2);
  EXPECT_EQ(TextOf(EntryList->GetChild(0)), "E2");
  EXPECT_EQ(TextOf(EntryList->GetChild(1)), "E1");
  EXPECT_EQ(TextOf(EntryList->GetChild(2)), "E3");
  EXPECT_EQ(TextOf(ReplyList->GetChild(0)), "R2");
  EXPECT_EQ(TextOf(ReplyList->GetChild(1)), "R1");
  // The struct id of a line equals its position in the list, which is also the index that pointers
  // to it write.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(EntryList->GetChild(i)->StructId, i);
  // E2 keeps its children in tree order: R2 as an ordinary pointer to reply 0, then the link as a
  // pointer to reply 1 with IsChild set. The link's comment goes into LinkComment of that pointer.
  EXPECT_EQ(Pointers(EntryList->GetChild(0)->FindField("RepliesList")), "[0/0 1/1]");
  EXPECT_EQ(
      EntryList->GetChild(0)->FindField("RepliesList")->GetChild(1)->FindField("LinkComment")->GetAsString(),
      "back to R1");
  EXPECT_EQ(EntryList->GetChild(0)->FindField("RepliesList")->GetChild(1)->StructId, 1);
  EXPECT_EQ(Pointers(ReplyList->GetChild(0)->FindField("EntriesList")), "[]");
  EXPECT_EQ(Pointers(EntryList->GetChild(1)->FindField("RepliesList")), "[1/0]");
  EXPECT_EQ(Pointers(ReplyList->GetChild(1)->FindField("EntriesList")), "[2/0]");
  EXPECT_EQ(Pointers(EntryList->GetChild(2)->FindField("RepliesList")), "[]");
  // The starting pointers follow the order of the tree, E1 then E2, although E2 has the lower
  // number. The list therefore reads 1 before 0.
  EXPECT_EQ(Pointers(Gff->RootStruct->FindField("StartingList")), "[1 0]");

  // Saving and loading again must lose nothing: DialogDifference gives an empty string when the
  // two conversations agree.
  auto Again = LoadDoc(ReadBack(*Gff).get());
  ASSERT_EQ(Again->Result, dlrOK);
  EXPECT_EQ(DialogDifference(Tree, Values, Again->Tree, Again->Values), "");
}

// Values no panel shows come back as the file had them, on a pasted copy too.
TEST_F(DlgWriterTest, KeepsTheLoadedAnimLoopDelayAndTopStructId)
{
  TDlgTreeNode* E = Add(Root, "E");
  // Both values differ from what an untouched node writes, which is AnimLoop 1 and Delay
  // 4294967295, so a writer that put the defaults there would fail.
  E->Data()->AnimLoop = 0;
  E->Data()->Delay = 7;
  TDlgTreeNode* Copy = Add(Root, "copy");
  // Assign stands for the paste: the copy must carry the two values along, which the loop below
  // checks on both lines.
  Copy->Data()->Assign(*E->Data());
  Values.TopStructId = 12;

  auto Gff = BuildDialogGff(Tree, Values);
  auto Doc = LoadDoc(ReadBack(*Gff).get());
  ASSERT_EQ(Doc->Result, dlrOK);
  EXPECT_EQ(Doc->Values.TopStructId, 12);
  ASSERT_EQ(Doc->Tree.FirstTopLevel()->ChildCount(), 2);
  for (int i = 0; i < 2; ++i) {
    const TDlgNode* N = Doc->Tree.FirstTopLevel()->Child(i)->Data();
    EXPECT_EQ(N->AnimLoop, 0);
    EXPECT_EQ(N->Delay, 7u);
  }
}

TEST_F(DlgWriterTest, WritesTheSchemaOfEveryStruct)
{
  // Names longer than sixteen characters are cut on writing: these 23 characters become
  // "a_very_long_scri", and the 17 of the script below lose their last one.
  Values.EndConversation = "a_very_long_script_name";
  TDlgTreeNode* E = Add(Root, "E");
  E->Data()->Quest = "q";
  E->Data()->QuestEntry = 5;
  E->Data()->Script = "seventeen_chars_x";
  E->Data()->Active = "cond";
  TDlgTreeNode* R = Add(E, "R");
  // Neither value may reach the file: a reply has no Speaker field, and QuestEntry is left out
  // where Quest is empty.
  R->Data()->Speaker = "not written";
  R->Data()->QuestEntry = 9;

  auto Gff = BuildDialogGff(Tree, Values);
  EXPECT_EQ(Gff->FileType, "DLG ");
  EXPECT_EQ(Gff->Version, "V3.2");
  EXPECT_TRUE(Gff->Loaded);
  EXPECT_EQ(Fields(Gff->RootStruct),
            "DelayEntry:DWORD DelayReply:DWORD NumWords:DWORD EndConversation:ResRef "
            "EndConverAbort:ResRef PreventZoomIn:BYTE EntryList:List ReplyList:List "
            "StartingList:List");
  EXPECT_EQ(Gff->RootStruct->FindField("EndConversation")->GetAsString(), "a_very_long_scri");
  const TGffField* Entry = Gff->RootStruct->FindField("EntryList")->FirstChild();
  const TGffField* Reply = Gff->RootStruct->FindField("ReplyList")->FirstChild();
  EXPECT_EQ(Fields(Entry),
            "Speaker:String Animation:DWORD AnimLoop:BYTE Text:LocString Script:ResRef "
            "Delay:DWORD Comment:String Sound:ResRef Quest:String QuestEntry:DWORD RepliesList:List");
  EXPECT_EQ(Fields(Reply), "Animation:DWORD AnimLoop:BYTE Text:LocString Script:ResRef Delay:DWORD "
                           "Comment:String Sound:ResRef Quest:String EntriesList:List");
  // The value of an untouched TopStructId. A loaded file's own id is kept instead, as the test
  // above shows.
  EXPECT_EQ(Gff->RootStruct->StructId, -1);
  EXPECT_EQ(Entry->FindField("AnimLoop")->GetAsInteger(), 1);
  // The Delay of a node nobody set, which is the largest DWORD, all 32 bits set.
  EXPECT_EQ(Entry->FindField("Delay")->GetAsDWord(), 4294967295u);
  EXPECT_EQ(Entry->FindField("QuestEntry")->GetAsDWord(), 5u);
  EXPECT_EQ(Entry->FindField("Script")->GetAsString(), "seventeen_chars_");
  // The condition of a line is written in the pointer that leads to it, so the Active of E stands
  // in StartingList and not in the entry.
  const TGffField* Start = Gff->RootStruct->FindField("StartingList")->FirstChild();
  EXPECT_EQ(Fields(Start), "Index:DWORD Active:ResRef");
  EXPECT_EQ(Start->FindField("Active")->GetAsString(), "cond");
  EXPECT_EQ(Fields(Entry->FindField("RepliesList")->FirstChild()), "Index:DWORD Active:ResRef IsChild:BYTE");

  // A new dialog: the six values and three empty lists.
  TDlgTree Empty;
  // An empty conversation still has its one top-level node, without a dialog node, as the
  // fixture's Root has.
  Empty.AddChild(nullptr, nullptr);
  auto Bare = BuildDialogGff(Empty, TDlgFileValues());
  EXPECT_EQ(Fields(Bare->RootStruct), Fields(Gff->RootStruct));
  for (const char* List : {"EntryList", "ReplyList", "StartingList"})
    EXPECT_EQ(Bare->RootStruct->FindField(List)->Count(), 0);
}

TEST_F(DlgWriterTest, LeavesOutNodesWithoutDialogNodeAndTheLinksIntoThem)
{
  TDlgTreeNode* E = Add(Root, "E");
  TDlgTreeNode* Stray = Tree.AddChild(E, nullptr);
  // Made by hand, because Add asks the parent's dialog node for its kind and Stray has none.
  auto Under = std::make_unique<TDlgNode>();
  Under->IsReply = false;
  TDlgTreeNode* Inside = Tree.AddChild(Stray, std::move(Under));
  TDlgTreeNode* R = Add(E, "R");
  // R itself is written, but this link leads to a node below Stray. With its target left out there
  // is no index it could write.
  Add(R, "inside", Inside);
  // A second top-level node is not the conversation's and stays.
  Tree.AddChild(nullptr, nullptr);
  const std::string Before = Outline(Tree);
  auto Gff = BuildDialogGff(Tree, Values);
  EXPECT_EQ(Outline(Tree), Before) << "a save changes nothing of the tree";
  // Just E and R remain. What lies below Stray takes no number either, so R is reply 0.
  EXPECT_EQ(Gff->RootStruct->FindField("EntryList")->Count(), 1);
  EXPECT_EQ(Gff->RootStruct->FindField("ReplyList")->Count(), 1);
  const TGffField* E0 = Gff->RootStruct->FindField("EntryList")->GetChild(0);
  EXPECT_EQ(E0->FindField("RepliesList")->Count(), 1);
  EXPECT_EQ(E0->FindField("RepliesList")->GetChild(0)->FindField("Index")->GetAsDWord(), 0u);
  const TGffField* R0 = Gff->RootStruct->FindField("ReplyList")->GetChild(0);
  EXPECT_EQ(R0->FindField("EntriesList")->Count(), 0) << "the link into what is left out goes too";
}

TEST_F(DlgWriterTest, WritesTheUnreadFieldsBackWhereTheyStood)
{
  // A line reached twice, a link to it with fields of its own, file-level fields.
  auto Source = MakeDlg({{0}, {0}}, {{"E0", {{0}, {0, true}}}}, {{"R0"}});
  TGffField* Top = Source->RootStruct;
  Top->AddField("Tool", gffString)->SetAsString("x");
  TGffField* Line = Top->FindField("EntryList")->FirstChild();
  TGffField* Param = Line->AddField("ActionParams", gffList)->AddField({}, gffStruct);
  // A struct id unlike its list position, which is 0, so that an id renumbered on writing would be
  // noticed.
  Param->StructId = 3;
  Param->AddField("Key", gffString)->SetAsString("store");
  Param->AddField("Value", gffString)->SetAsString("shop");
  // Added last, so behind IsChild. The list is empty and must be written all the same.
  Line->FindField("RepliesList")->LastChild()->AddField("ConditionParams", gffList);
  auto Doc = LoadDoc(ReadBack(*Source).get());
  ASSERT_EQ(Doc->Result, dlrOK);
  // A node added now has none.
  auto Fresh = std::make_unique<TDlgNode>();
  Doc->Tree.AddChild(Doc->Tree.FirstTopLevel(), std::move(Fresh));

  auto Gff = BuildDialogGff(Doc->Tree, Doc->Values);
  // Cuts out what follows the last space, which is the root's last field: Tool was added behind
  // the schema's fields and must stay there.
  EXPECT_EQ(Fields(Gff->RootStruct).substr(Fields(Gff->RootStruct).rfind(' ') + 1), "Tool:String");
  const TGffField* Entries = Gff->RootStruct->FindField("EntryList");
  // The two copies of E0 and the node added after loading. Being the last starting line, the new
  // one gets number 0, the second copy 1 and the first copy 2.
  ASSERT_EQ(Entries->Count(), 3);
  int WithParams = 0;
  for (const TGffField* E = Entries->FirstChild(); E; E = E->NextSibling())
    if (E->LastChild()->Label == "ActionParams") {
      ++WithParams;
      EXPECT_EQ(E->LastChild()->FirstChild()->StructId, 3);
      EXPECT_EQ(E->LastChild()->FirstChild()->FindField("Value")->GetAsString(), "shop");
      // Both copies link to the reply of the first one.
      EXPECT_EQ(Pointers(E->FindField("RepliesList")), E->StructId == 1 ? "[0/0 1/1]" : "[1/0 1/1]");
      // The link's list stood after IsChild, before the comment it had none of.
      EXPECT_EQ(Fields(E->FindField("RepliesList")->LastChild()),
                "Index:DWORD Active:ResRef IsChild:BYTE ConditionParams:List LinkComment:String");
      // Index, Active and IsChild: the list that belongs to the link must not turn up in the
      // ordinary pointer beside it.
      EXPECT_EQ(E->FindField("RepliesList")->FirstChild()->Count(), 3);
    } else {
      // The new line has no extra fields, so the schema's last field ends it.
      EXPECT_EQ(E->LastChild()->Label, "RepliesList");
    }
  EXPECT_EQ(WithParams, 2);

  auto Again = LoadDoc(ReadBack(*Gff).get());
  EXPECT_EQ(DialogDifference(Doc->Tree, Doc->Values, Again->Tree, Again->Values), "");
}

TEST_F(DlgWriterTest, KeepsTheFilledScriptParametersOfAThirdPartyFile)
{
  NEED_FIXTURES();
  TKovaFile File(FixturePath("dlg/ta_dibbler_params.dlg"));
  ASSERT_TRUE(File.IsGff());
  auto Doc = LoadDoc(File.Gff);
  ASSERT_EQ(Doc->Result, dlrOK);
  auto Gff = BuildDialogGff(Doc->Tree, Doc->Values);
  int Keys = 0;
  std::string Seen;
  // Walks through every field of the file, so parameters are found in lines and pointers alike.
  // Each Key is paired with the Value in the same struct.
  for (const TGffField* F = Gff->RootStruct; F; F = F->GetNext())
    if (EqualsIgnoringAsciiCase(F->Label.view(), "Key")) {
      ++Keys;
      Seen += F->GetAsString() + "=" + F->Parent()->FindField("Value")->GetAsString() + " ";
    }
  // The count catches parameters that were dropped or written twice, which the searches for single
  // pairs below would not show.
  EXPECT_EQ(Keys, 3);
  EXPECT_NE(Seen.find("store=ta_dibbler_store"), std::string::npos);
  EXPECT_NE(Seen.find("gold=50"), std::string::npos);
  EXPECT_NE(Seen.find("item=nw_it_gold001"), std::string::npos);
}

TEST_F(DlgWriterTest, AFirstSaveOfAToolsetFileKeepsEveryFieldWhereItStood)
{
  NEED_FIXTURES();
  // The Toolset writes the script parameter lists between the scripts and
  // what follows them; a save puts every field back in its place, so the
  // structs are laid out as the Toolset laid them out.
  for (const char* Name : {"dlg/wheelbarrow.dlg", "dlg/ta_dibbler.dlg", "dlg/shroom1.dlg"}) {
    SCOPED_TRACE(Name);
    TKovaFile File(FixturePath(Name));
    ASSERT_TRUE(File.IsGff());
    auto Doc = LoadDoc(File.Gff);
    ASSERT_EQ(Doc->Result, dlrOK);
    auto Gff = BuildDialogGff(Doc->Tree, Doc->Values);
    const TGffField* Line = Gff->RootStruct->FindField("EntryList")->FirstChild();
    // Cuts the string before Delay, so ActionParams has to stand right behind Script. The space in
    // the search text keeps it from matching inside a longer label.
    EXPECT_EQ(Fields(Line).substr(0, Fields(Line).find(" Delay:")),
              "Speaker:String Animation:DWORD AnimLoop:BYTE Text:LocString Script:ResRef ActionParams:List");
    // Numbers may change on a save, and with them the order of the structs, so sorted layouts are
    // compared instead of the files field by field.
    EXPECT_EQ(StructLayouts(*Gff), StructLayouts(*File.Gff));
  }

  // A first parameter of a new line and of its pointer goes there too.
  TDlgTreeNode* E = Add(Root, "E");
  // There are no earlier extras to change here, hence the null. The parameter list must get the
  // Toolset's place by itself, since no loaded file gives one.
  E->Data()->LineExtras = ReplaceScriptParams(nullptr, ActionParamsLabel, {{"k", "v"}});
  E->Data()->PointerExtras = ReplaceScriptParams(nullptr, ConditionParamsLabel, {{"k", "v"}});
  TDlgTreeNode* R = Add(E, "R");
  R->Data()->PointerExtras = ReplaceScriptParams(nullptr, ConditionParamsLabel, {{"k", "v"}});
  auto Gff = BuildDialogGff(Tree, Values);
  const TGffField* Entry = Gff->RootStruct->FindField("EntryList")->FirstChild();
  EXPECT_EQ(Fields(Entry), "Speaker:String Animation:DWORD AnimLoop:BYTE Text:LocString Script:ResRef "
                           "ActionParams:List Delay:DWORD Comment:String Sound:ResRef Quest:String "
                           "RepliesList:List");
  EXPECT_EQ(Fields(Entry->FindField("RepliesList")->FirstChild()),
            "Index:DWORD Active:ResRef ConditionParams:List IsChild:BYTE");
  // A starting pointer has no IsChild, so the parameters that stand before it in RepliesList are
  // simply last here.
  EXPECT_EQ(Fields(Gff->RootStruct->FindField("StartingList")->FirstChild()),
            "Index:DWORD Active:ResRef ConditionParams:List");
}

TEST_F(DlgWriterTest, AFieldWhoseNeighbourIsLeftOutFollowsTheFieldBefore)
{
  // Another tool's line: a field before every schema field, one after
  // QuestEntry.
  auto Source = MakeDlg({{0}}, {{"E0"}}, {});
  TGffField* Line = Source->RootStruct->FindField("EntryList")->FirstChild();
  // Drops the fields MakeDlg wrote, so that the line holds exactly those added below, in this
  // order.
  Line->Clear();
  Line->AddField("First", gffINT)->PutInt(1);
  Line->AddField("Text", gffLocString)->LocString().SetString(0, "E0");
  Line->AddField("Quest", gffString)->PutString("q");
  Line->AddField("QuestEntry", gffDWORD)->PutDWord(2);
  Line->AddField("After", gffINT)->PutInt(2);
  Line->AddField("RepliesList", gffList);
  auto Doc = LoadDoc(ReadBack(*Source).get());
  ASSERT_EQ(Doc->Result, dlrOK);
  const std::string Schema = "Speaker:String Animation:DWORD AnimLoop:BYTE Text:LocString Script:ResRef "
                             "Delay:DWORD Comment:String Sound:ResRef Quest:String ";
  // Builds anew at each call from what Doc holds at that moment, so the same check can run before
  // and after the quest is emptied.
  const auto Written = [&] {
    auto Gff = BuildDialogGff(Doc->Tree, Doc->Values);
    return Fields(Gff->RootStruct->FindField("EntryList")->FirstChild());
  };
  // The writer adds the schema fields this line lacked, from Speaker on. First stays ahead of them
  // all, and After stays right behind QuestEntry.
  EXPECT_EQ(Written(), "First:INT " + Schema + "QuestEntry:DWORD After:INT RepliesList:List");
  // Without a quest there is no QuestEntry; what followed it follows Quest.
  Doc->Tree.FirstTopLevel()->FirstChild()->Data()->Quest.clear();
  EXPECT_EQ(Written(), "First:INT " + Schema + "After:INT RepliesList:List");
}

// --- WriteDialogToStream: the bytes of the built tree, without building it ------

using TMakeDialog = std::function<void(TDlgTree&, TDlgFileValues&)>;

// Every written dialog node's kind and the index its pointer writes, in
// pre-order.
std::string Indices(const TDlgTree& Tree)
{
  // The worked example above gives "E1 R1 E2 E0 R0 L1 ": the letter is the kind, the number the
  // index, and a link shows as L whichever kind it is.
  const TDlgNumbering Numbering(Tree);
  std::string Out;
  for (const TDlgTreeNode* N = Tree.FirstTopLevel(); N; N = N->GetNext())
    if (const TDlgNode* D = N->Data(); D && Numbering.IsWritten(N))
      Out += (D->IsLink ? "L" : D->IsReply ? "R" : "E") + std::to_string(Numbering.IndexOf(*D)) + " ";
  return Out;
}

// Makes the conversation twice and saves one copy each way, both behind a
// few bytes that must stay: the bytes and the trees afterwards must agree.
void ExpectDirectWriteMatchesBuild(const TMakeDialog& Make)
{
  TDlgTree BuiltTree;
  TDlgTree DirectTree;
  TDlgFileValues BuiltValues;
  TDlgFileValues DirectValues;
  // Each way of saving gets its own tree, so that a change one of them made to its tree could not
  // reach the other. Make must give the same conversation at each call.
  Make(BuiltTree, BuiltValues);
  Make(DirectTree, DirectValues);
  ASSERT_EQ(Outline(BuiltTree), Outline(DirectTree)) << "the conversation was not made the same twice";

  TMemoryStream Built(std::vector<uint8_t>{1, 2, 3});
  TMemoryStream Direct(std::vector<uint8_t>{1, 2, 3});
  // Moves behind the three bytes. A write that began at the start of the stream would overwrite
  // them and show as a difference.
  Built.Seek(0, soEnd);
  Direct.Seek(0, soEnd);
  BuildDialogGff(BuiltTree, BuiltValues)->SaveToStream(&Built);
  WriteDialogToStream(DirectTree, DirectValues, &Direct);
  const std::vector<uint8_t>& A = Built.Bytes();
  const std::vector<uint8_t>& B = Direct.Bytes();
  // With both ends given, the search stops at the end of the shorter one. If 10 bytes equal the
  // start of 12, it reports byte 10. The position includes the three leading bytes.
  const auto Differs = std::mismatch(A.begin(), A.end(), B.begin(), B.end());
  EXPECT_TRUE(A == B) << "sizes " << A.size() << " and " << B.size() << ", first difference at byte "
                      << (Differs.first - A.begin());
  EXPECT_EQ(Outline(BuiltTree), Outline(DirectTree));
  EXPECT_EQ(Indices(BuiltTree), Indices(DirectTree));
}

// Does what the fixture's Add does, but for any tree. A parent without a dialog node is allowed
// and gives an entry; a null parent is not.
TDlgTreeNode* AddLine(TDlgTree& Tree, TDlgTreeNode* Parent, const std::string& Text,
                      TDlgTreeNode* LinkTo = nullptr)
{
  auto N = std::make_unique<TDlgNode>();
  N->IsReply = Parent->Data() && !Parent->Data()->IsReply;
  N->Text.SetString(0, Text);
  if (LinkTo) {
    N->IsLink = true;
    N->SetTarget(LinkTo->Data());
  }
  return Tree.AddChild(Parent, std::move(N));
}

// A block of extra fields made in code: each field with its place.
struct TExtraDesc
{
  int8_t Place;
  // May add more than one field; AddEveryType adds sixteen under a single place.
  std::function<void(TGffField* Block)> Add;
};

// Each description gives one place, however many fields it adds, so the places can be fewer than
// the fields. Without places the list stays empty, as for a block that has none to tell.
TDlgExtraFields Block(const std::vector<TExtraDesc>& Fields, bool WithPlaces = true)
{
  TGffField Holder;
  std::vector<int8_t> Places;
  for (const TExtraDesc& F : Fields) {
    F.Add(&Holder);
    if (WithPlaces)
      Places.push_back(F.Place);
  }
  return ExtraFieldsOf(Holder, Places);
}

// One field of every type, with values that show their bytes: a NaN with a
// payload, a text with a NUL, a ResRef longer than any file's, a struct and a
// list whose copies leave out what a file cannot hold.
void AddEveryType(TGffField* Block)
{
  // The unsigned values here have their highest bit set, so one taken for signed would change. The
  // two of 64 bits need more than 32, so a lost upper half would show.
  Block->AddField("Byte", gffBYTE)->PutByte(200);
  Block->AddField("Char", gffCHAR)->PutChar(-5);
  Block->AddField("Word", gffWORD)->PutWord(65000);
  Block->AddField("Short", gffSHORT)->PutShort(-300);
  Block->AddField("DWord", gffDWORD)->PutDWord(4000000000u);
  Block->AddField("Int", gffINT)->PutInt(-7);
  Block->AddField("DWord64", gffDWORD64)->PutInt64(1LL << 40);
  Block->AddField("Int64", gffINT64)->PutInt64(-(1LL << 40));
  const uint32_t NaN = 0x7FC01234u;
  float F;
  // Copies the bits instead of converting the number, because the payload must arrive in the file
  // unchanged.
  std::memcpy(&F, &NaN, 4);
  Block->AddField("Float", gffFLOAT)->PutFloat(F);
  Block->AddField("Double", gffDOUBLE)->PutDouble(-1e300);
  // The length must be given: made from the bare literal, the string would end before the NUL.
  Block->AddField("Str", gffString)->PutString(std::string("a\0b", 3));
  Block->AddField("Res", gffResRef)->Data.ResRef = std::string(300, 'r');
  TGffField* Loc = Block->AddField("Loc", gffLocString);
  Loc->LocString().StrRef = 77;
  // Languages are set in falling order, 9 before 0, so both ways of saving must agree on the order
  // they write.
  Loc->LocString().SetString(9, "elle");
  Loc->LocString().SetString(0, "he");
  Block->AddField("Raw", gffVoid)->Data.Void = {0, 1, 0xFF};
  TGffField* Sub = Block->AddField("Sub", gffStruct);
  Sub->StructId = 9;
  Sub->AddField("Inner", gffINT)->PutInt(1);
  Sub->AddField({}, gffINT)->PutInt(2);
  Sub->AddField("Nothing", gffINVALID);
  TGffField* List = Block->AddField("List", gffList);
  // Elements with none, one and two fields. GFF stores these differently: a struct with one field
  // holds that field's index directly, one with more refers to a list of indices.
  for (int i = 0; i < 3; ++i) {
    TGffField* E = List->AddField({}, gffStruct);
    E->StructId = 100 + i;
    for (int k = 0; k < i; ++k)
      E->AddField("K" + std::to_string(k), gffINT)->PutInt(k);
  }
  List->AddField("Labelled", gffStruct);
  List->AddField({}, gffINT);
}

// A conversation of both kinds of line, a link, a quest, long scripts and a
// text of three languages.
void MakeSmallDialog(TDlgTree& Tree, TDlgFileValues& Values)
{
  Values.DelayEntry = 3;
  Values.DelayReply = 4;
  Values.NumWords = 5;
  Values.EndConversation = "a_very_long_script_name";
  Values.EndConverAbort = "abort";
  Values.PreventZoomIn = true;
  TDlgTreeNode* Root = Tree.AddChild(nullptr, nullptr);
  TDlgTreeNode* E1 = AddLine(Tree, Root, "E1");
  E1->Data()->Speaker = "npc";
  E1->Data()->Animation = 28;
  E1->Data()->Text.StrRef = 1234;
  E1->Data()->Text.SetString(8, "es");
  E1->Data()->Text.SetString(1, "she");
  E1->Data()->Script = "seventeen_chars_x";
  E1->Data()->Comment = "a comment";
  E1->Data()->Sound = "vs_sound";
  E1->Data()->Quest = "q";
  E1->Data()->QuestEntry = 7;
  E1->Data()->Active = "cond_long_name_over_16";
  TDlgTreeNode* R1 = AddLine(Tree, E1, "R1");
  R1->Data()->Speaker = "not written";
  R1->Data()->QuestEntry = 9;
  TDlgTreeNode* E2 = AddLine(Tree, R1, "E2");
  // The link leads back to R1, its own ancestor, so a writer that followed links as if they were
  // children would never end.
  TDlgTreeNode* L = AddLine(Tree, E2, "to R1", R1);
  L->Data()->Comment = "back";
  L->Data()->Active = "link_cond";
  AddLine(Tree, Root, "E3");
  AddLine(Tree, Root, "to E2", E2)->Data()->Comment = "a starting link";
}

struct TDirectCase
{
  const char* Name;
  TMakeDialog Make;
};

// The list is made at the first call and kept for the rest of the run. Cases that start from
// MakeSmallDialog change one thing about it, so a failure points at that thing.
const std::vector<TDirectCase>& DirectCases()
{
  static const std::vector<TDirectCase> Cases = {
      {"a tree without any node", [](TDlgTree&, TDlgFileValues&) {}},
      {"a new dialog", [](TDlgTree& Tree, TDlgFileValues&) { Tree.AddChild(nullptr, nullptr); }},
      {"lines, a link, a quest and long names", MakeSmallDialog},
      {"nodes without a dialog node, and links into them, are left out",
       [](TDlgTree& Tree, TDlgFileValues& Values) {
         MakeSmallDialog(Tree, Values);
         TDlgTreeNode* Root = Tree.FirstTopLevel();
         // A node without a dialog node below a written line; the two added at the end stand
         // beside the starting lines and at the top level.
         TDlgTreeNode* Stray = Tree.AddChild(Root->FirstChild(), nullptr);
         TDlgTreeNode* Inside = AddLine(Tree, Stray, "inside");
         AddLine(Tree, Root->LastChild(), "to inside", Inside);
         Tree.AddChild(Root, nullptr);
         Tree.AddChild(nullptr, nullptr);
       }},
      {"comments of ordinary pointers apart from their lines'",
       [](TDlgTree& Tree, TDlgFileValues& Values) {
         MakeSmallDialog(Tree, Values);
         TDlgTreeNode* Root = Tree.FirstTopLevel();
         TDlgNode* E1 = Root->FirstChild()->Data();
         // E1 already has a comment from MakeSmallDialog, which now belongs to the pointer, while
         // LineComment belongs to the line. E3 has no comment, so there the pointer's is empty.
         E1->HasPointerComment = true;
         E1->LineComment = "the line's own";
         TDlgNode* R1 = Root->FirstChild()->FirstChild()->Data();
         R1->HasPointerComment = true;
         R1->Comment = "the pointer's";
         R1->LineComment = "R1's own";
         // Emptied in the panel: only the line's is written.
         TDlgNode* E3 = Root->Child(1)->Data();
         E3->HasPointerComment = true;
         E3->LineComment = "E3's own";
       }},
      {"extras of every type in every kind of struct",
       [](TDlgTree& Tree, TDlgFileValues& Values) {
         MakeSmallDialog(Tree, Values);
         const TDlgExtraFields Every = Block({{PlaceAtStart, AddEveryType}});
         Values.Extras = Every;
         // Walks every node below the root, links too, so the extras reach entries, replies,
         // starting pointers and child pointers.
         for (TDlgTreeNode* N = Tree.FirstTopLevel()->FirstChild(); N; N = N->GetNext()) {
           N->Data()->LineExtras = Every;
           N->Data()->PointerExtras = Block({{2, AddEveryType}});
         }
       }},
      {"extras at every place, out of order, and beyond their places",
       [](TDlgTree& Tree, TDlgFileValues& Values) {
         MakeSmallDialog(Tree, Values);
         std::vector<TExtraDesc> Fields;
         // Not sorted, with PlaceAtEnd given twice. The highest places exceed the few fields of a
         // pointer struct, so they also test a place past the last field.
         for (const int8_t Place : {PlaceAtEnd, int8_t{3}, PlaceAtStart, int8_t{0}, int8_t{11}, int8_t{9},
                                    int8_t{6}, int8_t{1}, PlaceAtEnd, int8_t{7}})
           Fields.push_back({Place, [Place](TGffField* B) {
                               B->AddField("At" + std::to_string(Place), gffINT)->PutInt(Place);
                             }});
         Values.Extras = Block(Fields);
         const TDlgExtraFields Lines = Block(Fields);
         int i = 0;
         for (TDlgTreeNode* N = Tree.FirstTopLevel()->FirstChild(); N; N = N->GetNext(), ++i) {
           // Lines take turns: the first, third and so on get a block without places, the others
           // one with places.
           N->Data()->LineExtras = i % 2 ? Lines : Block(Fields, false);
           N->Data()->PointerExtras = Block(Fields);
         }
       }},
      {"labels that differ only in case: the last spelling written stands",
       [](TDlgTree& Tree, TDlgFileValues& Values) {
         MakeSmallDialog(Tree, Values);
         const auto Int = [](const char* Label) {
           return [Label](TGffField* B) { B->AddField(Label, gffINT)->PutInt(1); };
         };
         // A file holds each label once, whatever its case, and all structs share it. SPEAKER in
         // the root therefore meets the Speaker of the entries, and entrylist meets the root's own
         // EntryList.
         Values.Extras = Block({{PlaceAtStart, Int("entrylist")},
                                {PlaceAtStart, Int("SPEAKER")},
                                {8, Int("DELAYENTRY")},
                                {8, Int("Index")}});
         TDlgTreeNode* E1 = Tree.FirstTopLevel()->FirstChild();
         E1->Data()->LineExtras = Block({{PlaceAtEnd, Int("replylist")}, {PlaceAtEnd, Int("speaker")}});
         E1->FirstChild()->Data()->PointerExtras = Block({{PlaceAtEnd, Int("iNdEx")}});
       }},
      {"empty labels, labels longer than sixteen characters",
       [](TDlgTree& Tree, TDlgFileValues& Values) {
         MakeSmallDialog(Tree, Values);
         const auto Int = [](std::string Label) {
           return [Label](TGffField* B) { B->AddField(Label, gffINT)->PutInt(2); };
         };
         // A GFF label holds sixteen characters. "SixteenCharsLong" just fits, while the three
         // longer ones all start with "ALabelLongerThan" apart from case, so they are alike once
         // cut.
         Values.Extras = Block({{PlaceAtStart, Int("")},
                                {0, Int("SixteenCharsLong")},
                                {1, Int("ALabelLongerThanSixteen_one")},
                                {2, Int("ALabelLongerThanSixteen_two")},
                                {3, Int("alabellongerthansixteen_ONE")},
                                {4, Int("")},
                                {5, [](TGffField* B) {
                                   TGffField* S = B->AddField({}, gffStruct);
                                   S->AddField("ALabelLongerThanSixteen_two", gffINT);
                                 }}});
         Tree.FirstTopLevel()->FirstChild()->Data()->PointerExtras = Block({{PlaceAtEnd, Int("")}});
       }},
      {"what is not written still takes label indices",
       [](TDlgTree& Tree, TDlgFileValues& Values) {
         MakeSmallDialog(Tree, Values);
         // A field of no type and values with fields below them: none is
         // written, all take label indices, some below written ones.
         Values.Extras = Block({{PlaceAtStart,
                                 [](TGffField* B) {
                                   TGffField* Odd = B->AddField("NoType", gffINVALID);
                                   Odd->AddField("BelowNoType", gffINT)->AddField("Deeper", gffINT);
                                   Odd->AddField({}, gffINT);
                                   Odd->AddField("AfterIt", gffINT);
                                   TGffField* Value = B->AddField("Value", gffINT);
                                   TGffField* Inner = Value->AddField("BelowValue", gffList);
                                   Inner->AddField({}, gffStruct)->AddField("InElement", gffINT);
                                   B->AddField({}, gffINVALID);
                                 }},
                                {PlaceAtEnd, [](TGffField* B) {
                                   // The indices these take show the order the others were numbered in.
                                   TGffField* Shown = B->AddField("Shown", gffStruct);
                                   // These fields are written and differ in case from the ones
                                   // that are not, so they reuse the labels already numbered and
                                   // make their indices visible in the bytes.
                                   for (const char* Label : {"afterit", "deeper", "belownotype"})
                                     Shown->AddField(Label, gffINT);
                                   // Stands at the end, so the last label of the root's extras
                                   // belongs to a field that is not written.
                                   B->AddField("Last", gffINT)->AddField("OnlyBelowTheLast", gffINT);
                                 }}});
       }},
      {"a text of as many languages as a file may give",
       [](TDlgTree& Tree, TDlgFileValues& Values) {
         MakeSmallDialog(Tree, Values);
         TDlgNode* D = Tree.FirstTopLevel()->FirstChild()->Data();
         // Languages 0 to MaxLanguages - 1, the most that is accepted. The next test goes one
         // further.
         for (int Lang = 0; Lang < TGffLocString::MaxLanguages; ++Lang)
           D->Text.SetString(Lang, "t");
       }},
  };
  return Cases;
}

TEST(DlgDirectWrite, GivesTheBytesOfTheBuiltTreeForConversationsMadeInCode)
{
  for (const TDirectCase& Case : DirectCases()) {
    SCOPED_TRACE(Case.Name);
    ExpectDirectWriteMatchesBuild(Case.Make);
  }
}

TEST(DlgDirectWrite, RefusesWhatTheBuiltTreeRefuses)
{
  const auto Make = [](TDlgTree& Tree, TDlgFileValues& Values) {
    MakeSmallDialog(Tree, Values);
    TDlgNode* D = Tree.FirstTopLevel()->FirstChild()->Data();
    // The loop includes MaxLanguages itself, so the text has one language too many.
    for (int Lang = 0; Lang <= TGffLocString::MaxLanguages; ++Lang)
      D->Text.SetString(Lang, "t");
  };
  TDlgTree Tree;
  TDlgFileValues Values;
  Make(Tree, Values);
  // The refusal already comes while the structs are built, before any stream is involved. The
  // direct writer has no such step and must refuse with the same exception by itself.
  EXPECT_THROW(BuildDialogGff(Tree, Values), ERangeError);
  TMemoryStream Out;
  EXPECT_THROW(WriteDialogToStream(Tree, Values, &Out), ERangeError);
}

TEST(DlgDirectWrite, GivesTheBytesOfTheBuiltTreeForEveryFixtureConversation)
{
  NEED_FIXTURES();
  // Returns a maker that loads the same file at each call, which gives the two equal trees. It
  // keeps just the pointer, so the file must stay open while the maker is used.
  const auto FromGff = [](TGffFile* Gff) {
    return [Gff](TDlgTree& Tree, TDlgFileValues& Values) {
      // A failed ASSERT leaves this inner function alone, not the test, and it needs a function
      // that returns nothing.
      ASSERT_EQ(LoadDialogTree(Gff, Tree, Values), dlrOK);
    };
  };
  const std::vector<std::string> Files = FixtureFiles("dlg");
  int Dialogs = 0;
  for (const std::string& Name : Files) {
    if (!Name.ends_with(".dlg"))
      continue;
    SCOPED_TRACE(Name);
    TKovaFile File(FixturePath("dlg/" + Name));
    ASSERT_TRUE(File.IsGff());
    ExpectDirectWriteMatchesBuild(FromGff(File.Gff));
    ++Dialogs;
  }
  // A fixed count, so that missing files or a filter that matches nothing cannot pass unnoticed.
  // It has to change whenever a fixture conversation is added or removed.
  EXPECT_EQ(Dialogs, 11);

  TKovaFile Module(FixturePath("mod/sample.mod"));
  ASSERT_TRUE(Module.IsContainer());
  int InModule = 0;
  for (const TErfStruct* Res = Module.Erf->First(); Res; Res = Res->Next()) {
    if (AsciiLowerText(Res->ResExt) != "dlg")
      continue;
    SCOPED_TRACE(Res->ResRef);
    // Must come before Module.Gff is read, which then holds the picked conversation. The
    // comparison ends before the next one is picked.
    ASSERT_EQ(Module.PickResource(Res->ResRef + ".dlg"), rcOK);
    ExpectDirectWriteMatchesBuild(FromGff(Module.Gff));
    ++InModule;
  }
  EXPECT_EQ(InModule, 6);
}

TEST(DlgDirectWrite, WritesNothingWithoutAStream)
{
  TDlgTree Tree;
  TDlgFileValues Values;
  MakeSmallDialog(Tree, Values);
  const std::string Before = Indices(Tree);
  // A null stream is allowed: the call returns without an exception, and the numbering of the tree
  // is the same afterwards.
  WriteDialogToStream(Tree, Values, nullptr);
  EXPECT_EQ(Indices(Tree), Before);
}

} // namespace
