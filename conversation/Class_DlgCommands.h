// Undoable changes to a conversation: one command per edit of the tree, of a
// node's fields and of the file's own values.
//
// The editor keeps one undo stack per document and wraps each command in its
// stack's command type; the stack runs Redo when a command is pushed, and
// undoes and redoes in strict order. That order is what lets a command hold
// plain pointers to nodes: when a later command removed a node, that command
// is undone first and brings the very same node back before an earlier one
// needs it. Nothing is freed while a command might still need it: Delete and
// the undo of Add or Paste take nodes out of the tree and keep them, and
// only a command destroyed while it holds them frees them. A link kept so
// refers to nothing until it is back, so the links a node counts are the
// ones in the tree.
//
// A command's destructor frees what it holds and touches nothing else, so a
// stack may be freed before or after its tree; once the tree is gone its
// commands may only be destroyed.
#pragma once

#include "Class_DlgBranch.h"
#include "Class_DlgEdits.h"
#include "Class_DlgMarks.h"
#include "Class_DlgTree.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

class TDlgCommand
{
public:
  virtual ~TDlgCommand() = default;
  TDlgCommand(const TDlgCommand&) = delete;
  TDlgCommand& operator=(const TDlgCommand&) = delete;

  virtual void Redo() = 0;
  virtual void Undo() = 0;
  // The name of the step, as "Undo " and "Redo " show it: "Add", "Delete".
  const std::string& Caption() const { return FCaption; }
  // Commands with the same id above -1 may be merged: typing into one box
  // for one node is one step.
  virtual int MergeId() const { return -1; }
  // Takes over the new value of Next, a command with the same merge id that
  // was done right after this one; false when they do not belong together.
  virtual bool MergeWith(const TDlgCommand& Next);
  // Whether Redo changes nothing (a merged edit typed back to its start).
  virtual bool IsNoOp() const { return false; }
  // The node the window selects after the last Redo or Undo; nullptr leaves
  // the selection as it is.
  TDlgTreeNode* Selection() const { return FSelection; }

protected:
  explicit TDlgCommand(std::string Caption) : FCaption(std::move(Caption)) {}
  TDlgTreeNode* FSelection = nullptr;

private:
  std::string FCaption;
};

// A new last child of a node, or its paste. Undo takes the node out and keeps
// it; Redo puts the same node back, so later commands find it again.
class TDlgInsertCommand : public TDlgCommand
{
public:
  ~TDlgInsertCommand() override;
  void Redo() override;
  void Undo() override;
  // The node made by the first Redo.
  TDlgTreeNode* Node() const { return FNode; }

protected:
  TDlgInsertCommand(std::string Caption, TDlgTree& Tree, TDlgTreeNode* Parent)
      : TDlgCommand(std::move(Caption)), FTree(&Tree), FParent(Parent)
  {
  }
  // Makes the node on the first Redo.
  virtual TDlgTreeNode* Make() = 0;
  TDlgTree* FTree;
  TDlgTreeNode* FParent;

private:
  TDlgTreeNode* FNode = nullptr;
  std::unique_ptr<TDlgTakenNodes> FTaken;
};

class TDlgAddCommand : public TDlgInsertCommand
{
public:
  // Parent nullptr stands for "Root".
  TDlgAddCommand(TDlgTree& Tree, TDlgTreeNode* Parent);

protected:
  TDlgTreeNode* Make() override;
};

class TDlgPasteCommand : public TDlgInsertCommand
{
public:
  TDlgPasteCommand(TDlgTreeNode* Source, TDlgTreeNode* Parent, bool AsLink);

protected:
  TDlgTreeNode* Make() override;

private:
  TDlgTreeNode* FSource;
  bool FAsLink;
};

// The paste of a whole branch (Copy Branch, or any copy from another
// conversation), one step however many lines it makes. The snapshot is
// shared, not copied: it never changes, and the marks may drop it meanwhile.
class TDlgPasteBranchCommand : public TDlgInsertCommand
{
public:
  // Targets: the live lines of Parent's tree that the branch's outside lines
  // stand for (TDlgMarks::OutsideTargetsIn); they are followed on the first
  // Redo, which comes at once when the command is pushed.
  TDlgPasteBranchCommand(std::shared_ptr<const TDlgBranch> Branch, TDlgTreeNode* Parent,
                         std::vector<TDlgNode*> Targets);
  // The outside lines the paste copies because they are not in this
  // conversation.
  int CopiedTargets() const { return FCopiedTargets; }

protected:
  TDlgTreeNode* Make() override;

private:
  std::shared_ptr<const TDlgBranch> FBranch;
  std::vector<TDlgNode*> FTargets;
  int FCopiedTargets;
};

// The move of a cut node to the end of a new parent's children, and back to
// its row. A destination inside the node moves nothing, yet is one step: the
// paste still happened for the user.
class TDlgMoveCommand : public TDlgCommand
{
public:
  TDlgMoveCommand(TDlgTreeNode* Node, TDlgTreeNode* NewParent);
  void Redo() override;
  void Undo() override;
  // False for a destination inside the node.
  bool Moves() const { return FMoves; }

private:
  TDlgTreeNode* FNode;
  TDlgTreeNode* FNewParent;
  TDlgTreeNode* FOldParent;
  int FOldRow;
  bool FMoves;
};

// Delete of a node with its subtree and every link into it.
class TDlgDeleteCommand : public TDlgCommand
{
public:
  // After the delete the window selects the node now at its row, else the
  // one before, else its parent.
  explicit TDlgDeleteCommand(TDlgTreeNode* Node);
  ~TDlgDeleteCommand() override;
  void Redo() override;
  void Undo() override;

private:
  TDlgTreeNode* FNode;
  TDlgTree* FTree;
  std::unique_ptr<TDlgTakenNodes> FTaken;
};

// The fields of a line the panel edits one by one.
enum TDlgField : uint8_t {
  dfSpeaker,
  dfActive,
  dfScript,
  dfComment,
  dfSound,
  dfQuest,
  dfQuestEntry,
  dfAnimation
};

using TDlgFieldValue = std::variant<std::string, uint32_t>;

// The value of a field; a text for the text fields, a number for the others.
TDlgFieldValue GetDlgField(const TDlgNode& Node, TDlgField Field);
void SetDlgField(TDlgNode& Node, TDlgField Field, const TDlgFieldValue& Value);

// One field of one node. The node is the one to change: for a link the panel
// passes its target for every field but its comment. A changed condition
// script is told to the tree: an entry's image shows whether it has one.
class TDlgSetFieldCommand : public TDlgCommand
{
public:
  TDlgSetFieldCommand(TDlgNode& Node, TDlgField Field, TDlgFieldValue Value);
  void Redo() override;
  void Undo() override;
  int MergeId() const override;
  bool MergeWith(const TDlgCommand& Next) override;
  bool IsNoOp() const override;

private:
  void Apply(const TDlgFieldValue& Value);
  TDlgNode* FNode;
  TDlgField FField;
  TDlgFieldValue FOld;
  TDlgFieldValue FNew;
};

// A line's whole text. The tree is told, so that the line's row and the rows
// of its links show the text as it is now.
class TDlgSetTextCommand : public TDlgCommand
{
public:
  TDlgSetTextCommand(TDlgNode& Node, const TGffLocString& Text);
  void Redo() override;
  void Undo() override;
  int MergeId() const override;
  bool MergeWith(const TDlgCommand& Next) override;
  bool IsNoOp() const override;

private:
  void Apply(const TGffLocString& Text);
  TDlgNode* FNode;
  TGffLocString FOld;
  TGffLocString FNew;
};

// The text command for what was typed into the text box of Node: the typed
// text replaces the first string (emptied, the first string goes; a text
// without strings gets the English one).
std::unique_ptr<TDlgCommand> MakeTypedTextCommand(TDlgNode& Node, std::string_view Typed);

// The script parameters and other unread fields of a node's line struct
// (Pointer false) or of the pointer that leads to it, replaced as one block.
class TDlgSetExtrasCommand : public TDlgCommand
{
public:
  TDlgSetExtrasCommand(TDlgNode& Node, bool Pointer, TDlgExtraFields Extras);
  void Redo() override;
  void Undo() override;

private:
  TDlgExtraFields& Slot() const { return FPointer ? FNode->PointerExtras : FNode->LineExtras; }
  TDlgNode* FNode;
  bool FPointer;
  TDlgExtraFields FOld;
  TDlgExtraFields FNew;
};

// The values of the file that the "Current File" page edits.
enum TDlgFileField : uint8_t { dffPreventZoomIn, dffEndConversation, dffEndConverAbort };

class TDlgSetFileValueCommand : public TDlgCommand
{
public:
  TDlgSetFileValueCommand(TDlgFileValues& Values, TDlgFileField Field, TDlgFieldValue Value);
  void Redo() override;
  void Undo() override;
  int MergeId() const override;
  bool MergeWith(const TDlgCommand& Next) override;
  bool IsNoOp() const override { return FOld == FNew; }

private:
  void Apply(const TDlgFieldValue& Value);
  TDlgFileValues* FValues;
  TDlgFileField FField;
  TDlgFieldValue FOld;
  TDlgFieldValue FNew;
};

// The commands of the tree with their checks: nullptr and the refusal when
// the change may not happen. For Paste, Cut (and not AsLink) makes the move
// of the cut node; deMoveInside still gives a command, one that moves
// nothing.
std::unique_ptr<TDlgCommand> MakeAddCommand(TDlgTree& Tree, TDlgTreeNode* Parent, TDlgEditResult& Result);
std::unique_ptr<TDlgCommand> MakePasteCommand(TDlgTreeNode* Source, TDlgTreeNode* Parent, bool AsLink,
                                              bool Cut, TDlgEditResult& Result);
std::unique_ptr<TDlgCommand> MakeDeleteCommand(TDlgTreeNode* Node);

// A copying paste of a snapshot under Parent, checked by CheckBranchPaste.
std::unique_ptr<TDlgCommand> MakeBranchPasteCommand(std::shared_ptr<const TDlgBranch> Branch,
                                                    TDlgTreeNode* Parent, std::vector<TDlgNode*> Targets,
                                                    TDlgEditResult& Result, int* CopiedTargets = nullptr);

// What the paste of the marks under Parent is, besides the command.
struct TDlgPasteInfo
{
  TDlgEditResult Result = deNothing;
  // The command moves the cut node (or would, but the place lies inside
  // it): once it is pushed, the marks are told CutPasted.
  bool Moves = false;
  // Outside lines of a branch copied because this conversation lacks them.
  int CopiedTargets = 0;
};

// Paste and Paste As Link of whatever the marks hold, the one place that
// chooses how: within the conversation the marked node lives in, a cut
// moves and a single line's copy or link is the paste of that node as it is
// now; a branch, and anything pasted into another conversation, is a copy
// of the snapshot taken when it was marked (a cut stays where it was). A
// link cannot reach into another conversation (deOtherFile).
std::unique_ptr<TDlgCommand> MakeMarkedPasteCommand(const TDlgMarks& Marks, TDlgTreeNode* Parent, bool AsLink,
                                                    TDlgPasteInfo& Info);
