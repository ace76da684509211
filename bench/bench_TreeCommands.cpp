// Speed of the tree commands in the window, on the offscreen platform:
// Expand All and Collapse All on a conversation of 20,000 nodes with 2,000
// links, and Delete (answered Yes) of a subtree of 5,000 nodes with 500 links
// into it from another branch, shown fully expanded. Each time covers the
// command and the view's layout and paint that follow it, which is where a
// view freezes when it handles a change row by row.
#include "Class_Dialogs.h"
#include "Class_DlgEdits.h"
#include "Class_DlgDocument.h"
#include "Class_DlgSave.h"
#include "Form_Murmelo.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct TfmMurmeloProbe
{
  static void Select(TfmMurmelo& Form, TDlgTreeNode* Node) { Form.SelectTreeNode(Node); }
};

namespace {

// Answers every question with Yes and shows nothing.
class TYesDialogs : public TDialogs
{
public:
  TModalResult MessageBox(QWidget*, TMsgKind, const QString&, const QString&, TMsgButtons) override
  {
    return mrYes;
  }
  QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString SaveFileName(QWidget*, const QString&, const QString&, const QString&, bool) override { return {}; }
  QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
  int RunModal(QDialog&) override { return 0; }
};

uint32_t Seed = 12345;
size_t Random(size_t Below)
{
  Seed = Seed * 1103515245u + 12345u;
  return static_cast<size_t>((Seed >> 8) % Below);
}

void SetText(TDlgTreeNode* Node, int Number)
{
  Node->Data()->Text.SetString(0, "A line of a conversation, of ordinary length, number " +
                                      std::to_string(Number));
}

// 20,000 nodes: ordinary lines below random earlier ones (the uneven breadth
// and depth of a real conversation), then 2,000 links to random lines.
std::unique_ptr<TDlgTree> WideTree()
{
  auto Tree = std::make_unique<TDlgTree>();
  TDlgTreeNode* Root = Tree->AddChild(nullptr, nullptr);
  std::vector<TDlgTreeNode*> Lines[2];
  for (int i = 0; i < 18000; ++i) {
    const size_t Pool = Lines[0].size() + Lines[1].size();
    TDlgTreeNode* Parent = Root;
    if (Pool > 0 && Random(20) != 0) {
      const size_t Pick = Random(Pool);
      Parent = Pick < Lines[0].size() ? Lines[0][Pick] : Lines[1][Pick - Lines[0].size()];
    }
    TDlgTreeNode* Line = AddDialogNode(*Tree, Parent);
    SetText(Line, i);
    Lines[Line->Data()->IsReply].push_back(Line);
  }
  for (int i = 0; i < 2000; ++i) {
    TDlgTreeNode* Parent = Lines[i % 2][Random(Lines[i % 2].size())];
    const bool Reply = !Parent->Data()->IsReply;
    PasteDialogNode(Lines[Reply][Random(Lines[Reply].size())], Parent, true);
  }
  return Tree;
}

// "Root" with two entries: the first carries the subtree to delete, three
// children a node, breadth first; the second has fifty replies with ten
// links each to entries of the subtree.
std::unique_ptr<TDlgTree> LinkedSubtree()
{
  auto Tree = std::make_unique<TDlgTree>();
  TDlgTreeNode* Root = Tree->AddChild(nullptr, nullptr);
  TDlgTreeNode* Doomed = AddDialogNode(*Tree, Root);
  std::vector<TDlgTreeNode*> Nodes{Doomed};
  std::vector<TDlgTreeNode*> Entries{Doomed};
  for (size_t i = 0; Nodes.size() < 5000; ++i)
    for (int k = 0; k < 3 && Nodes.size() < 5000; ++k) {
      TDlgTreeNode* Child = AddDialogNode(*Tree, Nodes[i]);
      SetText(Child, static_cast<int>(Nodes.size()));
      Nodes.push_back(Child);
      if (!Child->Data()->IsReply)
        Entries.push_back(Child);
    }
  TDlgTreeNode* Other = AddDialogNode(*Tree, Root);
  for (int r = 0; r < 50; ++r) {
    TDlgTreeNode* Reply = AddDialogNode(*Tree, Other);
    for (int l = 0; l < 10; ++l)
      PasteDialogNode(Entries[static_cast<size_t>(r * 10 + l) * 3 % Entries.size()], Reply, true);
  }
  return Tree;
}

// A conversation saved as a file, opened into a window that is shown.
struct TOpenWindow
{
  std::string FileName;
  std::unique_ptr<TfmMurmelo> Form;
  TDlgRec* Rec = nullptr;

  TOpenWindow(TDlgTree& Tree, const char* Name)
      : FileName(QDir::temp().filePath(QString::fromLatin1(Name)).toStdString())
  {
    if (SaveDialogAsFile(Tree, TDlgFileValues(), FileName) != rcOK)
      return;
    auto File = std::make_shared<TKovaFile>();
    if (File->Open(FileName) != rcOK)
      return;
    Form = std::make_unique<TfmMurmelo>();
    Form->resize(900, 800);
    Form->show();
    Form->LoadDialog(File, {});
    Rec = Form->DocumentAt(0);
    QApplication::processEvents();
  }
  ~TOpenWindow()
  {
    Form.reset();
    std::remove(FileName.c_str());
  }

  // Lays out and paints what the view shows now.
  void Show() const
  {
    Rec->TreeView->viewport()->repaint();
    QApplication::processEvents();
  }
};

void BM_ExpandAll(benchmark::State& State)
{
  TOpenWindow Window(*WideTree(), "bench_TreeCommands_wide.dlg");
  if (!Window.Rec) {
    State.SkipWithError("not opened");
    return;
  }
  for (auto _ : State) {
    State.PauseTiming();
    Window.Form->actCollapse->trigger();
    Window.Show();
    State.ResumeTiming();
    Window.Form->actExpand->trigger();
    Window.Rec->TreeView->scrollToBottom();
    Window.Show();
  }
  // Every node is a row of the view: nothing stayed collapsed.
  int Rows = 0;
  for (QModelIndex Row = Window.Rec->Model->index(0, 0); Row.isValid();
       Row = Window.Rec->TreeView->indexBelow(Row))
    ++Rows;
  if (Rows != Window.Rec->Tree->NodeCount())
    State.SkipWithError("not every node is shown");
  State.counters["nodes"] = static_cast<double>(Window.Rec->Tree->NodeCount());
}
BENCHMARK(BM_ExpandAll)->Unit(benchmark::kMillisecond);

void BM_CollapseAll(benchmark::State& State)
{
  TOpenWindow Window(*WideTree(), "bench_TreeCommands_wide.dlg");
  if (!Window.Rec) {
    State.SkipWithError("not opened");
    return;
  }
  for (auto _ : State) {
    State.PauseTiming();
    Window.Form->actExpand->trigger();
    Window.Rec->TreeView->scrollToBottom();
    Window.Show();
    State.ResumeTiming();
    Window.Form->actCollapse->trigger();
    Window.Show();
  }
  if (Window.Rec->TreeView->indexBelow(Window.Rec->Model->index(0, 0)).isValid())
    State.SkipWithError("a row below Root is still shown");
  State.counters["nodes"] = static_cast<double>(Window.Rec->Tree->NodeCount());
}
BENCHMARK(BM_CollapseAll)->Unit(benchmark::kMillisecond);

// Delete through the window with every row shown: the question, the command
// taking 5,500 nodes out of the tree, the new selection and the view's
// layout. A fresh window each time, opened outside the timing.
void BM_DeleteLinkedSubtree(benchmark::State& State)
{
  TYesDialogs Yes;
  TDialogs* Previous = SetDialogs(&Yes);
  const std::unique_ptr<TDlgTree> Tree = LinkedSubtree();
  int64_t Removed = 0;
  for (auto _ : State) {
    State.PauseTiming();
    auto Window = std::make_unique<TOpenWindow>(*Tree, "bench_TreeCommands_linked.dlg");
    if (!Window->Rec) {
      State.SkipWithError("not opened");
      break;
    }
    Window->Form->actExpand->trigger();
    Window->Show();
    TDlgTreeNode* Doomed = Window->Rec->Tree->FirstTopLevel()->FirstChild();
    TfmMurmeloProbe::Select(*Window->Form, Doomed);
    const int64_t Before = Window->Rec->Tree->NodeCount();
    State.ResumeTiming();
    Window->Form->actDelete->trigger();
    Window->Show();
    State.PauseTiming();
    Removed = Before - Window->Rec->Tree->NodeCount();
    Window.reset();
    State.ResumeTiming();
  }
  State.counters["removed"] = static_cast<double>(Removed);
  SetDialogs(Previous);
}
BENCHMARK(BM_DeleteLinkedSubtree)->Unit(benchmark::kMillisecond);

} // namespace
