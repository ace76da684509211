// A branch of a conversation held apart from any tree: a line with
// everything below it, as copies, the links among them kept as positions in
// the branch.
//
// Copy Branch takes this snapshot at once instead of remembering the live
// node. What the user copied is what a paste gives, however the source is
// edited, undone or closed meanwhile; and the same value, with no pointer
// into any tree, is what goes to another conversation or, written out, to
// the clipboard. Only the question "are the lines outside the branch still
// there?" needs the live source, and the marks answer it (TDlgMarks).
//
// A link of the branch points either at a line of the branch (a paste binds
// it to that line's copy) or at a line outside it. Of each outside line the
// snapshot keeps a copy without its children. A paste told where those lines
// live in the target conversation links to them; where one is not there,
// the first link to it (in the branch's order) becomes a copy of it, reached
// with the link's own condition and comment, and later links to it link to
// that copy. Texts are copied as bytes, so every language keeps its code
// page; extra fields and script parameters are shared blocks that never
// change, so the snapshot keeps them alive however long it lives.
#pragma once

#include "Class_DlgEdits.h"
#include "Class_DlgNode.h"
#include "Class_DlgTree.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// One line of a branch, in pre-order. Node carries its kind, IsLink and its
// content; its Target and TreeNode stay nullptr.
struct TDlgBranchLine
{
  std::unique_ptr<TDlgNode> Node;
  // The parent among the lines; -1 for the top.
  int32_t Parent = -1;
  // A link's target: a line of the branch, or one of the outside lines.
  int32_t Target = -1;
  int32_t Outside = -1;
};

class TDlgBranch
{
public:
  // Top with every line below it (WithChildren), or Top alone. A top that is
  // a link is taken as a copy of its line, as a paste of it makes one.
  // nullptr when Top carries no line or is not in its tree. OutsideTargets,
  // when given, receives the live line of each outside line, in order.
  static std::unique_ptr<TDlgBranch> Capture(const TDlgTreeNode* Top, bool WithChildren,
                                             std::vector<TDlgNode*>* OutsideTargets = nullptr);

  // Building one line by line (a branch read from the clipboard). Parent must
  // be a line added before; each returns the new position.
  int32_t AddLine(std::unique_ptr<TDlgNode> Node, int32_t Parent);
  int32_t AddOutside(std::unique_ptr<TDlgNode> Node);
  void SetLinkTarget(int32_t Line, int32_t Target) { FLines.at(static_cast<size_t>(Line)).Target = Target; }
  void SetLinkOutside(int32_t Line, int32_t Outside) { FLines.at(static_cast<size_t>(Line)).Outside = Outside; }

  const std::vector<TDlgBranchLine>& Lines() const { return FLines; }
  // Copies of the lines outside the branch that its links point at.
  const std::vector<std::unique_ptr<TDlgNode>>& Outside() const { return FOutside; }
  bool TopIsReply() const { return !FLines.empty() && FLines.front().Node->IsReply; }

  // Whether a paste can trust it: a top that is no link, parents before
  // their children, kinds alternating, nothing below a link, and every link
  // with exactly one target of its own kind that is no link.
  bool IsWellFormed() const;

private:
  std::vector<TDlgBranchLine> FLines;
  std::vector<std::unique_ptr<TDlgNode>> FOutside;
};

// Whether Branch may be pasted under Parent: deNothing for no place or a
// branch not well formed, deUnderLink, then the kind of its top.
TDlgEditResult CheckBranchPaste(const TDlgBranch& Branch, const TDlgTreeNode* Parent);

// The live lines of Parent's tree that the outside lines stand for:
// Targets[i] for outside line i, nullptr or missing where it is not there.
// A target not in Parent's tree now, or not of the outside line's kind,
// counts as not there. Every pointer given must be alive.
std::vector<TDlgNode*> FollowedTargets(const TDlgBranch& Branch, const TDlgTree& Tree,
                                       std::span<TDlgNode* const> Targets);

// How many outside lines a paste with these targets copies.
int CopiedTargetCount(const TDlgBranch& Branch, const TDlgTree& Tree, std::span<TDlgNode* const> Targets);

// A copy of the whole branch as the new last child of Parent, refused
// (nullptr) as CheckBranchPaste refuses. CopiedTargets, when given, is set
// to the number of outside lines copied.
TDlgTreeNode* PasteBranch(const TDlgBranch& Branch, TDlgTreeNode* Parent, std::span<TDlgNode* const> Targets,
                          int* CopiedTargets = nullptr);
