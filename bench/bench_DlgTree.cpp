// Cost of a conversation against the GFF it lives in: a conversation of
// 20,000 nodes with 2,000 links, built here, in the shape the Toolset saves
// (script parameter lists in every line and pointer). Loading it into the
// tree is compared with the plain GFF read of the same bytes, saving it
// (building a field tree and writing it, or writing its bytes directly) with
// the plain GFF write of the same tree, and the memory the tree holds with
// the memory of the parsed GFF.
#include "BenchConversation.h"
#include "Class_DlgExtras.h"
#include "Class_DlgLoader.h"
#include "Class_DlgTree.h"
#include "Class_DlgWriter.h"
#include "Class_GffFile.h"
#include "Class_Stream.h"
#include "conversation/ReferenceDlgWriter.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

// Live heap bytes and their peak, for the memory figures.
static int64_t LiveBytes = 0;
static int64_t PeakBytes = 0;

void* operator new(size_t Size)
{
  void* P = std::malloc(Size ? Size : 1);
  if (!P)
    throw std::bad_alloc();
  LiveBytes += static_cast<int64_t>(malloc_usable_size(P));
  PeakBytes = std::max(PeakBytes, LiveBytes);
  return P;
}
static void Release(void* P) noexcept
{
  if (P)
    LiveBytes -= static_cast<int64_t>(malloc_usable_size(P));
  std::free(P);
}
void operator delete(void* P) noexcept
{
  Release(P);
}
void operator delete(void* P, size_t) noexcept
{
  Release(P);
}

namespace {

using BenchConversation::Bytes;
using BenchConversation::Links;
using BenchConversation::Ordinary;

std::unique_ptr<TGffFile> ReadGff()
{
  TSpanStream In(Bytes().data(), Bytes().size());
  auto Gff = std::make_unique<TGffFile>();
  Gff->LoadFromStream(&In, rmFull);
  return Gff;
}

// The conversation loaded, its parsed GFF freed: what a save starts from.
void LoadConversation(TDlgTree& Tree, TDlgFileValues& Values)
{
  LoadDialogTree(ReadGff().get(), Tree, Values);
}

void BM_GffRead(benchmark::State& State)
{
  for (auto _ : State)
    benchmark::DoNotOptimize(ReadGff());
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Bytes().size()));
}
BENCHMARK(BM_GffRead)->Unit(benchmark::kMillisecond);

// The tree from an already parsed GFF: what loading adds to the read.
void BM_DlgLoad(benchmark::State& State)
{
  std::unique_ptr<TGffFile> Gff = ReadGff();
  for (auto _ : State) {
    TDlgTree Tree;
    TDlgFileValues Values;
    if (LoadDialogTree(Gff.get(), Tree, Values) != dlrOK || Tree.NodeCount() != Ordinary + Links + 1)
      State.SkipWithError("the conversation did not load whole");
  }
}
BENCHMARK(BM_DlgLoad)->Unit(benchmark::kMillisecond);

// The whole of an Open: read the bytes, then the tree.
void BM_GffReadAndDlgLoad(benchmark::State& State)
{
  for (auto _ : State) {
    std::unique_ptr<TGffFile> Gff = ReadGff();
    TDlgTree Tree;
    TDlgFileValues Values;
    LoadDialogTree(Gff.get(), Tree, Values);
  }
}
BENCHMARK(BM_GffReadAndDlgLoad)->Unit(benchmark::kMillisecond);

// The whole of an Open straight from the bytes, without the field tree.
void BM_DlgReadFromBytes(benchmark::State& State)
{
  for (auto _ : State) {
    TDlgTree Tree;
    TDlgFileValues Values;
    if (ReadDialogFromBytes(Bytes(), Tree, Values).Dialog != dlrOK || Tree.NodeCount() != Ordinary + Links + 1)
      State.SkipWithError("the conversation did not load whole");
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Bytes().size()));
}
BENCHMARK(BM_DlgReadFromBytes)->Unit(benchmark::kMillisecond);

void BM_GffWrite(benchmark::State& State)
{
  std::unique_ptr<TGffFile> Gff = ReadGff();
  for (auto _ : State) {
    TMemoryStream Out;
    Gff->SaveToStream(&Out);
    benchmark::DoNotOptimize(Out.GetSize());
  }
}
BENCHMARK(BM_GffWrite)->Unit(benchmark::kMillisecond);

// A save: the DLG field tree built from the conversation, then written. The
// built tree is freed outside the timing, as the plain write frees nothing.
void BM_DlgBuildAndWrite(benchmark::State& State)
{
  TDlgTree Tree;
  TDlgFileValues Values;
  LoadConversation(Tree, Values);
  for (auto _ : State) {
    TMemoryStream Out;
    std::unique_ptr<TGffFile> Built = BuildDialogGff(Tree, Values);
    Built->SaveToStream(&Out);
    State.PauseTiming();
    if (Out.GetSize() != static_cast<int64_t>(Bytes().size()))
      State.SkipWithError("the save differs in size from the file");
    Built.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_DlgBuildAndWrite)->Unit(benchmark::kMillisecond);

// A save as the editor makes it: the bytes straight from the conversation.
void BM_DlgWrite(benchmark::State& State)
{
  TDlgTree Tree;
  TDlgFileValues Values;
  LoadConversation(Tree, Values);
  for (auto _ : State) {
    TMemoryStream Out;
    WriteDialogToStream(Tree, Values, &Out);
    State.PauseTiming();
    if (Out.GetSize() != static_cast<int64_t>(Bytes().size()))
      State.SkipWithError("the save differs in size from the file");
    State.ResumeTiming();
  }
}
BENCHMARK(BM_DlgWrite)->Unit(benchmark::kMillisecond);

// Building alone, and the plain write of the tree it builds.
void BM_DlgBuild(benchmark::State& State)
{
  TDlgTree Tree;
  TDlgFileValues Values;
  LoadConversation(Tree, Values);
  for (auto _ : State) {
    std::unique_ptr<TGffFile> Built = BuildDialogGff(Tree, Values);
    State.PauseTiming();
    Built.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_DlgBuild)->Unit(benchmark::kMillisecond);

void BM_BuiltGffWrite(benchmark::State& State)
{
  TDlgTree Tree;
  TDlgFileValues Values;
  LoadConversation(Tree, Values);
  std::unique_ptr<TGffFile> Built = BuildDialogGff(Tree, Values);
  for (auto _ : State) {
    TMemoryStream Out;
    Built->SaveToStream(&Out);
    benchmark::DoNotOptimize(Out.GetSize());
  }
}
BENCHMARK(BM_BuiltGffWrite)->Unit(benchmark::kMillisecond);

// Heap bytes held by the parsed GFF and by the loaded tree (counters, in bytes).
void BM_Memory(benchmark::State& State)
{
  Bytes();
  int64_t GffBytes = 0;
  int64_t TreeBytes = 0;
  for (auto _ : State) {
    const int64_t Start = LiveBytes;
    std::unique_ptr<TGffFile> Gff = ReadGff();
    GffBytes = LiveBytes - Start;
    auto Tree = std::make_unique<TDlgTree>();
    TDlgFileValues Values;
    const int64_t BeforeTree = LiveBytes;
    LoadDialogTree(Gff.get(), *Tree, Values);
    TreeBytes = LiveBytes - BeforeTree;
  }
  State.counters["gff_bytes"] = static_cast<double>(GffBytes);
  State.counters["tree_bytes"] = static_cast<double>(TreeBytes);
  State.counters["tree_per_gff"] = static_cast<double>(TreeBytes) / static_cast<double>(GffBytes);
  State.counters["file_bytes"] = static_cast<double>(Bytes().size());
}
BENCHMARK(BM_Memory)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same straight from the bytes: the peak while loading (the file's bytes
// not counted) and what the loaded tree holds, against the file's size.
void BM_MemoryFromBytes(benchmark::State& State)
{
  Bytes();
  int64_t Peak = 0;
  int64_t TreeBytes = 0;
  for (auto _ : State) {
    const int64_t Start = LiveBytes;
    PeakBytes = LiveBytes;
    auto Tree = std::make_unique<TDlgTree>();
    TDlgFileValues Values;
    ReadDialogFromBytes(Bytes(), *Tree, Values);
    Peak = PeakBytes - Start;
    TreeBytes = LiveBytes - Start;
  }
  const double File = static_cast<double>(Bytes().size());
  State.counters["peak_bytes"] = static_cast<double>(Peak);
  State.counters["tree_bytes"] = static_cast<double>(TreeBytes);
  State.counters["peak_per_file"] = static_cast<double>(Peak) / File;
  State.counters["tree_per_file"] = static_cast<double>(TreeBytes) / File;
}
BENCHMARK(BM_MemoryFromBytes)->Unit(benchmark::kMillisecond)->Iterations(3);

// A conversation of 1,000 lines of a hundred bytes of text, each reached by
// twenty ordinary pointers from the start: 20,000 paths to 1,000 lines.
const std::vector<uint8_t>& SharedLinesBytes()
{
  static const std::vector<uint8_t> B = [] {
    TGffFile Gff;
    Gff.FileType = "DLG ";
    Gff.Version = "V3.2";
    TGffField* Root = Gff.RootStruct;
    TGffField* Entries = Root->AddField("EntryList", gffList);
    for (int i = 0; i < 1000; ++i) {
      TGffField* S = Entries->AddField({}, gffStruct);
      S->AddField("Text", gffLocString)->LocString().SetString(0, "Line " + std::to_string(i) + std::string(94, 'x'));
      S->AddField("RepliesList", gffList);
    }
    Root->AddField("ReplyList", gffList);
    TGffField* Starting = Root->AddField("StartingList", gffList);
    for (int k = 0; k < 20; ++k)
      for (int i = 0; i < 1000; ++i) {
        TGffField* P = Starting->AddField({}, gffStruct);
        P->AddField("Index", gffDWORD)->SetAsInt64(i);
        P->AddField("Active", gffResRef)->SetAsString("");
      }
    TMemoryStream Out;
    Gff.SaveToStream(&Out);
    return Out.Bytes();
  }();
  return B;
}

void BM_SharedLines(benchmark::State& State)
{
  const std::vector<uint8_t>& File = SharedLinesBytes();
  int64_t Peak = 0;
  int64_t TreeBytes = 0;
  for (auto _ : State) {
    const int64_t Start = LiveBytes;
    PeakBytes = LiveBytes;
    auto Tree = std::make_unique<TDlgTree>();
    TDlgFileValues Values;
    if (ReadDialogFromBytes(File, *Tree, Values).Dialog != dlrOK || Tree->NodeCount() != 20001)
      State.SkipWithError("the conversation did not load whole");
    Peak = PeakBytes - Start;
    TreeBytes = LiveBytes - Start;
  }
  State.counters["file_bytes"] = static_cast<double>(File.size());
  State.counters["peak_per_file"] = static_cast<double>(Peak) / static_cast<double>(File.size());
  State.counters["tree_per_file"] = static_cast<double>(TreeBytes) / static_cast<double>(File.size());
}
BENCHMARK(BM_SharedLines)->Unit(benchmark::kMillisecond)->Iterations(5);

// The heap bytes one block of kept fields holds, as a load makes it: the
// two empty parameter lists a Toolset file's structs carry (Arg 0), or one
// list of that many Key/Value rows.
void BM_KeptBlockBytes(benchmark::State& State)
{
  TGffField Struct;
  Struct.FieldType = gffStruct;
  TGffField* Actions = Struct.AddField("ActionParams", gffList);
  if (State.range(0) == 0)
    Struct.AddField("ConditionParams", gffList);
  for (int64_t i = 0; i < State.range(0); ++i) {
    TGffField* Row = Actions->AddField({}, gffStruct);
    Row->AddField("Key", gffString)->PutString("key_" + std::to_string(i));
    Row->AddField("Value", gffString)->PutString("value_" + std::to_string(i));
  }
  int64_t BlockBytes = 0;
  for (auto _ : State) {
    const int64_t Start = LiveBytes;
    TDlgExtraFields Block = CollectExtraFields(Struct, TopLevelSchema);
    BlockBytes = LiveBytes - Start;
    benchmark::DoNotOptimize(Block);
  }
  State.counters["block_bytes"] = static_cast<double>(BlockBytes);
}
BENCHMARK(BM_KeptBlockBytes)->Arg(0)->Arg(3)->Iterations(100);

} // namespace
