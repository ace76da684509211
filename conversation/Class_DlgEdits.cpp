/*
 * Decides whether a conversation's shape may change and carries the change out. CheckAdd and
 * CheckPaste only look and return a reason; AddDialogNode, PasteDialogNode and MoveCutNode run the
 * matching check themselves and touch the tree only on deOK, so callers need not check first. Both
 * checks take the kind a child must have from NewChildKind. Added and pasted nodes are filled
 * while still detached and then handed to the tree, while a cut node is moved as it is.
 */
#include "Class_DlgEdits.h"

#include <utility>

const char* DlgEditMessage(TDlgEditResult Result)
{
  switch (Result) {
  case deLinkToLink:
    return "You cannot make a link to a link. Use Copy/Paste instead.";
  case deLinkAtTop:
    return "You cannot place links at the top level.";
  case deNpcUnderNpc:
    return "NPC nodes cannot be pasted under NPC nodes.";
  case dePcUnderPc:
    return "PC nodes cannot be pasted under PC nodes.";
  case deOtherFile:
    return "Copying / Pasting between files is not yet supported.";
  case deUnderLink:
    return "You cannot add nodes under a link.";
  case deOK:
  case deNothing:
  case deMoveInside:
    break;
  }
  return "";
}

bool DlgEditDropsMarks(TDlgEditResult Result)
{
  return Result == deNothing || Result == deLinkToLink || Result == deLinkAtTop;
}

bool IsDialogRoot(const TDlgTreeNode* Node)
{
  // Missing data alone is not enough: a node without data that has a parent, or has left its tree,
  // is not the root.
  return Node && !Node->Data() && !Node->Parent() && Node->IsInTree();
}

TDlgTreeNode* DialogRoot(const TDlgTree& Tree)
{
  return Tree.FirstTopLevel();
}

bool NewChildKind(const TDlgTreeNode* Parent, bool& IsReply)
{
  if (!Parent)
    return false;
  if (const TDlgNode* Data = Parent->Data()) {
    IsReply = !Data->IsReply;
    return true;
  }
  if (!IsDialogRoot(Parent))
    return false;
  IsReply = false;
  return true;
}

TDlgEditResult CheckAdd(const TDlgTree& Tree, const TDlgTreeNode* Parent)
{
  if (!Parent)
    Parent = DialogRoot(Tree);
  bool IsReply = false;
  // The tree comparison refuses a parent of another conversation, and an empty tree, whose root is
  // null, ends here too.
  if (!Parent || Parent->Tree() != &Tree || !Parent->IsInTree() || !NewChildKind(Parent, IsReply))
    return deNothing;
  // A node under a link is never written, so it would be gone after a reload.
  if (Parent->Data() && Parent->Data()->IsLink)
    return deUnderLink;
  return deOK;
}

TDlgEditResult CheckPaste(const TDlgTreeNode* Source, const TDlgTreeNode* Parent, bool AsLink, bool Cut)
{
  // "Root" carries no data, so as a source it is refused like a missing node.
  const TDlgNode* S = Source ? Source->Data() : nullptr;
  // A mark must never bring back a node that has left its tree.
  if (!S || !Source->IsInTree())
    return deNothing;
  if (AsLink && S->IsLink)
    return deLinkToLink;
  bool IsReply = false;
  if (!Parent || !Parent->IsInTree() || !NewChildKind(Parent, IsReply))
    return deNothing;
  // Tested before the kind, or a link to a reply would be refused here as dePcUnderPc.
  if (AsLink && IsDialogRoot(Parent))
    return deLinkAtTop;
  if (Parent->Data() && Parent->Data()->IsLink)
    return deUnderLink;
  // IsReply is the kind Parent needs below it. If that is a reply, Parent is an entry and so is
  // the source, hence deNpcUnderNpc. A reply pasted under "Root" gives dePcUnderPc.
  if (S->IsReply != IsReply)
    return IsReply ? deNpcUnderNpc : dePcUnderPc;
  if (Source->Tree() != Parent->Tree())
    return deOtherFile;
  // Only a move is refused here; a copy takes no children, so it may go below its own source.
  if (Cut && !AsLink && Source->Contains(Parent))
    return deMoveInside;
  return deOK;
}

std::unique_ptr<TDlgNode> NewDialogNode(bool IsReply)
{
  auto Node = std::make_unique<TDlgNode>(nullptr, nullptr);
  Node->IsReply = IsReply;
  return Node;
}

const TDlgNode& CopySource(const TDlgNode& Source)
{
  return Source.IsLink && Source.Target ? *Source.Target : Source;
}

void AssignLinkAsLine(TDlgNode& Copy, const TDlgNode& Link, const TDlgNode& Line)
{
  // A copy of a link is a copy of the line it stands for, reached the way
  // the link reaches it: the link's condition with its parameters, and its
  // comment, as the copy's own.
  Copy.Assign(Line);
  // These assignments must follow Assign, which would otherwise overwrite them with the line's
  // values.
  Copy.Active = Link.Active;
  Copy.PointerExtras = Link.PointerExtras;
  Copy.Comment = Link.Comment;
  Copy.HasPointerComment = false;
  Copy.LineComment.clear();
}

TDlgTreeNode* AddDialogNode(TDlgTree& Tree, TDlgTreeNode* Parent)
{
  if (!Parent)
    Parent = DialogRoot(Tree);
  bool IsReply = false;
  // CheckAdd keeps the kind to itself, so NewChildKind is called again to fetch it.
  if (CheckAdd(Tree, Parent) != deOK || !NewChildKind(Parent, IsReply))
    return nullptr;
  return Tree.AddChild(Parent, NewDialogNode(IsReply));
}

TDlgTreeNode* PasteDialogNode(TDlgTreeNode* Source, TDlgTreeNode* Parent, bool AsLink)
{
  if (CheckPaste(Source, Parent, AsLink) != deOK)
    return nullptr;
  TDlgNode* S = Source->Data();
  auto X = NewDialogNode(S->IsReply);
  X->IsLink = AsLink;
  if (AsLink) {
    X->Text.Assign(S->Text);
    // The link is bound to S itself, which CheckPaste has shown to be a line of the same tree and
    // no link.
    X->SetTarget(S);
  } else {
    if (S->IsLink)
      AssignLinkAsLine(*X, *S, CopySource(*S));
    else
      X->Assign(*S);
  }
  return Parent->Tree()->AddChild(Parent, std::move(X));
}

TDlgEditResult MoveCutNode(TDlgTreeNode* Cut, TDlgTreeNode* Parent)
{
  const TDlgEditResult Result = CheckPaste(Cut, Parent, false, true);
  if (Result == deOK)
    Parent->Tree()->MoveSubtree(Cut, Parent);
  return Result;
}

int LinksReferringTo(const TDlgTreeNode* Node)
{
  // The count is read from the node's own OnDestroy list, without a walk over the tree.
  return Node && Node->Data() ? Node->Data()->OnDestroy.Count() : 0;
}

bool CanDelete(const TDlgTreeNode* Node)
{
  return Node && Node->Data() && Node->IsInTree();
}

std::string DeleteQuestion(int LinkCount)
{
  return "This node has " + std::to_string(LinkCount) +
         " links referring to it. Deleting this node will also delete all of these references. Continue?";
}
