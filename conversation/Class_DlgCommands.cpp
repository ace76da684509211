/*
 * Carries out and reverses the edits of a conversation. Insert and delete commands keep the nodes
 * they take out and put the same ones back, a move remembers the old parent and row, and value
 * commands store the old and the new value when they are constructed. The Make functions at the
 * end run the checks first and return a command only when the edit may become a step; nothing
 * changes until its Redo runs. MakeMarkedPasteCommand sits on top of them and chooses between
 * link, move, copy of the live node and copy of the snapshot.
 */
#include "Class_DlgCommands.h"

#include <utility>

bool TDlgCommand::MergeWith(const TDlgCommand&)
{
  // A command type that doesn't override this stays a step of its own.
  return false;
}

// ---------------------------------------------------------------------------
// Add and Paste

TDlgInsertCommand::~TDlgInsertCommand() = default;

// Three states are told apart: no node yet, so Make builds it; node taken out by Undo, so the same
// one goes back; node already in the tree, where only the selection is set. Make therefore runs
// once as long as it returns a node, and pointers held by later commands stay good.
void TDlgInsertCommand::Redo()
{
  if (!FNode) {
    FNode = Make();
  } else if (FTaken) {
    FTaken->PutBack();
    FTaken.reset();
  }
  FSelection = FNode;
}

void TDlgInsertCommand::Undo()
{
  if (!FNode || FTaken)
    return;
  // The parent is read while the node still hangs in the tree.
  FSelection = FNode->Parent();
  FTaken = FTree->TakeOut(FNode);
}

TDlgAddCommand::TDlgAddCommand(TDlgTree& Tree, TDlgTreeNode* Parent)
    : TDlgInsertCommand("Add", Tree, Parent ? Parent : DialogRoot(Tree))
{
}

TDlgTreeNode* TDlgAddCommand::Make()
{
  return AddDialogNode(*FTree, FParent);
}

// Parent is dereferenced here for its tree, so CheckPaste has to come first, as in
// MakePasteCommand.
TDlgPasteCommand::TDlgPasteCommand(TDlgTreeNode* Source, TDlgTreeNode* Parent, bool AsLink)
    : TDlgInsertCommand(AsLink ? "Paste As Link" : "Paste", *Parent->Tree(), Parent), FSource(Source),
      FAsLink(AsLink)
{
}

TDlgTreeNode* TDlgPasteCommand::Make()
{
  // The source is read on the first Redo, not when the command is made; later Redos put back the
  // nodes made then and don't look at it again.
  return PasteDialogNode(FSource, FParent, FAsLink);
}

// The count reads FBranch and FTargets because the parameters have been moved from by then. This
// needs the header's order of members: FBranch and FTargets before FCopiedTargets.
TDlgPasteBranchCommand::TDlgPasteBranchCommand(std::shared_ptr<const TDlgBranch> Branch, TDlgTreeNode* Parent,
                                               std::vector<TDlgNode*> Targets)
    : TDlgInsertCommand("Paste", *Parent->Tree(), Parent), FBranch(std::move(Branch)),
      FTargets(std::move(Targets)), FCopiedTargets(CopiedTargetCount(*FBranch, *FTree, FTargets))
{
}

TDlgTreeNode* TDlgPasteBranchCommand::Make()
{
  TDlgTreeNode* Node = PasteBranch(*FBranch, FParent, FTargets, &FCopiedTargets);
  // Undo and redo keep the made nodes; the lines followed are theirs now.
  FTargets.clear();
  FTargets.shrink_to_fit();
  return Node;
}

// ---------------------------------------------------------------------------
// Move and Delete

TDlgMoveCommand::TDlgMoveCommand(TDlgTreeNode* Node, TDlgTreeNode* NewParent)
    : TDlgCommand("Move"), FNode(Node), FNewParent(NewParent), FOldParent(Node->Parent()),
      FOldRow(Node->Row()), FMoves(CheckPaste(Node, NewParent, false, true) == deOK)
{
}

// FMoves was settled in the constructor, with the node at its old place, so Redo and Undo agree on
// whether there is anything to do.
void TDlgMoveCommand::Redo()
{
  if (FMoves)
    FNode->Tree()->MoveSubtree(FNode, FNewParent);
}

void TDlgMoveCommand::Undo()
{
  // FOldRow fits again because later steps are undone first. If B of A, B, C was moved to another
  // parent, A, C are left and row 1 puts B between them.
  if (FMoves)
    FNode->Tree()->MoveNode(FNode, FOldParent, FOldRow);
}

TDlgDeleteCommand::TDlgDeleteCommand(TDlgTreeNode* Node)
    : TDlgCommand("Delete"), FNode(Node), FTree(Node->Tree())
{
}

TDlgDeleteCommand::~TDlgDeleteCommand() = default;

void TDlgDeleteCommand::Redo()
{
  if (FTaken)
    return;
  // Parent and row must be read before TakeOut, which removes the node from its place.
  TDlgTreeNode* Parent = FNode->Parent();
  const int Row = FNode->Row();
  FTaken = FTree->TakeOut(FNode);
  // Without a parent in the tree there is no neighbour to choose, and nullptr leaves the window's
  // selection alone.
  if (!Parent || !Parent->IsInTree()) {
    FSelection = nullptr;
    return;
  }
  // The next sibling has moved up into Row. Deleting B of A, B, C selects C, deleting C finds
  // nothing at row 2 and takes B at row 1, and deleting an only child ends at the parent.
  FSelection = Parent->Child(Row);
  if (!FSelection)
    FSelection = Parent->Child(Row - 1);
  if (!FSelection)
    FSelection = Parent;
}

void TDlgDeleteCommand::Undo()
{
  if (!FTaken)
    return;
  FTaken->PutBack();
  // An empty FTaken means the node is in the tree, which lets the next Redo take it out again.
  FTaken.reset();
  FSelection = FNode;
}

// ---------------------------------------------------------------------------
// Fields of a node

namespace {

// One row per field: exactly one of Text and Number is set, and it tells both where the value
// lives in the node and which kind of value it is.
struct TFieldInfo
{
  const char* Caption;
  TSharedText TDlgNode::*Text;
  uint32_t TDlgNode::*Number;
};

// Indexed by TDlgField, so the rows must stand in the order of that enum; dfSound is 4 and finds
// "Edit Sound".
const TFieldInfo FieldInfo[] = {
    {"Edit Speaker", &TDlgNode::Speaker, nullptr},
    {"Edit Condition Script", &TDlgNode::Active, nullptr},
    {"Edit Action Script", &TDlgNode::Script, nullptr},
    {"Edit Comment", &TDlgNode::Comment, nullptr},
    {"Edit Sound", &TDlgNode::Sound, nullptr},
    {"Edit Quest", &TDlgNode::Quest, nullptr},
    {"Edit Quest Entry", nullptr, &TDlgNode::QuestEntry},
    {"Edit Animation", nullptr, &TDlgNode::Animation},
};

// Merge ids: one range per kind of command, one id per field within it.
constexpr int MergeText = 100;
// dfSound gives 200 + 4 = 204 and dffEndConversation 300 + 1 = 301. A range must hold fewer than
// 100 fields, or ids of different kinds would meet.
constexpr int MergeField = 200;
constexpr int MergeFileValue = 300;

} // namespace

TDlgFieldValue GetDlgField(const TDlgNode& Node, TDlgField Field)
{
  const TFieldInfo& Info = FieldInfo[Field];
  if (Info.Text)
    return Node.*Info.Text;
  return Node.*Info.Number;
}

void SetDlgField(TDlgNode& Node, TDlgField Field, const TDlgFieldValue& Value)
{
  const TFieldInfo& Info = FieldInfo[Field];
  if (Info.Text) {
    // A value of the wrong kind is passed over and the node keeps what it has.
    if (const auto* Text = std::get_if<std::string>(&Value))
      Node.*Info.Text = *Text;
  } else if (const auto* Number = std::get_if<uint32_t>(&Value)) {
    Node.*Info.Number = *Number;
  }
}

// FOld is read from the node here, so the command should be pushed before the same field changes
// again; otherwise Undo would bring back an outdated value.
TDlgSetFieldCommand::TDlgSetFieldCommand(TDlgNode& Node, TDlgField Field, TDlgFieldValue Value)
    : TDlgCommand(FieldInfo[Field].Caption), FNode(&Node), FField(Field), FOld(GetDlgField(Node, Field)),
      FNew(std::move(Value))
{
}

void TDlgSetFieldCommand::Apply(const TDlgFieldValue& Value)
{
  SetDlgField(*FNode, FField, Value);
  TDlgTreeNode* TreeNode = FNode->TreeNode;
  // TreeNode may be null, and then nobody is told. Fields other than the condition script change
  // without a notice to the tree.
  if (FField == dfActive && TreeNode)
    TreeNode->Tree()->NodeChanged(TreeNode);
  FSelection = TreeNode;
}

void TDlgSetFieldCommand::Redo()
{
  Apply(FNew);
}

void TDlgSetFieldCommand::Undo()
{
  Apply(FOld);
}

bool TDlgSetFieldCommand::IsNoOp() const
{
  return FOld == FNew;
}

int TDlgSetFieldCommand::MergeId() const
{
  // The id names the field but not the node, so MergeWith has to compare the nodes itself.
  return MergeField + FField;
}

bool TDlgSetFieldCommand::MergeWith(const TDlgCommand& Next)
{
  const auto* Other = dynamic_cast<const TDlgSetFieldCommand*>(&Next);
  if (!Other || Other->FNode != FNode || Other->FField != FField)
    return false;
  // FOld stays as it was. Typing "a", "ab", "abc" into an empty box leaves FOld empty and FNew
  // "abc", so one Undo clears the lot.
  FNew = Other->FNew;
  return true;
}

// ---------------------------------------------------------------------------
// Text

static bool SameLocString(const TGffLocString& A, const TGffLocString& B)
{
  if (A.StrRef != B.StrRef || A.Count() != B.Count())
    return false;
  // Compared position by position: the same strings in another order count as different.
  for (int i = 0; i < A.Count(); ++i) {
    const TGffLocEntry& EA = A.Entries()[static_cast<size_t>(i)];
    const TGffLocEntry& EB = B.Entries()[static_cast<size_t>(i)];
    if (EA.Lang != EB.Lang || EA.Text != EB.Text)
      return false;
  }
  return true;
}

TDlgSetTextCommand::TDlgSetTextCommand(TDlgNode& Node, const TGffLocString& Text)
    : TDlgCommand("Edit Text"), FNode(&Node)
{
  FOld.Assign(Node.Text);
  FNew.Assign(Text);
}

void TDlgSetTextCommand::Apply(const TGffLocString& Text)
{
  FNode->Text.Assign(Text);
  if (TDlgTreeNode* TreeNode = FNode->TreeNode)
    TreeNode->Tree()->NodeChanged(TreeNode);
  FSelection = FNode->TreeNode;
}

void TDlgSetTextCommand::Redo()
{
  Apply(FNew);
}

void TDlgSetTextCommand::Undo()
{
  Apply(FOld);
}

int TDlgSetTextCommand::MergeId() const
{
  return MergeText;
}

bool TDlgSetTextCommand::MergeWith(const TDlgCommand& Next)
{
  const auto* Other = dynamic_cast<const TDlgSetTextCommand*>(&Next);
  if (!Other || Other->FNode != FNode)
    return false;
  FNew.Assign(Other->FNew);
  return true;
}

bool TDlgSetTextCommand::IsNoOp() const
{
  return SameLocString(FOld, FNew);
}

std::unique_ptr<TDlgCommand> MakeTypedTextCommand(TDlgNode& Node, std::string_view Typed)
{
  // The edit is made on a copy, so the node keeps its text until Redo runs. Typing "Hi" for a line
  // without strings adds one under language key 0, while a line that has strings gets its first
  // one replaced.
  TGffLocString Text;
  Text.Assign(Node.Text);
  if (Typed.empty() || Text.Count() > 0)
    Text.SetDefault(Typed);
  else
    Text.SetString(0, Typed);
  return std::make_unique<TDlgSetTextCommand>(Node, Text);
}

// ---------------------------------------------------------------------------
// Script parameters

TDlgSetExtrasCommand::TDlgSetExtrasCommand(TDlgNode& Node, bool Pointer, TDlgExtraFields Extras)
    : TDlgCommand("Edit Script Parameters"), FNode(&Node), FPointer(Pointer),
      FOld(Pointer ? Node.PointerExtras : Node.LineExtras), FNew(std::move(Extras))
{
}

void TDlgSetExtrasCommand::Redo()
{
  // Replaces the whole block. MergeId is not overridden here, so two parameter edits in a row
  // remain two steps.
  Slot() = FNew;
  FSelection = FNode->TreeNode;
}

void TDlgSetExtrasCommand::Undo()
{
  Slot() = FOld;
  FSelection = FNode->TreeNode;
}

// ---------------------------------------------------------------------------
// Values of the file

static const char* const FileFieldCaption[] = {"Edit Camera Zoom", "Edit End Script", "Edit Abort Script"};

// The abort script is returned behind the switch, which gives the function a result on every path.
static TDlgFieldValue GetFileValue(const TDlgFileValues& Values, TDlgFileField Field)
{
  switch (Field) {
  case dffPreventZoomIn:
    return static_cast<uint32_t>(Values.PreventZoomIn);
  case dffEndConversation:
    return Values.EndConversation;
  case dffEndConverAbort:
    break;
  }
  return Values.EndConverAbort;
}

// FileFieldCaption is indexed by Field and must keep the order of TDlgFileField. The command
// points at Values, which must still exist when Redo or Undo runs.
TDlgSetFileValueCommand::TDlgSetFileValueCommand(TDlgFileValues& Values, TDlgFileField Field,
                                                 TDlgFieldValue Value)
    : TDlgCommand(FileFieldCaption[Field]), FValues(&Values), FField(Field),
      FOld(GetFileValue(Values, Field)), FNew(std::move(Value))
{
}

void TDlgSetFileValueCommand::Apply(const TDlgFieldValue& Value)
{
  if (FField == dffPreventZoomIn) {
    // Any number but 0 switches the option on, so 5 is stored like 1.
    if (const auto* Number = std::get_if<uint32_t>(&Value))
      FValues->PreventZoomIn = *Number != 0;
  } else if (const auto* Text = std::get_if<std::string>(&Value)) {
    (FField == dffEndConversation ? FValues->EndConversation : FValues->EndConverAbort) = *Text;
  }
}

void TDlgSetFileValueCommand::Redo()
{
  Apply(FNew);
}

void TDlgSetFileValueCommand::Undo()
{
  Apply(FOld);
}

int TDlgSetFileValueCommand::MergeId() const
{
  // A check box toggled twice is two steps; only typing merges.
  return FField == dffPreventZoomIn ? -1 : MergeFileValue + FField;
}

bool TDlgSetFileValueCommand::MergeWith(const TDlgCommand& Next)
{
  const auto* Other = dynamic_cast<const TDlgSetFileValueCommand*>(&Next);
  if (!Other || Other->FValues != FValues || Other->FField != FField)
    return false;
  FNew = Other->FNew;
  return true;
}

// ---------------------------------------------------------------------------
// Commands with their checks

std::unique_ptr<TDlgCommand> MakeAddCommand(TDlgTree& Tree, TDlgTreeNode* Parent, TDlgEditResult& Result)
{
  Result = CheckAdd(Tree, Parent);
  if (Result != deOK)
    return nullptr;
  return std::make_unique<TDlgAddCommand>(Tree, Parent);
}

std::unique_ptr<TDlgCommand> MakePasteCommand(TDlgTreeNode* Source, TDlgTreeNode* Parent, bool AsLink,
                                              bool Cut, TDlgEditResult& Result)
{
  Result = CheckPaste(Source, Parent, AsLink, Cut);
  // deMoveInside also gets a command: the constructor repeats the check, finds it isn't deOK and
  // sets FMoves to false. Result keeps deMoveInside, so the caller can still tell it from a real
  // move.
  if (Result == deMoveInside || (Result == deOK && Cut && !AsLink))
    return std::make_unique<TDlgMoveCommand>(Source, Parent);
  if (Result != deOK)
    return nullptr;
  return std::make_unique<TDlgPasteCommand>(Source, Parent, AsLink);
}

std::unique_ptr<TDlgCommand> MakeDeleteCommand(TDlgTreeNode* Node)
{
  if (!CanDelete(Node))
    return nullptr;
  return std::make_unique<TDlgDeleteCommand>(Node);
}

std::unique_ptr<TDlgCommand> MakeBranchPasteCommand(std::shared_ptr<const TDlgBranch> Branch,
                                                    TDlgTreeNode* Parent, std::vector<TDlgNode*> Targets,
                                                    TDlgEditResult& Result, int* CopiedTargets)
{
  // A null snapshot gives deNothing before anything dereferences it.
  Result = Branch ? CheckBranchPaste(*Branch, Parent) : deNothing;
  if (Result != deOK)
    return nullptr;
  // Held by its own type until the return, because CopiedTargets isn't part of TDlgCommand. The
  // count is ready before any Redo, as the constructor works it out. After a refusal the caller's
  // number is left untouched.
  auto Command = std::make_unique<TDlgPasteBranchCommand>(std::move(Branch), Parent, std::move(Targets));
  if (CopiedTargets)
    *CopiedTargets = Command->CopiedTargets();
  return Command;
}

std::unique_ptr<TDlgCommand> MakeMarkedPasteCommand(const TDlgMarks& Marks, TDlgTreeNode* Parent, bool AsLink,
                                                    TDlgPasteInfo& Info)
{
  // Clears what an earlier paste may have left in Info.
  Info = {};
  TDlgTreeNode* Live = Marks.Source();
  const bool SameTree = Live && Parent && Live->Tree() == Parent->Tree();
  // A link goes this way whatever the tree, so CheckPaste gives the refusal when there is one.
  // Within the same tree a cut or a single line also works on the live node, and only a copied
  // branch goes on to the snapshot. Live may be null, and SameTree is then false.
  if (AsLink || (SameTree && (Marks.IsCut() || !Marks.IsBranch()))) {
    auto Command = MakePasteCommand(Live, Parent, AsLink, Marks.IsCut(), Info.Result);
    // A cut node pasted as a link doesn't move, so Moves stays false for it.
    Info.Moves = Marks.IsCut() && !AsLink && (Info.Result == deOK || Info.Result == deMoveInside);
    return Command;
  }
  // Parent's tree is dereferenced below to find the outside targets, so both must be there.
  if (!Parent || !Parent->Tree()) {
    Info.Result = deNothing;
    return nullptr;
  }
  // A cut pasted into another conversation also ends here; Moves stays false, which leaves the
  // source where it was.
  return MakeBranchPasteCommand(Marks.Branch(), Parent, Marks.OutsideTargetsIn(*Parent->Tree()), Info.Result,
                                &Info.CopiedTargets);
}
