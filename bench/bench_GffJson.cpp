// The JSON form against the binary one, on the conversation of 20,000 nodes
// with 2,000 links that bench_DlgTree builds (script parameter lists in
// every line and pointer). Reading: the text or the bytes into a field
// tree, and the whole of an Open (field tree, then the conversation).
// Writing: the field tree into text or bytes, and the whole of a Save (the
// conversation into a field tree and that into text, against the bytes
// written straight from the conversation).
#include "Class_DlgJson.h"
#include "BenchConversation.h"
#include "Class_DlgLoader.h"
#include "Class_DlgTree.h"
#include "Class_DlgWriter.h"
#include "Class_GffFile.h"
#include "Class_GffJson.h"
#include "Class_Stream.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using BenchConversation::Bytes;
using BenchConversation::Links;
using BenchConversation::Ordinary;

std::unique_ptr<TGffFile> ReadBinary()
{
  TSpanStream In(Bytes().data(), Bytes().size());
  auto Gff = std::make_unique<TGffFile>();
  Gff->LoadFromStream(&In, rmFull);
  return Gff;
}

const std::string& Text()
{
  static const std::string T = [] {
    std::string Out;
    SaveGffJson(*ReadBinary(), Out);
    return Out;
  }();
  return T;
}

std::unique_ptr<TGffFile> ReadJson()
{
  auto Gff = std::make_unique<TGffFile>();
  if (LoadGffJson(Text(), *Gff) != rcOK)
    Gff.reset();
  return Gff;
}

void BM_ReadBinary(benchmark::State& State)
{
  for (auto _ : State)
    benchmark::DoNotOptimize(ReadBinary());
  State.counters["file_bytes"] = static_cast<double>(Bytes().size());
}
BENCHMARK(BM_ReadBinary)->Unit(benchmark::kMillisecond);

void BM_ReadJson(benchmark::State& State)
{
  for (auto _ : State)
    if (!ReadJson())
      State.SkipWithError("the JSON did not read");
  State.counters["file_bytes"] = static_cast<double>(Text().size());
}
BENCHMARK(BM_ReadJson)->Unit(benchmark::kMillisecond);

void BM_OpenBinary(benchmark::State& State)
{
  for (auto _ : State) {
    TDlgTree Tree;
    TDlgFileValues Values;
    LoadDialogTree(ReadBinary().get(), Tree, Values);
  }
}
BENCHMARK(BM_OpenBinary)->Unit(benchmark::kMillisecond);

void BM_OpenJson(benchmark::State& State)
{
  for (auto _ : State) {
    TDlgTree Tree;
    TDlgFileValues Values;
    if (LoadDialogJson(Text(), Tree, Values) != dlrOK || Tree.NodeCount() != Ordinary + Links + 1)
      State.SkipWithError("the conversation did not load whole");
  }
}
BENCHMARK(BM_OpenJson)->Unit(benchmark::kMillisecond);

void BM_WriteBinary(benchmark::State& State)
{
  const std::unique_ptr<TGffFile> Gff = ReadBinary();
  for (auto _ : State) {
    TMemoryStream Out;
    Gff->SaveToStream(&Out);
    benchmark::DoNotOptimize(Out.GetSize());
  }
}
BENCHMARK(BM_WriteBinary)->Unit(benchmark::kMillisecond);

void BM_WriteJson(benchmark::State& State)
{
  const std::unique_ptr<TGffFile> Gff = ReadBinary();
  for (auto _ : State) {
    std::string Out;
    SaveGffJson(*Gff, Out);
    benchmark::DoNotOptimize(Out.size());
  }
}
BENCHMARK(BM_WriteJson)->Unit(benchmark::kMillisecond);

// A .dlg save as the editor makes it: the bytes straight from the conversation.
void BM_SaveBinary(benchmark::State& State)
{
  TDlgTree Tree;
  TDlgFileValues Values;
  LoadDialogTree(ReadBinary().get(), Tree, Values);
  for (auto _ : State) {
    TMemoryStream Out;
    WriteDialogToStream(Tree, Values, &Out);
    benchmark::DoNotOptimize(Out.GetSize());
  }
}
BENCHMARK(BM_SaveBinary)->Unit(benchmark::kMillisecond);

// A .dlg.json save: the field tree built, then its text.
void BM_SaveJson(benchmark::State& State)
{
  TDlgTree Tree;
  TDlgFileValues Values;
  LoadDialogTree(ReadBinary().get(), Tree, Values);
  for (auto _ : State) {
    std::string Out;
    WriteDialogJson(Tree, Values, Out);
    if (Out.size() != Text().size())
      State.SkipWithError("the save differs in size from the file");
  }
}
BENCHMARK(BM_SaveJson)->Unit(benchmark::kMillisecond);

} // namespace
