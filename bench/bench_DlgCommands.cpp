// Speed of Delete on a large conversation: a subtree of 5,000 nodes with 500
// links into it from another branch, deleted for good by the tree, and
// deleted, undone and redone as an undoable command.
#include "Class_DlgCommands.h"
#include "Class_DlgEdits.h"
#include "Class_DlgTree.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int SubtreeNodes = 5000;
constexpr int LinkCount = 500;

// "Root" with two entries: the first carries the subtree to delete, three
// children a node, breadth first; the second has fifty replies with ten
// links each to entries of the subtree.
struct TBigConversation
{
  TDlgTree Tree;
  TDlgTreeNode* Doomed = nullptr;

  TBigConversation()
  {
    TDlgTreeNode* Root = Tree.AddChild(nullptr, nullptr);
    Doomed = AddDialogNode(Tree, Root);
    std::vector<TDlgTreeNode*> Nodes{Doomed};
    std::vector<TDlgTreeNode*> Entries{Doomed};
    for (size_t i = 0; Nodes.size() < SubtreeNodes; ++i)
      for (int k = 0; k < 3 && Nodes.size() < SubtreeNodes; ++k) {
        TDlgTreeNode* Child = AddDialogNode(Tree, Nodes[i]);
        Child->Data()->Text.SetString(0, "Line " + std::to_string(Nodes.size()));
        Nodes.push_back(Child);
        if (!Child->Data()->IsReply)
          Entries.push_back(Child);
      }
    TDlgTreeNode* Other = AddDialogNode(Tree, Root);
    for (int r = 0; r < LinkCount / 10; ++r) {
      TDlgTreeNode* Reply = AddDialogNode(Tree, Other);
      for (int l = 0; l < 10; ++l)
        PasteDialogNode(Entries[static_cast<size_t>(r * 10 + l) * 3 % Entries.size()], Reply, true);
    }
  }
};

void BM_TreeDeleteSubtree(benchmark::State& State)
{
  for (auto _ : State) {
    State.PauseTiming();
    auto Big = std::make_unique<TBigConversation>();
    State.ResumeTiming();
    Big->Tree.DeleteNode(Big->Doomed);
    State.PauseTiming();
    Big.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_TreeDeleteSubtree)->Unit(benchmark::kMicrosecond);

// The first Redo of Delete: the subtree and its links leave the tree, kept.
void BM_DeleteCommand(benchmark::State& State)
{
  TBigConversation Big;
  auto Delete = MakeDeleteCommand(Big.Doomed);
  const int64_t Before = Big.Tree.NodeCount();
  Delete->Redo();
  // Every node of the subtree and every link into it.
  State.counters["removed"] = static_cast<double>(Before - Big.Tree.NodeCount());
  Delete->Undo();
  for (auto _ : State) {
    Delete->Redo();
    State.PauseTiming();
    Delete->Undo();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_DeleteCommand)->Unit(benchmark::kMicrosecond);

// Undo of Delete: every node and link back in its place.
void BM_DeleteUndo(benchmark::State& State)
{
  TBigConversation Big;
  auto Delete = MakeDeleteCommand(Big.Doomed);
  for (auto _ : State) {
    State.PauseTiming();
    Delete->Redo();
    State.ResumeTiming();
    Delete->Undo();
  }
}
BENCHMARK(BM_DeleteUndo)->Unit(benchmark::kMicrosecond);

// Freeing a done Delete: the held nodes go for good.
void BM_DeleteCommandFreed(benchmark::State& State)
{
  for (auto _ : State) {
    State.PauseTiming();
    auto Big = std::make_unique<TBigConversation>();
    auto Delete = MakeDeleteCommand(Big->Doomed);
    Delete->Redo();
    State.ResumeTiming();
    Delete.reset();
    State.PauseTiming();
    Big.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_DeleteCommandFreed)->Unit(benchmark::kMicrosecond);

} // namespace
