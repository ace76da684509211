// A branch in the JSON form of GFF: every line, link, byte and kept field
// comes back as it went, the form is the tools' own, and whatever is not a
// well-formed branch in it gives nothing.
#include "Class_DlgBranchJson.h"

#include "Class_DlgExtras.h"
#include "Class_DlgTree.h"
#include "Class_ScriptParams.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Every value from 1 to 255 once, 255 bytes in all; zero is left out. The counter is an int
// because an eight-bit one could never reach 256 and end the loop.
std::string AllBytes()
{
  std::string Bytes;
  for (int Byte = 1; Byte < 256; ++Byte)
    Bytes += static_cast<char>(Byte);
  return Bytes;
}

constexpr int32_t Polish = 10; // language 5, its male form
const std::string CzechBytes = "\x8D\x9D\xE8"; // cp1250 Ť ť č: two of the bytes Windows-1252 leaves free

// A block of kept fields: a tool's own field, and the script parameters.
TDlgExtraFields KeptFields(std::string_view ParamsLabel, const std::string& Key)
{
  // ToolNote stands for a field the conversation schema does not read. Its byte 0x81 has no
  // character in Windows-1252, so a detour through that code page could lose it.
  TGffField Holder;
  Holder.AddField("ToolNote", gffString)->PutString("kept \x81");
  return ReplaceScriptParams(ExtraFieldsOf(Holder, {PlaceAtEnd}), ParamsLabel, {{Key, "v\xe9"}});
}

// Root
//   Top (entry, texts in two languages, every byte value, kept fields)
//     Reply (reply, a pointer comment of its own and its line's)
//       Inner (entry)
//         link to Reply  (inside, with condition parameters of its own)
//         link to Outside (outside)
//   Other (entry)
//     Outside (reply, kept fields)
struct TSample
{
  TDlgTree Tree;
  TDlgTreeNode *Top, *Reply, *Inner, *InsideLink, *OutsideLink, *Outside;

  // Targets must exist before LinkTo can point at them, so both links are made last. Captured from
  // Top, the lines are numbered depth first: Top 0, Reply 1, Inner 2, InsideLink 3, OutsideLink 4;
  // the outside line follows as list element 5. The refusal cases further down count on these
  // numbers.
  TSample()
  {
    TDlgTreeNode* Root = Tree.AddChild(nullptr, nullptr);
    auto Line = [this](TDlgTreeNode* Parent, bool Reply) {
      auto N = std::make_unique<TDlgNode>();
      N->IsReply = Reply;
      return Tree.AddChild(Parent, std::move(N));
    };
    auto LinkTo = [this](TDlgTreeNode* Parent, TDlgTreeNode* Target) {
      auto N = std::make_unique<TDlgNode>();
      // A link takes its target's kind, so below the entry Inner both links count as replies and
      // the kinds still alternate.
      N->IsReply = Target->Data()->IsReply;
      N->IsLink = true;
      N->SetTarget(Target->Data());
      N->Comment = "link note";
      N->Active = "c_link";
      return Tree.AddChild(Parent, std::move(N));
    };
    Top = Line(Root, false);
    TDlgNode& T = *Top->Data();
    T.Active = "c_top";
    T.Speaker = "banker";
    // Five bytes and then all 255 values: control characters, quotes and the backslash need
    // escaping in JSON, and the bytes from 0x80 up test the code page.
    T.Text.SetString(0, "caf\xe9 " + AllBytes());
    T.Text.SetString(Polish, CzechBytes);
    T.Text.StrRef = 1234;
    T.Script = "a_top";
    T.Animation = 38;
    T.AnimLoop = 0;
    T.Delay = 7;
    T.Comment = "line note";
    T.Sound = "snd";
    T.Quest = "q_tag";
    T.QuestEntry = 20;
    T.LineExtras = KeptFields(ActionParamsLabel, "gold");
    T.PointerExtras = KeptFields(ConditionParamsLabel, "want");
    Reply = Line(Top, true);
    Reply->Data()->Text.SetString(0, "Reply\r\nsecond row");
    // Two different comments, so a form that kept one and filled the other from it would fail on
    // CommentOfLine.
    Reply->Data()->HasPointerComment = true;
    Reply->Data()->Comment = "pointer note";
    Reply->Data()->LineComment = "its line's note";
    Inner = Line(Reply, false);
    Inner->Data()->Text.SetString(0, "Inner");
    TDlgTreeNode* Other = Line(Root, false);
    Outside = Line(Other, true);
    Outside->Data()->Text.SetString(0, "Outside");
    Outside->Data()->LineExtras = KeptFields(ActionParamsLabel, "outside");
    InsideLink = LinkTo(Inner, Reply);
    // Starts from no block at all, so the link has only this parameter, different from the one on
    // Top's pointer.
    InsideLink->Data()->PointerExtras = ReplaceScriptParams(nullptr, ConditionParamsLabel, {{"own", "1"}});
    OutsideLink = LinkTo(Inner, Outside);
  }
};

void ExpectSameContent(const TDlgNode& A, const TDlgNode& B)
{
  EXPECT_EQ(A.IsReply, B.IsReply);
  EXPECT_EQ(A.IsLink, B.IsLink);
  EXPECT_EQ(A.Active, B.Active);
  EXPECT_EQ(A.Comment, B.Comment);
  EXPECT_TRUE(SameExtraFields(A.PointerExtras, B.PointerExtras, true, false)) << "the pointer's kept fields";
  EXPECT_EQ(ConditionParamsOf(A), ConditionParamsOf(B));
  // For a link only the pointer's side is compared; text, script and the rest belong to the line
  // it leads to.
  if (A.IsLink)
    return;
  EXPECT_EQ(A.Speaker, B.Speaker);
  EXPECT_EQ(A.Script, B.Script);
  EXPECT_EQ(A.Animation, B.Animation);
  EXPECT_EQ(A.AnimLoop, B.AnimLoop);
  EXPECT_EQ(A.Delay, B.Delay);
  EXPECT_EQ(A.Sound, B.Sound);
  EXPECT_EQ(A.Quest, B.Quest);
  EXPECT_EQ(A.QuestEntry, B.QuestEntry);
  EXPECT_EQ(A.HasPointerComment, B.HasPointerComment);
  EXPECT_EQ(A.CommentOfLine(), B.CommentOfLine());
  EXPECT_EQ(A.Text.StrRef, B.Text.StrRef);
  // The loop indexes both texts by A's count, so a mismatch must stop here. ASSERT leaves only
  // this helper, and the calling test goes on with its next line.
  ASSERT_EQ(A.Text.Count(), B.Text.Count());
  for (int Index = 0; Index < A.Text.Count(); ++Index) {
    EXPECT_EQ(A.Text.GetLanguage(Index), B.Text.GetLanguage(Index));
    EXPECT_EQ(A.Text.GetByIndex(Index), B.Text.GetByIndex(Index)) << "the bytes of every language";
  }
  EXPECT_TRUE(SameExtraFields(A.LineExtras, B.LineExtras, true, false)) << "the line's kept fields";
  EXPECT_EQ(ActionParamsOf(A), ActionParamsOf(B));
}

// Where a save of the pasted line writes the script parameters: where the
// Toolset writes them, though the JSON form sorts a struct's fields.
int8_t PlaceOf(const TDlgExtraFields& Extras, std::string_view Label)
{
  // -2 remains when there is no block or no field with this label; with several matches the last
  // one counts.
  int8_t Place = -2;
  for (size_t At = 0; Extras && At < Extras->Count(); ++At)
    if (Extras->Fields[At].Field->Top().Label() == Label)
      Place = Extras->PlaceOf(At);
  return Place;
}

TEST(BranchJson, BringsBackEveryLineLinkByteAndKeptField)
{
  TSample S;
  std::unique_ptr<TDlgBranch> Branch = TDlgBranch::Capture(S.Top, true);
  ASSERT_TRUE(Branch);
  std::string Json;
  ASSERT_EQ(WriteBranchJson(*Branch, Json), rcOK);

  std::unique_ptr<TDlgBranch> Back = ReadBranchJson(Json);
  ASSERT_TRUE(Back);
  ASSERT_EQ(Back->Lines().size(), Branch->Lines().size());
  // One outside line: OutsideLink leads out of the branch, InsideLink back to Reply in it.
  ASSERT_EQ(Back->Outside().size(), 1u);
  for (size_t At = 0; At < Branch->Lines().size(); ++At) {
    SCOPED_TRACE(At);
    const TDlgBranchLine& A = Branch->Lines()[At];
    const TDlgBranchLine& B = Back->Lines()[At];
    // Parent, Target and Outside are positions, not pointers, so equal numbers mean the same shape
    // in both branches.
    EXPECT_EQ(A.Parent, B.Parent);
    EXPECT_EQ(A.Target, B.Target);
    EXPECT_EQ(A.Outside, B.Outside);
    ExpectSameContent(*A.Node, *B.Node);
  }
  ExpectSameContent(*Branch->Outside()[0], *Back->Outside()[0]);
  const TDlgNode& Top = *Back->Lines()[0].Node;
  EXPECT_EQ(Top.Text.GetString(Polish), CzechBytes);
  EXPECT_EQ(ReadScriptParams(Top.LineExtras, ActionParamsLabel), (TScriptParams{{"gold", "v\xe9"}}));
  EXPECT_EQ(PlaceOf(Top.LineExtras, ActionParamsLabel), lfScript);
  EXPECT_EQ(PlaceOf(Top.PointerExtras, ConditionParamsLabel), pfActive);
  std::string Again;
  ASSERT_EQ(WriteBranchJson(*Back, Again), rcOK);
  // Writing the branch read back must give the same text, which also catches a change in anything
  // the field comparisons leave out.
  EXPECT_EQ(Again, Json);
}

// The form is the one module sources use: the tools' reader takes a branch
// whose texts need no free byte, and finds one list of lines.
TEST(BranchJson, IsTheJsonFormOfGffWithOneListOfLines)
{
  TSample S;
  // Together with the lines below, removes what holds bytes without a Windows-1252 character: the
  // all-bytes text, the Czech text and the ToolNote fields on Top and Outside.
  S.Top->Data()->Text.Clear();
  S.Top->Data()->Text.SetString(0, "caf\xe9");
  S.Top->Data()->LineExtras = nullptr;
  S.Top->Data()->PointerExtras = ReplaceScriptParams(nullptr, ConditionParamsLabel, {{"want", "key"}});
  S.Outside->Data()->LineExtras = nullptr;
  std::string Json;
  ASSERT_EQ(WriteBranchJson(*TDlgBranch::Capture(S.Top, true), Json), rcOK);
  TGffFile Gff;
  TGffJsonError Error;
  ASSERT_EQ(LoadGffJson(Json, Gff, &Error), rcOK) << Error.Message();
  EXPECT_EQ(Gff.FileType, BranchFileType);
  const TGffField* List = Gff.RootStruct->FindField(BranchListLabel, gffList);
  ASSERT_TRUE(List);
  EXPECT_EQ(Gff.RootStruct->Count(), 1);
  // Five lines of the branch (Top, Reply, Inner and two links) plus the outside line.
  ASSERT_EQ(List->Count(), 6);
  const TGffField* First = List->GetChild(0);
  EXPECT_EQ(First->FindField("Line")->FindField("Text")->LocString().GetString(0), "caf\xe9");
  EXPECT_EQ(First->FindField("Pointer")->FindField("ConditionParams")->Count(), 1);
  EXPECT_EQ(List->GetChild(5)->StructId, 1) << "the outside line";
  // Byte E9 is U+00E9 in Windows-1252, which UTF-8 writes as C3 A9.
  EXPECT_NE(Json.find("\"caf\xC3\xA9\""), std::string::npos) << "a text as Windows-1252 characters";
  EXPECT_TRUE(ReadBranchGff(Gff));
}

// Pasted into another conversation, the lines keep what the schema does not
// read and the bytes of every language.
TEST(BranchJson, PastedIntoAnotherConversationKeepsTheKeptFields)
{
  TSample S;
  std::string Json;
  ASSERT_EQ(WriteBranchJson(*TDlgBranch::Capture(S.Top, true), Json), rcOK);
  std::unique_ptr<TDlgBranch> Back = ReadBranchJson(Json);
  ASSERT_TRUE(Back);
  TDlgTree Other;
  TDlgTreeNode* Root = Other.AddChild(nullptr, nullptr);
  // -1 is no possible count, so the check below proves that PasteBranch sets it.
  int Copied = -1;
  TDlgTreeNode* Top = PasteBranch(*Back, Root, {}, &Copied);
  ASSERT_TRUE(Top);
  // The new conversation has no Outside, so the link to it becomes a copy, counted once;
  // InsideLink finds Reply among the pasted lines and needs none.
  EXPECT_EQ(Copied, 1);
  EXPECT_EQ(Top->Data()->Text.GetString(Polish), CzechBytes);
  EXPECT_TRUE(SameExtraFields(Top->Data()->LineExtras, S.Top->Data()->LineExtras, true, false));
  EXPECT_EQ(ConditionParamsOf(*Top->Data()), (TScriptParams{{"want", "v\xe9"}}));
  const TDlgTreeNode* Inner = Top->FirstChild()->FirstChild();
  ASSERT_EQ(Inner->ChildCount(), 2);
  EXPECT_EQ(ConditionParamsOf(*Inner->FirstChild()->Data()), (TScriptParams{{"own", "1"}}));
  EXPECT_EQ(ActionParamsOf(*Inner->LastChild()->Data()), (TScriptParams{{"outside", "v\xe9"}}))
      << "the outside line, copied";
}

TGffField* Element(TGffFile& Gff, int At)
{
  return Gff.RootStruct->FindField(BranchListLabel)->GetChild(At);
}
void Remove(TGffField* Field)
{
  // Detached first, so that the edited tree no longer reaches the field when it is freed.
  Field->SetParent(nullptr);
  delete Field;
}

// Anybody can put text on a clipboard: whatever is not a well-formed branch
// in this form gives nothing, and no crash.
TEST(BranchJson, WhatIsNoBranchIsRefused)
{
  struct TCase
  {
    const char* Name;
    // Makes one change to a form that is otherwise good, so a refusal can be put down to that
    // change.
    std::function<void(TGffFile&)> Edit;
  };
  // Element numbers follow TSample: 0 to 4 are lines, 5 is the outside line. A parent of -1 marks
  // the top, and any other parent must come earlier, so element 1 with parent 3 is refused.
  // Element 3 is a reply link: target 4 is itself a link, target 0 is an entry, and 99 is past the
  // list, each wrong in its own way.
  const TCase Cases[] = {
      {"another file type", [](TGffFile& G) { G.FileType = "DLG "; }},
      {"no list", [](TGffFile& G) { Remove(G.RootStruct->FindField(BranchListLabel)); }},
      {"an empty list", [](TGffFile& G) { G.RootStruct->FindField(BranchListLabel)->Clear(); }},
      {"a line without its kind", [](TGffFile& G) { Remove(Element(G, 0)->FindField("IsReply")); }},
      {"a kind of the wrong type", [](TGffFile& G) { Element(G, 0)->FindField("IsReply")->FieldType = gffDWORD; }},
      {"a kind out of range", [](TGffFile& G) { Element(G, 0)->FindField("IsReply")->PutByte(2); }},
      {"a line without its parent", [](TGffFile& G) { Remove(Element(G, 1)->FindField("Parent")); }},
      {"a parent after the line", [](TGffFile& G) { Element(G, 1)->FindField("Parent")->PutInt(3); }},
      {"a second top", [](TGffFile& G) { Element(G, 2)->FindField("Parent")->PutInt(-1); }},
      {"a child of its own kind", [](TGffFile& G) { Element(G, 1)->FindField("IsReply")->PutByte(0); }},
      {"a line without its pointer", [](TGffFile& G) { Remove(Element(G, 0)->FindField("Pointer")); }},
      {"a link's target out of range",
       [](TGffFile& G) { Element(G, 3)->FindField("Pointer")->FindField("Index")->PutDWord(99); }},
      {"a link to a link", [](TGffFile& G) { Element(G, 3)->FindField("Pointer")->FindField("Index")->PutDWord(4); }},
      {"a link to a line of the other kind",
       [](TGffFile& G) { Element(G, 3)->FindField("Pointer")->FindField("Index")->PutDWord(0); }},
      {"a link without a target", [](TGffFile& G) { Remove(Element(G, 3)->FindField("Pointer")->FindField("Index")); }},
      {"an outside line among the branch's", [](TGffFile& G) { Element(G, 1)->StructId = 1; }},
      {"an outside line that is a link",
       [](TGffFile& G) { Element(G, 5)->FindField("Pointer")->FindField("IsChild")->PutByte(1); }},
      {"a list element that is no struct", [](TGffFile& G) { Element(G, 2)->FieldType = gffList; }},
  };
  TSample S;
  const std::unique_ptr<TDlgBranch> Branch = TDlgBranch::Capture(S.Top, true);
  {
    // The unedited form must be accepted first; otherwise each refusal below could come from the
    // sample itself.
    TGffFile Good;
    BuildBranchGff(*Branch, Good);
    ASSERT_TRUE(ReadBranchGff(Good));
  }
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TGffFile Gff;
    BuildBranchGff(*Branch, Gff);
    Case.Edit(Gff);
    EXPECT_EQ(ReadBranchGff(Gff), nullptr);
  }
  // These go through the text reader and fail for different reasons: no JSON, an array for the
  // root, no type, a type without a list, and another file type.
  for (const char* Text : {"not json {", "[1, 2]", "{}", R"({"__data_type": "DLGB"})",
                           R"({"__data_type": "DLG ", "EntryList": {"type": "list", "value": []}})"}) {
    SCOPED_TRACE(Text);
    EXPECT_EQ(ReadBranchJson(Text), nullptr);
  }
}

} // namespace
