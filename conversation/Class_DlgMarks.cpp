#include "Class_DlgMarks.h"

TDlgMarks::~TDlgMarks()
{
  Watch(nullptr);
}

void TDlgMarks::Watch(TDlgTree* Tree)
{
  if (Tree == FTree)
    return;
  if (FTree)
    FTree->RemoveObserver(this);
  FTree = Tree;
  if (FTree)
    FTree->AddObserver(this);
}

void TDlgMarks::WatchWhileNeeded()
{
  if (!FNode && FOutsideLive == 0)
    Watch(nullptr);
}

bool TDlgMarks::Mark(TDlgTreeNode* Node, bool Cut, bool WithChildren)
{
  Clear();
  if (!Node || !Node->Data() || !Node->IsInTree())
    return false;
  std::vector<TDlgNode*> Outside;
  FBranch = TDlgBranch::Capture(Node, WithChildren, &Outside);
  FNode = Node;
  FCut = Cut;
  FIsBranch = WithChildren && !Cut;
  FOutside = std::move(Outside);
  for (size_t i = 0; i < FOutside.size(); ++i)
    FOutsideAt.emplace(FOutside[i], i);
  FOutsideLive = FOutside.size();
  Watch(Node->Tree());
  return true;
}

bool TDlgMarks::Copy(TDlgTreeNode* Node)
{
  return Mark(Node, false, false);
}

bool TDlgMarks::Cut(TDlgTreeNode* Node)
{
  return Mark(Node, true, true);
}

bool TDlgMarks::CopyBranch(TDlgTreeNode* Node)
{
  return Mark(Node, false, true);
}

void TDlgMarks::Clear()
{
  FNode = nullptr;
  FCut = false;
  FBranch.reset();
  FIsBranch = false;
  FOutside.clear();
  FOutsideAt.clear();
  FOutsideLive = 0;
  Watch(nullptr);
}

void TDlgMarks::CutPasted()
{
  FCut = false;
  // From now on the mark is a copy of the line alone, in every conversation.
  if (FNode && FNode->IsInTree()) {
    FBranch = TDlgBranch::Capture(FNode, false);
    FOutside.clear();
    FOutsideAt.clear();
    FOutsideLive = 0;
  }
}

std::vector<TDlgNode*> TDlgMarks::OutsideTargetsIn(const TDlgTree& Tree) const
{
  if (FTree != &Tree)
    return {};
  return FOutside;
}

void TDlgMarks::Drop()
{
  FNode = nullptr;
  FCut = false;
  WatchWhileNeeded();
  if (OnDropped)
    OnDropped();
}

void TDlgMarks::BeforeRemoveRows(TDlgTreeNode* Parent, int First, int Last)
{
  // The mark goes when it or one of its ancestors is among the rows. The
  // outside lines stay known while an undo holds them: a paste asks whether
  // they are in the tree, and they are forgotten only once they are freed.
  for (const TDlgTreeNode* N = FNode; N; N = N->Parent())
    if (N->Parent() == Parent && N->Row() >= First && N->Row() <= Last) {
      Drop();
      return;
    }
}

void TDlgMarks::NodeDeleting(TDlgTreeNode* Node)
{
  if (FOutsideLive > 0 && Node->Data())
    if (const auto At = FOutsideAt.find(Node->Data()); At != FOutsideAt.end()) {
      FOutside[At->second] = nullptr;
      FOutsideAt.erase(At);
      --FOutsideLive;
      if (Node != FNode)
        WatchWhileNeeded();
    }
  if (Node == FNode)
    Drop();
}

void TDlgMarks::TreeDestroying(TDlgTree*)
{
  // The tree drops its observers itself after this call.
  FTree = nullptr;
  FNode = nullptr;
  FCut = false;
  FOutside.assign(FOutside.size(), nullptr);
  FOutsideAt.clear();
  FOutsideLive = 0;
  if (OnDropped)
    OnDropped();
}
