#include "Class_DlgCompare.h"
#include "Class_DlgExtras.h"
#include "Class_DlgLoader.h"
#include "Class_DlgWriter.h"
#include "Class_KovaFile.h"
#include "DlgTestSupport.h"
#include "TestSupport.h"
#include "ReferenceDlgWriter.h"

#include <gtest/gtest.h>

namespace {

TEST(DlgLoader, FollowsThePointersInOrderWithCopiesForSharedLines)
{
  // E0 -> R0, R1; R0 -> E1; R1 -> E1 again (a second, independent copy).
  auto Gff = MakeDlg({{0, false, "cond"}, {2}}, {{"E0", {{0}, {1}}}, {"E1"}, {"E2", {{1, false, "", "why"}}}},
                     {{"R0", {{1}}}, {"R1", {{1}}}});
  auto Doc = LoadDoc(Gff.get());
  ASSERT_EQ(Doc->Result, dlrOK);
  EXPECT_EQ(Outline(Doc->Tree), "Root\n"
                                " E:E0\n"
                                "  R:R0\n"
                                "   E:E1\n"
                                "  R:R1\n"
                                "   E:E1\n"
                                " E:E2\n"
                                "  R:R1\n"
                                "   E:E1\n");
  TDlgTreeNode* Root = Doc->Tree.FirstTopLevel();
  EXPECT_EQ(TreeImageOf(*Root), imgNone);
  EXPECT_EQ(TreeSelectedImageOf(*Root), imgSelected);
  TDlgTreeNode* E0 = Root->FirstChild();
  EXPECT_EQ(TreeImageOf(*E0), imgEntryActive);
  EXPECT_EQ(E0->Data()->Active, "cond");
  EXPECT_EQ(TreeImageOf(*E0->FirstChild()), imgReply);
  EXPECT_EQ(TreeImageOf(*E0->FirstChild()->FirstChild()), imgEntry);
  EXPECT_EQ(TreeSelectedImageOf(*E0->FirstChild()->FirstChild()), imgSelected);
  // An ordinary pointer with a link comment takes its comment from it.
  EXPECT_EQ(Root->LastChild()->FirstChild()->Data()->Comment, "why");
  EXPECT_EQ(Root->LastChild()->FirstChild()->Data()->Index, 1);
  EXPECT_EQ(Doc->Values.DelayEntry, 1u);
  EXPECT_EQ(Doc->Values.DelayReply, 2u);
  EXPECT_EQ(Doc->Values.NumWords, 3u);
  EXPECT_EQ(Doc->Values.EndConversation, "end_ok");
  EXPECT_EQ(Doc->Values.EndConverAbort, "end_abort");
  EXPECT_TRUE(Doc->Values.PreventZoomIn);
  EXPECT_FALSE(Doc->Values.Extras);
}

TEST(DlgLoader, BindsLinksAndDropsTheOnesThatLeadNowhere)
{
  // E0 reaches R0 and links to it; R0 reaches E1 and links to it and to E2,
  // which nothing reaches; E1 leads back to R0 by an ordinary pointer.
  auto Gff = MakeDlg({{0}}, {{"E0", {{0}, {0, true, "", "see above"}}}, {"E1", {{0}}}, {"E2"}},
                     {{"R0", {{1}, {1, true, "c"}, {2, true}}, "line comment"}});
  auto Doc = LoadDoc(Gff.get());
  ASSERT_EQ(Doc->Result, dlrOK);
  EXPECT_EQ(Outline(Doc->Tree), "Root\n"
                                " E:E0\n"
                                "  R:R0\n"
                                "   E:E1\n"
                                "    L:R0>R0\n"
                                "   L:E1>E1\n"
                                "  L:R0>R0\n");
  const TDlgTreeNode* E0 = Doc->Tree.FirstTopLevel()->FirstChild();
  const TDlgNode* LinkToR0 = E0->LastChild()->Data();
  EXPECT_EQ(LinkToR0->Target, E0->FirstChild()->Data());
  EXPECT_EQ(LinkToR0->Comment, "see above");
  EXPECT_FALSE(E0->LastChild()->HasChildren());
  // Without a link comment a link has its line's comment.
  const TDlgNode* LinkToE1 = E0->FirstChild()->LastChild()->Data();
  EXPECT_EQ(LinkToE1->Active, "c");
  EXPECT_EQ(E0->FirstChild()->Data()->OnDestroy.Count(), 2);
  EXPECT_EQ(E0->FirstChild()->FirstChild()->Data()->OnDestroy.Count(), 1);
}

// A pointer of a line that two paths reach is read into each of its nodes:
// both copies carry its condition and its comment, and only lines that a
// link follows have made their OnDestroy.
TEST(DlgLoader, APointerOfASharedLineGivesEveryCopyItsTexts)
{
  // E0 -> R0, R0 again; R0 -> E1 with a condition and a comment; E2 links to R0.
  auto Gff = MakeDlg({{0}, {2}}, {{"E0", {{0}, {0}}}, {"E1"}, {"E2", {{0, true}}}},
                     {{"R0", {{1, false, "cond_r0", "says R0"}}, "line of R0"}});
  auto Doc = LoadDoc(Gff.get());
  ASSERT_EQ(Doc->Result, dlrOK);
  const TDlgTreeNode* E0 = Doc->Tree.FirstTopLevel()->FirstChild();
  ASSERT_EQ(E0->ChildCount(), 2);
  for (int Row = 0; Row < 2; ++Row) {
    const TDlgNode* E1 = E0->Child(Row)->FirstChild()->Data();
    EXPECT_EQ(E1->Active, "cond_r0");
    EXPECT_EQ(E1->Comment, "says R0");
    EXPECT_TRUE(E1->HasPointerComment);
    EXPECT_FALSE(E1->OnDestroy.IsMade());
  }
  EXPECT_FALSE(E0->Data()->OnDestroy.IsMade());
  EXPECT_EQ(E0->Child(0)->Data()->OnDestroy.Count() + E0->Child(1)->Data()->OnDestroy.Count(), 1);
}

// Every node of a line holds the line's one text, speaker, scripts and
// comment, however many pointers and links reach it; a node's value changed
// is its own, the others keep theirs.
TEST(DlgLoader, NodesOfOneLineShareItsTextUntilOneIsEdited)
{
  // E0 -> R0, R0 again; E2 links to R0.
  auto Gff = MakeDlg({{0}, {2}}, {{"E0", {{0}, {0}}}, {"E1"}, {"E2", {{0, true}}}},
                     {{"R0 " + std::string(200, 'x'), {{1}}, "the comment of R0, a long one"}});
  TGffField* R0 = Gff->RootStruct->FindField("ReplyList")->FirstChild();
  R0->AddField("Speaker", gffString)->SetAsString("a_speaker_tag_longer_than_most");
  R0->AddField("Script", gffResRef)->SetAsString("act_r0");
  for (const bool FromBytes : {false, true}) {
    SCOPED_TRACE(FromBytes ? "from bytes" : "from the field tree");
    TDlgDoc Doc;
    if (FromBytes)
      ASSERT_EQ(ReadDialogFromBytes(GffBytes(*Gff), Doc.Tree, Doc.Values).Dialog, dlrOK);
    else
      ASSERT_EQ(LoadDialogTree(Gff.get(), Doc.Tree, Doc.Values), dlrOK);
    const TDlgTreeNode* E0 = Doc.Tree.FirstTopLevel()->FirstChild();
    TDlgNode* First = E0->Child(0)->Data();
    const TDlgNode* Second = E0->Child(1)->Data();
    const TDlgNode* Link = E0->NextSibling()->FirstChild()->Data();
    ASSERT_TRUE(Link->IsLink);
    EXPECT_TRUE(First->Text.SharesTextsWith(Second->Text));
    EXPECT_TRUE(First->Text.SharesTextsWith(Link->Text));
    for (const TDlgNode* Copy : {Second, Link}) {
      EXPECT_TRUE(First->Speaker.SharesWith(Copy->Speaker));
      EXPECT_TRUE(First->Script.SharesWith(Copy->Script));
      EXPECT_TRUE(First->Comment.SharesWith(Copy->Comment));
    }
    First->Script = "other_script";
    EXPECT_EQ(Second->Script, "act_r0");
    First->Text.SetString(0, "edited");
    EXPECT_EQ(First->Text.GetDefault(), "edited");
    EXPECT_EQ(Second->Text.GetDefault(), "R0 " + std::string(200, 'x'));
    EXPECT_TRUE(Second->Text.SharesTextsWith(Link->Text));
  }
}

// Pointers that carry comments, to lines that have their own:
//   Root -> E0 ("starts here"; line "E0 line")
//     R0 ("pointer says"; line "line says"), a link to R0 without a comment
//   Root -> E1 -> R1 ("only pointer"; line "line of R1"), read once
//   Root -> E2 -> a link to R0 with its own comment
std::unique_ptr<TGffFile> MakePointerCommentDlg()
{
  return MakeDlg({{0, false, "", "starts here"}, {1}, {2}},
                 {{"E0", {{0, false, "", "pointer says"}, {0, true}}, "E0 line"},
                  {"E1", {{1, false, "", "only pointer"}}},
                  {"E2", {{0, true, "", "own"}}}},
                 {{"R0", {}, "line says"}, {"R1", {}, "line of R1"}});
}

// Each node shows its pointer's comment when it has one, else its line's;
// an ordinary pointer's keeps the line's aside and a save gives each back to
// its struct, so the line's own comment stays in the file.
TEST(DlgLoader, EachCommentComesFromItsPointerOrItsLineAndASaveKeepsBoth)
{
  auto Doc = LoadDoc(MakePointerCommentDlg().get());
  ASSERT_EQ(Doc->Result, dlrOK);
  const TDlgTreeNode* Root = Doc->Tree.FirstTopLevel();
  struct TExpected
  {
    const TDlgTreeNode* Node;
    const char* Comment;
    bool Pointer;
    const char* Line;
  };
  const TDlgTreeNode* E0 = Root->FirstChild();
  const TDlgTreeNode* E1 = Root->Child(1);
  const TDlgTreeNode* E2 = Root->Child(2);
  const TExpected Rows[] = {
      {E0, "starts here", true, "E0 line"},
      {E0->FirstChild(), "pointer says", true, "line says"},
      // A link without a comment shows its line's, not what its target shows.
      {E0->LastChild(), "line says", false, ""},
      {E1->FirstChild(), "only pointer", true, "line of R1"},
      {E2->FirstChild(), "own", false, ""},
  };
  for (const TExpected& Row : Rows) {
    ASSERT_TRUE(Row.Node && Row.Node->Data());
    SCOPED_TRACE(Row.Comment);
    EXPECT_EQ(Row.Node->Data()->Comment, Row.Comment);
    EXPECT_EQ(Row.Node->Data()->HasPointerComment, Row.Pointer);
    EXPECT_EQ(Row.Node->Data()->LineComment, Row.Line);
  }
  EXPECT_EQ(E0->LastChild()->Data()->Target, E0->FirstChild()->Data());

  // ReadNode reads the same from one line and one pointer.
  auto Gff = MakePointerCommentDlg();
  TDlgNode Read;
  ReadNode(Read, Gff->RootStruct->FindField("EntryList")->FirstChild(),
           Gff->RootStruct->FindField("StartingList")->FirstChild());
  EXPECT_EQ(Read.Comment, "starts here");
  EXPECT_TRUE(Read.HasPointerComment);
  EXPECT_EQ(Read.LineComment, "E0 line");

  auto Saved = BuildDialogGff(Doc->Tree, Doc->Values);
  const TDlgNumbering Numbering(Doc->Tree);
  const auto Comment = [](const TGffField* Struct, const char* Label) {
    const TGffField* F = Struct->FindField(Label, gffString, false);
    return F ? F->GetAsString() : std::string("(none)");
  };
  const TGffField* Entries = Saved->RootStruct->FindField("EntryList");
  const TGffField* Replies = Saved->RootStruct->FindField("ReplyList");
  const TGffField* E0Struct = Entries->GetChild(Numbering.IndexOf(*E0->Data()));
  EXPECT_EQ(Comment(E0Struct, "Comment"), "E0 line");
  EXPECT_EQ(Comment(Replies->GetChild(Numbering.IndexOf(*E0->FirstChild()->Data())), "Comment"), "line says");
  EXPECT_EQ(Comment(Replies->GetChild(Numbering.IndexOf(*E1->FirstChild()->Data())), "Comment"), "line of R1");
  const TGffField* E0Pointers = E0Struct->FindField("RepliesList");
  EXPECT_EQ(Comment(E0Pointers->GetChild(0), "LinkComment"), "pointer says");
  EXPECT_EQ(Comment(E0Pointers->GetChild(1), "LinkComment"), "line says");
  const TGffField* Starting = Saved->RootStruct->FindField("StartingList");
  EXPECT_EQ(Comment(Starting->GetChild(0), "LinkComment"), "starts here");
  EXPECT_EQ(Comment(Starting->GetChild(1), "LinkComment"), "(none)");

  // Loaded back it is the same conversation, and saves the same bytes.
  auto Again = LoadDoc(ReadBack(*Saved).get());
  ASSERT_EQ(Again->Result, dlrOK);
  EXPECT_EQ(DialogDifference(Doc->Tree, Doc->Values, Again->Tree, Again->Values, true), "");
  EXPECT_TRUE(GffBytes(*BuildDialogGff(Again->Tree, Again->Values)) == GffBytes(*Saved));

  // A pointer comment emptied is gone: the node shows its line's again.
  E0->FirstChild()->Data()->Comment.clear();
  auto Emptied = LoadDoc(ReadBack(*BuildDialogGff(Doc->Tree, Doc->Values)).get());
  ASSERT_EQ(Emptied->Result, dlrOK);
  EXPECT_EQ(DialogDifference(Doc->Tree, Doc->Values, Emptied->Tree, Emptied->Values, true), "");
  const TDlgNode* R0 = Emptied->Tree.FirstTopLevel()->FirstChild()->FirstChild()->Data();
  EXPECT_EQ(R0->Comment, "line says");
  EXPECT_FALSE(R0->HasPointerComment);
}

TEST(DlgLoader, SkipsPointersWithoutAUsableIndexAndReadsAnyCaseAndType)
{
  auto Gff = MakeDlg({{0}, {7}}, {{"E0", {{5}, {0}}}}, {{"R0"}});
  // A pointer without "Index" and one whose index is a text.
  TGffField* Starting = Gff->RootStruct->FindField("StartingList");
  TGffField* NoIndex = Starting->AddField({}, gffStruct);
  NoIndex->AddField("Active", gffResRef);
  TGffField* Lower = Starting->AddField({}, gffStruct);
  Lower->AddField("index", gffINT)->SetAsInteger(0);
  Lower->AddField("ACTIVE", gffString)->SetAsString("shout");
  auto Doc = LoadDoc(Gff.get());
  ASSERT_EQ(Doc->Result, dlrOK);
  EXPECT_EQ(Outline(Doc->Tree), "Root\n E:E0\n  R:R0\n E:E0\n  R:R0\n");
  EXPECT_EQ(Doc->Tree.FirstTopLevel()->LastChild()->Data()->Active, "shout");
}

TEST(DlgLoader, LooksForAMissingLabelFurtherDownOnceThroughDeepNesting)
{
  auto Gff = MakeDlg({{0}}, {{"E0"}}, {});
  TGffField* Line = Gff->RootStruct->FindField("EntryList")->FirstChild();
  // Two hundred levels of lists whose first element holds the next list: a
  // search that starts over in every list never ends. At the bottom, the
  // line's speaker.
  TGffField* At = Line->AddField("Nest", gffList);
  for (int i = 0; i < 200; ++i) {
    TGffField* First = At->AddField({}, gffStruct);
    At->AddField({}, gffStruct)->AddField("Other", gffINT);
    At = First->AddField("Nest", gffList);
  }
  At->AddField({}, gffStruct)->AddField("speaker", gffString)->SetAsString("deep down");
  auto Doc = LoadDoc(ReadBack(*Gff).get());
  ASSERT_EQ(Doc->Result, dlrOK);
  const TDlgNode* E0 = Doc->Tree.FirstTopLevel()->FirstChild()->Data();
  EXPECT_EQ(E0->Speaker, "deep down");
  ASSERT_TRUE(E0->LineExtras);
  EXPECT_EQ(E0->LineExtras->FieldAt(0).Label(), "Nest");
}

TEST(DlgLoader, ReportsWhatIsNoConversationAndChangesNothing)
{
  NEED_FIXTURES();
  TDlgTree Tree;
  TDlgFileValues Values;
  Values.NumWords = 77;
  const TDlgTreeNode* Kept = Tree.AddChild(nullptr, nullptr);
  EXPECT_EQ(LoadDialogTree(nullptr, Tree, Values), dlrFailedToOpen);
  TGffFile NotLoaded;
  EXPECT_EQ(LoadDialogTree(&NotLoaded, Tree, Values), dlrFailedToOpen);

  TKovaFile Creature(FixturePath("mod/sample.mod"));
  ASSERT_EQ(Creature.PickResource("module.ifo"), rcOK);
  EXPECT_EQ(LoadDialogTree(Creature.Gff, Tree, Values), dlrInvalid);
  EXPECT_STREQ(DlgLoadResultText(dlrInvalid), "Invalid or corrupt DLG");
  EXPECT_STREQ(DlgLoadResultText(dlrFailedToOpen), "Failed to open");
  EXPECT_EQ(Tree.FirstTopLevel(), Kept);
  EXPECT_EQ(Tree.NodeCount(), 1);
  EXPECT_EQ(Values.NumWords, 77u);

  // Only the three lists are required; missing values load as 0 and false.
  TGffFile Bare;
  Bare.Loaded = true;
  for (const char* List : {"EntryList", "ReplyList", "StartingList"})
    Bare.RootStruct->AddField(List, gffList);
  EXPECT_EQ(LoadDialogTree(&Bare, Tree, Values), dlrOK);
  EXPECT_EQ(Outline(Tree), "Root\n");
  EXPECT_EQ(Values.NumWords, 0u);
  EXPECT_FALSE(Values.PreventZoomIn);
}

TEST(DlgLoader, AnOrdinaryPointerBackUpTheWayBecomesALinkToTheNodeOnTheWay)
{
  // E1 -> R0 -> E1 and E0 -> R0 -> E1 -> R0, E1 -> R1 -> E0, all by ordinary
  // pointers back to lines already on the way; the copies of R0 and E1 met
  // earlier in the tree must not be the targets.
  auto Gff = MakeDlg({{1}, {0}}, {{"E0", {{0}}}, {"E1", {{0}, {1}}}}, {{"R0", {{1}}}, {"R1", {{0}}}});
  auto Doc = LoadDoc(Gff.get());
  ASSERT_EQ(Doc->Result, dlrOK);
  const std::string Loaded = Outline(Doc->Tree);
  EXPECT_EQ(Loaded, "Root\n"
                    " E:E1\n"
                    "  R:R0\n"
                    "   L:E1>E1\n"
                    "  R:R1\n"
                    "   E:E0\n"
                    "    R:R0\n"
                    "     L:E1>E1\n"
                    " E:E0\n"
                    "  R:R0\n"
                    "   E:E1\n"
                    "    L:R0>R0\n"
                    "    R:R1\n"
                    "     L:E0>E0\n");
  TDlgTreeNode* E0 = Doc->Tree.FirstTopLevel()->LastChild();
  TDlgTreeNode* R0 = E0->FirstChild();
  TDlgTreeNode* E1 = R0->FirstChild();
  EXPECT_EQ(E1->FirstChild()->Data()->Target, R0->Data());
  EXPECT_EQ(E1->LastChild()->FirstChild()->Data()->Target, E0->Data());
  EXPECT_TRUE(E1->FirstChild()->Data()->IsLink);

  // Saved as links, they load back into the same tree.
  auto Saved = BuildDialogGff(Doc->Tree, Doc->Values);
  auto Again = LoadDoc(ReadBack(*Saved).get());
  EXPECT_EQ(DialogDifference(Doc->Tree, Doc->Values, Again->Tree, Again->Values, true), "");
  EXPECT_EQ(Outline(Again->Tree), Loaded);
}

TEST(DlgLoader, RefusesAConversationThatSharedLinesMakeTooBig)
{
  // Forty levels of two pointers to the next line: 2^40 nodes.
  std::vector<TLineDesc> Entries, Replies;
  for (int i = 0; i < 40; ++i) {
    Entries.push_back({"E", {{i}, {i}}});
    Replies.push_back({"R", {{i + 1}, {i + 1}}});
  }
  Entries.push_back({"last"});
  auto Gff = MakeDlg({{0}}, Entries, Replies);
  TDlgTree Tree;
  TDlgFileValues Values;
  EXPECT_EQ(LoadDialogTree(Gff.get(), Tree, Values), dlrInvalid);
  EXPECT_EQ(Tree.FirstTopLevel(), nullptr);
  EXPECT_EQ(Values.DelayEntry, 0u);

  // The bound counts every node but "Root".
  auto Small = MakeDlg({{0}}, {{"E0", {{0}, {0}}}}, {{"R0"}});
  EXPECT_EQ(LoadDoc(Small.get(), 3)->Result, dlrOK);
  EXPECT_EQ(LoadDoc(Small.get(), 2)->Result, dlrInvalid);
}

TEST(DlgLoader, RefusesAConversationWhoseSharedLinesCopyTooMuch)
{
  // One line of a big text or a big unread field, reached by many pointers:
  // every node copies the text, and a save writes the field once for each.
  const auto Starting = [](int Count, int Index = 0) {
    return std::vector<TPointerDesc>(static_cast<size_t>(Count), TPointerDesc{Index});
  };
  const auto BigVoid = [](TGffFile& Gff, size_t Bytes) {
    Gff.GetField("EntryList")->GetChild(0)->AddField("Unread", gffVoid)->Data.Void.assign(Bytes, 7);
  };
  const std::string Text16K(16 << 10, 'x');
  struct TCase
  {
    const char* What;
    std::unique_ptr<TGffFile> Gff;
    int64_t Floor;
    TDlgLoadResult Expected;
  };
  std::vector<TCase> Cases;
  Cases.push_back({"a 16 KB text under 50 pointers, floor 1 MB", MakeDlg(Starting(50), {{Text16K}}, {}),
                   1 << 20, dlrOK});
  Cases.push_back({"a 16 KB text under 100 pointers, floor 1 MB", MakeDlg(Starting(100), {{Text16K}}, {}),
                   1 << 20, dlrInvalid});
  {
    auto Gff = MakeDlg(Starting(100), {{"big"}}, {});
    BigVoid(*Gff, 16 << 10);
    Cases.push_back({"a 16 KB unread field under 100 pointers, floor 1 MB", std::move(Gff), 1 << 20,
                     dlrInvalid});
  }
  {
    // Links copy the text but write no unread field of their line.
    std::vector<TPointerDesc> ToReply{{0}};
    ToReply.resize(100, TPointerDesc{0, true});
    auto Gff = MakeDlg({{0}}, {{"e", ToReply}}, {{"big"}});
    Gff->GetField("ReplyList")->GetChild(0)->AddField("Unread", gffVoid)->Data.Void.assign(16 << 10, 7);
    Cases.push_back({"a 16 KB unread field under 100 links, floor 1 MB", std::move(Gff), 1 << 20, dlrOK});
  }
  {
    // Seven levels of two pointers each down to one text: 2^7 copies.
    std::vector<TLineDesc> Entries, Replies;
    for (int i = 0; i < 7; ++i) {
      Entries.push_back({"e", {{i}, {i}}});
      Replies.push_back({"r", {{i + 1}, {i + 1}}});
    }
    Entries.push_back({Text16K});
    Cases.push_back({"2^7 copies of a 16 KB text, floor 1 MB", MakeDlg({{0}}, Entries, Replies), 1 << 20,
                     dlrInvalid});
  }
  // Past the floor, a file may copy 64 times what it holds: a text of 64 KB
  // under 40 pointers makes 2.5 MB of copies of a file of 64 KB.
  Cases.push_back({"a 64 KB text under 40 pointers, floor 1 MB",
                   MakeDlg(Starting(40), {{std::string(64 << 10, 'x')}}, {}), 1 << 20, dlrOK});
  // The bound of every load: 4,096 copies of a 64 KB text make 256 MB, built
  // only when the fault is there.
  Cases.push_back({"a 64 KB text under 4,096 pointers",
                   MakeDlg(Starting(4096), {{std::string(64 << 10, 'x')}}, {}), MaxDialogContent, dlrInvalid});
  for (TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDlgTree Tree;
    TDlgFileValues Values;
    EXPECT_EQ(LoadDialogTree(C.Gff.get(), Tree, Values, MaxDialogNodes, C.Floor), C.Expected);
    if (C.Expected != dlrOK) {
      EXPECT_EQ(Tree.FirstTopLevel(), nullptr);
      EXPECT_EQ(Values.DelayEntry, 0u);
    }
  }
}

TEST(DlgLoader, AChainOneHundredThousandLinesDeepLoadsSavesReloadsAndCloses)
{
  constexpr int Depth = 100000;
  std::vector<TLineDesc> Entries(Depth / 2), Replies(Depth / 2);
  for (int i = 0; i < Depth / 2; ++i) {
    Entries[static_cast<size_t>(i)].Pointers = {{i}};
    if (i + 1 < Depth / 2)
      Replies[static_cast<size_t>(i)].Pointers = {{i + 1}};
  }
  // The deepest line links back to the top.
  Replies.back().Pointers = {{0, true}};
  auto Gff = MakeDlg({{0}}, Entries, Replies);
  auto Doc = LoadDoc(Gff.get());
  ASSERT_EQ(Doc->Result, dlrOK);
  EXPECT_EQ(Doc->Tree.NodeCount(), Depth + 2);
  Gff.reset();
  auto Saved = BuildDialogGff(Doc->Tree, Doc->Values);
  EXPECT_GT(GffBytes(*Saved).size(), static_cast<size_t>(Depth) * 100);
  auto Again = LoadDoc(Saved.get());
  ASSERT_EQ(Again->Result, dlrOK);
  EXPECT_EQ(DialogDifference(Doc->Tree, Doc->Values, Again->Tree, Again->Values, true), "");
  Doc.reset();
  Again.reset();
}

TEST(DlgLoader, KeepsTheFieldsTheSchemaDoesNotRead)
{
  auto Gff = MakeDlg({{0}}, {{"E0", {{0}, {0, true}}}}, {{"R0"}});
  TGffField* Root = Gff->RootStruct;
  Root->AddField("ToolVersion", gffINT)->SetAsInteger(5);
  TGffField* E0 = Root->FindField("EntryList")->FirstChild();
  TGffField* Params = E0->AddField("ActionParams", gffList);
  TGffField* Param = Params->AddField({}, gffStruct);
  Param->StructId = 7;
  Param->AddField("Key", gffString)->SetAsString("k");
  Param->AddField("Value", gffString)->SetAsString("v");
  TGffField* Pointers = E0->FindField("RepliesList");
  Pointers->FirstChild()->AddField("ConditionParams", gffList);
  Pointers->LastChild()->AddField("Mine", gffFLOAT)->SetAsFloat(1.5);

  auto Doc = LoadDoc(Gff.get());
  ASSERT_EQ(Doc->Result, dlrOK);
  ASSERT_TRUE(Doc->Values.Extras);
  EXPECT_EQ(Doc->Values.Extras->Count(), 1);
  const TDlgTreeNode* TE0 = Doc->Tree.FirstTopLevel()->FirstChild();
  ASSERT_TRUE(TE0->Data()->LineExtras);
  EXPECT_EQ(TE0->Data()->LineExtras->FieldAt(0).Label(), "ActionParams");
  EXPECT_EQ(TE0->Data()->LineExtras->FieldAt(0).FirstChild().StructId(), 7);
  EXPECT_EQ(TE0->FirstChild()->Data()->PointerExtras->FieldAt(0).Label(), "ConditionParams");
  // A link keeps its own pointer's fields and none of its line's.
  const TDlgNode* Link = TE0->LastChild()->Data();
  EXPECT_FALSE(Link->LineExtras);
  EXPECT_EQ(Link->PointerExtras->FieldAt(0).Label(), "Mine");
}

// Kept fields are compact pieces, not field trees: both loaders give back
// every type as the file had it, and structs whose kept fields are flat and
// equal (the Toolset's empty lists), like the copies of a line that two
// pointers reach, share one block.
TEST(DlgLoader, KeepsFieldsOfEveryTypeInSharedBlocksFromBothLoaders)
{
  auto Gff = MakeDlg({{0}, {1}, {0}}, {{"E0"}, {"E1"}}, {});
  TGffField* Root = Gff->RootStruct;
  TGffField* Tool = Root->AddField("Tool", gffStruct);
  Tool->StructId = 3;
  Tool->AddField("Byte", gffBYTE)->PutByte(200);
  Tool->AddField("Char", gffCHAR)->PutChar(-5);
  Tool->AddField("Word", gffWORD)->PutWord(65000);
  Tool->AddField("Short", gffSHORT)->PutShort(-300);
  Tool->AddField("DWord", gffDWORD)->PutDWord(4000000000u);
  Tool->AddField("Int", gffINT)->PutInt(-7);
  Tool->AddField("DWord64", gffDWORD64)->PutInt64(1LL << 40);
  Tool->AddField("Int64", gffINT64)->PutInt64(-(1LL << 40));
  Tool->AddField("Float", gffFLOAT)->PutFloat(-2.5f);
  Tool->AddField("Double", gffDOUBLE)->PutDouble(1e300);
  Tool->AddField("String", gffString)->PutString("text \x81");
  Tool->AddField("ResRef", gffResRef)->PutResRef("a_resref");
  TGffLocString& Loc = Tool->AddField("Loc", gffLocString)->LocString();
  Loc.StrRef = 42;
  Loc.SetString(0, "hello");
  Loc.SetString(3, "hallo");
  Tool->AddField("Void", gffVoid)->Data.Void = {0, 1, 255};
  TGffField* Rows = Tool->AddField("Rows", gffList);
  for (int i = 0; i < 2; ++i) {
    TGffField* Row = Rows->AddField({}, gffStruct);
    Row->StructId = 10 + i;
    Row->AddField("Key", gffString)->PutString("k" + std::to_string(i));
  }
  for (TGffField* Line = Root->FindField("EntryList")->FirstChild(); Line; Line = Line->NextSibling())
    Line->AddField("ActionParams", gffList);
  for (TGffField* P = Root->FindField("StartingList")->FirstChild(); P; P = P->NextSibling())
    P->AddField("ConditionParams", gffList);
  const std::vector<uint8_t> Bytes = GffBytes(*Gff);

  TDlgDoc FromBytes;
  ASSERT_EQ(ReadDialogFromBytes(Bytes, FromBytes.Tree, FromBytes.Values).Dialog, dlrOK);
  const std::unique_ptr<TDlgDoc> FromTree = LoadDoc(Gff.get());
  ASSERT_EQ(FromTree->Result, dlrOK);
  for (const TDlgDoc* Doc : {&FromBytes, FromTree.get()}) {
    SCOPED_TRACE(Doc == &FromBytes ? "from the bytes" : "from the field tree");
    ASSERT_TRUE(Doc->Values.Extras);
    ASSERT_EQ(Doc->Values.Extras->Count(), 1u);
    TGffField Holder;
    const TGffField* Copy = CopyKeptField(Doc->Values.Extras->FieldAt(0), &Holder);
    EXPECT_TRUE(SameFieldTree(*Copy, *Tool));
    // And back from a field tree: the same block.
    EXPECT_TRUE(SameExtraFields(ExtraFieldsOf(*ExtraFieldsTree(Doc->Values.Extras), {Doc->Values.Extras->PlaceOf(0)}),
                                Doc->Values.Extras));
    const TDlgTreeNode* E0 = Doc->Tree.FirstTopLevel()->FirstChild();
    const TDlgTreeNode* E1 = E0->NextSibling();
    const TDlgTreeNode* E0Again = E1->NextSibling();
    ASSERT_TRUE(E0->Data()->LineExtras);
    EXPECT_EQ(E0->Data()->LineExtras, E1->Data()->LineExtras);
    EXPECT_EQ(E0->Data()->LineExtras, E0Again->Data()->LineExtras);
    ASSERT_TRUE(E0->Data()->PointerExtras);
    EXPECT_EQ(E0->Data()->PointerExtras, E1->Data()->PointerExtras);
    EXPECT_EQ(E0->Data()->LineExtras->FieldAt(0).Label(), "ActionParams");
  }
}

// A line that two ordinary pointers reach: both copies share one block of
// the line's kept fields and one of its pointer's, nested as they are, and
// both read the field that lies below the line's own.
TEST(DlgLoader, CopiesOfASharedLineShareTheirKeptFields)
{
  // E0 -> R0 twice; R0 -> E1.
  auto Gff = MakeDlg({{0}}, {{"E0", {{0}, {0}}}, {"E1"}}, {{"R0", {{1}}}});
  TGffField* R0 = Gff->RootStruct->FindField("ReplyList")->FirstChild();
  TGffField* Param = R0->AddField("ActionParams", gffList)->AddField({}, gffStruct);
  Param->AddField("Key", gffString)->SetAsString("k");
  R0->AddField("Nest", gffList)->AddField({}, gffStruct)->AddField("Speaker", gffString)->SetAsString("deep");
  R0->FindField("EntriesList")
      ->FirstChild()
      ->AddField("ConditionParams", gffList)
      ->AddField({}, gffStruct)
      ->AddField("Value", gffString)
      ->SetAsString("v");
  const std::vector<uint8_t> Bytes = GffBytes(*Gff);
  auto FromTree = LoadDoc(Gff.get());
  TDlgDoc FromBytes;
  FromBytes.Result = ReadDialogFromBytes(Bytes, FromBytes.Tree, FromBytes.Values).Dialog;
  for (const TDlgDoc* Doc : {FromTree.get(), &FromBytes}) {
    SCOPED_TRACE(Doc == &FromBytes ? "from the bytes" : "from the field tree");
    ASSERT_EQ(Doc->Result, dlrOK);
    const TDlgTreeNode* E0 = Doc->Tree.FirstTopLevel()->FirstChild();
    ASSERT_EQ(E0->ChildCount(), 2);
    const TDlgNode* First = E0->Child(0)->Data();
    const TDlgNode* Second = E0->Child(1)->Data();
    ASSERT_TRUE(First->LineExtras);
    EXPECT_EQ(First->LineExtras.get(), Second->LineExtras.get());
    EXPECT_EQ(First->Speaker, "deep");
    EXPECT_EQ(Second->Speaker, "deep");
    const TDlgNode* FirstE1 = E0->Child(0)->FirstChild()->Data();
    const TDlgNode* SecondE1 = E0->Child(1)->FirstChild()->Data();
    ASSERT_TRUE(FirstE1->PointerExtras);
    EXPECT_EQ(FirstE1->PointerExtras.get(), SecondE1->PointerExtras.get());
    EXPECT_EQ(FirstE1->PointerExtras->FieldAt(0).Label(), "ConditionParams");
  }
}

TEST(DlgLoader, LoadsEveryDialogOfTheSampleModule)
{
  NEED_FIXTURES();
  TKovaFile Module(FixturePath("mod/sample.mod"));
  ASSERT_TRUE(Module.IsContainer());
  const std::pair<const char*, int> Expected[] = {{"1to4", 0},        {"wheelbarrow", 0},
                                                  {"shroom1", 0},     {"ta_dibbler", 1},
                                                  {"legionmerch", 1}, {"pgs_messenger", 3}};
  for (const auto& [Name, Links] : Expected) {
    SCOPED_TRACE(Name);
    ASSERT_EQ(Module.PickResource(std::string(Name) + ".dlg"), rcOK);
    auto Doc = LoadDoc(Module.Gff);
    ASSERT_EQ(Doc->Result, dlrOK);
    int Found = 0;
    for (const TDlgTreeNode* N = Doc->Tree.FirstTopLevel(); N; N = N->GetNext())
      Found += N->Data() && N->Data()->IsLink && N->Data()->Target;
    EXPECT_EQ(Found, Links);
    EXPECT_GT(Doc->Tree.FirstTopLevel()->ChildCount(), 0);
  }
}

} // namespace
