// The marks of Copy and Cut: the node the next Paste takes.
//
// Copy and Cut change nothing in the tree; they only name a node. A name
// must never outlive its node: the marks watch the tree of the marked node
// and drop the mark the moment the node leaves it, however it goes (deleted
// alone or with a parent, as a link whose target went, taken out by an undo
// step, or with the whole tree when its document closes).
#pragma once

#include "Class_DlgTree.h"

#include <functional>

class TDlgMarks : private TDlgTreeObserver
{
public:
  TDlgMarks() = default;
  ~TDlgMarks() override;
  TDlgMarks(const TDlgMarks&) = delete;
  TDlgMarks& operator=(const TDlgMarks&) = delete;

  // Told after a mark was dropped because its node went away (not after
  // Clear, Copy or Cut): the moment to disable the paste actions.
  std::function<void()> OnDropped;

  // Both marks are cleared, then Node is marked when it carries a line.
  // False when nothing was marked.
  bool Copy(TDlgTreeNode* Node);
  bool Cut(TDlgTreeNode* Node);
  void Clear();
  // After a cut node was pasted (moved, or not moved because the place lay
  // inside it): the node stays marked, now as a copy.
  void CutPasted();

  TDlgTreeNode* CopyNode() const { return FCut ? nullptr : FNode; }
  TDlgTreeNode* CutNode() const { return FCut ? FNode : nullptr; }
  // The marked node, copied or cut; nullptr for none.
  TDlgTreeNode* Source() const { return FNode; }
  bool IsCut() const { return FNode && FCut; }

private:
  bool Mark(TDlgTreeNode* Node, bool Cut);
  void Drop();
  void Watch(TDlgTree* Tree);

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
};
