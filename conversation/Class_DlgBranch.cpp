/*
 * Takes a copy of part of a conversation tree as a flat list and builds it again under another
 * parent. Capture walks the tree in pre-order and turns parents and link targets into positions,
 * so the stored lines need no pointer into the source. Pasting first asks CheckBranchPaste, which
 * relies on IsWellFormed, then FollowedTargets for the outside lines that still exist, and only
 * then makes nodes. Because parents come before their children in the list, both directions need
 * just one pass to place lines, while links take a second pass once every possible target is
 * known.
 */
#include "Class_DlgBranch.h"

#include <unordered_map>
#include <utility>

namespace {

// The first node after Top's subtree in pre-order; nullptr at the end.
const TDlgTreeNode* AfterSubtree(const TDlgTreeNode* Top)
{
  // Climbs from Top towards the root until some ancestor, or Top itself, has a next sibling. Top's
  // own children are never looked at, which is what skips the subtree.
  for (const TDlgTreeNode* N = Top; N; N = N->Parent())
    if (const TDlgTreeNode* Next = N->NextSibling())
      return Next;
  return nullptr;
}

std::unique_ptr<TDlgNode> CopyOfLine(const TDlgNode& Source)
{
  auto Copy = NewDialogNode(Source.IsReply);
  Copy->IsLink = Source.IsLink;
  Copy->Index = Source.Index;
  Copy->Assign(Source);
  return Copy;
}

} // namespace

std::unique_ptr<TDlgBranch> TDlgBranch::Capture(const TDlgTreeNode* Top, bool WithChildren,
                                                std::vector<TDlgNode*>* OutsideTargets)
{
  if (!Top || !Top->Data() || !Top->IsInTree())
    return nullptr;
  auto Branch = std::make_unique<TDlgBranch>();
  std::vector<const TDlgTreeNode*> Sources;
  std::unordered_map<const TDlgTreeNode*, int32_t> LineOf;
  // Without children the walk ends at the very next node, so it takes Top only. A null End means
  // the subtree runs to the end of the tree, and the loop then stops on N.
  const TDlgTreeNode* End = WithChildren ? AfterSubtree(Top) : Top->GetNext();
  for (const TDlgTreeNode* N = Top; N && N != End; N = N->GetNext()) {
    const TDlgNode& D = *N->Data();
    // Pre-order guarantees that the parent was recorded before its child, so at() finds it.
    const int32_t Parent = N == Top ? -1 : LineOf.at(N->Parent());
    std::unique_ptr<TDlgNode> Copy;
    if (N == Top && D.IsLink) {
      // A branch never starts with a link: a link has no children to carry,
      // and a pasted copy of one is a copy of its line.
      Copy = NewDialogNode(D.IsReply);
      AssignLinkAsLine(*Copy, D, CopySource(D));
    } else {
      Copy = CopyOfLine(D);
      // A link whose target is gone stands for nothing; keep what it shows.
      if (D.IsLink && !D.Target)
        Copy->IsLink = false;
    }
    LineOf.emplace(N, Branch->AddLine(std::move(Copy), Parent));
    Sources.push_back(N);
  }

  // Links are resolved after the walk because a link may point at a line that comes later in
  // pre-order and had no position yet.
  std::unordered_map<const TDlgNode*, int32_t> OutsideOf;
  for (size_t i = 0; i < Sources.size(); ++i) {
    TDlgBranchLine& Line = Branch->FLines[i];
    if (!Line.Node->IsLink)
      continue;
    TDlgNode* Target = Sources[i]->Data()->Target;
    if (const auto Inside = LineOf.find(Target->TreeNode); Target->TreeNode && Inside != LineOf.end()) {
      Line.Target = Inside->second;
      continue;
    }
    // The current size is the position a new outside line would get; a target seen before keeps
    // its old one. Links to A, B and A again get Outside 0, 1 and 0, with two copies stored.
    auto [At, Added] = OutsideOf.emplace(Target, static_cast<int32_t>(Branch->FOutside.size()));
    if (Added) {
      Branch->AddOutside(CopyOfLine(CopySource(*Target)));
      Branch->FOutside.back()->IsLink = false;
      if (OutsideTargets)
        OutsideTargets->push_back(Target);
    }
    Line.Outside = At->second;
  }
  return Branch;
}

int32_t TDlgBranch::AddLine(std::unique_ptr<TDlgNode> Node, int32_t Parent)
{
  FLines.push_back(TDlgBranchLine{std::move(Node), Parent});
  return static_cast<int32_t>(FLines.size() - 1);
}

int32_t TDlgBranch::AddOutside(std::unique_ptr<TDlgNode> Node)
{
  FOutside.push_back(std::move(Node));
  return static_cast<int32_t>(FOutside.size() - 1);
}

bool TDlgBranch::IsWellFormed() const
{
  if (FLines.empty())
    return false;
  for (const auto& Line : FOutside)
    if (!Line || Line->IsLink)
      return false;
  const auto Count = static_cast<int32_t>(FLines.size());
  for (int32_t i = 0; i < Count; ++i) {
    const TDlgBranchLine& Line = FLines[static_cast<size_t>(i)];
    if (!Line.Node)
      return false;
    if (i == 0 ? Line.Parent != -1 || Line.Node->IsLink : Line.Parent < 0 || Line.Parent >= i)
      return false;
    if (i > 0) {
      const TDlgNode& Parent = *FLines[static_cast<size_t>(Line.Parent)].Node;
      if (Parent.IsLink || Parent.IsReply == Line.Node->IsReply)
        return false;
    }
    if (!Line.Node->IsLink) {
      if (Line.Target != -1 || Line.Outside != -1)
        return false;
      continue;
    }
    // Stays null when neither position is set, when both are, or when the one set is out of range,
    // so the test below refuses all three.
    const TDlgNode* Target = nullptr;
    if (Line.Target >= 0 && Line.Target < Count && Line.Outside == -1)
      Target = FLines[static_cast<size_t>(Line.Target)].Node.get();
    else if (Line.Outside >= 0 && Line.Outside < static_cast<int32_t>(FOutside.size()) && Line.Target == -1)
      Target = FOutside[static_cast<size_t>(Line.Outside)].get();
    if (!Target || Target->IsLink || Target->IsReply != Line.Node->IsReply)
      return false;
  }
  return true;
}

TDlgEditResult CheckBranchPaste(const TDlgBranch& Branch, const TDlgTreeNode* Parent)
{
  bool IsReply = false;
  // IsWellFormed has to run before TopIsReply below, which reads the first line's node without
  // checking it.
  if (!Parent || !Parent->IsInTree() || !NewChildKind(Parent, IsReply) || !Branch.IsWellFormed())
    return deNothing;
  if (Parent->Data() && Parent->Data()->IsLink)
    return deUnderLink;
  if (Branch.TopIsReply() != IsReply)
    return IsReply ? deNpcUnderNpc : dePcUnderPc;
  return deOK;
}

std::vector<TDlgNode*> FollowedTargets(const TDlgBranch& Branch, const TDlgTree& Tree,
                                       std::span<TDlgNode* const> Targets)
{
  // The result has one slot for each outside line, even when Targets is shorter, so callers can
  // index it with Line.Outside unchecked.
  std::vector<TDlgNode*> Followed(Branch.Outside().size(), nullptr);
  for (size_t i = 0; i < Followed.size() && i < Targets.size(); ++i) {
    TDlgNode* T = Targets[i];
    if (T && !T->IsLink && T->IsReply == Branch.Outside()[i]->IsReply && T->TreeNode &&
        T->TreeNode->Tree() == &Tree && T->TreeNode->IsInTree())
      Followed[i] = T;
  }
  return Followed;
}

int CopiedTargetCount(const TDlgBranch& Branch, const TDlgTree& Tree, std::span<TDlgNode* const> Targets)
{
  int Count = 0;
  for (const TDlgNode* T : FollowedTargets(Branch, Tree, Targets))
    Count += T ? 0 : 1;
  return Count;
}

TDlgTreeNode* PasteBranch(const TDlgBranch& Branch, TDlgTreeNode* Parent, std::span<TDlgNode* const> Targets,
                          int* CopiedTargets)
{
  if (CheckBranchPaste(Branch, Parent) != deOK)
    return nullptr;
  TDlgTree& Tree = *Parent->Tree();
  std::vector<TDlgNode*> Followed = FollowedTargets(Branch, Tree, Targets);
  int Copied = 0;

  // Every node is made and bound before the first goes into the tree, so
  // whoever watches the tree never sees a link without its target.
  const auto& Lines = Branch.Lines();
  std::vector<std::unique_ptr<TDlgNode>> Made;
  Made.reserve(Lines.size());
  for (const TDlgBranchLine& Line : Lines) {
    const TDlgNode& Source = *Line.Node;
    auto X = NewDialogNode(Source.IsReply);
    if (Line.Outside >= 0 && !Followed[static_cast<size_t>(Line.Outside)]) {
      AssignLinkAsLine(*X, Source, *Branch.Outside()[static_cast<size_t>(Line.Outside)]);
      Followed[static_cast<size_t>(Line.Outside)] = X.get();
      ++Copied;
    } else {
      X->Assign(Source);
      X->IsLink = Source.IsLink;
      X->Index = Source.Index;
    }
    Made.push_back(std::move(X));
  }
  // Runs over the finished Made, as a link's target may stand after the link. Links turned into
  // copies above are no longer links and are skipped.
  for (size_t i = 0; i < Lines.size(); ++i) {
    TDlgNode& X = *Made[i];
    if (!X.IsLink)
      continue;
    const TDlgBranchLine& Line = Lines[i];
    TDlgNode* Target = Line.Target >= 0 ? Made[static_cast<size_t>(Line.Target)].get()
                                        : Followed[static_cast<size_t>(Line.Outside)];
    X.SetTarget(Target);
    // A link shows its target's text, as a loaded one does.
    X.Text.Assign(Target->Text);
  }

  // Entries stay null until their node is in the tree, so the handler below can tell whether the
  // top was placed at all.
  std::vector<TDlgTreeNode*> Placed(Lines.size(), nullptr);
  try {
    for (size_t i = 0; i < Lines.size(); ++i) {
      TDlgTreeNode* Under = i == 0 ? Parent : Placed[static_cast<size_t>(Lines[i].Parent)];
      Placed[i] = Tree.AddChild(Under, std::move(Made[i]));
    }
  } catch (...) {
    // Out of memory halfway: what went in goes again, the rest with Made.
    if (Placed[0])
      Tree.DeleteNode(Placed[0]);
    throw;
  }
  // Written only after the whole branch is placed; a refused paste or an exception leaves the
  // caller's value as it was.
  if (CopiedTargets)
    *CopiedTargets = Copied;
  return Placed[0];
}
