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

bool TDlgMarks::Mark(TDlgTreeNode* Node, bool Cut)
{
  Clear();
  if (!Node || !Node->Data() || !Node->IsInTree())
    return false;
  FNode = Node;
  FCut = Cut;
  Watch(Node->Tree());
  return true;
}

bool TDlgMarks::Copy(TDlgTreeNode* Node)
{
  return Mark(Node, false);
}

bool TDlgMarks::Cut(TDlgTreeNode* Node)
{
  return Mark(Node, true);
}

void TDlgMarks::Clear()
{
  FNode = nullptr;
  FCut = false;
  Watch(nullptr);
}

void TDlgMarks::CutPasted()
{
  FCut = false;
}

void TDlgMarks::Drop()
{
  Clear();
  if (OnDropped)
    OnDropped();
}

void TDlgMarks::BeforeRemoveRows(TDlgTreeNode* Parent, int First, int Last)
{
  // The mark goes when it or one of its ancestors is among the rows.
  for (const TDlgTreeNode* N = FNode; N; N = N->Parent())
    if (N->Parent() == Parent && N->Row() >= First && N->Row() <= Last) {
      Drop();
      return;
    }
}

void TDlgMarks::NodeDeleting(TDlgTreeNode* Node)
{
  if (Node == FNode)
    Drop();
}

void TDlgMarks::TreeDestroying(TDlgTree*)
{
  // The tree drops its observers itself after this call.
  FTree = nullptr;
  FNode = nullptr;
  FCut = false;
  if (OnDropped)
    OnDropped();
}
