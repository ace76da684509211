/*
 * Checks the dialog tree's structure, notifications and ownership. Tests build small trees with
 * Add, start a mirror with Watch and then change the tree; the mirror rebuilds the rows from the
 * notifications and records a fault when a message and the tree disagree. Global counters follow
 * the dialog nodes, so a leak or a double free shows as a wrong number. The mirror must be
 * released before its tree, or be told that the tree is going. The last test stands outside the
 * fixture and covers the images and captions of rows.
 */
#include "Class_DlgTree.h"
#include "Header_KovaErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Dialog nodes that count their own ends.
int Alive = 0;
int Freed = 0;
// A node left over shows in Alive, and one freed twice makes Freed larger than the number made.
// The destructor is virtual, so freeing through a TDlgNode pointer is counted as well.
struct TCountedNode : TDlgNode
{
  TCountedNode() { ++Alive; }
  ~TCountedNode() override
  {
    --Alive;
    ++Freed;
  }
};

// A destructor must not throw, so assertions that fail inside one go to a handler; this one keeps
// their text for TearDown to report.
std::vector<std::string> DestructorFailures;
void RecordFailure(const EAssertionFailed& Failure)
{
  DestructorFailures.push_back(Failure.what());
}

// Mirrors the tree from the notifications alone, as a Qt item model would,
// and checks each one against the tree at the moment it is told.
class TMirror : public TDlgTreeObserver
{
public:
  explicit TMirror(TDlgTree& Tree) : FTree(Tree)
  {
    Tree.AddObserver(this);
    for (int r = 0; r < Tree.TopLevelCount(); ++r)
      AddSubtree(nullptr, r, Tree.TopLevel(r));
  }
  ~TMirror() override
  {
    // Once TreeDestroying has been told, the reference is dead and the observer must not ask the
    // tree to remove it.
    if (!FGone)
      FTree.RemoveObserver(this);
  }

  // Faults are gathered rather than asserted on the spot, as they turn up in the middle of a tree
  // operation.
  std::vector<std::string> Faults;
  // A multiset, so that a node told of twice adds to the count.
  std::multiset<const TDlgTreeNode*> Deleted;
  std::vector<const TDlgTreeNode*> Changed;
  int Pairs = 0;

  // The mirror equals the tree, node for node.
  bool Matches() const
  {
    // Null stands for the level above the top nodes, here and as a key of FKids. The counts are
    // compared first, which keeps the row index below in range; then each row must hold the same
    // node, with the right row and parent.
    std::vector<const TDlgTreeNode*> Stack{nullptr};
    size_t Seen = 0;
    while (!Stack.empty()) {
      const TDlgTreeNode* P = Stack.back();
      Stack.pop_back();
      const auto It = FKids.find(P);
      const std::vector<TDlgTreeNode*> Empty;
      const auto& Kids = It == FKids.end() ? Empty : It->second;
      const int Count = P ? P->ChildCount() : FTree.TopLevelCount();
      if (static_cast<int>(Kids.size()) != Count)
        return false;
      for (int r = 0; r < Count; ++r) {
        TDlgTreeNode* C = P ? P->Child(r) : FTree.TopLevel(r);
        if (Kids[static_cast<size_t>(r)] != C || C->Row() != r || C->Parent() != P || !C->IsInTree())
          return false;
        Stack.push_back(C);
      }
      ++Seen;
    }
    return true;
  }

  void BeforeInsertRows(TDlgTreeNode* P, int First, int Last) override
  {
    Open("insert");
    Expect(First >= 0 && Last >= First && First <= Count(P), "insert rows out of range");
  }
  void AfterInsertRows(TDlgTreeNode* P, int First, int Last) override
  {
    Close("insert");
    // By now the tree has the new rows and the mirror hasn't: with two rows mirrored and row 2
    // inserted, the tree must have 2 + 2 - 2 + 1 = 3. Adding them in rising order keeps each row
    // number right.
    Expect(Count(P) == static_cast<int>(FKids[P].size()) + Last - First + 1, "insert count");
    for (int r = First; r <= Last; ++r)
      AddSubtree(P, r, Child(P, r));
  }
  void BeforeRemoveRows(TDlgTreeNode* P, int First, int Last) override
  {
    Open("remove");
    Expect(First >= 0 && Last >= First && Last < Count(P), "remove rows out of range");
    for (int r = First; r <= Last; ++r)
      Expect(FKids[P][static_cast<size_t>(r)] == Child(P, r), "removed rows are not the mirror's");
  }
  void AfterRemoveRows(TDlgTreeNode* P, int First, int Last) override
  {
    Close("remove");
    // The tree no longer shows the removed nodes, so they come from the mirror. DropSubtree erases
    // other keys of the map, which leaves this reference valid. The rows themselves go last
    // because the loop still reads them.
    auto& Kids = FKids[P];
    Expect(Count(P) == static_cast<int>(Kids.size()) - (Last - First + 1), "remove count");
    for (int r = First; r <= Last; ++r)
      DropSubtree(Kids[static_cast<size_t>(r)]);
    Kids.erase(Kids.begin() + First, Kids.begin() + Last + 1);
  }
  void BeforeMoveRows(TDlgTreeNode* S, int First, int Last, TDlgTreeNode* D, int DestRow) override
  {
    Open("move");
    Expect(First == Last && Child(S, First) == FKids[S][static_cast<size_t>(First)], "move source");
    Expect(DestRow >= 0 && DestRow <= Count(D), "move destination");
    // Kept until the move is over, as the source row then shows another node or none.
    FMoving = Child(S, First);
  }
  void AfterMoveRows(TDlgTreeNode* S, int First, int, TDlgTreeNode* D, int DestRow) override
  {
    Close("move");
    auto& From = FKids[S];
    From.erase(From.begin() + First);
    // DestRow counts rows as they were before the move. Within one parent, taking the node out
    // shifts the rows behind it: moving row 0 of two children to 2 ends at row 1. Between two
    // parents nothing shifts.
    const int At = (S == D && DestRow > First) ? DestRow - 1 : DestRow;
    auto& To = FKids[D];
    To.insert(To.begin() + At, FMoving);
    Expect(Child(D, At) == FMoving, "moved node not where told");
  }
  void NodeChanged(TDlgTreeNode* Node) override
  {
    Expect(FOpen.empty(), "change told inside a pair");
    Expect(Node->IsInTree() && FKids.count(Node) > 0, "change told of a node not shown");
    Changed.push_back(Node);
  }
  void NodeDeleting(TDlgTreeNode* Node) override
  {
    Expect(FOpen.empty(), "deletion told inside a pair");
    // A node that the mirror still has may be told of if it has no children left or is already out
    // of the tree. It is read here, so the message must come before the node is freed.
    Expect(!FKids.count(Node) || Node->ChildCount() == 0 || !Node->IsInTree(), "deleted node still shown");
    Deleted.insert(Node);
  }
  void TreeDestroying(TDlgTree*) override { FGone = true; }

private:
  int Count(TDlgTreeNode* P) const { return P ? P->ChildCount() : FTree.TopLevelCount(); }
  TDlgTreeNode* Child(TDlgTreeNode* P, int Row) const { return P ? P->Child(Row) : FTree.TopLevel(Row); }
  void Expect(bool Ok, const char* What)
  {
    if (!Ok)
      Faults.push_back(What);
  }
  void Open(const std::string& Kind)
  {
    // A before must be closed by its own after with no other pair in between, as a Qt item model
    // requires. Changes and deletions are expected outside the pairs too.
    Expect(FOpen.empty(), "pairs nest");
    FOpen = Kind;
  }
  void Close(const std::string& Kind)
  {
    Expect(FOpen == Kind, "after without its before");
    FOpen.clear();
    ++Pairs;
  }
  void AddSubtree(TDlgTreeNode* P, int Row, TDlgTreeNode* Node)
  {
    auto& Kids = FKids[P];
    Kids.insert(Kids.begin() + Row, Node);
    // An explicit stack instead of recursion, so a deep subtree doesn't use up the call stack.
    std::vector<TDlgTreeNode*> Stack{Node};
    while (!Stack.empty()) {
      TDlgTreeNode* N = Stack.back();
      Stack.pop_back();
      auto& Mine = FKids[N];
      Mine.clear();
      for (int r = 0; r < N->ChildCount(); ++r) {
        Mine.push_back(N->Child(r));
        Stack.push_back(N->Child(r));
      }
    }
  }
  void DropSubtree(TDlgTreeNode* Node)
  {
    // Works on the map alone and doesn't read the nodes themselves. The children go on the stack
    // before the erase, which destroys the list that names them.
    std::vector<TDlgTreeNode*> Stack{Node};
    while (!Stack.empty()) {
      TDlgTreeNode* N = Stack.back();
      Stack.pop_back();
      for (TDlgTreeNode* C : FKids[N])
        Stack.push_back(C);
      FKids.erase(N);
    }
  }

  TDlgTree& FTree;
  std::map<const TDlgTreeNode*, std::vector<TDlgTreeNode*>> FKids;
  std::string FOpen;
  TDlgTreeNode* FMoving = nullptr;
  bool FGone = false;
};

class DlgTreeTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The counters and the failure list are global, so they start afresh for each test. Root has
    // no dialog node and so isn't counted; the lines hang below it.
    Alive = Freed = 0;
    DestructorFailures.clear();
    FOldHandler = SetDestructorAssertionHandler(&RecordFailure);
    Tree = std::make_unique<TDlgTree>();
    Root = Tree->AddChild(nullptr, nullptr);
  }
  void TearDown() override
  {
    // The order matters: the mirror leaves while its tree exists, the tree is freed before the
    // counts are checked, and the old handler returns last, after the destructors that may call
    // this one.
    Mirror.reset();
    Tree.reset();
    EXPECT_EQ(Alive, 0) << "dialog nodes left";
    EXPECT_TRUE(DestructorFailures.empty()) << DestructorFailures.front();
    SetDestructorAssertionHandler(FOldHandler);
  }

  TDlgTreeNode* Add(TDlgTreeNode* Parent, const std::string& Name, TDlgTreeNode* LinkTo = nullptr)
  {
    auto Node = std::make_unique<TCountedNode>();
    // Kinds alternate by level: children of Root are entries, their children are replies, and so
    // on. Root is compared first because it has no data to ask.
    Node->IsReply = Parent != Root && !Parent->Data()->IsReply;
    if (LinkTo) {
      Node->IsLink = true;
      Node->SetTarget(LinkTo->Data());
    }
    Node->Text.SetString(0, Name);
    return Tree->AddChild(Parent, std::move(Node));
  }

  // The name a node was added with.
  static std::string Name(const TDlgTreeNode* Node)
  {
    return Node->Data() ? Node->Data()->Text.GetDefault() : "Root";
  }

  // Called once the tree is built, so the recorded pairs, changes and deletions belong to the step
  // under test.
  void Watch() { Mirror = std::make_unique<TMirror>(*Tree); }

  // The tree in pre-order: names, children indented, links as ">target".
  std::string Shape() const
  {
    std::string Out;
    for (TDlgTreeNode* N = Tree->FirstTopLevel(); N; N = N->GetNext()) {
      int Depth = 0;
      for (TDlgTreeNode* P = N->Parent(); P; P = P->Parent())
        ++Depth;
      Out += std::string(static_cast<size_t>(Depth), ' ') + Name(N);
      if (N->Data() && N->Data()->Target)
        Out += ">" + Name(N->Data()->Target->TreeNode);
      Out += "\n";
    }
    return Out;
  }

  void ExpectConsistent()
  {
    ASSERT_TRUE(Mirror);
    EXPECT_TRUE(Mirror->Matches());
    EXPECT_TRUE(Mirror->Faults.empty()) << Mirror->Faults.front();
  }

  std::unique_ptr<TDlgTree> Tree;
  std::unique_ptr<TMirror> Mirror;
  TDlgTreeNode* Root = nullptr;

private:
  TAssertionHandler FOldHandler = nullptr;
};

TEST_F(DlgTreeTest, NavigatesChildrenSiblingsRowsAndPreOrder)
{
  TDlgTreeNode* E1 = Add(Root, "E1");
  TDlgTreeNode* E3 = Add(Root, "E3");
  auto Mid = std::make_unique<TCountedNode>();
  Mid->Text.SetString(0, "E2");
  TDlgTreeNode* E2 = Tree->InsertChild(Root, 1, std::move(Mid));
  TDlgTreeNode* R1 = Add(E1, "R1");

  EXPECT_EQ(Tree->FirstTopLevel(), Root);
  EXPECT_EQ(Root->Parent(), nullptr);
  EXPECT_EQ(Root->Data(), nullptr);
  EXPECT_EQ(E2->Data()->TreeNode, E2);
  EXPECT_EQ(Root->FirstChild(), E1);
  EXPECT_EQ(Root->LastChild(), E3);
  EXPECT_EQ(E1->NextSibling(), E2);
  EXPECT_EQ(E3->PrevSibling(), E2);
  EXPECT_EQ(E1->PrevSibling(), nullptr);
  EXPECT_EQ(E3->NextSibling(), nullptr);
  EXPECT_EQ(E2->Row(), 1);
  EXPECT_EQ(E3->Row(), 2);
  EXPECT_EQ(R1->Parent(), E1);
  EXPECT_TRUE(E1->HasChildren());
  EXPECT_FALSE(E2->HasChildren());
  // A row out of range, whether past the end or negative, gives null.
  EXPECT_EQ(Root->Child(3), nullptr);
  EXPECT_EQ(Root->Child(-1), nullptr);
  EXPECT_TRUE(R1->Data()->IsReply);
  EXPECT_EQ(Shape(), "Root\n E1\n  R1\n E2\n E3\n");
  EXPECT_EQ(E3->GetNext(), nullptr);
  EXPECT_EQ(R1->GetNext(), E2);
  EXPECT_TRUE(Root->Contains(R1));
  EXPECT_FALSE(E2->Contains(R1));
  EXPECT_EQ(Tree->NodeCount(), 5);
}

// A line's change is told of the line and of every link in the tree to it,
// which shows its text; a link held by a take-out is shown nowhere.
TEST_F(DlgTreeTest, AChangeIsToldOfTheLineAndOfEachLinkToIt)
{
  TDlgTreeNode* E1 = Add(Root, "E1");
  TDlgTreeNode* R1 = Add(E1, "R1");
  TDlgTreeNode* E2 = Add(Root, "E2");
  TDlgTreeNode* R2 = Add(E2, "R2");
  TDlgTreeNode* Near = Add(R1, "L1", E1);
  TDlgTreeNode* Far = Add(R2, "L2", E1);
  TDlgTreeNode* Held = Add(Add(E2, "R3"), "L3", E1);
  TDlgTreeNode* Other = Add(R2, "L4", E2);
  // Takes out R3 with L3 below it, so L3 still exists but isn't in the tree. A change of E1 is
  // then told three times: of E1, L1 and L2.
  auto Taken = Tree->TakeOut(Held->Parent());
  ASSERT_TRUE(Taken);
  Watch();

  Tree->NodeChanged(E1);
  EXPECT_EQ(Mirror->Changed.size(), 3u);
  EXPECT_EQ(std::count(Mirror->Changed.begin(), Mirror->Changed.end(), E1), 1);
  EXPECT_EQ(std::count(Mirror->Changed.begin(), Mirror->Changed.end(), Near), 1);
  EXPECT_EQ(std::count(Mirror->Changed.begin(), Mirror->Changed.end(), Far), 1);

  Mirror->Changed.clear();
  Tree->NodeChanged(Other);
  EXPECT_EQ(Mirror->Changed, std::vector<const TDlgTreeNode*>{Other}) << "a link has no links of its own";
  Mirror->Changed.clear();
  Tree->NodeChanged(Held);
  Tree->NodeChanged(nullptr);
  EXPECT_TRUE(Mirror->Changed.empty()) << "nothing is told of a node out of the tree";
  EXPECT_EQ(Mirror->Pairs, 0);
  ExpectConsistent();
  Taken->PutBack();
}

// The link shapes that trip a delete that frees while it walks.
TEST_F(DlgTreeTest, DeletesSafelyWhereverTheLinksLie)
{
  for (int Case = 0; Case < 6; ++Case) {
    SCOPED_TRACE(Case);
    // Each case gets a tree of its own. The old mirror goes first, as it still refers to the old
    // tree.
    Mirror.reset();
    Tree = std::make_unique<TDlgTree>();
    Root = Tree->AddChild(nullptr, nullptr);
    TDlgTreeNode* A = Add(Root, "A");
    TDlgTreeNode* RA = Add(A, "RA");
    TDlgTreeNode* B = Add(Root, "B");
    TDlgTreeNode* RB = Add(B, "RB");
    TDlgTreeNode* Victim = A;
    std::string Left;
    switch (Case) {
    case 0: // target and link inside the deleted subtree, link before the target in pre-order
    {
      TDlgTreeNode* E = Add(RA, "E");
      TDlgTreeNode* R = Add(E, "R");
      Add(RA, "LinkR");
      Add(E, "LinkToR", R);
      Left = "Root\n B\n  RB\n";
      break;
    }
    case 1: // a link that is the next sibling of its target
      // LinkRA goes along with RA: a link in the tree isn't left behind without its target.
      Add(A, "LinkRA", RA);
      Victim = RA;
      Left = "Root\n A\n B\n  RB\n";
      break;
    case 2: // a link whose target is its own ancestor's sibling
    {
      TDlgTreeNode* E = Add(RB, "E");
      TDlgTreeNode* R = Add(E, "R");
      Add(R, "LinkB", B);
      Victim = B;
      Left = "Root\n A\n  RA\n";
      break;
    }
    case 3: // the link itself goes; its target stays with one observer fewer
    {
      Add(RB, "LinkA", A);
      TDlgTreeNode* Second = Add(RB, "LinkA2", A);
      EXPECT_EQ(A->Data()->OnDestroy.Count(), 2);
      Victim = Second;
      Left = "Root\n A\n  RA\n B\n  RB\n   LinkA>A\n";
      break;
    }
    case 4: // links inside the subtree to nodes outside it, and from outside into it
    {
      TDlgTreeNode* E = Add(RA, "E");
      // LinkRB goes with the branch while its target stays; LinkE lies outside the branch but goes
      // too, since its target does.
      Add(E, "LinkRB", RB);
      Add(RB, "LinkE", E);
      Left = "Root\n B\n  RB\n";
      break;
    }
    case 5: // links between survivors under one parent: three runs of rows
    {
      // Rows under RB are LinkA1 0, x 1, LinkA2 2, LinkA3 3, y 4 and LinkA4 5. The links fill rows
      // 0, 2 to 3 and 5, so a removal that didn't allow for rows shifting after the first run
      // would hit x or y.
      Add(RB, "LinkA1", A);
      Add(RB, "x");
      Add(RB, "LinkA2", A);
      Add(RB, "LinkA3", A);
      Add(RB, "y");
      Add(RB, "LinkA4", A);
      Left = "Root\n B\n  RB\n   x\n   y\n";
      break;
    }
    }
    Watch();
    const int Before = Alive;
    Tree->DeleteNode(Victim);
    EXPECT_EQ(Shape(), Left);
    // Nodes freed and nodes told of must agree in number. In case 5 these are A, RA and the four
    // links, six in all.
    EXPECT_EQ(Before - Alive, static_cast<int>(Mirror->Deleted.size()));
    ExpectConsistent();
    if (Case == 3) {
      EXPECT_EQ(A->Data()->OnDestroy.Count(), 1);
    }
  }
}

TEST_F(DlgTreeTest, ClosingWithHundredsOfLinksFreesEveryNodeOnce)
{
  std::vector<TDlgTreeNode*> Targets;
  for (int i = 0; i < 20; ++i) {
    TDlgTreeNode* E = Add(Root, "E" + std::to_string(i));
    Targets.push_back(Add(E, "R" + std::to_string(i)));
  }
  for (int i = 0; i < 20; ++i) {
    TDlgTreeNode* Under = Add(Targets[static_cast<size_t>(i)], "X" + std::to_string(i));
    // Thirty links under each of 20 nodes, handed round the targets, so that branches point into
    // one another. That makes 20 + 20 + 20 + 600 = 660 counted nodes.
    for (int k = 0; k < 30; ++k)
      Add(Under, "L", Targets[static_cast<size_t>((i + k) % 20)]);
  }
  const int Made = Alive;
  Watch();
  Tree.reset();
  EXPECT_EQ(Alive, 0);
  EXPECT_EQ(Freed, Made);
  EXPECT_EQ(static_cast<int>(Mirror->Deleted.size()), Made + 1); // and "Root"
  EXPECT_TRUE(Mirror->Faults.empty());
}

TEST_F(DlgTreeTest, AChainOneHundredThousandDeepWalksDeletesAndCloses)
{
  // Deep enough that a recursive walk would risk running out of call stack. Middle is the node
  // made at i = 50000, with 50000 lines and Root above it.
  constexpr int Depth = 100000;
  TDlgTreeNode* Node = Root;
  TDlgTreeNode* Middle = nullptr;
  for (int i = 0; i < Depth; ++i) {
    Node = Add(Node, "n");
    if (i == Depth / 2)
      Middle = Node;
  }
  Add(Root, "LinkToDeep", Node);
  int Walked = 0;
  for (TDlgTreeNode* N = Tree->FirstTopLevel(); N; N = N->GetNext())
    ++Walked;
  EXPECT_EQ(Walked, Depth + 2);
  EXPECT_TRUE(Root->Contains(Node));
  // Removes the 50000 nodes from Middle down and also LinkToDeep, whose target is among them. That
  // leaves 50000 lines and Root, 50001 nodes, with one child under Root.
  Tree->DeleteNode(Middle);
  EXPECT_EQ(Tree->NodeCount(), Depth / 2 + 1);
  EXPECT_EQ(Root->ChildCount(), 1);
  auto Taken = Tree->TakeOut(Root->FirstChild());
  ASSERT_TRUE(Taken);
  Taken->PutBack();
  EXPECT_EQ(Tree->NodeCount(), Depth / 2 + 1);
  Tree.reset();
  EXPECT_EQ(Alive, 0);
}

TEST_F(DlgTreeTest, MovesASubtreeToTheEndOfAnotherNodesChildren)
{
  TDlgTreeNode* E1 = Add(Root, "E1");
  TDlgTreeNode* R1 = Add(E1, "R1");
  TDlgTreeNode* E2 = Add(R1, "E2");
  TDlgTreeNode* E3 = Add(Root, "E3");
  TDlgTreeNode* R3 = Add(E3, "R3");
  Add(R3, "LinkE2", E2);
  Watch();

  EXPECT_TRUE(Tree->MoveSubtree(R1, E3));
  EXPECT_EQ(Shape(), "Root\n E1\n E3\n  R3\n   LinkE2>E2\n  R1\n   E2\n");
  EXPECT_EQ(R1->Row(), 1);
  // Into its own subtree: refused, nothing told.
  const int Pairs = Mirror->Pairs;
  // A node can't hang below itself, as the branch would be cut off from Root. These calls return
  // false, whereas a move to the place the node already has returns true; neither sends a
  // notification.
  EXPECT_FALSE(Tree->MoveSubtree(R1, E2));
  EXPECT_FALSE(Tree->MoveSubtree(R1, R1));
  // Where it already is: nothing to do.
  EXPECT_TRUE(Tree->MoveSubtree(R1, E3));
  EXPECT_EQ(Mirror->Pairs, Pairs);
  // Back to its old place, and within one parent both ways.
  EXPECT_TRUE(Tree->MoveNode(R1, E1, 0));
  // The row counts places before the move: with E1 at 0 and E3 at 1, row 2 means the end, and E1
  // comes to stand at row 1.
  EXPECT_TRUE(Tree->MoveNode(E1, Root, 2));
  EXPECT_EQ(Shape(), "Root\n E3\n  R3\n   LinkE2>E2\n E1\n  R1\n   E2\n");
  EXPECT_TRUE(Tree->MoveNode(E1, Root, 0));
  EXPECT_EQ(Shape(), "Root\n E1\n  R1\n   E2\n E3\n  R3\n   LinkE2>E2\n");
  EXPECT_EQ(E2->Data()->OnDestroy.Count(), 1);
  ExpectConsistent();
}

TEST_F(DlgTreeTest, TakesOutWithTheLinksIntoItAndPutsEverythingBack)
{
  TDlgTreeNode* E1 = Add(Root, "E1");
  TDlgTreeNode* R1 = Add(E1, "R1");
  TDlgTreeNode* E2 = Add(R1, "E2");
  TDlgTreeNode* E3 = Add(Root, "E3");
  TDlgTreeNode* R3 = Add(E3, "R3");
  Add(R3, "a");
  Add(R3, "LinkE2", E2);
  Add(R3, "b");
  Add(R3, "LinkE2b", E2);
  Add(E2, "LinkR3", R3);
  const std::string Whole = Shape();
  Watch();

  // Six nodes leave: E1, R1, E2 and LinkR3 as the branch, and LinkE2 and LinkE2b because they
  // point into it. Taken holds them and nothing is freed, so Alive stays at 10 and no deletion is
  // told.
  auto Taken = Tree->TakeOut(E1);
  ASSERT_TRUE(Taken);
  EXPECT_EQ(Shape(), "Root\n E3\n  R3\n   a\n   b\n");
  EXPECT_EQ(Taken->Nodes().size(), 6u);
  EXPECT_FALSE(E2->IsInTree());
  EXPECT_EQ(Alive, 10);
  EXPECT_TRUE(Mirror->Deleted.empty());
  ExpectConsistent();

  // The two links must return to rows 1 and 3 of R3, between a and b and behind b, and follow E2
  // again.
  Taken->PutBack();
  EXPECT_EQ(Shape(), Whole);
  EXPECT_EQ(E2->Data()->OnDestroy.Count(), 2);
  ExpectConsistent();

  // Taken out again and dropped: freed like a delete, links and all.
  Taken = Tree->TakeOut(E1);
  // Dropping the handle frees the six nodes it holds: 10 - 6 = 4.
  Taken.reset();
  EXPECT_EQ(Shape(), "Root\n E3\n  R3\n   a\n   b\n");
  EXPECT_EQ(Alive, 4);
  ExpectConsistent();
}

// Links held out of the tree count for no target: alone, below a taken
// node, or with the very node they point at; put back, each follows its
// target again.
TEST_F(DlgTreeTest, AHeldLinkFollowsNoTargetUntilItIsPutBack)
{
  TDlgTreeNode* E1 = Add(Root, "E1");
  TDlgTreeNode* R1 = Add(E1, "R1");
  TDlgTreeNode* E2 = Add(Root, "E2");
  TDlgTreeNode* R2 = Add(E2, "R2");
  TDlgTreeNode* Alone = Add(E2, "AloneR1", R1);
  Add(R2, "BelowE1", E1);
  Add(R2, "BelowE1b", E1);
  TDlgTreeNode* WithIt = Add(R1, "WithE1", E1);
  const std::string Whole = Shape();
  Watch();
  // AloneR1 follows R1; BelowE1, BelowE1b and WithE1 follow E1. The take-outs below bring R1's
  // count from 1 to 0, then E1's from 3 to 1 and from 1 to 0.
  EXPECT_EQ(R1->Data()->OnDestroy.Count(), 1);
  EXPECT_EQ(E1->Data()->OnDestroy.Count(), 3);

  auto HeldAlone = Tree->TakeOut(Alone);
  EXPECT_EQ(R1->Data()->OnDestroy.Count(), 0);
  EXPECT_EQ(Alone->Data()->Target, nullptr);
  auto HeldBelow = Tree->TakeOut(R2);
  EXPECT_EQ(E1->Data()->OnDestroy.Count(), 1);
  auto HeldE1 = Tree->TakeOut(E1);
  EXPECT_EQ(E1->Data()->OnDestroy.Count(), 0);
  EXPECT_EQ(WithIt->Data()->Target, nullptr);
  EXPECT_EQ(Shape(), "Root\n E2\n");
  ExpectConsistent();

  // Put back in the reverse order of the take-outs, so each one finds the tree as it left it, with
  // its rows as they were.
  HeldE1->PutBack();
  HeldBelow->PutBack();
  HeldAlone->PutBack();
  EXPECT_EQ(Shape(), Whole);
  EXPECT_EQ(R1->Data()->OnDestroy.Count(), 1);
  EXPECT_EQ(E1->Data()->OnDestroy.Count(), 3);
  ExpectConsistent();

  // A target deleted for good (no undo could need the link back, but the
  // tree allows it) leaves the held link without one.
  HeldAlone = Tree->TakeOut(Alone);
  // BelowE1 and BelowE1b are in the tree and go with E1. AloneR1 is held, so it survives, but its
  // target R1 lay below E1 and is gone.
  Tree->DeleteNode(E1);
  HeldAlone->PutBack();
  EXPECT_EQ(Alone->Data()->Target, nullptr);
  EXPECT_EQ(Shape(), "Root\n E2\n  R2\n  AloneR1\n");
}

TEST_F(DlgTreeTest, AHeldLinkOnlyLosesItsTargetWhenTheTargetIsDeleted)
{
  TDlgTreeNode* E1 = Add(Root, "E1");
  TDlgTreeNode* E2 = Add(Root, "E2");
  TDlgTreeNode* R2 = Add(E2, "R2");
  TDlgTreeNode* Link = Add(R2, "LinkE1", E1);
  Watch();
  // In the tree the link would be deleted along with E1. Held, it stays and its target becomes
  // null, so it doesn't point at a freed node.
  auto Taken = Tree->TakeOut(R2);
  Tree->DeleteNode(E1);
  EXPECT_EQ(Link->Data()->Target, nullptr);
  EXPECT_EQ(Shape(), "Root\n E2\n");
  // A held node that the undo never gives back goes with the tree.
  Tree.reset();
  // The handle outlives its tree here; letting go of it afterwards must not free the nodes a
  // second time.
  Taken.reset();
  EXPECT_EQ(Alive, 0);
}

TEST_F(DlgTreeTest, AssignCopiesContentButNotPlaceOrKind)
{
  TDlgTreeNode* E1 = Add(Root, "E1");
  TDlgTreeNode* R1 = Add(E1, "R1");
  TDlgNode& Source = *E1->Data();
  Source.Speaker = "guard";
  Source.Animation = 7;
  Source.Active = "cond";
  Source.Script = "act";
  Source.Comment = "note";
  Source.Sound = "snd";
  Source.Quest = "q";
  Source.QuestEntry = 3;
  Source.Index = 9;
  Source.Text.StrRef = 12;
  Source.Text.SetString(0, "Hello");
  Source.Text.SetString(9, "Hallo");
  Source.LineExtras = std::make_shared<TDlgExtraBlock>();

  // Starts as a reply with index 4, unlike the source, so a kind or an index that was copied would
  // show.
  TDlgNode Copy;
  Copy.IsReply = true;
  Copy.Index = 4;
  Copy.Assign(Source);
  EXPECT_EQ(Copy.Speaker, "guard");
  EXPECT_EQ(Copy.Animation, 7u);
  EXPECT_EQ(Copy.Active, "cond");
  EXPECT_EQ(Copy.Script, "act");
  EXPECT_EQ(Copy.Comment, "note");
  EXPECT_EQ(Copy.Sound, "snd");
  EXPECT_EQ(Copy.Quest, "q");
  EXPECT_EQ(Copy.QuestEntry, 3u);
  EXPECT_EQ(Copy.Text.StrRef, 12);
  EXPECT_EQ(Copy.Text.GetString(9), "Hallo");
  // Both nodes point to one block of extras, so an edit inside it would show in both. The text is
  // separate: the change below leaves the source's Hello as it was.
  EXPECT_EQ(Copy.LineExtras, Source.LineExtras);
  EXPECT_TRUE(Copy.IsReply);
  EXPECT_FALSE(Copy.IsLink);
  EXPECT_EQ(Copy.Index, 4);
  EXPECT_EQ(Copy.Target, nullptr);
  EXPECT_EQ(Copy.TreeNode, nullptr);
  Copy.Text.SetString(0, "Changed");
  EXPECT_EQ(Source.Text.GetString(0), "Hello");
  (void)R1;
}

} // namespace

// Which image and caption a row shows, from its dialog node alone.
TEST(DlgTreeRows, TheImageAndCaptionOfEachKindOfRow)
{
  TDlgTree Tree;
  TDlgTreeNode* Root = Tree.AddChild(nullptr, nullptr);
  auto Line = [&](TDlgTreeNode* Parent, bool Reply, const char* Active, const char* Text,
                  TDlgTreeNode* LinkTo = nullptr) {
    auto Node = std::make_unique<TDlgNode>();
    Node->IsReply = Reply;
    Node->Active = Active;
    Node->Text.SetString(0, Text);
    if (LinkTo) {
      Node->IsLink = true;
      Node->SetTarget(LinkTo->Data());
    }
    return Tree.AddChild(Parent, std::move(Node));
  };
  TDlgTreeNode* Entry = Line(Root, false, "", "entry");
  TDlgTreeNode* Guarded = Line(Root, false, "cond", "guarded");
  TDlgTreeNode* Reply = Line(Entry, true, "", "reply");
  TDlgTreeNode* GuardedReply = Line(Entry, true, "cond", "guarded reply");
  struct TRow
  {
    const char* Name;
    TDlgTreeNode* Node;
    int Image;
    std::string Caption;
  };
  const TRow Rows[] = {
      {"the root", Root, imgNone, "Root"},
      {"an entry", Entry, imgEntry, "entry"},
      {"an entry with a condition", Guarded, imgEntryActive, "guarded"},
      {"a reply", Reply, imgReply, "reply"},
      {"a reply with a condition", GuardedReply, imgReply, "guarded reply"},
      // A link takes the image of its kind by its own condition, the caption
      // of its line whatever its own copy of the text says.
      {"a link to an entry", Line(Reply, false, "", "stale", Guarded), imgEntry, "guarded"},
      {"a link to an entry, with a condition", Line(Reply, false, "cond", "", Entry), imgEntryActive,
       "entry"},
      {"a link to a reply", Line(Guarded, true, "cond", "", Reply), imgReply, "reply"},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    // A condition changes the image of entries alone; replies give imgReply with or without one.
    // The selected image is the same for every row of the table, the root included.
    EXPECT_EQ(TreeImageOf(*Row.Node), Row.Image);
    EXPECT_EQ(TreeSelectedImageOf(*Row.Node), imgSelected);
    EXPECT_EQ(TreeCaptionOf(*Row.Node), Row.Caption);
  }
  // The numbers themselves are pinned as well, so a change to the values of the image constants
  // fails here.
  EXPECT_EQ(imgSelected, 22);
  EXPECT_EQ(imgEntryActive, 23);
  EXPECT_EQ(imgEntry, 24);
  EXPECT_EQ(imgReply, 25);
}
