// The marks of Copy, Copy Branch and Cut: what the next Paste takes.
//
// Copy and Cut change nothing in the tree; they name a node, and take a
// snapshot of what a paste into another conversation copies (TDlgBranch):
// the line for Copy, the line with everything below it for Copy Branch and
// for Cut (a cut is a move, and a move takes the subtree). A name must never
// outlive its node: the marks watch the tree of the marked node and drop the
// mark the moment the node leaves it, however it goes (deleted alone or with
// a parent, as a link whose target went, taken out by an undo step, or with
// the whole tree when its document closes). The snapshot stays: it points
// into no tree, so it can still be pasted after its source is gone.
//
// The lines outside a branch that its links point at are watched the same
// way while their tree lives, so a paste into that same conversation can
// link to them again, and to none that has gone.
#pragma once

#include "Class_DlgBranch.h"
#include "Class_DlgTree.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TDlgMarks : private TDlgTreeObserver
{
public:
  TDlgMarks() = default;
  ~TDlgMarks() override;
  TDlgMarks(const TDlgMarks&) = delete;
  TDlgMarks& operator=(const TDlgMarks&) = delete;

  // Told after a mark was dropped because its node went away (not after
  // Clear, Copy or Cut): Paste As Link and the move of a cut have nothing
  // left to act on; a plain Paste still has the snapshot (CanPaste).
  std::function<void()> OnDropped;

  // Both marks are cleared, then Node is marked when it carries a line.
  // False when nothing was marked.
  bool Copy(TDlgTreeNode* Node);
  bool Cut(TDlgTreeNode* Node);
  // Marks Node as Copy does, as the top of the branch a paste copies whole.
  bool CopyBranch(TDlgTreeNode* Node);
  void Clear();
  // After a cut node was pasted (moved, or not moved because the place lay
  // inside it): the node stays marked, now as a copy of the line alone.
  void CutPasted();

  // What a copying paste pastes; nullptr after Clear or before any mark.
  const std::shared_ptr<const TDlgBranch>& Branch() const { return FBranch; }
  bool CanPaste() const { return FBranch != nullptr; }
  // Whether the mark is Copy Branch's.
  bool IsBranch() const { return FBranch && FIsBranch; }
  // The conversation the snapshot was taken from, while it lives.
  const TDlgTree* SourceTree() const { return FTree; }
  // For a paste into Tree: the live lines the outside lines of the branch
  // stand for when Tree is the source conversation, else none (every such
  // line is copied).
  std::vector<TDlgNode*> OutsideTargetsIn(const TDlgTree& Tree) const;

  TDlgTreeNode* CopyNode() const { return FCut ? nullptr : FNode; }
  TDlgTreeNode* CutNode() const { return FCut ? FNode : nullptr; }
  // The marked node, copied or cut; nullptr for none.
  TDlgTreeNode* Source() const { return FNode; }
  bool IsCut() const { return FNode && FCut; }

private:
  bool Mark(TDlgTreeNode* Node, bool Cut, bool WithChildren);
  void Drop();
  void Watch(TDlgTree* Tree);
  // Stops watching once nothing live is left to watch.
  void WatchWhileNeeded();

  void BeforeInsertRows(TDlgTreeNode*, int, int) override {}
  void AfterInsertRows(TDlgTreeNode*, int, int) override {}
  void BeforeRemoveRows(TDlgTreeNode* Parent, int First, int Last) override;
  void AfterRemoveRows(TDlgTreeNode*, int, int) override {}
  void BeforeMoveRows(TDlgTreeNode*, int, int, TDlgTreeNode*, int) override {}
  void AfterMoveRows(TDlgTreeNode*, int, int, TDlgTreeNode*, int) override {}
  void NodeChanged(TDlgTreeNode*) override {}
  void NodeDeleting(TDlgTreeNode* Node) override;
  void TreeDestroying(TDlgTree* Tree) override;

  TDlgTreeNode* FNode = nullptr;
  bool FCut = false;
  TDlgTree* FTree = nullptr;
  std::shared_ptr<const TDlgBranch> FBranch;
  bool FIsBranch = false;
  // The live line of each outside line of the snapshot; nullptr once gone.
  std::vector<TDlgNode*> FOutside;
  std::unordered_map<const TDlgNode*, size_t> FOutsideAt;
  size_t FOutsideLive = 0;
};
