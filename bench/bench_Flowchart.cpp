// Speed of drawing the flowchart of the 20,000-node conversation of the
// benchmarks (BenchConversation.h) fully expanded: the scene built from the
// layout (what every change of the tree's shape costs), a viewport's worth
// drawn at working zoom, and the whole chart drawn zoomed out to fit, where
// the boxes lose their texts.
#include "BenchConversation.h"
#include "Class_DlgLoader.h"
#include "Class_DlgTreeModel.h"
#include "Class_DlgTreeView.h"
#include "Class_FlowchartView.h"
#include "Class_GffFile.h"
#include "Class_ImageList.h"
#include "Class_Stream.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct TChart
{
  std::unique_ptr<TDlgTree> Tree = std::make_unique<TDlgTree>();
  TImageList Images;
  std::unique_ptr<TDlgTreeModel> Model;
  std::unique_ptr<TDlgTreeView> TreeView = std::make_unique<TDlgTreeView>();
  std::unique_ptr<TFlowchartView> View = std::make_unique<TFlowchartView>();

  TChart()
  {
    const auto& Bytes = BenchConversation::Bytes();
    TSpanStream In(Bytes.data(), Bytes.size());
    TGffFile Gff;
    Gff.LoadFromStream(&In, rmFull);
    TDlgFileValues Values;
    LoadDialogTree(&Gff, *Tree, Values);
    Model = std::make_unique<TDlgTreeModel>(Tree.get(), &Images);
    TreeView->setModel(Model.get());
    TreeView->ExpandBranch();
    View->resize(1000, 700);
    View->show();
    View->SetDocument(Model.get(), TreeView.get());
  }
};

void BM_FlowchartSceneOf20000Lines(benchmark::State& State)
{
  TChart C;
  // What an edit of the shape costs the chart (the tree's own work aside):
  // laid out again, and what is in sight drawn.
  C.View->resetTransform();
  C.View->centerOn(C.View->sceneRect().center());
  for (auto _ : State) {
    C.View->Invalidate();
    C.View->RebuildNow();
    QCoreApplication::processEvents();
  }
  State.counters["boxes"] = static_cast<double>(C.View->Layout().Boxes().size());
}
BENCHMARK(BM_FlowchartSceneOf20000Lines)->Unit(benchmark::kMillisecond);

void DrawViewport(benchmark::State& State, bool Fit)
{
  TChart C;
  C.View->resetTransform();
  if (Fit)
    C.View->FitAll();
  else
    C.View->centerOn(C.View->sceneRect().center());
  QImage Image(C.View->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : State) {
    QPainter Painter(&Image);
    C.View->render(&Painter);
  }
}

void BM_FlowchartViewportAtFullSize(benchmark::State& State)
{
  DrawViewport(State, false);
}
BENCHMARK(BM_FlowchartViewportAtFullSize)->Unit(benchmark::kMillisecond);

void BM_FlowchartWholeChartFitted(benchmark::State& State)
{
  DrawViewport(State, true);
}
BENCHMARK(BM_FlowchartWholeChartFitted)->Unit(benchmark::kMillisecond);

} // namespace
