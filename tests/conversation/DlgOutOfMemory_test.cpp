// Loading and freeing a conversation when memory runs out: the allocation
// that fails unwinds through the tree being built, and nothing on that way
// may allocate again (a second failure there ends the program). Every
// allocation of this test program goes through a counter that can be told to
// fail from the n-th allocation on, for good, as memory that is gone stays
// gone.
#include "Class_DlgLoader.h"
#include "Class_DlgTree.h"
#include "DlgTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

// Allocations left before every further one fails; negative: no limit.
long long AllocationsLeft = -1;
long long Allocations = 0;

void* Allocate(size_t Size)
{
  if (AllocationsLeft == 0)
    return nullptr;
  if (AllocationsLeft > 0)
    --AllocationsLeft;
  ++Allocations;
  return std::malloc(Size ? Size : 1);
}

} // namespace

void* operator new(size_t Size)
{
  if (void* P = Allocate(Size))
    return P;
  throw std::bad_alloc();
}
void* operator new[](size_t Size)
{
  return operator new(Size);
}
void* operator new(size_t Size, const std::nothrow_t&) noexcept
{
  return Allocate(Size);
}
void* operator new[](size_t Size, const std::nothrow_t&) noexcept
{
  return Allocate(Size);
}
void operator delete(void* P) noexcept
{
  std::free(P);
}
void operator delete[](void* P) noexcept
{
  std::free(P);
}
void operator delete(void* P, size_t) noexcept
{
  std::free(P);
}
void operator delete[](void* P, size_t) noexcept
{
  std::free(P);
}

namespace {

// Once told, fails every allocation from the n-th on while it lives.
struct TMemoryRunsOut
{
  TMemoryRunsOut() = default;
  explicit TMemoryRunsOut(long long After) { Arm(After); }
  ~TMemoryRunsOut() { AllocationsLeft = -1; }
  void Arm(long long After) { AllocationsLeft = After; }
};

// Shared lines, links to them, pointers back up the way and links that lead
// nowhere: every road of the loader allocates on the way.
std::unique_ptr<TGffFile> Conversation()
{
  std::vector<TLineDesc> Entries, Replies;
  for (int i = 0; i < 30; ++i) {
    Entries.push_back({"entry " + std::to_string(i), {{i}, {(i + 1) % 30}}, "note"});
    Replies.push_back({"reply " + std::to_string(i), {{i / 2 + 1}, {i, true}, {0}, {99, true}}});
  }
  Entries.back().Pointers.clear();
  return MakeDlg({{0}, {3}, {29}}, Entries, Replies);
}

TEST(DlgOutOfMemory, ALoadThatRunsOutLeavesNothingAndEndsInBadAlloc)
{
  const auto Gff = Conversation();
  long long Needed = 0;
  int64_t Nodes = 0;
  {
    TDlgTree Tree;
    TDlgFileValues Values;
    const long long Before = Allocations;
    ASSERT_EQ(LoadDialogTree(Gff.get(), Tree, Values), dlrOK);
    Needed = Allocations - Before;
    Nodes = Tree.NodeCount();
  }
  ASSERT_GT(Nodes, 100);
  // Memory runs out at every allocation of the load in turn.
  int Failed = 0;
  for (long long After = 0; After < Needed; ++After) {
    bool Threw = false;
    int64_t Left = -1;
    {
      TDlgTree Kept;
      TDlgFileValues Values;
      Values.DelayEntry = 77;
      try {
        // The tree that is being built is freed while memory is still out.
        TMemoryRunsOut Out;
        TDlgTree Tree;
        Out.Arm(After);
        try {
          LoadDialogTree(Gff.get(), Tree, Values);
        } catch (const std::bad_alloc&) {
          Left = Tree.NodeCount();
          throw;
        }
      } catch (const std::bad_alloc&) {
        Threw = true;
      }
      if (!Threw)
        continue;
      ++Failed;
      EXPECT_EQ(Left, 0) << "after " << After << " allocations";
      EXPECT_EQ(Values.DelayEntry, 77u);
    }
  }
  EXPECT_GT(Failed, 100);
}

TEST(DlgOutOfMemory, ATreeOfLinksIsClearedAndFreedWithoutMemory)
{
  const auto Gff = Conversation();
  auto Tree = std::make_unique<TDlgTree>();
  TDlgFileValues Values;
  ASSERT_EQ(LoadDialogTree(Gff.get(), *Tree, Values), dlrOK);
  auto Other = std::make_unique<TDlgTree>();
  ASSERT_EQ(LoadDialogTree(Gff.get(), *Other, Values), dlrOK);
  {
    TMemoryRunsOut Out(0);
    Tree->Clear();
    Other.reset();
  }
  EXPECT_EQ(Tree->NodeCount(), 0);
  EXPECT_EQ(Tree->FirstTopLevel(), nullptr);
}

} // namespace
