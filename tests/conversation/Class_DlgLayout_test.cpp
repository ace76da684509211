#include "Class_DlgLayout.h"

#include "Class_DlgNode.h"
#include "Class_DlgTree.h"
#include "DeepChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double Eps = 1e-6;

// A conversation of the shape Parents gives: line i hangs under line
// Parents[i] (-1: under "Root"), which must come before it. Lines alternate
// kinds by depth. Returns the lines in that order.
std::vector<TDlgTreeNode*> BuildShape(TDlgTree& Tree, const std::vector<int>& Parents)
{
  TDlgTreeNode* Root = Tree.AddChild(nullptr, nullptr);
  std::vector<TDlgTreeNode*> Lines;
  for (const int P : Parents) {
    TDlgTreeNode* Parent = P < 0 ? Root : Lines[static_cast<size_t>(P)];
    auto Node = std::make_unique<TDlgNode>();
    Node->IsReply = Parent != Root && !Parent->Data()->IsReply;
    Node->Text.SetString(0, "Line " + std::to_string(Lines.size()));
    Lines.push_back(Tree.AddChild(Parent, std::move(Node)));
  }
  return Lines;
}

// A box size for every node that is the same for the same node in each run.
TDlgLayout::TSizeOf SizesBy(std::function<double(const TDlgTreeNode&)> WidthOf)
{
  return [WidthOf](const TDlgTreeNode& Node) { return TDlgBoxSize{WidthOf(Node), 20}; };
}

double VariedWidth(const TDlgTreeNode& Node)
{
  // Widths from 10 to 130, spread over the nodes without a pattern of rows.
  const auto Key = reinterpret_cast<uintptr_t>(&Node) / alignof(TDlgTreeNode);
  return 10 + static_cast<double>((Key * 2654435761u) % 121);
}

// No two boxes of one layer overlap, and each layer's boxes stand in the
// order of the tree (breadth-first order is left to right on a layer).
void ExpectNoOverlap(const TDlgLayout& Layout, const TDlgLayoutSpacing& Spacing)
{
  const auto& Boxes = Layout.Boxes();
  const double MinGap = std::min(Spacing.SiblingGap, Spacing.SubtreeGap);
  std::vector<int> LastOnLayer;
  for (size_t I = 0; I < Boxes.size(); ++I) {
    const TDlgLayoutBox& Box = Boxes[I];
    if (static_cast<size_t>(Box.Depth) >= LastOnLayer.size())
      LastOnLayer.resize(static_cast<size_t>(Box.Depth) + 1, -1);
    int& Last = LastOnLayer[static_cast<size_t>(Box.Depth)];
    if (Last >= 0) {
      const TDlgLayoutBox& Left = Boxes[static_cast<size_t>(Last)];
      ASSERT_GE(Box.Left() - Left.Right(), MinGap - Eps) << "boxes " << Last << " and " << I << " on layer "
                                                          << Box.Depth;
    }
    Last = static_cast<int>(I);
    ASSERT_GE(Box.Left(), -Eps);
    ASSERT_LE(Box.Right(), Layout.Width() + Eps);
  }
}

// Every parent stands centred over its first and last child, and below it.
void ExpectParentsCentred(const TDlgLayout& Layout)
{
  for (const TDlgLayoutBox& Box : Layout.Boxes()) {
    if (Box.ChildCount == 0)
      continue;
    const auto& First = Layout.Boxes()[static_cast<size_t>(Box.FirstChild)];
    const auto& Last = Layout.Boxes()[static_cast<size_t>(Box.FirstChild + Box.ChildCount - 1)];
    ASSERT_NEAR(Box.X, (First.X + Last.X) / 2, Eps);
    ASSERT_GT(First.Y, Box.Bottom());
  }
}

struct TShapeCase
{
  const char* Name;
  std::function<std::vector<int>()> Parents;
};

// Names the case in gtest's messages instead of dumping its bytes.
void PrintTo(const TShapeCase& Case, std::ostream* Out)
{
  *Out << Case.Name;
}

std::vector<int> RandomShape(unsigned Seed, int Count, int Fanout)
{
  std::mt19937 Random(Seed);
  std::vector<int> Parents;
  for (int I = 0; I < Count; ++I) {
    // Parents among the last Fanout lines: few make deep trees, many bushy
    // ones; now and then a line starts under "Root".
    const int Lowest = std::max(0, I - Fanout);
    Parents.push_back(I == 0 || Random() % 50 == 0 ? -1
                                                   : Lowest + static_cast<int>(Random() % static_cast<unsigned>(I - Lowest)));
  }
  return Parents;
}

// Walker's case that a tidy layout gets wrong when it only pushes: small
// subtrees between two wide ones must be spread evenly.
std::vector<int> SmallBetweenWide()
{
  std::vector<int> Parents = {-1, 0, 0, 0, 0, 0};
  // The first and last children grow wide, deep subtrees; the middle stay leaves.
  for (const int Outer : {1, 5}) {
    int At = Outer;
    for (int Level = 0; Level < 4; ++Level) {
      const int First = static_cast<int>(Parents.size());
      for (int K = 0; K < 4; ++K)
        Parents.push_back(At);
      At = Outer == 1 ? First + 3 : First;
    }
  }
  return Parents;
}

// Each node has a leaf on the left and the rest of the comb on the right
// (or the other way round): contours that threads must follow far down.
std::vector<int> Comb(int Depth, bool RightHeavy)
{
  std::vector<int> Parents = {-1};
  int Spine = 0;
  for (int D = 0; D < Depth; ++D) {
    const int A = static_cast<int>(Parents.size());
    Parents.push_back(Spine);
    Parents.push_back(Spine);
    Spine = RightHeavy ? A + 1 : A;
  }
  return Parents;
}

// Two deep chains side by side whose leaves reach under each other's
// neighbours: the right one begins one level lower.
std::vector<int> OffsetChains()
{
  std::vector<int> Parents = {-1, 0, 0, 0};
  int Left = 1, Right = 3;
  for (int D = 0; D < 12; ++D) {
    Parents.push_back(Left);
    Left = static_cast<int>(Parents.size()) - 1;
    Parents.push_back(Left);
    Parents.push_back(Right);
    Right = static_cast<int>(Parents.size()) - 1;
  }
  return Parents;
}

std::vector<int> Star(int Count)
{
  std::vector<int> Parents = {-1};
  for (int I = 0; I < Count; ++I)
    Parents.push_back(0);
  return Parents;
}

std::vector<int> Complete(int Fanout, int Levels)
{
  std::vector<int> Parents = {-1};
  size_t LevelStart = 0, LevelEnd = 1;
  for (int L = 1; L < Levels; ++L) {
    for (size_t P = LevelStart; P < LevelEnd; ++P)
      for (int K = 0; K < Fanout; ++K)
        Parents.push_back(static_cast<int>(P));
    LevelStart = LevelEnd;
    LevelEnd = Parents.size();
  }
  return Parents;
}

// Several lines straight under "Root", one with a subtree.
std::vector<int> ManyStarts()
{
  return {-1, -1, -1, 0, 0, 2, 2, 2, 5, 5, -1};
}

const TShapeCase ShapeCases[] = {
    {"OneLine", [] { return std::vector<int>{-1}; }},
    {"SmallBetweenWide", SmallBetweenWide},
    {"LeftComb", [] { return Comb(40, false); }},
    {"RightComb", [] { return Comb(40, true); }},
    {"OffsetChains", OffsetChains},
    {"Star", [] { return Star(50); }},
    {"CompleteTernary", [] { return Complete(3, 6); }},
    {"ManyStarts", ManyStarts},
    {"RandomBushy", [] { return RandomShape(1, 600, 600); }},
    {"RandomDeep", [] { return RandomShape(2, 600, 3); }},
    {"RandomMiddling", [] { return RandomShape(3, 600, 40); }},
    {"RandomSmall1", [] { return RandomShape(4, 30, 8); }},
    {"RandomSmall2", [] { return RandomShape(5, 30, 4); }},
};

class LayoutShapes : public testing::TestWithParam<TShapeCase>
{};

TEST_P(LayoutShapes, BoxesNeverOverlapAndParentsStandCentred)
{
  const TDlgLayoutSpacing Spacing;
  for (const bool Varied : {false, true}) {
    SCOPED_TRACE(Varied ? "widths differ" : "one width");
    TDlgTree Tree;
    BuildShape(Tree, GetParam().Parents());
    const TDlgLayout Layout =
        TDlgLayout::Build(Tree, SizesBy(Varied ? &VariedWidth : +[](const TDlgTreeNode&) { return 60.0; }));
    ASSERT_EQ(static_cast<int64_t>(Layout.Boxes().size()), Tree.NodeCount());
    ExpectNoOverlap(Layout, Spacing);
    ExpectParentsCentred(Layout);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, LayoutShapes, testing::ValuesIn(ShapeCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(DlgLayout, RandomTreesOfManySeedsNeverOverlap)
{
  const TDlgLayoutSpacing Spacing;
  for (unsigned Seed = 10; Seed < 60; ++Seed) {
    SCOPED_TRACE(Seed);
    TDlgTree Tree;
    BuildShape(Tree, RandomShape(Seed, 80, 2 + Seed % 12));
    const TDlgLayout Layout = TDlgLayout::Build(Tree, SizesBy(VariedWidth));
    ExpectNoOverlap(Layout, Spacing);
    ExpectParentsCentred(Layout);
  }
}

// What makes the layout tidy rather than merely packed: the leaves between
// two wide subtrees spread evenly in the room those push open.
TEST(DlgLayout, SmallSubtreesBetweenWideOnesSpreadEvenly)
{
  TDlgTree Tree;
  const auto Lines = BuildShape(Tree, SmallBetweenWide());
  const TDlgLayout Layout = TDlgLayout::Build(Tree, SizesBy([](const TDlgTreeNode&) { return 40.0; }));
  std::vector<double> X;
  for (int Line = 1; Line <= 5; ++Line)
    X.push_back(Layout.Boxes()[static_cast<size_t>(Layout.IndexOf(Lines[static_cast<size_t>(Line)]))].X);
  const double Step = X[1] - X[0];
  EXPECT_GT(Step, 40 + TDlgLayoutSpacing().SiblingGap + 1) << "the wide subtrees did not push";
  for (size_t I = 2; I < X.size(); ++I)
    EXPECT_NEAR(X[I] - X[I - 1], Step, Eps) << I;
}

TEST(DlgLayout, LayersStackByTheirTallestBox)
{
  TDlgTree Tree;
  const auto Lines = BuildShape(Tree, {-1, 0, 0});
  const TDlgLayoutSpacing Spacing{10, 20, 30};
  const TDlgLayout Layout = TDlgLayout::Build(
      Tree,
      [&](const TDlgTreeNode& Node) {
        return TDlgBoxSize{40, &Node == Lines[1] ? 70.0 : 20.0};
      },
      {}, Spacing);
  const auto& Boxes = Layout.Boxes();
  // Root, line 0, then lines 1 and 2 on the third layer.
  EXPECT_DOUBLE_EQ(Boxes[0].Y, 0);
  EXPECT_DOUBLE_EQ(Boxes[1].Y, 50);
  EXPECT_DOUBLE_EQ(Boxes[2].Y, 100);
  EXPECT_DOUBLE_EQ(Boxes[3].Y, 100);
  EXPECT_DOUBLE_EQ(Layout.Height(), 170);
  // Two siblings 40 wide, 10 apart: the picture is 90 wide.
  EXPECT_DOUBLE_EQ(Layout.Width(), 90);
  EXPECT_DOUBLE_EQ(Boxes[2].X, 20);
  EXPECT_DOUBLE_EQ(Boxes[3].X, 70);
}

TEST(DlgLayout, AwkwardSubtreesKeepTheSubtreeGap)
{
  // Two wide subtrees: their inner contours meet at the deepest level,
  // where the boxes are of different parents.
  TDlgTree Tree;
  BuildShape(Tree, Complete(2, 5));
  const TDlgLayoutSpacing Spacing{5, 50, 10};
  const TDlgLayout Layout = TDlgLayout::Build(Tree, SizesBy([](const TDlgTreeNode&) { return 10.0; }), {}, Spacing);
  const auto& Boxes = Layout.Boxes();
  for (size_t I = 1; I < Boxes.size(); ++I) {
    if (Boxes[I].Depth != Boxes[I - 1].Depth)
      continue;
    const double Gap = Boxes[I].Left() - Boxes[I - 1].Right();
    EXPECT_GE(Gap, (Boxes[I].Parent == Boxes[I - 1].Parent ? Spacing.SiblingGap : Spacing.SubtreeGap) - Eps);
  }
}

// A link with its arrow anywhere: the boxes stand where they would without
// the arrow, and a link is a leaf like any other line of its size.
TEST(DlgLayout, LinksNeverChangeTheLayout)
{
  const auto Build = [](TDlgTree& Tree, int TargetOf) {
    auto Lines = BuildShape(Tree, RandomShape(7, 60, 6));
    std::vector<TDlgTreeNode*> Links;
    for (size_t I = 0; I < Lines.size(); I += 7) {
      TDlgTreeNode* Under = Lines[I];
      // A line of the other kind than Under's, for the link to point at.
      TDlgTreeNode* Target = nullptr;
      for (size_t K = 0; K < Lines.size(); ++K) {
        TDlgTreeNode* C = Lines[(K * 13 + static_cast<size_t>(TargetOf) + I) % Lines.size()];
        if (C->Data()->IsReply != Under->Data()->IsReply) {
          Target = C;
          break;
        }
      }
      auto Link = std::make_unique<TDlgNode>();
      Link->IsReply = Target->Data()->IsReply;
      Link->IsLink = true;
      Link->SetTarget(Target->Data());
      Links.push_back(Tree.AddChild(Under, std::move(Link)));
    }
    return Links;
  };
  TDlgTree A, B;
  Build(A, 0);
  Build(B, 5);
  // The same shape without links' being links: plain leaves where they stood.
  TDlgTree C;
  {
    auto Lines = BuildShape(C, RandomShape(7, 60, 6));
    for (size_t I = 0; I < Lines.size(); I += 7) {
      auto Leaf = std::make_unique<TDlgNode>();
      Leaf->IsReply = !Lines[I]->Data()->IsReply;
      C.AddChild(Lines[I], std::move(Leaf));
    }
  }
  const auto Size = SizesBy([](const TDlgTreeNode& Node) { return 30.0 + 10 * (Node.Row() % 3); });
  const TDlgLayout La = TDlgLayout::Build(A, Size), Lb = TDlgLayout::Build(B, Size), Lc = TDlgLayout::Build(C, Size);
  ASSERT_EQ(La.Boxes().size(), Lb.Boxes().size());
  ASSERT_EQ(La.Boxes().size(), Lc.Boxes().size());
  for (size_t I = 0; I < La.Boxes().size(); ++I) {
    EXPECT_DOUBLE_EQ(La.Boxes()[I].X, Lb.Boxes()[I].X) << I;
    EXPECT_DOUBLE_EQ(La.Boxes()[I].X, Lc.Boxes()[I].X) << I;
    EXPECT_DOUBLE_EQ(La.Boxes()[I].Y, Lc.Boxes()[I].Y) << I;
  }
}

// A link's arrow comes into a line below from above; into one on its own
// layer or higher up from below, bending in the gap under the link's layer:
// it never runs through the boxes of the layers it passes.
TEST(DlgLayout, LinkArrowsRunBetweenTheLayers)
{
  TDlgTree Tree;
  // E0 -> R0 -> E1, R1 -> E2 (tall), R2 -> E3; links under R2 and E3.
  const auto Lines = BuildShape(Tree, {-1, 0, 0, 0, 1, 2, 3});
  const auto AddLink = [&Tree](TDlgTreeNode* Under, TDlgTreeNode* Target) {
    auto Link = std::make_unique<TDlgNode>();
    Link->IsReply = Target->Data()->IsReply;
    Link->IsLink = true;
    Link->SetTarget(Target->Data());
    return Tree.AddChild(Under, std::move(Link));
  };
  const TDlgTreeNode* Across = AddLink(Lines[3], Lines[4]); // layer 2, to E1 on layer 2
  const TDlgTreeNode* Up = AddLink(Lines[6], Lines[1]);     // layer 3, to R0 on layer 1
  const TDlgTreeNode* Down = AddLink(Lines[0], Lines[5]);   // layer 1, to E2 on layer 2
  const TDlgTreeNode* Tall = Lines[5];
  const TDlgLayout Layout = TDlgLayout::Build(Tree, [Tall](const TDlgTreeNode& Node) {
    return TDlgBoxSize{60, &Node == Tall ? 50.0 : 20.0};
  });
  const auto& Boxes = Layout.Boxes();
  const auto Curve = [&](const TDlgTreeNode* Link) {
    const int From = Layout.IndexOf(Link);
    const int To = LinkArrowTarget(Layout, Link->Data()->Target);
    EXPECT_GE(To, 0);
    return std::pair{LinkArrowCurve(Layout, From, To), std::pair{From, To}};
  };
  const auto PointAt = [](const TDlgArrowCurve& C, double T) {
    const double U = 1 - T;
    return TDlgArrowCurve::TPoint{
        U * U * U * C.From.X + 3 * U * U * T * C.C1.X + 3 * U * T * T * C.C2.X + T * T * T * C.To.X,
        U * U * U * C.From.Y + 3 * U * U * T * C.C1.Y + 3 * U * T * T * C.C2.Y + T * T * T * C.To.Y};
  };
  for (const TDlgTreeNode* Link : {Across, Up, Down}) {
    const auto [C, Ends] = Curve(Link);
    const TDlgLayoutBox& From = Boxes[static_cast<size_t>(Ends.first)];
    const TDlgLayoutBox& To = Boxes[static_cast<size_t>(Ends.second)];
    EXPECT_DOUBLE_EQ(C.From.X, From.X);
    EXPECT_DOUBLE_EQ(C.From.Y, From.Bottom());
    EXPECT_DOUBLE_EQ(C.To.X, To.X);
    EXPECT_DOUBLE_EQ(C.To.Y, Link == Down ? To.Y : To.Bottom());
    EXPECT_GT(C.C1.Y, C.From.Y) << "it leaves downwards";
    if (Link == Down)
      EXPECT_LT(C.C2.Y, C.To.Y) << "into a line below from above";
    else
      EXPECT_GT(C.C2.Y, C.To.Y) << "into a line not below from below";
    for (int I = 1; I < 64; ++I) {
      const TDlgArrowCurve::TPoint P = PointAt(C, I / 64.0);
      for (const TDlgLayoutBox& Box : Boxes)
        if (Link != Up || Box.Depth >= From.Depth)
          EXPECT_FALSE(P.X > Box.Left() && P.X < Box.Right() && P.Y > Box.Y && P.Y < Box.Bottom())
              << "point " << I << " inside the box of depth " << Box.Depth << " at " << Box.X;
      // Never lower than the gap under the link's layer.
      EXPECT_LT(P.Y, Layout.LayerBottom(From.Depth) + Layout.LayerGap());
    }
  }
}

TEST(DlgLayout, ACollapsedNodeIsOneBoxWithNothingBelowIt)
{
  TDlgTree Tree;
  const auto Lines = BuildShape(Tree, {-1, 0, 0, 1, 1, 3, 2});
  const TDlgLayout Layout = TDlgLayout::Build(Tree, SizesBy([](const TDlgTreeNode&) { return 20.0; }),
                                              [&](const TDlgTreeNode& Node) { return &Node == Lines[1]; });
  // Root, lines 0, 1, 2 and 6; nothing of 3, 4, 5.
  EXPECT_EQ(Layout.Boxes().size(), 5u);
  for (const int Hidden : {3, 4, 5})
    EXPECT_EQ(Layout.IndexOf(Lines[static_cast<size_t>(Hidden)]), -1);
  const TDlgLayoutBox& Box = Layout.Boxes()[static_cast<size_t>(Layout.IndexOf(Lines[1]))];
  EXPECT_TRUE(Box.Collapsed);
  EXPECT_EQ(Box.ChildCount, 0);
  EXPECT_FALSE(Layout.Boxes()[static_cast<size_t>(Layout.IndexOf(Lines[2]))].Collapsed);
  // A leaf is never collapsed, whatever the predicate says.
  const TDlgLayout All = TDlgLayout::Build(Tree, SizesBy([](const TDlgTreeNode&) { return 20.0; }),
                                           [](const TDlgTreeNode&) { return true; });
  EXPECT_EQ(All.Boxes().size(), 1u);
  EXPECT_TRUE(All.Boxes()[0].Collapsed);
}

TEST(DlgLayout, AnEmptyTreeHasNoBoxes)
{
  TDlgTree Tree;
  const TDlgLayout Layout = TDlgLayout::Build(Tree, SizesBy([](const TDlgTreeNode&) { return 20.0; }));
  EXPECT_TRUE(Layout.Boxes().empty());
  EXPECT_EQ(Layout.Width(), 0);
  EXPECT_EQ(Layout.Height(), 0);
}

// The deepest shape there is lays out on an ordinary stack: one box a layer,
// all in one column.
TEST(DlgLayout, AChainAHundredThousandDeepLaysOutWithoutRecursion)
{
  constexpr int Depth = 100000;
  TDlgTree Tree;
  TDlgTreeNode* Deepest = BuildDeepChain(Tree, Depth);
  const TDlgLayout Layout = TDlgLayout::Build(Tree, SizesBy([](const TDlgTreeNode&) { return 50.0; }));
  ASSERT_EQ(Layout.Boxes().size(), static_cast<size_t>(Depth) + 1);
  const TDlgLayoutBox& Last = Layout.Boxes()[static_cast<size_t>(Layout.IndexOf(Deepest))];
  EXPECT_EQ(Last.Depth, Depth);
  EXPECT_DOUBLE_EQ(Last.X, Layout.Boxes()[0].X);
  EXPECT_DOUBLE_EQ(Layout.Width(), 50);
  EXPECT_DOUBLE_EQ(Last.Y, Depth * (20.0 + TDlgLayoutSpacing().LayerGap));
}

TEST(DlgLayout, MarksTellEndsAndValues)
{
  TDlgTree Tree;
  const auto Lines = BuildShape(Tree, {-1, 0, 0});
  TDlgNode* Mid = Lines[1]->Data();
  Mid->Active = "cond";
  Mid->Script = "act";
  Mid->Quest = "q";
  Mid->Sound = "snd";
  auto Link = std::make_unique<TDlgNode>();
  Link->IsLink = true;
  Link->IsReply = false;
  Link->SetTarget(Lines[0]->Data());
  TDlgTreeNode* LinkNode = Tree.AddChild(Lines[2], std::move(Link));
  EXPECT_FALSE(LineMarksOf(*Lines[0]).EndsConversation);
  const TDlgLineMarks M = LineMarksOf(*Lines[1]);
  EXPECT_TRUE(M.EndsConversation && M.HasCondition && M.HasAction && M.HasQuest && M.HasSound);
  EXPECT_FALSE(LineMarksOf(*Lines[2]).EndsConversation);
  // A link continues at its target: it ends nothing; it shows its line's action.
  Lines[0]->Data()->Script = "a0";
  const TDlgLineMarks L = LineMarksOf(*LinkNode);
  EXPECT_FALSE(L.EndsConversation);
  EXPECT_TRUE(L.HasAction);
  EXPECT_FALSE(L.HasCondition);
  EXPECT_FALSE(LineMarksOf(*Tree.FirstTopLevel()).EndsConversation);
}

} // namespace
