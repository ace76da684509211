// Speed of Copy Branch and Paste on a large conversation: a branch of 5,000
// lines with 500 links, half to lines of the branch and half to lines
// outside it, snapshotted, and pasted as one undoable step into the same
// conversation (the outside links follow their lines) and into another (the
// outside lines are copied).
#include "Class_DlgBranch.h"
#include "Class_DlgCommands.h"
#include "Class_DlgEdits.h"
#include "Class_DlgMarks.h"
#include "Class_DlgTree.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int BranchLines = 5000;
constexpr int LinkCount = 500;

// "Root" with two entries: the first carries the branch, three children a
// line, breadth first, links among its last lines; the second carries the
// entries that half of the links reach from inside the branch.
struct TBigConversation
{
  TDlgTree Tree;
  TDlgTreeNode* Root = nullptr;
  TDlgTreeNode* Branch = nullptr;

  TBigConversation()
  {
    Root = Tree.AddChild(nullptr, nullptr);
    Branch = AddDialogNode(Tree, Root);
    std::vector<TDlgTreeNode*> Lines{Branch};
    std::vector<TDlgTreeNode*> Entries{Branch};
    for (size_t i = 0; Lines.size() < BranchLines - LinkCount; ++i)
      for (int k = 0; k < 3 && Lines.size() < BranchLines - LinkCount; ++k) {
        TDlgTreeNode* Child = AddDialogNode(Tree, Lines[i]);
        Child->Data()->Text.SetString(0, "Line " + std::to_string(Lines.size()));
        Lines.push_back(Child);
        if (!Child->Data()->IsReply)
          Entries.push_back(Child);
      }
    TDlgTreeNode* Elsewhere = AddDialogNode(Tree, Root);
    TDlgTreeNode* Reply = AddDialogNode(Tree, Elsewhere);
    std::vector<TDlgTreeNode*> Outside;
    for (int i = 0; i < LinkCount / 2; ++i)
      Outside.push_back(AddDialogNode(Tree, Reply));
    // Links hang under replies of the branch, so they point at entries.
    std::vector<TDlgTreeNode*> Replies;
    for (TDlgTreeNode* Line : Lines)
      if (Line->Data()->IsReply)
        Replies.push_back(Line);
    for (int l = 0; l < LinkCount; ++l) {
      TDlgTreeNode* Under = Replies[static_cast<size_t>(l) * 7 % Replies.size()];
      TDlgTreeNode* Target = l % 2 ? Outside[static_cast<size_t>(l / 2)]
                                   : Entries[static_cast<size_t>(l) * 3 % Entries.size()];
      PasteDialogNode(Target, Under, true);
    }
  }
};

void BM_CopyBranch(benchmark::State& State)
{
  TBigConversation Big;
  TDlgMarks Marks;
  for (auto _ : State)
    benchmark::DoNotOptimize(Marks.CopyBranch(Big.Branch));
}
BENCHMARK(BM_CopyBranch)->Unit(benchmark::kMillisecond);

// Paste, undo and redo of the branch, the command freed at the end.
void PasteRound(benchmark::State& State, bool OtherTree)
{
  TBigConversation Big;
  TDlgTree Other;
  TDlgTreeNode* OtherRoot = Other.AddChild(nullptr, nullptr);
  TDlgTreeNode* Parent = OtherTree ? OtherRoot : Big.Root;
  TDlgMarks Marks;
  Marks.CopyBranch(Big.Branch);
  for (auto _ : State) {
    TDlgPasteInfo Info;
    auto Command = MakeMarkedPasteCommand(Marks, Parent, false, Info);
    Command->Redo();
    Command->Undo();
    Command->Redo();
    benchmark::DoNotOptimize(Info.CopiedTargets);
    State.PauseTiming();
    Command->Undo();
    Command.reset();
    State.ResumeTiming();
  }
}

void BM_PasteBranchSameConversation(benchmark::State& State)
{
  PasteRound(State, false);
}
BENCHMARK(BM_PasteBranchSameConversation)->Unit(benchmark::kMillisecond);

void BM_PasteBranchOtherConversation(benchmark::State& State)
{
  PasteRound(State, true);
}
BENCHMARK(BM_PasteBranchOtherConversation)->Unit(benchmark::kMillisecond);

} // namespace
