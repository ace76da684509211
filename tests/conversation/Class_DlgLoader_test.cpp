#include "Class_DlgCompare.h"
#include "Class_DlgExtras.h"
#include "Class_DlgLoader.h"
#include "Class_DlgWriter.h"
#include "Class_KovaFile.h"
#include "DlgTestSupport.h"
#include "TestSupport.h"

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
  EXPECT_EQ(Root->ImageIndex(), imgNone);
  EXPECT_EQ(Root->SelectedIndex(), imgSelected);
  TDlgTreeNode* E0 = Root->FirstChild();
  EXPECT_EQ(E0->ImageIndex(), imgEntryActive);
  EXPECT_EQ(E0->Data()->Active, "cond");
  EXPECT_EQ(E0->FirstChild()->ImageIndex(), imgReply);
  EXPECT_EQ(E0->FirstChild()->FirstChild()->ImageIndex(), imgEntry);
  EXPECT_EQ(E0->FirstChild()->FirstChild()->SelectedIndex(), imgSelected);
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
  EXPECT_EQ(E0->LineExtras->FirstChild()->Label, "Nest");
}

TEST(DlgLoader, ReportsWhatIsNoConversationAndChangesNothing)
{
  NEED_FIXTURES();
  TDlgTree Tree;
  TDlgFileValues Values;
  Values.NumWords = 77;
  Tree.AddChild(nullptr, "kept", nullptr);
  EXPECT_EQ(LoadDialogTree(nullptr, Tree, Values), dlrFailedToOpen);
  TGffFile NotLoaded;
  EXPECT_EQ(LoadDialogTree(&NotLoaded, Tree, Values), dlrFailedToOpen);

  TKovaFile Creature(FixturePath("mod/sample.mod"));
  ASSERT_EQ(Creature.PickResource("module.ifo"), rcOK);
  EXPECT_EQ(LoadDialogTree(Creature.Gff, Tree, Values), dlrInvalid);
  EXPECT_STREQ(DlgLoadResultText(dlrInvalid), "Invalid or corrupt DLG");
  EXPECT_STREQ(DlgLoadResultText(dlrFailedToOpen), "Failed to open");
  EXPECT_EQ(Tree.FirstTopLevel()->Caption(), "kept");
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
  EXPECT_EQ(TE0->Data()->LineExtras->FirstChild()->Label, "ActionParams");
  EXPECT_EQ(TE0->Data()->LineExtras->FirstChild()->FirstChild()->StructId, 7);
  EXPECT_EQ(TE0->FirstChild()->Data()->PointerExtras->FirstChild()->Label, "ConditionParams");
  // A link keeps its own pointer's fields and none of its line's.
  const TDlgNode* Link = TE0->LastChild()->Data();
  EXPECT_FALSE(Link->LineExtras);
  EXPECT_EQ(Link->PointerExtras->FirstChild()->Label, "Mine");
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
