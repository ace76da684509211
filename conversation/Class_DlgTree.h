// The conversation tree: the tree of a document, whose nodes below "Root"
// each own one TDlgNode.
//
// Children are kept in order in a vector and every node knows its row, so
// the questions a Qt item model asks (the child at a row, the row of a node,
// its parent) cost no walk. Nothing here recurses: conversations from the
// wild nest a hundred thousand levels deep.
//
// Deleting is one routine for every case: the nodes to go are gathered
// first (the subtree, every link anywhere into it, and the subtrees of those
// links, until nothing is added), then taken out of their parents run by run
// with a before/after pair per run, and only then freed. A link told of its
// target's end while its own tree node is already going does nothing, so
// each TDlgNode is freed exactly once whatever the links look like. Clearing
// the whole tree takes the same steps without gathering, and allocates
// nothing: a tree is cleared and destroyed while a failed allocation unwinds.
#pragma once

#include "Class_DlgNode.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TDlgTree;
class TDlgTakenNodes;

class TDlgTreeNode
{
public:
  // The dialog node carried; nullptr for "Root".
  TDlgNode* Data() const { return FData.get(); }

  TDlgTree* Tree() const { return FTree; }
  // nullptr for a top-level node.
  TDlgTreeNode* Parent() const;
  int ChildCount() const { return static_cast<int>(FChildren.size()); }
  bool HasChildren() const { return !FChildren.empty(); }
  // nullptr for a row out of range.
  TDlgTreeNode* Child(int Row) const;
  TDlgTreeNode* FirstChild() const { return FChildren.empty() ? nullptr : FChildren.front(); }
  TDlgTreeNode* LastChild() const { return FChildren.empty() ? nullptr : FChildren.back(); }
  TDlgTreeNode* NextSibling() const;
  TDlgTreeNode* PrevSibling() const;
  // Position among the siblings.
  int Row() const { return FRow; }
  // Pre-order successor within the tree; nullptr after the last node.
  TDlgTreeNode* GetNext() const;
  // Whether the node is in its tree now: false while it is taken out or
  // being deleted.
  bool IsInTree() const { return FState == stLive; }
  // Whether Node is this node or below it.
  bool Contains(const TDlgTreeNode* Node) const;

private:
  friend class TDlgTree;
  friend class TDlgTakenNodes;
  friend struct TDlgNodeSet;

  enum TState : uint8_t { stLive, stTaken, stDying };

  TDlgTreeNode(TDlgTree* Tree, std::unique_ptr<TDlgNode> Data);
  ~TDlgTreeNode();
  TDlgTreeNode(const TDlgTreeNode&) = delete;
  TDlgTreeNode& operator=(const TDlgTreeNode&) = delete;

  TDlgTree* FTree;
  TDlgTreeNode* FParent = nullptr;
  std::vector<TDlgTreeNode*> FChildren;
  std::unique_ptr<TDlgNode> FData;
  int FRow = 0;
  TState FState = stLive;
  // Marks a node gathered by the delete or take-out under way.
  bool FGathered = false;
};
static_assert(sizeof(void*) != 8 || sizeof(TDlgTreeNode) <= 56);

// Told before and after every change of a tree, with what a Qt item model
// passes to its begin/end calls. Parent nullptr stands for the top level.
// Rows are inclusive ranges. A move's DestRow is the row in the destination
// before which the nodes land, counted before the move (as Qt counts it).
class TDlgTreeObserver
{
public:
  virtual ~TDlgTreeObserver() = default;
  virtual void BeforeInsertRows(TDlgTreeNode* Parent, int First, int Last) = 0;
  virtual void AfterInsertRows(TDlgTreeNode* Parent, int First, int Last) = 0;
  virtual void BeforeRemoveRows(TDlgTreeNode* Parent, int First, int Last) = 0;
  virtual void AfterRemoveRows(TDlgTreeNode* Parent, int First, int Last) = 0;
  virtual void BeforeMoveRows(TDlgTreeNode* SourceParent, int First, int Last, TDlgTreeNode* DestParent,
                              int DestRow) = 0;
  virtual void AfterMoveRows(TDlgTreeNode* SourceParent, int First, int Last, TDlgTreeNode* DestParent,
                             int DestRow) = 0;
  // What Node shows (its caption or its image) may have changed; told after
  // the change.
  virtual void NodeChanged(TDlgTreeNode* Node) = 0;
  // Once per deleted node, after its rows are gone and before its TDlgNode
  // is freed: the moment to forget references to it.
  virtual void NodeDeleting(TDlgTreeNode* Node) = 0;
  // The tree is being destroyed; its nodes are gone already. The observer is
  // dropped after this call.
  virtual void TreeDestroying(TDlgTree* Tree) = 0;
};

class TDlgTree
{
public:
  TDlgTree();
  // Deletes every node (with notifications), then tells the observers.
  ~TDlgTree();
  TDlgTree(const TDlgTree&) = delete;
  TDlgTree& operator=(const TDlgTree&) = delete;

  void AddObserver(TDlgTreeObserver* Observer);
  void RemoveObserver(TDlgTreeObserver* Observer);

  TDlgTreeNode* FirstTopLevel() const { return FTop->FirstChild(); }
  int TopLevelCount() const { return FTop->ChildCount(); }
  TDlgTreeNode* TopLevel(int Row) const { return FTop->Child(Row); }
  // Nodes in the tree now, every level.
  int64_t NodeCount() const { return FLiveCount; }

  // A new last child of Parent (nullptr: a new top-level node). The tree
  // takes Data and sets its TreeNode.
  TDlgTreeNode* AddChild(TDlgTreeNode* Parent, std::unique_ptr<TDlgNode> Data);
  // The same at a row from 0 to the child count.
  TDlgTreeNode* InsertChild(TDlgTreeNode* Parent, int Row, std::unique_ptr<TDlgNode> Data);
  // Makes room for Count more children of Parent (nullptr: top level), so
  // that a loader that knows how many come takes no more memory than they
  // need. Changes nothing that is shown.
  void ReserveChildren(TDlgTreeNode* Parent, int Count);

  // Tells the observers that what Node shows may have changed after an edit
  // of its dialog node, and the same of every link in the tree to it, which
  // shows its text. A node out of the tree is shown nowhere: nothing is told.
  void NodeChanged(TDlgTreeNode* Node);

  // Deletes Node with its subtree and every link anywhere to a node that
  // goes, each TDlgNode freed once. A node that is not in the tree (taken
  // out, or already going) is left alone.
  void DeleteNode(TDlgTreeNode* Node);
  // The same for several nodes at once: one gathering, one run of
  // notifications.
  void DeleteNodes(const std::vector<TDlgTreeNode*>& Nodes);
  // Deletes every node, with the same notifications. Allocates nothing and
  // throws nothing of its own.
  void Clear();

  // Moves Node with its subtree to be the last child of NewParent. Refused
  // (false) when NewParent is Node or lies below it, or either is not in
  // the tree. Moving a node where it already is changes nothing.
  bool MoveSubtree(TDlgTreeNode* Node, TDlgTreeNode* NewParent);
  // The same before DestRow of NewParent (counted before the move).
  bool MoveNode(TDlgTreeNode* Node, TDlgTreeNode* NewParent, int DestRow);

  // Takes Node with its subtree out of the tree, together with every link
  // into it from elsewhere (and their subtrees), without freeing anything.
  // The links taken let go of their targets while they are out, so a
  // target's OnDestroy counts only links in the tree, and follow them again
  // when put back. Put back with PutBack on the result, in the reverse order
  // of the take-outs; a result destroyed unput frees its nodes. nullptr when
  // Node is not in the tree.
  std::unique_ptr<TDlgTakenNodes> TakeOut(TDlgTreeNode* Node);

private:
  friend class TDlgTreeNode;
  friend class TDlgTakenNodes;
  friend struct TDlgNodeSet;

  TDlgTreeNode* Outer(TDlgTreeNode* Parent) const { return Parent ? Parent : FTop; }
  static TDlgTreeNode* Visible(TDlgTreeNode* Parent);

  // Room for More children, growing geometrically; raises std::bad_alloc.
  static void ReserveChildren(TDlgTreeNode* Parent, size_t More);
  void InsertRun(TDlgTreeNode* Parent, int Row, std::span<TDlgTreeNode* const> Nodes);
  void RemoveRun(TDlgTreeNode* Parent, int First, int Last);
  void RemoveGathered(const std::vector<TDlgTreeNode*>& Roots, TDlgTakenNodes* Taken);
  void Renumber(TDlgTreeNode* Parent, int From);

  template <class F> void Tell(F&& Call);

  // The hidden parent of the top-level nodes.
  TDlgTreeNode* FTop;
  std::vector<TDlgTreeObserver*> FObservers;
  // Take-outs not yet put back or freed; told when the tree goes.
  std::vector<TDlgTakenNodes*> FTaken;
  int64_t FLiveCount = 0;
};

// Nodes taken out of a tree, kept whole for an undo.
class TDlgTakenNodes
{
public:
  ~TDlgTakenNodes();
  TDlgTakenNodes(const TDlgTakenNodes&) = delete;
  TDlgTakenNodes& operator=(const TDlgTakenNodes&) = delete;

  // Puts every node back where it was; afterwards this holds nothing.
  void PutBack();
  // The node that was asked for; nullptr once put back.
  TDlgTreeNode* Node() const { return FNode; }
  // Every node held, the asked one's subtree and the links that went with it.
  const std::vector<TDlgTreeNode*>& Nodes() const { return FNodes; }

private:
  friend class TDlgTree;
  friend struct TDlgNodeSet;
  TDlgTakenNodes() = default;

  // One contiguous run of rows taken from one parent.
  struct TRun
  {
    TDlgTreeNode* Parent;
    int First;
    std::vector<TDlgTreeNode*> Nodes;
  };

  TDlgTree* FTree = nullptr;
  TDlgTreeNode* FNode = nullptr;
  std::vector<TRun> FRuns;
  std::vector<TDlgTreeNode*> FNodes;
  // Each link held with the target it follows again when put back.
  std::vector<std::pair<TDlgNode*, TDlgNode*>> FTargets;
};

// What a row of the tree shows, the same for every view of it. A caption is
// the bytes of a line's first text as the file stores them; a link shows its
// line's. The root shows "Root".
std::string TreeCaptionOf(const TDlgTreeNode& Node);
// The image a row shows: none for the root; a reply's, an entry's with a
// condition, or an entry's without one, a link following the rule of its
// kind with its own condition.
int TreeImageOf(const TDlgTreeNode& Node);
// The image a row shows while it is selected: the same for every row.
inline int TreeSelectedImageOf(const TDlgTreeNode&)
{
  return imgSelected;
}
