#include "Class_DlgTree.h"

#include "Header_KovaErrors.h"

#include <algorithm>
#include <array>
#include <utility>

template <class F> void TDlgTree::Tell(F&& Call)
{
  if (FObservers.empty())
    return;
  // An observer may leave the tree from within its call, so the calls go
  // down a copy: on the stack for the few observers a tree has, so that a
  // Clear while a failed allocation unwinds allocates nothing here either.
  constexpr size_t Few = 8;
  if (FObservers.size() <= Few) {
    std::array<TDlgTreeObserver*, Few> Observers{};
    const size_t Count = FObservers.size();
    std::copy(FObservers.begin(), FObservers.end(), Observers.begin());
    for (size_t i = 0; i < Count; ++i)
      Call(Observers[i]);
    return;
  }
  const std::vector<TDlgTreeObserver*> Observers = FObservers;
  for (TDlgTreeObserver* Observer : Observers)
    Call(Observer);
}

// ---------------------------------------------------------------------------
// TDlgTreeNode

TDlgTreeNode::TDlgTreeNode(TDlgTree* Tree, std::unique_ptr<TDlgNode> Data)
    : FTree(Tree), FData(std::move(Data))
{
  if (FData)
    FData->TreeNode = this;
}

TDlgTreeNode::~TDlgTreeNode() = default;

TDlgTreeNode* TDlgTreeNode::Parent() const
{
  return FParent == FTree->FTop ? nullptr : FParent;
}

TDlgTreeNode* TDlgTreeNode::Child(int Row) const
{
  if (Row < 0 || Row >= ChildCount())
    return nullptr;
  return FChildren[static_cast<size_t>(Row)];
}

TDlgTreeNode* TDlgTreeNode::NextSibling() const
{
  return FParent ? FParent->Child(FRow + 1) : nullptr;
}

TDlgTreeNode* TDlgTreeNode::PrevSibling() const
{
  return FParent ? FParent->Child(FRow - 1) : nullptr;
}

TDlgTreeNode* TDlgTreeNode::GetNext() const
{
  if (!FChildren.empty())
    return FChildren.front();
  for (const TDlgTreeNode* Node = this; Node && Node->FParent; Node = Node->FParent)
    if (TDlgTreeNode* Next = Node->NextSibling())
      return Next;
  return nullptr;
}

bool TDlgTreeNode::Contains(const TDlgTreeNode* Node) const
{
  for (; Node; Node = Node->FParent)
    if (Node == this)
      return true;
  return false;
}

// ---------------------------------------------------------------------------
// Gathering what a delete or a take-out removes

// The link whose TargetDestroying an observer is; nullptr for any other observer.
static TDlgNode* LinkOf(const TMethod& Observer)
{
  static const TMethod Probe =
      TMultiNotifyEvent::Bind<&TDlgNode::TargetDestroying>(static_cast<TDlgNode*>(nullptr));
  return Observer.Code == Probe.Code ? static_cast<TDlgNode*>(Observer.Data) : nullptr;
}

// The nodes one delete or take-out removes: the subtrees asked for and,
// until nothing more is added, every link in the tree to a gathered node with
// the link's own subtree. Marks each gathered node; Release clears the marks.
struct TDlgNodeSet
{
  std::vector<TDlgTreeNode*> Nodes;
  // The first node of each gathered subtree, in gathering order.
  std::vector<TDlgTreeNode*> Roots;

  void Gather(TDlgTreeNode* Root)
  {
    if (Root->FGathered)
      return;
    Roots.push_back(Root);
    const size_t Start = Nodes.size();
    Root->FGathered = true;
    Nodes.push_back(Root);
    // The gathered list is its own work list: each node adds its children.
    for (size_t i = Start; i < Nodes.size(); ++i)
      for (TDlgTreeNode* Child : Nodes[i]->FChildren)
        if (!Child->FGathered) {
          Child->FGathered = true;
          Nodes.push_back(Child);
        }
  }

  void AddLinks()
  {
    for (size_t i = 0; i < Nodes.size(); ++i) {
      const TDlgNode* Data = Nodes[i]->Data();
      if (!Data)
        continue;
      for (int k = 0; k < Data->OnDestroy.Count(); ++k) {
        const TDlgNode* Link = LinkOf(Data->OnDestroy.GetObserver(k));
        // Only links in the tree: one held by an undo follows no target.
        if (Link && Link->TreeNode && Link->TreeNode->FState == TDlgTreeNode::stLive)
          Gather(Link->TreeNode);
      }
    }
  }

  void Release()
  {
    for (TDlgTreeNode* Node : Nodes)
      Node->FGathered = false;
  }

  // Frees gathered nodes that have left their tree. Every one is told to
  // Tree's observers first (when there is a tree), then the dialog nodes go
  // (a link told of its target's end now finds its own node going and does
  // nothing), then the tree nodes.
  void Free(TDlgTree* Tree)
  {
    for (TDlgTreeNode* Node : Nodes)
      Node->FState = TDlgTreeNode::stDying;
    // A held link whose target goes for good comes back without one.
    if (Tree)
      for (TDlgTakenNodes* Taken : Tree->FTaken)
        std::erase_if(Taken->FTargets, [](const std::pair<TDlgNode*, TDlgNode*>& Held) {
          return Held.second->TreeNode->FState == TDlgTreeNode::stDying;
        });
    if (Tree)
      for (TDlgTreeNode* Node : Nodes)
        Tree->Tell([Node](TDlgTreeObserver* O) { O->NodeDeleting(Node); });
    for (TDlgTreeNode* Node : Nodes)
      Node->FData.reset();
    for (TDlgTreeNode* Node : Nodes)
      delete Node;
    Nodes.clear();
    Roots.clear();
  }
};

// ---------------------------------------------------------------------------
// TDlgTree

TDlgTree::TDlgTree() : FTop(new TDlgTreeNode(this, nullptr)) {}

TDlgTree::~TDlgTree()
{
  Clear();
  for (TDlgTakenNodes* Taken : FTaken)
    Taken->FTree = nullptr;
  FTaken.clear();
  Tell([this](TDlgTreeObserver* O) { O->TreeDestroying(this); });
  FObservers.clear();
  delete FTop;
}

void TDlgTree::AddObserver(TDlgTreeObserver* Observer)
{
  if (Observer && std::find(FObservers.begin(), FObservers.end(), Observer) == FObservers.end())
    FObservers.push_back(Observer);
}

void TDlgTree::RemoveObserver(TDlgTreeObserver* Observer)
{
  std::erase(FObservers, Observer);
}

TDlgTreeNode* TDlgTree::Visible(TDlgTreeNode* Parent)
{
  return Parent && Parent == Parent->FTree->FTop ? nullptr : Parent;
}

void TDlgTree::Renumber(TDlgTreeNode* Parent, int From)
{
  for (size_t i = static_cast<size_t>(From); i < Parent->FChildren.size(); ++i)
    Parent->FChildren[i]->FRow = static_cast<int>(i);
}

TDlgTreeNode* TDlgTree::AddChild(TDlgTreeNode* Parent, std::unique_ptr<TDlgNode> Data)
{
  return InsertChild(Parent, Outer(Parent)->ChildCount(), std::move(Data));
}

TDlgTreeNode* TDlgTree::InsertChild(TDlgTreeNode* Parent, int Row, std::unique_ptr<TDlgNode> Data)
{
  TDlgTreeNode* Outside = Outer(Parent);
  KOVA_ASSERT(Outside->FTree == this && Outside->FState == TDlgTreeNode::stLive,
              "The parent is not a node of this tree.");
  KOVA_ASSERT(Row >= 0 && Row <= Outside->ChildCount(), "Row out of range.");
  // Room first, so that nothing fails once the node is made.
  ReserveChildren(Outside, 1);
  auto* Node = new TDlgTreeNode(this, std::move(Data));
  InsertRun(Outside, Row, std::span<TDlgTreeNode* const>(&Node, 1));
  ++FLiveCount;
  return Node;
}

void TDlgTree::ReserveChildren(TDlgTreeNode* Parent, int Count)
{
  std::vector<TDlgTreeNode*>& Children = Outer(Parent)->FChildren;
  if (Count > 0)
    Children.reserve(Children.size() + static_cast<size_t>(Count));
}

void TDlgTree::ReserveChildren(TDlgTreeNode* Parent, size_t More)
{
  std::vector<TDlgTreeNode*>& Children = Parent->FChildren;
  if (Children.capacity() - Children.size() < More)
    Children.reserve(std::max(Children.size() + More, 2 * Children.capacity()));
}

void TDlgTree::InsertRun(TDlgTreeNode* Parent, int Row, std::span<TDlgTreeNode* const> Nodes)
{
  // Before the observers are told: a failure leaves no row half inserted.
  ReserveChildren(Parent, Nodes.size());
  const int Last = Row + static_cast<int>(Nodes.size()) - 1;
  TDlgTreeNode* Shown = Visible(Parent);
  Tell([&](TDlgTreeObserver* O) { O->BeforeInsertRows(Shown, Row, Last); });
  for (TDlgTreeNode* Node : Nodes)
    Node->FParent = Parent;
  Parent->FChildren.insert(Parent->FChildren.begin() + Row, Nodes.begin(), Nodes.end());
  Renumber(Parent, Row);
  Tell([&](TDlgTreeObserver* O) { O->AfterInsertRows(Shown, Row, Last); });
}

void TDlgTree::RemoveRun(TDlgTreeNode* Parent, int First, int Last)
{
  TDlgTreeNode* Shown = Visible(Parent);
  Tell([&](TDlgTreeObserver* O) { O->BeforeRemoveRows(Shown, First, Last); });
  auto& Children = Parent->FChildren;
  Children.erase(Children.begin() + First, Children.begin() + Last + 1);
  Renumber(Parent, First);
  Tell([&](TDlgTreeObserver* O) { O->AfterRemoveRows(Shown, First, Last); });
}

void TDlgTree::NodeChanged(TDlgTreeNode* Node)
{
  if (!Node || Node->FTree != this || !Node->IsInTree())
    return;
  Tell([Node](TDlgTreeObserver* O) { O->NodeChanged(Node); });
  // Every observer of a line's OnDestroy is a link to it: the links are
  // found without a walk of the tree.
  const TDlgNode* Data = Node->Data();
  if (!Data)
    return;
  for (int k = 0; k < Data->OnDestroy.Count(); ++k) {
    const TDlgNode* Link = LinkOf(Data->OnDestroy.GetObserver(k));
    if (Link && Link->TreeNode && Link->TreeNode->IsInTree()) {
      TDlgTreeNode* Shown = Link->TreeNode;
      Tell([Shown](TDlgTreeObserver* O) { O->NodeChanged(Shown); });
    }
  }
}

// Takes the gathered nodes that are in this tree out of their parents. Only
// the outermost ones leave a parent; they go run by run, the highest rows of
// a parent first, so the rows told stay true for the runs still to come.
void TDlgTree::RemoveGathered(const std::vector<TDlgTreeNode*>& Roots, TDlgTakenNodes* Taken)
{
  std::vector<TDlgTreeNode*> Outermost;
  for (TDlgTreeNode* Root : Roots)
    if (Root->FState == TDlgTreeNode::stLive && !Root->FParent->FGathered)
      Outermost.push_back(Root);
  std::sort(Outermost.begin(), Outermost.end(), [](const TDlgTreeNode* A, const TDlgTreeNode* B) {
    if (A->FParent != B->FParent)
      return std::less<>()(A->FParent, B->FParent);
    return A->FRow > B->FRow;
  });
  for (size_t i = 0; i < Outermost.size();) {
    TDlgTreeNode* Parent = Outermost[i]->FParent;
    size_t End = i + 1;
    while (End < Outermost.size() && Outermost[End]->FParent == Parent)
      ++End;
    if (FObservers.empty() && !Taken) {
      // Nobody watches the rows: one pass over the children, however many
      // runs (a line with thousands of dropped links).
      std::erase_if(Parent->FChildren, [](const TDlgTreeNode* Child) { return Child->FGathered; });
      Renumber(Parent, 0);
      i = End;
      continue;
    }
    while (i < End) {
      const int Last = Outermost[i]->FRow;
      int First = Last;
      while (i + 1 < End && Outermost[i + 1]->FRow == First - 1) {
        ++i;
        --First;
      }
      ++i;
      if (Taken)
        Taken->FRuns.push_back({Parent, First,
                                std::vector<TDlgTreeNode*>(Parent->FChildren.begin() + First,
                                                           Parent->FChildren.begin() + Last + 1)});
      RemoveRun(Parent, First, Last);
    }
  }
}

void TDlgTree::DeleteNode(TDlgTreeNode* Node)
{
  DeleteNodes({Node});
}

void TDlgTree::DeleteNodes(const std::vector<TDlgTreeNode*>& Nodes)
{
  TDlgNodeSet Set;
  for (TDlgTreeNode* Node : Nodes)
    if (Node && Node != FTop && Node->FTree == this && Node->FState == TDlgTreeNode::stLive)
      Set.Gather(Node);
  if (Set.Nodes.empty())
    return;
  Set.AddLinks();
  RemoveGathered(Set.Roots, nullptr);
  FLiveCount -= static_cast<int64_t>(Set.Nodes.size());
  Set.Release();
  Set.Free(this);
}

void TDlgTree::Clear()
{
  // Every node goes, so nothing is gathered: the walks below follow the
  // tree's own links and allocate nothing, and a tree may be cleared (and
  // destroyed) while a failed allocation unwinds. The steps are those of any
  // delete: the rows go, each node is told, the dialog nodes are freed (a
  // link told of its target's end finds its own node dying), then the tree
  // nodes. Links held by an undo only lose their targets.
  if (FTop->FChildren.empty())
    return;
  const int Last = TopLevelCount() - 1;
  Tell([Last](TDlgTreeObserver* O) { O->BeforeRemoveRows(nullptr, 0, Last); });
  // Moved, not copied. With the top level empty, a walk from a top-level
  // node by GetNext ends with its subtree.
  const std::vector<TDlgTreeNode*> Top = std::move(FTop->FChildren);
  FTop->FChildren.clear();
  FLiveCount = 0;
  Tell([Last](TDlgTreeObserver* O) { O->AfterRemoveRows(nullptr, 0, Last); });
  for (TDlgTreeNode* Subtree : Top)
    for (TDlgTreeNode* Node = Subtree; Node; Node = Node->GetNext())
      Node->FState = TDlgTreeNode::stDying;
  if (!FObservers.empty())
    for (TDlgTreeNode* Subtree : Top)
      for (TDlgTreeNode* Node = Subtree; Node; Node = Node->GetNext())
        Tell([Node](TDlgTreeObserver* O) { O->NodeDeleting(Node); });
  for (TDlgTreeNode* Subtree : Top)
    for (TDlgTreeNode* Node = Subtree; Node; Node = Node->GetNext())
      Node->FData.reset();
  // Bottom up, each node's children taken off its list first.
  for (TDlgTreeNode* Subtree : Top) {
    TDlgTreeNode* Node = Subtree;
    while (Node) {
      if (!Node->FChildren.empty()) {
        TDlgTreeNode* Child = Node->FChildren.back();
        Node->FChildren.pop_back();
        Node = Child;
        continue;
      }
      TDlgTreeNode* Up = Node == Subtree ? nullptr : Node->FParent;
      delete Node;
      Node = Up;
    }
  }
}

bool TDlgTree::MoveSubtree(TDlgTreeNode* Node, TDlgTreeNode* NewParent)
{
  return MoveNode(Node, NewParent, Outer(NewParent)->ChildCount());
}

bool TDlgTree::MoveNode(TDlgTreeNode* Node, TDlgTreeNode* NewParent, int DestRow)
{
  TDlgTreeNode* Dest = Outer(NewParent);
  if (!Node || Node == FTop || Node->FTree != this || !Node->IsInTree() || Dest->FTree != this ||
      Dest->FState != TDlgTreeNode::stLive || Node->Contains(Dest) || DestRow < 0 ||
      DestRow > Dest->ChildCount())
    return false;
  TDlgTreeNode* Source = Node->FParent;
  const int Row = Node->FRow;
  if (Source == Dest && (DestRow == Row || DestRow == Row + 1))
    return true;
  TDlgTreeNode* ShownSource = Visible(Source);
  TDlgTreeNode* ShownDest = Visible(Dest);
  Tell([&](TDlgTreeObserver* O) { O->BeforeMoveRows(ShownSource, Row, Row, ShownDest, DestRow); });
  Source->FChildren.erase(Source->FChildren.begin() + Row);
  Renumber(Source, Row);
  const int At = (Source == Dest && DestRow > Row) ? DestRow - 1 : DestRow;
  Dest->FChildren.insert(Dest->FChildren.begin() + At, Node);
  Node->FParent = Dest;
  Renumber(Dest, At);
  Tell([&](TDlgTreeObserver* O) { O->AfterMoveRows(ShownSource, Row, Row, ShownDest, DestRow); });
  return true;
}

std::unique_ptr<TDlgTakenNodes> TDlgTree::TakeOut(TDlgTreeNode* Node)
{
  if (!Node || Node == FTop || Node->FTree != this || !Node->IsInTree())
    return nullptr;
  TDlgNodeSet Set;
  Set.Gather(Node);
  Set.AddLinks();
  std::unique_ptr<TDlgTakenNodes> Taken(new TDlgTakenNodes());
  Taken->FTree = this;
  Taken->FNode = Node;
  RemoveGathered(Set.Roots, Taken.get());
  FLiveCount -= static_cast<int64_t>(Set.Nodes.size());
  Set.Release();
  for (TDlgTreeNode* Taken1 : Set.Nodes)
    Taken1->FState = TDlgTreeNode::stTaken;
  // A held link counts for no target (its target's Delete asks about the
  // links in the tree). Last gathered first: a target's links leave its
  // event from its end.
  for (auto It = Set.Nodes.rbegin(); It != Set.Nodes.rend(); ++It)
    if (TDlgNode* Link = (*It)->Data(); Link && Link->Target) {
      Taken->FTargets.emplace_back(Link, Link->Target);
      Link->SetTarget(nullptr);
    }
  Taken->FNodes = std::move(Set.Nodes);
  FTaken.push_back(Taken.get());
  return Taken;
}

// ---------------------------------------------------------------------------
// TDlgTakenNodes

void TDlgTakenNodes::PutBack()
{
  if (!FTree || FNodes.empty())
    return;
  for (TDlgTreeNode* Node : FNodes)
    Node->FState = TDlgTreeNode::stLive;
  for (auto Run = FRuns.rbegin(); Run != FRuns.rend(); ++Run)
    FTree->InsertRun(Run->Parent, Run->First, Run->Nodes);
  FTree->FLiveCount += static_cast<int64_t>(FNodes.size());
  // Every target is in the tree again: the steps that took any of them out
  // later were undone first.
  for (auto It = FTargets.rbegin(); It != FTargets.rend(); ++It)
    It->first->SetTarget(It->second);
  FTargets.clear();
  FRuns.clear();
  FNodes.clear();
  FNode = nullptr;
}

TDlgTakenNodes::~TDlgTakenNodes()
{
  if (FTree)
    std::erase(FTree->FTaken, this);
  if (FNodes.empty())
    return;
  // Links pasted meanwhile to a held node go with it, like any link to a
  // node that is deleted; the held nodes themselves left the tree already.
  TDlgNodeSet Set;
  for (TDlgTreeNode* Node : FNodes)
    Set.Gather(Node);
  Set.AddLinks();
  if (FTree) {
    const int64_t Before = static_cast<int64_t>(Set.Nodes.size());
    FTree->RemoveGathered(Set.Roots, nullptr);
    FTree->FLiveCount -= Before - static_cast<int64_t>(FNodes.size());
  }
  Set.Release();
  Set.Free(FTree);
}

// ---------------------------------------------------------------------------
// What a row shows

std::string TreeCaptionOf(const TDlgTreeNode& Node)
{
  const TDlgNode* Data = Node.Data();
  if (!Data)
    return "Root";
  if (Data->IsLink && Data->Target)
    Data = Data->Target;
  return Data->Text.GetDefault();
}

int TreeImageOf(const TDlgTreeNode& Node)
{
  const TDlgNode* Data = Node.Data();
  if (!Data)
    return imgNone;
  if (Data->IsReply)
    return imgReply;
  return Data->Active.empty() ? imgEntry : imgEntryActive;
}
