// The flowchart's layout and its SVG over the 20,000-node conversation of
// the benchmarks: the editor lays the chart out again after every edit, so
// the layout must stay well under a frame budget of a few hundred
// milliseconds.
#include "BenchConversation.h"
#include "Class_DlgGraph.h"
#include "Class_DlgLayout.h"
#include "Class_DlgLoader.h"
#include "Class_GffFile.h"
#include "Class_Stream.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::unique_ptr<TDlgTree> LoadTree()
{
  const auto& Bytes = BenchConversation::Bytes();
  TSpanStream In(Bytes.data(), Bytes.size());
  TGffFile Gff;
  Gff.LoadFromStream(&In, rmFull);
  auto Tree = std::make_unique<TDlgTree>();
  TDlgFileValues Values;
  LoadDialogTree(&Gff, *Tree, Values);
  return Tree;
}

void BM_LayoutOf20000Lines(benchmark::State& State)
{
  const auto Tree = LoadTree();
  for (auto _ : State) {
    TDlgLayout Layout = TDlgLayout::Build(*Tree, [](const TDlgTreeNode& Node) {
      return Node.Data() ? LineBoxSize : RootBoxSize;
    });
    benchmark::DoNotOptimize(Layout.Width());
  }
  State.counters["nodes"] = static_cast<double>(Tree->NodeCount());
}
BENCHMARK(BM_LayoutOf20000Lines)->Unit(benchmark::kMillisecond);

void BM_SvgOf20000Lines(benchmark::State& State)
{
  const auto Tree = LoadTree();
  for (auto _ : State) {
    std::string Svg = DialogToSvg(*Tree);
    benchmark::DoNotOptimize(Svg.data());
  }
}
BENCHMARK(BM_SvgOf20000Lines)->Unit(benchmark::kMillisecond);

} // namespace
