#include "Class_UndoCommand.h"

#include "Class_DlgEdits.h"

#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// "Root" with an entry A whose reply R has an entry B below it, and an entry
// C whose reply holds a link to B.
struct TSmall
{
  std::unique_ptr<TDlgTree> Tree = std::make_unique<TDlgTree>();
  TDlgTreeNode* Root = Tree->AddChild(nullptr, nullptr);
  TDlgTreeNode* A = AddDialogNode(*Tree, Root);
  TDlgTreeNode* R = AddDialogNode(*Tree, A);
  TDlgTreeNode* B = AddDialogNode(*Tree, R);
  TDlgTreeNode* C = AddDialogNode(*Tree, Root);
  TDlgTreeNode* Link = PasteDialogNode(B, AddDialogNode(*Tree, C), true);
};

// What the window is told after each step.
struct TStep
{
  TDlgTreeNode* Selection;
  bool Replayed;
  bool operator==(const TStep&) const = default;
};

class UndoCommand : public ::testing::Test
{
protected:
  void Push(std::unique_ptr<TDlgCommand> Command)
  {
    ASSERT_TRUE(Command);
    Stack->push(new TUndoCommand(std::move(Command), [this](TDlgTreeNode* Selection, bool Replayed) {
      Steps.push_back({Selection, Replayed});
    }));
  }
  void Speaker(TDlgTreeNode* Node, const std::string& Text)
  {
    Push(std::make_unique<TDlgSetFieldCommand>(*Node->Data(), dfSpeaker, Text));
  }

  TSmall Doc;
  std::unique_ptr<QUndoStack> Stack = std::make_unique<QUndoStack>();
  std::vector<TStep> Steps;
};

TEST_F(UndoCommand, PushDoesTheCommandAndEveryStepNamesItsNode)
{
  TDlgEditResult Result = deNothing;
  Push(MakeAddCommand(*Doc.Tree, Doc.C, Result));
  ASSERT_EQ(Stack->count(), 1);
  TDlgTreeNode* Added = Doc.C->LastChild();
  EXPECT_EQ(Doc.C->ChildCount(), 2) << "pushed is done";
  EXPECT_EQ(Stack->undoText(), QStringLiteral("Add"));
  EXPECT_EQ(Stack->command(0)->id(), -1);

  Stack->undo();
  EXPECT_EQ(Doc.C->ChildCount(), 1);
  EXPECT_EQ(Stack->redoText(), QStringLiteral("Add"));
  Stack->redo();
  EXPECT_EQ(Doc.C->LastChild(), Added) << "the same node comes back";
  EXPECT_EQ(Steps, (std::vector<TStep>{{Added, false}, {Doc.C, true}, {Added, true}}));

  Push(MakeDeleteCommand(Doc.B));
  EXPECT_FALSE(Doc.Link->IsInTree()) << "the link went with its target";
  EXPECT_EQ(Steps.back(), (TStep{Doc.R, false}));
  EXPECT_EQ(Stack->undoText(), QStringLiteral("Delete"));
  Stack->undo();
  EXPECT_TRUE(Doc.Link->IsInTree());
  EXPECT_EQ(Doc.Link->Data()->Target, Doc.B->Data());
  EXPECT_EQ(Steps.back(), (TStep{Doc.B, true}));
}

TEST_F(UndoCommand, TypingIntoOneBoxForOneNodeIsOneStep)
{
  Speaker(Doc.A, "G");
  Speaker(Doc.A, "Gu");
  Speaker(Doc.A, "Guard");
  EXPECT_EQ(Stack->count(), 1);
  EXPECT_EQ(Stack->undoText(), QStringLiteral("Edit Speaker"));
  Speaker(Doc.B, "Thief");
  Push(std::make_unique<TDlgSetFieldCommand>(*Doc.B->Data(), dfSound, std::string("hey")));
  EXPECT_EQ(Stack->count(), 3) << "another node, another field: steps of their own";

  Stack->undo();
  Stack->undo();
  Stack->undo();
  EXPECT_EQ(Doc.A->Data()->Speaker, "");
  EXPECT_EQ(Doc.B->Data()->Speaker, "");
  Stack->redo();
  EXPECT_EQ(Doc.A->Data()->Speaker, "Guard");

  // Typed back to where it started, the step is gone; so is a change to
  // what is there already.
  Speaker(Doc.B, "Th");
  Speaker(Doc.B, "");
  EXPECT_EQ(Stack->count(), 1);
  EXPECT_EQ(Stack->index(), 1);
  Speaker(Doc.B, "");
  EXPECT_EQ(Stack->count(), 1);
  EXPECT_EQ(Stack->undoText(), QStringLiteral("Edit Speaker"));
}

TEST_F(UndoCommand, NoMergeAcrossTheSavedState)
{
  Speaker(Doc.A, "G");
  Stack->setClean();
  Speaker(Doc.A, "Gu");
  EXPECT_EQ(Stack->count(), 2);
  Stack->undo();
  EXPECT_TRUE(Stack->isClean());
  EXPECT_EQ(Doc.A->Data()->Speaker, "G");
}

// Commands that hold nodes out of the tree (a done Delete, an undone Add)
// free them whether the stack goes before the tree or after it, and when a
// new step drops an undone one; the leak checker sees the rest.
TEST_F(UndoCommand, HeldNodesAreFreedInEitherOrder)
{
  for (const bool StackFirst : {true, false}) {
    SCOPED_TRACE(StackFirst ? "stack first" : "tree first");
    TSmall Fresh;
    auto Steps2 = std::make_unique<QUndoStack>();
    auto Push2 = [&](std::unique_ptr<TDlgCommand> Command) {
      Steps2->push(new TUndoCommand(std::move(Command), nullptr));
    };
    TDlgEditResult Result = deNothing;
    Push2(MakeAddCommand(*Fresh.Tree, Fresh.B, Result));
    Push2(std::make_unique<TDlgSetFieldCommand>(*Fresh.B->LastChild()->Data(), dfComment, std::string("x")));
    Steps2->undo();
    Steps2->undo();
    Push2(MakeAddCommand(*Fresh.Tree, Fresh.Root, Result));
    EXPECT_EQ(Steps2->count(), 1) << "the undone steps were dropped, the held node freed";
    Push2(MakeDeleteCommand(Fresh.A));
    Push2(MakePasteCommand(Fresh.C, Fresh.Link->Parent(), false, false, Result));
    Steps2->undo();
    EXPECT_EQ(Fresh.Tree->NodeCount(), 4);
    if (StackFirst) {
      Steps2.reset();
      EXPECT_EQ(Fresh.Tree->NodeCount(), 4);
      Fresh.Tree.reset();
    } else {
      Fresh.Tree.reset();
      Steps2.reset();
    }
  }
}

} // namespace
