#include "Class_DlgNode.h"

#include "Class_DlgTree.h"

TDlgNode::TDlgNode(TDlgTreeNode* TreeNode, TDlgNode* Target) : TreeNode(TreeNode)
{
  SetTarget(Target);
}

TDlgNode::~TDlgNode()
{
  NotifyDestroy();
  if (Target)
    Target->OnDestroy.Detach<&TDlgNode::TargetDestroying>(this);
}

void TDlgNode::NotifyDestroy()
{
  OnDestroy.Notify(this);
}

void TDlgNode::SetTarget(TDlgNode* NewTarget)
{
  if (NewTarget == Target)
    return;
  // Attached first: should that fail for want of memory, the link keeps its
  // old target, and its destructor detaches from what it is attached to.
  if (NewTarget)
    NewTarget->OnDestroy.Attach<&TDlgNode::TargetDestroying>(this);
  if (Target)
    Target->OnDestroy.Detach<&TDlgNode::TargetDestroying>(this);
  Target = NewTarget;
}

void TDlgNode::TargetDestroying(TObject*)
{
  Target->OnDestroy.Detach<&TDlgNode::TargetDestroying>(this);
  Target = nullptr;
  // While the tree deletes or holds this link's node (a deletion that takes
  // the target, or an undo that keeps it) the tree decides its fate.
  if (TreeNode && TreeNode->IsInTree())
    TreeNode->Tree()->DeleteNode(TreeNode);
}

void TDlgNode::Assign(const TDlgNode& Source)
{
  Speaker = Source.Speaker;
  Animation = Source.Animation;
  Active = Source.Active;
  Script = Source.Script;
  Comment = Source.Comment;
  HasPointerComment = Source.HasPointerComment;
  LineComment = Source.LineComment;
  Sound = Source.Sound;
  Quest = Source.Quest;
  QuestEntry = Source.QuestEntry;
  AnimLoop = Source.AnimLoop;
  Delay = Source.Delay;
  Text.Assign(Source.Text);
  LineExtras = Source.LineExtras;
  PointerExtras = Source.PointerExtras;
}
