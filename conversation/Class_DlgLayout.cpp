#include "Class_DlgLayout.h"

#include "Class_DlgNode.h"
#include "Class_DlgTree.h"

#include <algorithm>

namespace {

constexpr int None = -1;

// The working state of one layout. Node 0 is a parent above the top-level
// nodes that is never shown, so that several of them are laid out as
// siblings; every other node i is the box i - 1.
struct TWalk
{
  std::vector<const TDlgTreeNode*> Node;
  std::vector<int> Parent, FirstChild, ChildCount, Number, Depth;
  std::vector<double> Width, Prelim, Mod, Shift, Change;
  // Walker's thread: the next node on a contour where a subtree has no child.
  std::vector<int> Thread;
  // The greatest uncommon ancestor's stand-in, as Buchheim et al. keep it.
  std::vector<int> Ancestor;
  TDlgLayoutSpacing Spacing;

  int NextLeft(int V) const { return ChildCount[V] ? FirstChild[V] : Thread[V]; }
  int NextRight(int V) const { return ChildCount[V] ? FirstChild[V] + ChildCount[V] - 1 : Thread[V]; }
  int LeftSibling(int V) const { return Number[V] > 0 ? V - 1 : None; }
  int LeftmostSibling(int V) const { return V - Number[V]; }

  // How far apart the centres of two neighbours on one layer must stand.
  double Separation(int A, int B) const
  {
    return (Width[A] + Width[B]) / 2 + (Parent[A] == Parent[B] ? Spacing.SiblingGap : Spacing.SubtreeGap);
  }

  void MoveSubtree(int Wm, int Wp, double Amount)
  {
    const double Subtrees = Number[Wp] - Number[Wm];
    Change[Wp] -= Amount / Subtrees;
    Shift[Wp] += Amount;
    Change[Wm] += Amount / Subtrees;
    Prelim[Wp] += Amount;
    Mod[Wp] += Amount;
  }

  void ExecuteShifts(int V)
  {
    double Total = 0;
    double Rate = 0;
    for (int W = FirstChild[V] + ChildCount[V] - 1; W >= FirstChild[V]; --W) {
      Prelim[W] += Total;
      Mod[W] += Total;
      Rate += Change[W];
      Total += Shift[W] + Rate;
    }
  }

  int AncestorOf(int Vim, int V, int DefaultAncestor) const
  {
    return Parent[Ancestor[Vim]] == Parent[V] ? Ancestor[Vim] : DefaultAncestor;
  }

  // Pushes V's subtree clear of its left siblings' along both contours.
  int Apportion(int V, int DefaultAncestor)
  {
    const int W = LeftSibling(V);
    if (W == None)
      return DefaultAncestor;
    int Vip = V, Vop = V, Vim = W, Vom = LeftmostSibling(Vip);
    double Sip = Mod[Vip], Sop = Mod[Vop], Sim = Mod[Vim], Som = Mod[Vom];
    while (NextRight(Vim) != None && NextLeft(Vip) != None) {
      Vim = NextRight(Vim);
      Vip = NextLeft(Vip);
      Vom = NextLeft(Vom);
      Vop = NextRight(Vop);
      Ancestor[Vop] = V;
      const double Amount = (Prelim[Vim] + Sim) - (Prelim[Vip] + Sip) + Separation(Vim, Vip);
      if (Amount > 0) {
        MoveSubtree(AncestorOf(Vim, V, DefaultAncestor), V, Amount);
        Sip += Amount;
        Sop += Amount;
      }
      Sim += Mod[Vim];
      Sip += Mod[Vip];
      Som += Mod[Vom];
      Sop += Mod[Vop];
    }
    if (NextRight(Vim) != None && NextRight(Vop) == None) {
      Thread[Vop] = NextRight(Vim);
      Mod[Vop] += Sim - Sop;
    }
    if (NextLeft(Vip) != None && NextLeft(Vom) == None) {
      Thread[Vom] = NextLeft(Vip);
      Mod[Vom] += Sip - Som;
      DefaultAncestor = V;
    }
    return DefaultAncestor;
  }

  // The first walk's part for V's children, once each child's own subtree is
  // laid out: each child placed after its left sibling (a parent over the
  // middle of its children), then pushed clear of the subtrees to its left.
  void PlaceChildren(int V)
  {
    if (ChildCount[V] == 0)
      return;
    int DefaultAncestor = FirstChild[V];
    for (int W = FirstChild[V]; W < FirstChild[V] + ChildCount[V]; ++W) {
      const int Left = LeftSibling(W);
      if (ChildCount[W] == 0) {
        Prelim[W] = Left == None ? 0 : Prelim[Left] + Separation(Left, W);
      } else {
        const double Midpoint = (Prelim[FirstChild[W]] + Prelim[FirstChild[W] + ChildCount[W] - 1]) / 2;
        if (Left == None) {
          Prelim[W] = Midpoint;
        } else {
          Prelim[W] = Prelim[Left] + Separation(Left, W);
          Mod[W] = Prelim[W] - Midpoint;
        }
      }
      DefaultAncestor = Apportion(W, DefaultAncestor);
    }
    ExecuteShifts(V);
  }
};

} // namespace

TDlgLayout TDlgLayout::Build(const TDlgTree& Tree, const TSizeOf& SizeOf, const TIsCollapsed& IsCollapsed,
                             const TDlgLayoutSpacing& Spacing)
{
  TWalk Walk;
  Walk.Spacing = Spacing;
  const size_t Expected = static_cast<size_t>(Tree.NodeCount()) + 1;
  Walk.Node.reserve(Expected);
  Walk.Parent.reserve(Expected);
  Walk.FirstChild.reserve(Expected);
  Walk.ChildCount.reserve(Expected);
  Walk.Number.reserve(Expected);
  Walk.Depth.reserve(Expected);

  TDlgLayout Result;
  const auto Add = [&Walk](const TDlgTreeNode* Node, int Parent, int Number) {
    Walk.Node.push_back(Node);
    Walk.Parent.push_back(Parent);
    Walk.FirstChild.push_back(0);
    Walk.ChildCount.push_back(0);
    Walk.Number.push_back(Number);
    Walk.Depth.push_back(Parent == None ? -1 : Walk.Depth[static_cast<size_t>(Parent)] + 1);
  };
  // Breadth first, so that one parent's children are neighbours.
  Add(nullptr, None, 0);
  std::vector<char> Collapsed(1, 0);
  for (size_t I = 0; I < Walk.Node.size(); ++I) {
    const TDlgTreeNode* Node = Walk.Node[I];
    const int Count = Node ? Node->ChildCount() : Tree.TopLevelCount();
    if (Count == 0)
      continue;
    if (Node && ((Node->Data() && Node->Data()->IsLink) || (IsCollapsed && IsCollapsed(*Node)))) {
      Collapsed[I] = 1;
      continue;
    }
    Walk.FirstChild[I] = static_cast<int>(Walk.Node.size());
    Walk.ChildCount[I] = Count;
    for (int Row = 0; Row < Count; ++Row) {
      Add(Node ? Node->Child(Row) : Tree.TopLevel(Row), static_cast<int>(I), Row);
      Collapsed.push_back(0);
    }
  }

  const size_t N = Walk.Node.size();
  Walk.Width.assign(N, 0);
  Walk.Prelim.assign(N, 0);
  Walk.Mod.assign(N, 0);
  Walk.Shift.assign(N, 0);
  Walk.Change.assign(N, 0);
  Walk.Thread.assign(N, None);
  Walk.Ancestor.resize(N);
  std::vector<double> Heights(N, 0);
  int Layers = 0;
  for (size_t I = 1; I < N; ++I) {
    const TDlgBoxSize Size = SizeOf(*Walk.Node[I]);
    Walk.Width[I] = std::max(0.0, Size.Width);
    Heights[I] = std::max(0.0, Size.Height);
    Layers = std::max(Layers, Walk.Depth[I] + 1);
  }
  for (size_t I = 0; I < N; ++I)
    Walk.Ancestor[I] = static_cast<int>(I);

  // First walk: children come after their parents, so going backwards every
  // subtree is laid out before its parent places it.
  for (size_t I = N; I-- > 0;)
    Walk.PlaceChildren(static_cast<int>(I));

  // Layers are as tall as their tallest box.
  std::vector<double> LayerTop(static_cast<size_t>(Layers) + 1, 0);
  {
    std::vector<double> LayerHeight(static_cast<size_t>(Layers), 0);
    for (size_t I = 1; I < N; ++I) {
      double& H = LayerHeight[static_cast<size_t>(Walk.Depth[I])];
      H = std::max(H, Heights[I]);
    }
    for (size_t L = 0; L < LayerHeight.size(); ++L)
      LayerTop[L + 1] = LayerTop[L] + LayerHeight[L] + Spacing.LayerGap;
    Result.FLayerBottoms.resize(LayerHeight.size());
    for (size_t L = 0; L < LayerHeight.size(); ++L)
      Result.FLayerBottoms[L] = LayerTop[L] + LayerHeight[L];
    Result.FLayerGap = Spacing.LayerGap;
  }

  // Second walk: each node's place is its preliminary one plus the
  // modifiers of its ancestors.
  std::vector<double> Sum(N, 0);
  Result.FBoxes.resize(N - 1);
  double MinLeft = 0, MaxRight = 0;
  for (size_t I = 1; I < N; ++I) {
    const auto Parent = static_cast<size_t>(Walk.Parent[I]);
    Sum[I] = Sum[Parent] + Walk.Mod[Parent];
    TDlgLayoutBox& Box = Result.FBoxes[I - 1];
    Box.Node = Walk.Node[I];
    Box.Parent = Walk.Parent[I] - 1;
    Box.FirstChild = Walk.FirstChild[I] - 1;
    Box.ChildCount = Walk.ChildCount[I];
    Box.Depth = Walk.Depth[I];
    Box.X = Walk.Prelim[I] + Sum[I];
    Box.Y = LayerTop[static_cast<size_t>(Box.Depth)];
    Box.Width = Walk.Width[I];
    Box.Height = Heights[I];
    Box.Collapsed = Collapsed[I] != 0 && !(Box.Node->Data() && Box.Node->Data()->IsLink);
    if (I == 1 || Box.Left() < MinLeft)
      MinLeft = Box.Left();
    if (I == 1 || Box.Right() > MaxRight)
      MaxRight = Box.Right();
  }
  Result.FIndex.reserve(Result.FBoxes.size());
  for (size_t I = 0; I < Result.FBoxes.size(); ++I) {
    Result.FBoxes[I].X -= MinLeft;
    Result.FIndex.emplace(Result.FBoxes[I].Node, static_cast<int>(I));
  }
  Result.FWidth = N > 1 ? MaxRight - MinLeft : 0;
  Result.FHeight = Layers > 0 ? LayerTop[static_cast<size_t>(Layers)] - Spacing.LayerGap : 0;
  return Result;
}

int TDlgLayout::IndexOf(const TDlgTreeNode* Node) const
{
  const auto Found = FIndex.find(Node);
  return Found == FIndex.end() ? -1 : Found->second;
}

int LinkArrowTarget(const TDlgLayout& Layout, const TDlgNode* Target)
{
  for (const TDlgTreeNode* At = Target ? Target->TreeNode : nullptr; At; At = At->Parent()) {
    const int Box = Layout.IndexOf(At);
    if (Box >= 0)
      return Box;
  }
  return -1;
}

TDlgArrowCurve LinkArrowCurve(const TDlgLayout& Layout, int LinkBox, int TargetBox)
{
  const TDlgLayoutBox& Link = Layout.Boxes()[static_cast<size_t>(LinkBox)];
  const TDlgLayoutBox& Target = Layout.Boxes()[static_cast<size_t>(TargetBox)];
  // How far the curve runs straight out of a box and into one below.
  constexpr double Reach = 40;
  TDlgArrowCurve Curve;
  Curve.From = {Link.X, Link.Bottom()};
  if (Target.Y > Link.Y) {
    Curve.C1 = {Link.X, Link.Bottom() + Reach};
    Curve.To = {Target.X, Target.Y};
    Curve.C2 = {Target.X, Target.Y - Reach};
    return Curve;
  }
  // Both control points a gap below the layer's foot: the curve's lowest
  // point then stays within the gap, about three quarters down it.
  const double Bend = Layout.LayerBottom(Link.Depth) + Layout.LayerGap();
  Curve.C1 = {Link.X, Bend};
  Curve.To = {Target.X, Target.Bottom()};
  Curve.C2 = {Target.X, Bend};
  return Curve;
}

TDlgLineMarks LineMarksOf(const TDlgTreeNode& Node)
{
  TDlgLineMarks Marks;
  const TDlgNode* D = Node.Data();
  if (!D)
    return Marks;
  const TDlgNode* Line = D->IsLink && D->Target ? D->Target : D;
  Marks.EndsConversation = !D->IsLink && !Node.HasChildren();
  Marks.HasCondition = !D->Active.empty();
  Marks.HasAction = !Line->Script.empty();
  Marks.HasQuest = !Line->Quest.empty();
  Marks.HasSound = !Line->Sound.empty();
  return Marks;
}
