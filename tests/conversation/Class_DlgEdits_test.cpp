/*
 * The tests apply the basic edits, add, paste, link, move and delete, to a small conversation held
 * in memory and check the results, the refusals and the link counts. Each test builds its own
 * tree, since the edits change it in place. The checks return a result code without touching the
 * tree, and the editing functions apply the same rules, giving null or the code when they refuse.
 * Kinds alternate from level to level: entries go under the root or a reply, replies under an
 * entry.
 */
#include "Class_DlgEdits.h"
#include "Class_DlgExtras.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A small conversation built with the edits themselves:
//   Root
//     E1 "Hello"           (entry, condition "cond_e1", extra fields)
//       R1 "Hi"
//         E2 "Bye"
//       R2 "Hmm"
//         L  -> E2         (link)
//     E3 "Other"
struct TConversation
{
  TDlgTree Tree;
  TDlgTreeNode* Root;
  TDlgTreeNode *E1, *R1, *E2, *R2, *L, *E3;

  TConversation()
  {
    // The root is a node without data, added under no parent. It has to exist first, because an
    // add to an empty tree is refused.
    Root = Tree.AddChild(nullptr, nullptr);
    E1 = Line(Root, "Hello");
    R1 = Line(E1, "Hi");
    E2 = Line(R1, "Bye");
    R2 = Line(E1, "Hmm");
    // Made after E2, its target, and placed under the reply R2, because a link to an entry is an
    // entry too.
    L = PasteDialogNode(E2, R2, true);
    E3 = Line(Root, "Other");
    // E1 gets a value in each of these fields, so a copy that left one out would differ from it in
    // a comparison.
    TDlgNode& D = *E1->Data();
    D.Speaker = "banker";
    D.Animation = 30;
    D.Active = "cond_e1";
    D.Script = "act_e1";
    D.Comment = "first";
    D.Sound = "vo_hello";
    D.Quest = "bank";
    D.QuestEntry = 7;
    D.Text.SetString(3, "Hallo");
    D.LineExtras = Extras("ActionParams");
    D.PointerExtras = Extras("ConditionParams");
  }

  // Takes no kind because AddDialogNode derives it from the parent. The new node goes to the end,
  // so the order of the calls in the constructor is the order of the rows.
  TDlgTreeNode* Line(TDlgTreeNode* Parent, const std::string& Text)
  {
    TDlgTreeNode* Node = AddDialogNode(Tree, Parent);
    Node->Data()->Text.SetString(0, Text);
    return Node;
  }

  // Static so that tests can also make blocks for other nodes. The list stays empty, since its
  // label is enough to make a block that is not null.
  static TDlgExtraFields Extras(const char* Label)
  {
    TGffField Block;
    Block.AddField(Label, gffList);
    return ExtraFieldsOf(Block);
  }
};

TEST(DlgEdits, AddGivesTheKindOfTheParentsOppositeAndAnEmptyNode)
{
  TConversation C;
  struct TRow
  {
    TDlgTreeNode* Parent;
    TDlgTreeNode* ExpectedParent;
    bool IsReply;
    int Image;
  };
  // The rows share one tree and each adds to it, so the root gets two new entries, one by pointer
  // and one by null, and each must be last at its time.
  for (const TRow& Row : {TRow{C.Root, C.Root, false, imgEntry}, TRow{nullptr, C.Root, false, imgEntry},
                          TRow{C.E1, C.E1, true, imgReply}, TRow{C.R1, C.R1, false, imgEntry}}) {
    ASSERT_EQ(CheckAdd(C.Tree, Row.Parent), deOK);
    TDlgTreeNode* Node = AddDialogNode(C.Tree, Row.Parent);
    ASSERT_NE(Node, nullptr);
    EXPECT_EQ(Node->Parent(), Row.ExpectedParent);
    EXPECT_EQ(Node, Row.ExpectedParent->LastChild());
    EXPECT_EQ(TreeCaptionOf(*Node), "");
    EXPECT_EQ(TreeImageOf(*Node), Row.Image);
    EXPECT_EQ(TreeSelectedImageOf(*Node), imgSelected);
    const TDlgNode& D = *Node->Data();
    EXPECT_EQ(D.IsReply, Row.IsReply);
    EXPECT_FALSE(D.IsLink);
    EXPECT_EQ(D.Target, nullptr);
    // Data and tree node refer to each other; code that starts from the data needs this way back.
    EXPECT_EQ(D.TreeNode, Node);
    EXPECT_EQ(D.Text.Count(), 0);
    EXPECT_EQ(D.Text.StrRef, -1);
    EXPECT_EQ(D.LineExtras, nullptr);
    EXPECT_EQ(D.PointerExtras, nullptr);
  }
}

TEST(DlgEdits, AddUnderALinkOrOutsideTheTreeIsRefused)
{
  TConversation C;
  const int64_t Count = C.Tree.NodeCount();
  EXPECT_EQ(CheckAdd(C.Tree, C.L), deUnderLink);
  EXPECT_STREQ(DlgEditMessage(deUnderLink), "You cannot add nodes under a link.");
  EXPECT_EQ(AddDialogNode(C.Tree, C.L), nullptr);
  TDlgTree Other;
  // An empty tree has no root that a null parent could stand for.
  EXPECT_EQ(CheckAdd(Other, nullptr), deNothing);
  EXPECT_EQ(CheckAdd(Other, C.E1), deNothing);
  // The returned owner keeps E3 alive outside the tree, so the pointer can still be passed to the
  // check.
  auto Taken = C.Tree.TakeOut(C.E3);
  EXPECT_EQ(CheckAdd(C.Tree, C.E3), deNothing);
  // One less because of the node taken out; the refused adds have left nothing behind.
  EXPECT_EQ(C.Tree.NodeCount(), Count - 1);
}

TEST(DlgEdits, PasteRefusalsInTheOrderTheUserMeetsThem)
{
  TConversation C;
  // A second conversation of the same shape, so its E2 would be a valid source under R1 if it
  // belonged to the same tree.
  TConversation Other;
  auto Taken = C.Tree.TakeOut(C.E3);
  struct TRow
  {
    const char* Name;
    TDlgTreeNode* Source;
    TDlgTreeNode* Parent;
    bool AsLink;
    bool Cut;
    TDlgEditResult Expected;
    const char* Message;
    // Whether this refusal also drops the marks; compared for refusals only, so the value in the
    // other rows has no effect.
    bool DropsMarks;
  };
  // Some rows break two rules and fix which is reported. L as a link under the root is both a link
  // to a link and a link at the top, and the first wins. E1 under L is under a link and an entry
  // under an entry, and the link wins. In the last row the cut mark does not matter once a link is
  // asked for: R2 lies inside E1, yet the result is deOK.
  const TRow Rows[] = {
      {"root as source", C.Root, C.R1, false, false, deNothing, "", true},
      {"source taken out", C.E3, C.R1, false, false, deNothing, "", true},
      {"no parent", C.E2, nullptr, false, false, deNothing, "", true},
      {"link to a link", C.L, C.R1, true, false, deLinkToLink,
       "You cannot make a link to a link. Use Copy/Paste instead.", true},
      {"link to a link before the place", C.L, C.Root, true, false, deLinkToLink,
       "You cannot make a link to a link. Use Copy/Paste instead.", true},
      {"link at the top", C.E2, C.Root, true, false, deLinkAtTop, "You cannot place links at the top level.",
       true},
      {"under a link", C.E1, C.L, false, false, deUnderLink, "You cannot add nodes under a link.", false},
      {"entry under entry", C.E2, C.E1, false, false, deNpcUnderNpc,
       "NPC nodes cannot be pasted under NPC nodes.", false},
      {"reply under root", C.R1, C.Root, false, false, dePcUnderPc,
       "PC nodes cannot be pasted under PC nodes.", false},
      {"reply under reply", C.R1, C.R2, false, false, dePcUnderPc,
       "PC nodes cannot be pasted under PC nodes.", false},
      {"other file", Other.E2, C.R1, false, false, deOtherFile,
       "Copying / Pasting between files is not yet supported.", false},
      {"other file as link", Other.E2, C.R1, true, false, deOtherFile,
       "Copying / Pasting between files is not yet supported.", false},
      {"cut into its own subtree", C.E1, C.R1, false, true, deMoveInside, "", false},
      {"cut onto its own parent", C.E2, C.R1, false, true, deOK, "", false},
      {"copy into its own subtree", C.E1, C.R1, false, false, deOK, "", false},
      {"link to an ancestor", C.E1, C.R1, true, false, deOK, "", false},
      {"cut pasted as link", C.E1, C.R2, true, true, deOK, "", false},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    const TDlgEditResult Result = CheckPaste(Row.Source, Row.Parent, Row.AsLink, Row.Cut);
    EXPECT_EQ(Result, Row.Expected);
    EXPECT_STREQ(DlgEditMessage(Result), Row.Message);
    // A move into the own subtree is no refusal with a message: nothing moves and the user is told
    // nothing, so it is left out here together with success.
    if (Result != deOK && Result != deMoveInside) {
      EXPECT_EQ(DlgEditDropsMarks(Result), Row.DropsMarks);
    }
  }
}

TEST(DlgEdits, PasteCopyTakesContentAndExtraFieldsButNotChildren)
{
  TConversation C;
  // R1 lies below E1, so the copy lands inside the subtree of its own source. That works because
  // the children are not copied.
  TDlgTreeNode* Copy = PasteDialogNode(C.E1, C.R1, false);
  ASSERT_NE(Copy, nullptr);
  EXPECT_EQ(Copy, C.R1->LastChild());
  EXPECT_FALSE(Copy->HasChildren());
  EXPECT_EQ(TreeCaptionOf(*Copy), "Hello");
  // A pasted entry shows its condition script like any other.
  EXPECT_EQ(TreeImageOf(*Copy), imgEntryActive);
  EXPECT_EQ(TreeSelectedImageOf(*Copy), imgSelected);
  const TDlgNode& S = *C.E1->Data();
  const TDlgNode& D = *Copy->Data();
  EXPECT_FALSE(D.IsReply);
  EXPECT_FALSE(D.IsLink);
  EXPECT_EQ(D.Target, nullptr);
  EXPECT_EQ(D.TreeNode, Copy);
  EXPECT_EQ(D.Speaker, S.Speaker);
  EXPECT_EQ(D.Animation, S.Animation);
  EXPECT_EQ(D.Active, S.Active);
  EXPECT_EQ(D.Script, S.Script);
  EXPECT_EQ(D.Comment, S.Comment);
  EXPECT_EQ(D.Sound, S.Sound);
  EXPECT_EQ(D.Quest, S.Quest);
  EXPECT_EQ(D.QuestEntry, S.QuestEntry);
  // The string of the second language shows that the whole text was copied, not just the default
  // string.
  EXPECT_EQ(D.Text.GetString(3), "Hallo");
  EXPECT_EQ(D.LineExtras, S.LineExtras);
  EXPECT_EQ(D.PointerExtras, S.PointerExtras);
  // A plain copy does not register with its source, so deleting the source later would not take
  // the copy along.
  EXPECT_EQ(S.OnDestroy.Count(), 0);
  // The copy's text is its own.
  C.E1->Data()->Text.SetString(0, "Changed");
  EXPECT_EQ(D.Text.GetDefault(), "Hello");

  // A copy of a link is a copy of the line it stands for, with the link's
  // own condition (and its parameters) and comment.
  TDlgNode& E2 = *C.E2->Data();
  // The line and its link get different values in the fields they both have, so each check below
  // tells which of the two the copy took it from.
  E2.Script = "act_e2";
  // Changed after L was made, so the new words in the copy can come from the target alone.
  E2.Text.SetString(0, "Bye now");
  E2.Active = "cond_e2";
  E2.Comment = "the line's";
  E2.HasPointerComment = true;
  E2.LineComment = "kept aside";
  E2.PointerExtras = TConversation::Extras("ConditionParams");
  E2.LineExtras = TConversation::Extras("ActionParams");
  TDlgNode& L = *C.L->Data();
  L.Active = "cond_link";
  L.Comment = "the link's";
  L.PointerExtras = TConversation::Extras("LinkParams");
  TDlgTreeNode* FromLink = PasteDialogNode(C.L, C.R1, false);
  ASSERT_NE(FromLink, nullptr);
  const TDlgNode& X = *FromLink->Data();
  EXPECT_FALSE(X.IsLink);
  EXPECT_EQ(X.Target, nullptr);
  EXPECT_EQ(X.Script, "act_e2");
  EXPECT_EQ(TreeCaptionOf(*FromLink), "Bye now");
  EXPECT_EQ(X.LineExtras, E2.LineExtras);
  EXPECT_EQ(X.Active, "cond_link");
  EXPECT_EQ(X.Comment, "the link's");
  // The copy has a single comment, the link's. Had the flag come along from E2, the line's comment
  // would be the one kept aside there.
  EXPECT_FALSE(X.HasPointerComment);
  EXPECT_EQ(X.CommentOfLine(), "the link's");
  EXPECT_EQ(X.PointerExtras, L.PointerExtras);
}

TEST(DlgEdits, PasteAsLinkCopiesOnlyTheTextAndFollowsTheTarget)
{
  TConversation C;
  TDlgTreeNode* Link = PasteDialogNode(C.E1, C.R2, true);
  ASSERT_NE(Link, nullptr);
  const TDlgNode& D = *Link->Data();
  EXPECT_TRUE(D.IsLink);
  EXPECT_FALSE(D.IsReply);
  EXPECT_EQ(D.Target, C.E1->Data());
  // The link is counted at its target as soon as it is pasted.
  EXPECT_EQ(LinksReferringTo(C.E1), 1);
  EXPECT_EQ(TreeCaptionOf(*Link), "Hello");
  EXPECT_EQ(D.Text.GetString(3), "Hallo");
  // E1 has a condition and shows the image for it, but the link's own condition is empty, so the
  // link shows the plain entry image.
  EXPECT_EQ(TreeImageOf(*Link), imgEntry);
  EXPECT_TRUE(D.Speaker.empty() && D.Active.empty() && D.Script.empty() && D.Comment.empty());
  EXPECT_EQ(D.LineExtras, nullptr);
  EXPECT_EQ(D.PointerExtras, nullptr);
  // Deleting the target takes the link with it.
  C.Tree.DeleteNode(C.E1);
  // E1 goes with all that is below it, which includes both links under R2. The root and E3 are the
  // 2 nodes left.
  EXPECT_EQ(C.Root->ChildCount(), 1);
  EXPECT_EQ(C.Tree.NodeCount(), 2);
}

TEST(DlgEdits, MoveOfACutNodeKeepsTheLinksToItsSubtree)
{
  TConversation C;
  TDlgNode* Target = C.E2->Data();
  // R1 with E2 below it goes to the end of E3's children.
  EXPECT_EQ(MoveCutNode(C.R1, C.E3), deOK);
  EXPECT_EQ(C.R1->Parent(), C.E3);
  EXPECT_EQ(C.E2->Parent(), C.R1);
  EXPECT_EQ(C.E1->ChildCount(), 1);
  // The data object must stay the same one, because links point to it and would lose their target
  // if a move made a new one.
  EXPECT_EQ(C.E2->Data(), Target);
  EXPECT_EQ(C.L->Data()->Target, Target);
  EXPECT_EQ(LinksReferringTo(C.E2), 1);

  // Into its own subtree nothing moves; onto itself the kinds refuse it.
  EXPECT_EQ(MoveCutNode(C.E3, C.R1), deMoveInside);
  // The kinds are compared before the position: R1 under R1 is a reply under a reply, and that is
  // the reason given.
  EXPECT_EQ(MoveCutNode(C.R1, C.R1), dePcUnderPc);
  EXPECT_EQ(C.E3->Parent(), C.Root);
  EXPECT_EQ(C.R1->Parent(), C.E3);
  EXPECT_EQ(MoveCutNode(C.R1, C.Root), dePcUnderPc);
  EXPECT_EQ(C.R1->Parent(), C.E3);
}

TEST(DlgEdits, DeleteCountsOnlyTheLinksToTheNodeItself)
{
  TConversation C;
  PasteDialogNode(C.E2, C.R1, true);
  PasteDialogNode(C.E2, C.R2, true);
  // L from the constructor and the two pasted here make 3.
  EXPECT_EQ(LinksReferringTo(C.E2), 3);
  // The links into E1's subtree are not counted for E1.
  EXPECT_EQ(LinksReferringTo(C.E1), 0);
  EXPECT_EQ(DeleteQuestion(3),
            "This node has 3 links referring to it. Deleting this node will also delete all "
            "of these references. Continue?");
  EXPECT_TRUE(CanDelete(C.E2));
  EXPECT_FALSE(CanDelete(C.Root));
  EXPECT_FALSE(CanDelete(nullptr));
  // Takes R1, E2 and the link beside it, and also the two links under R2, since their target is
  // gone: 9 nodes less 5 leave the root, E1, R2 and E3.
  C.Tree.DeleteNode(C.R1);
  EXPECT_EQ(C.R2->ChildCount(), 0);
  EXPECT_EQ(C.Tree.NodeCount(), 4);
}

} // namespace
