// Speed of showing a conversation: a tree of 20,000 nodes with 2,000 links,
// built here, shown fully expanded by a QTreeView over the editor's model on
// the offscreen platform. The time covers the model, the view's layout of
// every row and one paint. A second benchmark opens the same conversation
// from a file into the window and closes it again.
#include "Class_DlgDocument.h"
#include "Class_DlgTreeModel.h"
#include "Class_DlgSave.h"
#include "Class_ImageList.h"
#include "Form_Murmelo.h"

#include <QApplication>
#include <QDir>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int NodeCount = 20000;
constexpr int LinkCount = 2000;

// Ordinary lines hang below random earlier ones, so the tree has the uneven
// breadth and depth of a real conversation; the links are leaves pointing at
// random lines of their kind.
std::unique_ptr<TDlgTree> BuildTree()
{
  auto Tree = std::make_unique<TDlgTree>();
  TDlgTreeNode* Root = Tree->AddChild(nullptr, nullptr);
  uint32_t Seed = 12345;
  auto Random = [&Seed](size_t Below) {
    Seed = Seed * 1103515245u + 12345u;
    return static_cast<size_t>((Seed >> 8) % Below);
  };
  std::vector<TDlgTreeNode*> Lines[2];
  auto Add = [&](TDlgTreeNode* Parent, bool Link) {
    auto Node = std::make_unique<TDlgNode>();
    Node->IsReply = Parent->Data() && !Parent->Data()->IsReply;
    Node->IsLink = Link;
    Node->Text.SetString(0, "A line of a conversation, of ordinary length, number " +
                                std::to_string(Seed % 1000));
    TDlgNode* Data = Node.get();
    TDlgTreeNode* Added = Tree->AddChild(Parent, std::move(Node));
    if (!Link)
      Lines[Data->IsReply].push_back(Added);
    return Data;
  };
  for (int i = 0; i < NodeCount - LinkCount; ++i) {
    const size_t Pool = Lines[0].size() + Lines[1].size();
    // One line in twenty starts the conversation afresh.
    if (Pool == 0 || Random(20) == 0)
      Add(Root, false);
    else {
      const size_t Pick = Random(Pool);
      Add(Pick < Lines[0].size() ? Lines[0][Pick] : Lines[1][Pick - Lines[0].size()], false);
    }
  }
  for (int i = 0; i < LinkCount; ++i) {
    TDlgTreeNode* Parent = Lines[i % 2][Random(Lines[i % 2].size())];
    const bool Reply = !Parent->Data()->IsReply;
    TDlgNode* Link = Add(Parent, true);
    Link->SetTarget(Lines[Reply][Random(Lines[Reply].size())]->Data());
  }
  return Tree;
}

void BM_ShowFullyExpanded(benchmark::State& State)
{
  const TImageList Images;
  std::unique_ptr<TDlgTree> Tree = BuildTree();
  for (auto _ : State) {
    TDlgTreeModel Model(Tree.get(), &Images);
    QTreeView View;
    View.setHeaderHidden(true);
    View.setUniformRowHeights(true);
    View.setItemDelegate(new TDlgTreeDelegate(&View));
    View.resize(600, 400);
    View.setModel(&Model);
    View.expandAll();
    View.show();
    View.scrollToBottom();
    View.viewport()->repaint();
    QApplication::processEvents();
    State.PauseTiming();
    // Every node is a row of the view: nothing stayed collapsed.
    int Rows = 0;
    for (QModelIndex Row = Model.index(0, 0); Row.isValid(); Row = View.indexBelow(Row))
      ++Rows;
    if (Rows != Tree->NodeCount())
      State.SkipWithError("not every node is shown");
    State.ResumeTiming();
  }
  State.counters["nodes"] = static_cast<double>(Tree->NodeCount());
}
BENCHMARK(BM_ShowFullyExpanded)->Unit(benchmark::kMillisecond);

// LoadDialog of the conversation saved as a file, every row shown, then the
// window closed with the document (the window itself is made outside the
// timing).
void BM_OpenShowAndClose(benchmark::State& State)
{
  std::unique_ptr<TDlgTree> Tree = BuildTree();
  const std::string FileName = QDir::temp().filePath(QStringLiteral("bench_DlgTreeModel.dlg")).toStdString();
  if (SaveDialogAsFile(*Tree, TDlgFileValues(), FileName) != rcOK) {
    State.SkipWithError("cannot write the conversation");
    return;
  }
  auto File = std::make_shared<TKovaFile>();
  if (File->Open(FileName) != rcOK) {
    State.SkipWithError("cannot read the conversation");
    return;
  }
  for (auto _ : State) {
    State.PauseTiming();
    auto Form = std::make_unique<TfmMurmelo>();
    Form->show();
    QApplication::processEvents();
    State.ResumeTiming();
    Form->LoadDialog(File, {});
    TDlgRec* Rec = Form->DocumentAt(0);
    if (!Rec) {
      State.SkipWithError("not loaded");
      break;
    }
    Rec->TreeView->expandAll();
    Rec->TreeView->scrollToBottom();
    Rec->TreeView->viewport()->repaint();
    QApplication::processEvents();
    Form.reset();
  }
  std::remove(FileName.c_str());
}
BENCHMARK(BM_OpenShowAndClose)->Unit(benchmark::kMillisecond);

} // namespace
