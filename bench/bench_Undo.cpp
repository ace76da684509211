// Speed of Delete and its undo through the window: a subtree of 5,000 nodes
// with 500 links into it from another branch, opened into the main window
// with every row shown, deleted as a step of the document's undo stack, then
// undone and redone with the window's actions. Each time covers the step and
// the view catching up with it.
#include "Class_DlgCommands.h"
#include "Class_DlgEdits.h"
#include "Class_DlgDocument.h"
#include "Class_DlgSave.h"
#include "Form_Murmelo.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTreeView>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct TfmMurmeloProbe
{
  static void Execute(TfmMurmelo& Form, TDlgRec& Rec, std::unique_ptr<TDlgCommand> Command)
  {
    Form.PushCommand(Rec, std::move(Command));
  }
  // What Open does after loading: the document current, the tab change run.
  static void ShowDocument(TfmMurmelo& Form)
  {
    Form.SetCurrentTab(0);
    Form.DlgTabsChange();
  }
};

namespace {

constexpr int SubtreeNodes = 5000;
constexpr int LinkCount = 500;

// "Root" with two entries: the first carries the subtree to delete, three
// children a node, breadth first; the second has fifty replies with ten
// links each to entries of the subtree.
std::unique_ptr<TDlgTree> BuildTree()
{
  auto Tree = std::make_unique<TDlgTree>();
  TDlgTreeNode* Root = Tree->AddChild(nullptr, nullptr);
  TDlgTreeNode* Doomed = AddDialogNode(*Tree, Root);
  std::vector<TDlgTreeNode*> Nodes{Doomed};
  std::vector<TDlgTreeNode*> Entries{Doomed};
  for (size_t i = 0; Nodes.size() < SubtreeNodes; ++i)
    for (int k = 0; k < 3 && Nodes.size() < SubtreeNodes; ++k) {
      TDlgTreeNode* Child = AddDialogNode(*Tree, Nodes[i]);
      Child->Data()->Text.SetString(0, "Line " + std::to_string(Nodes.size()));
      Nodes.push_back(Child);
      if (!Child->Data()->IsReply)
        Entries.push_back(Child);
    }
  TDlgTreeNode* Other = AddDialogNode(*Tree, Root);
  for (int r = 0; r < LinkCount / 10; ++r) {
    TDlgTreeNode* Reply = AddDialogNode(*Tree, Other);
    for (int l = 0; l < 10; ++l)
      PasteDialogNode(Entries[static_cast<size_t>(r * 10 + l) * 3 % Entries.size()], Reply, true);
  }
  return Tree;
}

// The window with the conversation open and every row shown.
struct TOpenWindow
{
  std::unique_ptr<TfmMurmelo> Form = std::make_unique<TfmMurmelo>();
  TDlgRec* Rec = nullptr;
  TDlgTreeNode* Doomed = nullptr;
  int64_t Nodes = 0;

  explicit TOpenWindow(benchmark::State& State)
  {
    const std::string FileName = QDir::temp().filePath(QStringLiteral("bench_Undo.dlg")).toStdString();
    if (SaveDialogAsFile(*BuildTree(), TDlgFileValues(), FileName) != rcOK) {
      State.SkipWithError("cannot write the conversation");
      return;
    }
    auto File = std::make_shared<TKovaFile>();
    const bool Opened = File->Open(FileName) == rcOK;
    std::remove(FileName.c_str());
    if (!Opened) {
      State.SkipWithError("cannot read the conversation");
      return;
    }
    Form->show();
    Form->LoadDialog(File, {});
    TfmMurmeloProbe::ShowDocument(*Form);
    Rec = Form->DocumentAt(0);
    if (!Rec) {
      State.SkipWithError("not loaded");
      return;
    }
    Rec->TreeView->expandAll();
    Show();
    Doomed = DialogRoot(*Rec->Tree)->FirstChild();
    Nodes = Rec->Tree->NodeCount();
  }
  void Show()
  {
    Rec->TreeView->viewport()->repaint();
    QApplication::processEvents();
  }
  void Delete()
  {
    TfmMurmeloProbe::Execute(*Form, *Rec, MakeDeleteCommand(Doomed));
    Show();
  }
  void Step(QAction* Action)
  {
    Action->trigger();
    Show();
  }
};

// The Delete itself, pushed onto the stack (which runs it).
void BM_DeletePushed(benchmark::State& State)
{
  TOpenWindow Window(State);
  if (!Window.Rec)
    return;
  for (auto _ : State) {
    Window.Delete();
    State.PauseTiming();
    State.counters["removed"] = static_cast<double>(Window.Nodes - Window.Rec->Tree->NodeCount());
    Window.Step(Window.Form->actUndo);
    State.ResumeTiming();
  }
}
BENCHMARK(BM_DeletePushed)->Unit(benchmark::kMillisecond);

void BM_DeleteUndone(benchmark::State& State)
{
  TOpenWindow Window(State);
  if (!Window.Rec)
    return;
  Window.Delete();
  for (auto _ : State) {
    Window.Step(Window.Form->actUndo);
    State.PauseTiming();
    if (Window.Rec->Tree->NodeCount() != Window.Nodes) {
      State.SkipWithError("not every node came back");
      break;
    }
    Window.Step(Window.Form->actRedo);
    State.ResumeTiming();
  }
}
BENCHMARK(BM_DeleteUndone)->Unit(benchmark::kMillisecond);

void BM_DeleteRedone(benchmark::State& State)
{
  TOpenWindow Window(State);
  if (!Window.Rec)
    return;
  Window.Delete();
  Window.Step(Window.Form->actUndo);
  for (auto _ : State) {
    Window.Step(Window.Form->actRedo);
    State.PauseTiming();
    Window.Step(Window.Form->actUndo);
    State.ResumeTiming();
  }
}
BENCHMARK(BM_DeleteRedone)->Unit(benchmark::kMillisecond);

} // namespace
