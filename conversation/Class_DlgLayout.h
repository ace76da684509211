// The flowchart's layout: where each line of a conversation stands as a box.
//
// A conversation is a tree plus links, and the links are only arrows: each
// link is a leaf box under its parent like any other line, and where its
// arrow goes never moves a box. The tree is laid out tidily in layers by
// depth with Walker's algorithm in the linear-time form of Buchheim, Jünger
// and Leipert: every subtree is drawn the same wherever it stands, siblings
// keep their order, a parent stands centred over its first and last child,
// and subtrees are pushed apart only as far as their contours need. Boxes
// may be of different widths; a layer is as tall as its tallest box.
//
// Nothing here recurses: the first walk visits the nodes in reverse
// breadth-first order (children before parents, siblings left to right at
// their parent), the second in breadth-first order, and the contours are
// followed in loops, so a chain a hundred thousand lines deep lays out on
// any stack. A collapsed node is one box; what lies below it is left out.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

class TDlgTree;
class TDlgNode;
class TDlgTreeNode;

struct TDlgBoxSize
{
  double Width = 0;
  double Height = 0;
};

struct TDlgLayoutSpacing
{
  // Between the boxes of one parent's children.
  double SiblingGap = 16;
  // Between the boxes of neighbouring subtrees.
  double SubtreeGap = 32;
  // Between the bottom of one layer and the top of the next.
  double LayerGap = 48;
};

// One laid-out box.
struct TDlgLayoutBox
{
  const TDlgTreeNode* Node = nullptr;
  // Index of the parent's box; -1 for a top-level node.
  int Parent = -1;
  // The children's boxes are [FirstChild, FirstChild + ChildCount).
  int FirstChild = 0;
  int ChildCount = 0;
  int Depth = 0;
  // Centre of the box across, top edge down; the picture starts at (0, 0).
  double X = 0;
  double Y = 0;
  double Width = 0;
  double Height = 0;
  // The node has children that are not shown: it is collapsed.
  bool Collapsed = false;

  double Left() const { return X - Width / 2; }
  double Right() const { return X + Width / 2; }
  double Bottom() const { return Y + Height; }
};

class TDlgLayout
{
public:
  using TSizeOf = std::function<TDlgBoxSize(const TDlgTreeNode& Node)>;
  using TIsCollapsed = std::function<bool(const TDlgTreeNode& Node)>;

  // Lays out every node of Tree that is shown: each top-level node and what
  // lies below it, but not below a node IsCollapsed says is collapsed (none
  // when it is empty), nor below a link. SizeOf gives each box's size.
  static TDlgLayout Build(const TDlgTree& Tree, const TSizeOf& SizeOf, const TIsCollapsed& IsCollapsed = {},
                          const TDlgLayoutSpacing& Spacing = {});

  // In breadth-first order: parents before children, one parent's children
  // next to each other in their order.
  const std::vector<TDlgLayoutBox>& Boxes() const { return FBoxes; }
  // The box of Node; -1 when it is not shown.
  int IndexOf(const TDlgTreeNode* Node) const;
  // The extent of the picture.
  double Width() const { return FWidth; }
  double Height() const { return FHeight; }
  // The foot of the tallest box of the layer at Depth; the next layer starts
  // LayerGap() below it.
  double LayerBottom(int Depth) const
  {
    return Depth >= 0 && static_cast<size_t>(Depth) < FLayerBottoms.size() ? FLayerBottoms[static_cast<size_t>(Depth)] : 0;
  }
  double LayerGap() const { return FLayerGap; }

private:
  std::vector<TDlgLayoutBox> FBoxes;
  std::vector<double> FLayerBottoms;
  double FLayerGap = 0;
  std::unordered_map<const TDlgTreeNode*, int> FIndex;
  double FWidth = 0;
  double FHeight = 0;
};

// Where a link's arrow runs: a cubic curve from a link's box to the box of its
// line, as its end points and two control points.
struct TDlgArrowCurve
{
  struct TPoint
  {
    double X = 0;
    double Y = 0;
  };
  TPoint From, C1, C2, To;
};

// The box a link's arrow goes to: its line's, or, where that lies in a
// collapsed branch, the collapsed box that stands for it; -1 for none.
int LinkArrowTarget(const TDlgLayout& Layout, const TDlgNode* Target);
// The arrow of the link in box Link to box Target of Layout. It leaves the
// link's box downwards and comes into a line below from above; into a line
// on the link's layer or higher up it comes from below, bending in the gap
// under the link's layer rather than across the boxes of its own.
TDlgArrowCurve LinkArrowCurve(const TDlgLayout& Layout, int Link, int Target);

// What a flowchart marks on a line: whether it ends the conversation (an
// ordinary line without children) and which of its values it has.
struct TDlgLineMarks
{
  bool EndsConversation = false;
  bool HasCondition = false;
  bool HasAction = false;
  bool HasQuest = false;
  bool HasSound = false;
};
// Nothing for "Root". A link's condition is its own; the rest is its line's.
TDlgLineMarks LineMarksOf(const TDlgTreeNode& Node);
