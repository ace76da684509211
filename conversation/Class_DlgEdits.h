// Changes to the shape of a conversation: Add, Paste, Paste As Link, the
// move of a cut node and Delete, with the checks that refuse them.
//
// A conversation alternates NPC entries and PC replies level by level under
// "Root", whose children are entries. A link stands for a line of its own
// kind elsewhere in the same conversation; it is saved as a pointer only, so
// nothing may sit below it, and none stands directly under "Root".
//
// Every decision about whether a change may happen is made here (the marks
// of Copy and Cut are TDlgMarks), so the window only turns a refusal into
// its message box.
#pragma once

#include "Class_DlgTree.h"

#include <cstdint>
#include <string>

enum TDlgEditResult : uint8_t {
  deOK,
  // Nothing to act on (no node, the root, a mark whose node left the
  // tree); no message.
  deNothing,
  deLinkToLink,
  deLinkAtTop,
  deNpcUnderNpc,
  dePcUnderPc,
  deOtherFile,
  deUnderLink,
  // A cut node pasted onto itself or into its own subtree: nothing moves,
  // no message, and the cut mark still becomes a copy mark.
  deMoveInside
};

// The message box text of a refusal; empty for the results that show none.
const char* DlgEditMessage(TDlgEditResult Result);
// Whether a refused paste drops the marks of Copy and Cut. Refusals about the
// mark or the place (nothing to paste, a link to a link, a link at the top)
// drop them; refusals about the kind or the file keep them for another try.
bool DlgEditDropsMarks(TDlgEditResult Result);

// "Root", the top node, which carries no line.
bool IsDialogRoot(const TDlgTreeNode* Node);
// The first top-level node of the tree, "Root"; nullptr for an empty tree.
TDlgTreeNode* DialogRoot(const TDlgTree& Tree);

// The kind a new child of Parent must have: an NPC entry (false) under
// "Root", the opposite of Parent's kind under a line. False when Parent is
// neither.
bool NewChildKind(const TDlgTreeNode* Parent, bool& IsReply);

// Whether Add may put a new node under Parent; nullptr stands for "Root".
TDlgEditResult CheckAdd(const TDlgTree& Tree, const TDlgTreeNode* Parent);
// Whether Source may be pasted under Parent, as a copy, as a link, or (Cut
// and not AsLink) by moving it there. Checked in the order the user meets
// the reasons: the mark, a link to a link, the place, a link at the top,
// under a link, the kind, the file.
TDlgEditResult CheckPaste(const TDlgTreeNode* Source, const TDlgTreeNode* Parent, bool AsLink,
                          bool Cut = false);

// A new line of a kind: no link, every field empty, no extra fields.
std::unique_ptr<TDlgNode> NewDialogNode(bool IsReply);
// The line whose content a copy of Source takes: for a link, its target's,
// which is what the panel shows and what the file keeps for the link (the
// copy takes the link's own condition and comment, PasteDialogNode).
const TDlgNode& CopySource(const TDlgNode& Source);
// Makes Copy an ordinary copy of Line reached the way Link reaches it: Line's
// content with the link's condition, its parameters and its comment as the
// copy's own. Kinds and IsLink are the caller's.
void AssignLinkAsLine(TDlgNode& Copy, const TDlgNode& Link, const TDlgNode& Line);

// The edits below refuse (nullptr, false) what the checks above refuse.

// A new empty line as the last child of Parent (nullptr: "Root").
TDlgTreeNode* AddDialogNode(TDlgTree& Tree, TDlgTreeNode* Parent);
// A new last child of Parent: a copy of Source's content and extra fields
// without its children (of a link: its line's content with the link's
// condition and comment), or a link to Source that copies only its text.
TDlgTreeNode* PasteDialogNode(TDlgTreeNode* Source, TDlgTreeNode* Parent, bool AsLink);
// Moves the cut node with its subtree to be Parent's last child; its dialog
// nodes stay, so links to them stay bound. deMoveInside moves nothing.
TDlgEditResult MoveCutNode(TDlgTreeNode* Cut, TDlgTreeNode* Parent);

// The number of links in the tree that refer to the node itself (not to
// nodes below it); links held for an undo refer to nothing.
int LinksReferringTo(const TDlgTreeNode* Node);
// Whether Delete may remove Node: not "Root", not a node outside its tree.
bool CanDelete(const TDlgTreeNode* Node);
// The question Delete asks before removing a node that links refer to.
std::string DeleteQuestion(int LinkCount);
