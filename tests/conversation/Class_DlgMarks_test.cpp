/*
 * Sets copy and cut marks on nodes of a conversation tree and checks which node they hold
 * afterwards. Only one of the two is held at a time, so setting one clears the other. A mark stays
 * with its node through a move, and it is dropped, with one OnDropped call, once the node is
 * deleted or the tree is freed.
 */
#include "Class_DlgCommands.h"
#include "Class_DlgMarks.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Root / E1 / R1 / E2, R2 / L -> E2, and E3 beside E1.
struct TConversation
{
  // Members are initialised in the order they stand here, so Tree comes first, and a parent or
  // link target before what needs it.
  TDlgTree Tree;
  TDlgTreeNode* Root = Tree.AddChild(nullptr, nullptr);
  TDlgTreeNode* E1 = AddDialogNode(Tree, Root);
  TDlgTreeNode* R1 = AddDialogNode(Tree, E1);
  TDlgTreeNode* E2 = AddDialogNode(Tree, R1);
  TDlgTreeNode* R2 = AddDialogNode(Tree, E1);
  TDlgTreeNode* L = PasteDialogNode(E2, R2, true);
  TDlgTreeNode* E3 = AddDialogNode(Tree, Root);
};

TEST(DlgMarks, CopyAndCutMarkOnlyLinesAndClearEachOther)
{
  TConversation C;
  TDlgMarks Marks;
  EXPECT_FALSE(Marks.Copy(C.Root));
  EXPECT_EQ(Marks.Source(), nullptr);
  EXPECT_TRUE(Marks.Copy(C.E2));
  EXPECT_EQ(Marks.CopyNode(), C.E2);
  EXPECT_EQ(Marks.CutNode(), nullptr);
  EXPECT_TRUE(Marks.Cut(C.R1));
  EXPECT_EQ(Marks.CopyNode(), nullptr);
  EXPECT_EQ(Marks.CutNode(), C.R1);
  Marks.CutPasted();
  EXPECT_EQ(Marks.CopyNode(), C.R1);
  // A refused Cut still clears the mark: R1 was held as the copy node until here.
  EXPECT_FALSE(Marks.Cut(nullptr));
  EXPECT_EQ(Marks.Source(), nullptr);
}

TEST(DlgMarks, AMarkIsDroppedTheMomentItsNodeLeavesTheTree)
{
  struct TRow
  {
    const char* Name;
    // Pointers to members let a row name a node of a tree that is built only later, anew for each
    // run.
    TDlgTreeNode* TConversation::*Marked;
    TDlgTreeNode* TConversation::*Deleted;
    bool Dropped;
  };
  // L lies below R2, but its target E2 lies below R1: deleting R1 takes the link along, while R2
  // itself keeps its mark.
  const TRow Rows[] = {
      {"the node itself", &TConversation::E2, &TConversation::E2, true},
      {"with its parent", &TConversation::E2, &TConversation::E1, true},
      {"a link whose target goes", &TConversation::L, &TConversation::R1, true},
      {"an earlier sibling", &TConversation::R2, &TConversation::R1, false},
      {"a later sibling", &TConversation::R1, &TConversation::R2, false},
      {"the target of a link that goes", &TConversation::E2, &TConversation::L, false},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    for (const bool Undoable : {false, true}) {
      TConversation C;
      TDlgMarks Marks;
      int Told = 0;
      Marks.OnDropped = [&Told] { ++Told; };
      ASSERT_TRUE(Marks.Copy(C.*Row.Marked));
      std::unique_ptr<TDlgCommand> Delete;
      if (Undoable) {
        Delete = MakeDeleteCommand(C.*Row.Deleted);
        Delete->Redo();
      } else {
        C.Tree.DeleteNode(C.*Row.Deleted);
      }
      EXPECT_EQ(Marks.Source() == nullptr, Row.Dropped);
      EXPECT_EQ(Told, Row.Dropped ? 1 : 0);
      // An undo brings the node back but not its mark.
      if (Delete)
        Delete->Undo();
      EXPECT_EQ(Marks.Source() == nullptr, Row.Dropped);
    }
  }
}

TEST(DlgMarks, AMarkFollowsAMoveAndGoesWithItsTree)
{
  auto C = std::make_unique<TConversation>();
  TDlgMarks Marks;
  int Told = 0;
  Marks.OnDropped = [&Told] { ++Told; };
  ASSERT_TRUE(Marks.Cut(C->R2));
  ASSERT_EQ(MoveCutNode(C->R2, C->E3), deOK);
  EXPECT_EQ(Marks.CutNode(), C->R2);
  C.reset();
  EXPECT_EQ(Marks.Source(), nullptr);
  EXPECT_EQ(Told, 1);

  // Marks that go first leave no observer behind in the tree.
  TConversation Other;
  {
    TDlgMarks Short;
    Short.Copy(Other.E1);
  }
  // If Short had left its observer behind, this delete would call into a destroyed object.
  Other.Tree.DeleteNode(Other.E1);
}

} // namespace
