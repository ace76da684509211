#include "Class_DlgCompare.h"
#include "Class_DlgExtras.h"
#include "Class_DlgLoader.h"
#include "Class_DlgWriter.h"
#include "Class_KovaFile.h"
#include "Class_ScriptParams.h"
#include "DlgTestSupport.h"
#include "Header_KovaErrors.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Labels and types of a struct's fields, in order: "Index:DWORD Active:ResRef".
std::string Fields(const TGffField* Struct)
{
  std::string Out;
  for (const TGffField* F = Struct->FirstChild(); F; F = F->NextSibling())
    Out += (Out.empty() ? "" : " ") + F->Label.str() + ":" + GffTypeName(F->FieldType, true);
  return Out;
}

// A pointer list as "Index/IsChild" items: "[0/0 1/1]"; starting pointers as "[1 0]".
std::string Pointers(const TGffField* List)
{
  std::string Out = "[";
  for (const TGffField* P = List->FirstChild(); P; P = P->NextSibling()) {
    if (P != List->FirstChild())
      Out += " ";
    Out += std::to_string(P->FindField("Index")->GetAsDWord());
    if (const TGffField* IsChild = P->FindField("IsChild"))
      Out += "/" + std::to_string(IsChild->GetAsInteger());
  }
  return Out + "]";
}

// The field order of every struct of a file, sorted: the same for two
// files whose structs are laid out alike, whatever their numbering.
std::vector<std::string> StructLayouts(const TGffFile& Gff)
{
  std::vector<std::string> Out;
  for (const TGffField* F = Gff.RootStruct; F; F = F->GetNext())
    if (F->IsStruct())
      Out.push_back(Fields(F));
  std::sort(Out.begin(), Out.end());
  return Out;
}

class DlgWriterTest : public ::testing::Test
{
protected:
  TDlgTreeNode* Add(TDlgTreeNode* Parent, const std::string& Text, TDlgTreeNode* LinkTo = nullptr)
  {
    auto N = std::make_unique<TDlgNode>();
    N->IsReply = Parent != Root && !Parent->Data()->IsReply;
    N->Text.SetString(0, Text);
    if (LinkTo) {
      N->IsLink = true;
      N->SetTarget(LinkTo->Data());
    }
    const int Image = NodeImageIndex(*N);
    return Tree.AddChild(Parent, Text, std::move(N), Image, imgSelected);
  }
  std::string TextOf(const TGffField* Line) { return Line->FindField("Text")->LocString().GetDefault(); }

  TDlgTree Tree;
  TDlgFileValues Values;
  TDlgTreeNode* Root = Tree.AddChild(nullptr, "Root", nullptr, imgNone, imgSelected);
};

TEST_F(DlgWriterTest, WritesTheWorkedExampleWithItsListsAndIndices)
{
  TDlgTreeNode* E1 = Add(Root, "E1");
  TDlgTreeNode* E2 = Add(Root, "E2");
  TDlgTreeNode* R1 = Add(E1, "R1");
  TDlgTreeNode* E3 = Add(R1, "E3");
  TDlgTreeNode* R2 = Add(E2, "R2");
  TDlgTreeNode* L = Add(E2, "R1", R1);
  L->Data()->Comment = "back to R1";

  auto Gff = BuildDialogGff(Tree, Values);
  EXPECT_EQ(E2->Data()->Index, 0);
  EXPECT_EQ(R2->Data()->Index, 0);
  EXPECT_EQ(E1->Data()->Index, 1);
  EXPECT_EQ(R1->Data()->Index, 1);
  EXPECT_EQ(E3->Data()->Index, 2);
  EXPECT_EQ(L->Data()->Index, 1);

  const TGffField* EntryList = Gff->RootStruct->FindField("EntryList");
  const TGffField* ReplyList = Gff->RootStruct->FindField("ReplyList");
  ASSERT_EQ(EntryList->Count(), 3);
  ASSERT_EQ(ReplyList->Count(), 2);
  EXPECT_EQ(TextOf(EntryList->GetChild(0)), "E2");
  EXPECT_EQ(TextOf(EntryList->GetChild(1)), "E1");
  EXPECT_EQ(TextOf(EntryList->GetChild(2)), "E3");
  EXPECT_EQ(TextOf(ReplyList->GetChild(0)), "R2");
  EXPECT_EQ(TextOf(ReplyList->GetChild(1)), "R1");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(EntryList->GetChild(i)->StructId, i);
  EXPECT_EQ(Pointers(EntryList->GetChild(0)->FindField("RepliesList")), "[0/0 1/1]");
  EXPECT_EQ(
      EntryList->GetChild(0)->FindField("RepliesList")->GetChild(1)->FindField("LinkComment")->GetAsString(),
      "back to R1");
  EXPECT_EQ(EntryList->GetChild(0)->FindField("RepliesList")->GetChild(1)->StructId, 1);
  EXPECT_EQ(Pointers(ReplyList->GetChild(0)->FindField("EntriesList")), "[]");
  EXPECT_EQ(Pointers(EntryList->GetChild(1)->FindField("RepliesList")), "[1/0]");
  EXPECT_EQ(Pointers(ReplyList->GetChild(1)->FindField("EntriesList")), "[2/0]");
  EXPECT_EQ(Pointers(EntryList->GetChild(2)->FindField("RepliesList")), "[]");
  EXPECT_EQ(Pointers(Gff->RootStruct->FindField("StartingList")), "[1 0]");

  auto Again = LoadDoc(ReadBack(*Gff).get());
  ASSERT_EQ(Again->Result, dlrOK);
  EXPECT_EQ(DialogDifference(Tree, Values, Again->Tree, Again->Values), "");
}

// Values no panel shows come back as the file had them, on a pasted copy too.
TEST_F(DlgWriterTest, KeepsTheLoadedAnimLoopDelayAndTopStructId)
{
  TDlgTreeNode* E = Add(Root, "E");
  E->Data()->AnimLoop = 0;
  E->Data()->Delay = 7;
  TDlgTreeNode* Copy = Add(Root, "copy");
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
  Values.EndConversation = "a_very_long_script_name";
  TDlgTreeNode* E = Add(Root, "E");
  E->Data()->Quest = "q";
  E->Data()->QuestEntry = 5;
  E->Data()->Script = "seventeen_chars_x";
  E->Data()->Active = "cond";
  TDlgTreeNode* R = Add(E, "R");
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
  EXPECT_EQ(Gff->RootStruct->StructId, -1);
  EXPECT_EQ(Entry->FindField("AnimLoop")->GetAsInteger(), 1);
  EXPECT_EQ(Entry->FindField("Delay")->GetAsDWord(), 4294967295u);
  EXPECT_EQ(Entry->FindField("QuestEntry")->GetAsDWord(), 5u);
  EXPECT_EQ(Entry->FindField("Script")->GetAsString(), "seventeen_chars_");
  const TGffField* Start = Gff->RootStruct->FindField("StartingList")->FirstChild();
  EXPECT_EQ(Fields(Start), "Index:DWORD Active:ResRef");
  EXPECT_EQ(Start->FindField("Active")->GetAsString(), "cond");
  EXPECT_EQ(Fields(Entry->FindField("RepliesList")->FirstChild()), "Index:DWORD Active:ResRef IsChild:BYTE");

  // A new dialog: the six values and three empty lists.
  TDlgTree Empty;
  Empty.AddChild(nullptr, "Root", nullptr);
  auto Bare = BuildDialogGff(Empty, TDlgFileValues());
  EXPECT_EQ(Fields(Bare->RootStruct), Fields(Gff->RootStruct));
  for (const char* List : {"EntryList", "ReplyList", "StartingList"})
    EXPECT_EQ(Bare->RootStruct->FindField(List)->Count(), 0);
}

TEST_F(DlgWriterTest, DropsNodesWithoutDialogNodeAndTheLinksIntoThem)
{
  TDlgTreeNode* E = Add(Root, "E");
  TDlgTreeNode* Stray = Tree.AddChild(E, "stray", nullptr);
  auto Under = std::make_unique<TDlgNode>();
  Under->IsReply = false;
  TDlgTreeNode* Inside = Tree.AddChild(Stray, "inside", std::move(Under));
  TDlgTreeNode* R = Add(E, "R");
  Add(R, "inside", Inside);
  // A second top-level node is not the conversation's and stays.
  Tree.AddChild(nullptr, "elsewhere", nullptr);
  auto Gff = BuildDialogGff(Tree, Values);
  EXPECT_EQ(Outline(Tree), "Root\n E:E\n  R:R\nelsewhere\n");
  EXPECT_EQ(Gff->RootStruct->FindField("EntryList")->Count(), 1);
  EXPECT_EQ(Gff->RootStruct->FindField("ReplyList")->Count(), 1);
}

TEST_F(DlgWriterTest, WritesTheUnreadFieldsBackWhereTheyStood)
{
  // A line reached twice, a link to it with fields of its own, file-level fields.
  auto Source = MakeDlg({{0}, {0}}, {{"E0", {{0}, {0, true}}}}, {{"R0"}});
  TGffField* Top = Source->RootStruct;
  Top->AddField("Tool", gffString)->SetAsString("x");
  TGffField* Line = Top->FindField("EntryList")->FirstChild();
  TGffField* Param = Line->AddField("ActionParams", gffList)->AddField({}, gffStruct);
  Param->StructId = 3;
  Param->AddField("Key", gffString)->SetAsString("store");
  Param->AddField("Value", gffString)->SetAsString("shop");
  Line->FindField("RepliesList")->LastChild()->AddField("ConditionParams", gffList);
  auto Doc = LoadDoc(ReadBack(*Source).get());
  ASSERT_EQ(Doc->Result, dlrOK);
  // A node added now has none.
  auto Fresh = std::make_unique<TDlgNode>();
  Doc->Tree.AddChild(Doc->Tree.FirstTopLevel(), "", std::move(Fresh), imgEntry, imgSelected);

  auto Gff = BuildDialogGff(Doc->Tree, Doc->Values);
  EXPECT_EQ(Fields(Gff->RootStruct).substr(Fields(Gff->RootStruct).rfind(' ') + 1), "Tool:String");
  const TGffField* Entries = Gff->RootStruct->FindField("EntryList");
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
      EXPECT_EQ(E->FindField("RepliesList")->FirstChild()->Count(), 3);
    } else {
      EXPECT_EQ(E->LastChild()->Label, "RepliesList");
    }
  EXPECT_EQ(WithParams, 2);

  auto Again = LoadDoc(ReadBack(*Gff).get());
  EXPECT_EQ(DialogDifference(Doc->Tree, Doc->Values, Again->Tree, Again->Values), "");
}

TEST_F(DlgWriterTest, KeepsTheFilledScriptParametersOfAThirdPartyFile)
{
  TKovaFile File(FixturePath("dlg/ta_dibbler_params.dlg"));
  ASSERT_TRUE(File.IsGff());
  auto Doc = LoadDoc(File.Gff);
  ASSERT_EQ(Doc->Result, dlrOK);
  auto Gff = BuildDialogGff(Doc->Tree, Doc->Values);
  int Keys = 0;
  std::string Seen;
  for (const TGffField* F = Gff->RootStruct; F; F = F->GetNext())
    if (EqualsIgnoringAsciiCase(F->Label.view(), "Key")) {
      ++Keys;
      Seen += F->GetAsString() + "=" + F->Parent()->FindField("Value")->GetAsString() + " ";
    }
  EXPECT_EQ(Keys, 3);
  EXPECT_NE(Seen.find("store=ta_dibbler_store"), std::string::npos);
  EXPECT_NE(Seen.find("gold=50"), std::string::npos);
  EXPECT_NE(Seen.find("item=nw_it_gold001"), std::string::npos);
}

TEST_F(DlgWriterTest, AFirstSaveOfAToolsetFileKeepsEveryFieldWhereItStood)
{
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
    EXPECT_EQ(Fields(Line).substr(0, Fields(Line).find(" Delay:")),
              "Speaker:String Animation:DWORD AnimLoop:BYTE Text:LocString Script:ResRef ActionParams:List");
    EXPECT_EQ(StructLayouts(*Gff), StructLayouts(*File.Gff));
  }

  // A first parameter of a new line and of its pointer goes there too.
  TDlgTreeNode* E = Add(Root, "E");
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
  EXPECT_EQ(Fields(Gff->RootStruct->FindField("StartingList")->FirstChild()),
            "Index:DWORD Active:ResRef ConditionParams:List");
}

TEST_F(DlgWriterTest, AFieldWhoseNeighbourIsLeftOutFollowsTheFieldBefore)
{
  // Another tool's line: a field before every schema field, one after
  // QuestEntry.
  auto Source = MakeDlg({{0}}, {{"E0"}}, {});
  TGffField* Line = Source->RootStruct->FindField("EntryList")->FirstChild();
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
  const auto Written = [&] {
    auto Gff = BuildDialogGff(Doc->Tree, Doc->Values);
    return Fields(Gff->RootStruct->FindField("EntryList")->FirstChild());
  };
  EXPECT_EQ(Written(), "First:INT " + Schema + "QuestEntry:DWORD After:INT RepliesList:List");
  // Without a quest there is no QuestEntry; what followed it follows Quest.
  Doc->Tree.FirstTopLevel()->FirstChild()->Data()->Quest.clear();
  EXPECT_EQ(Written(), "First:INT " + Schema + "After:INT RepliesList:List");
}

} // namespace
