// The cost of building GFF field trees: time and heap blocks per field.
//
// Every allocation of the process is counted by replacing the global
// operator new, so the figures include everything a field costs, not just
// the node. A field that nobody observes and that is not a loc string must
// cost one block at most.
#include "Class_GffField.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>

// The replacements below pair malloc with free, which GCC cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<uint64_t> Allocations{0};
} // namespace

void* operator new(std::size_t Size)
{
  Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* P = std::malloc(Size ? Size : 1))
    return P;
  throw std::bad_alloc();
}
void* operator new[](std::size_t Size)
{
  return operator new(Size);
}
void operator delete(void* P) noexcept
{
  std::free(P);
}
void operator delete[](void* P) noexcept
{
  std::free(P);
}
void operator delete(void* P, std::size_t) noexcept
{
  std::free(P);
}
void operator delete[](void* P, std::size_t) noexcept
{
  std::free(P);
}

namespace {

constexpr int FieldTarget = 1'000'000;

// Flat fields of the value types with 16-character labels: one block each.
int64_t BuildPlain(TGffField& Root)
{
  int64_t Fields = 0;
  static const TGffVarType Types[] = {gffBYTE, gffWORD, gffDWORD, gffINT, gffFLOAT, gffResRef, gffString};
  for (int i = 0; i < FieldTarget; ++i) {
    TGffField* F = Root.AddField("SixteenCharLabel", Types[i % 7]);
    switch (F->FieldType) {
    case gffResRef:
      F->PutResRef("nw_d1_sixteench");
      break;
    case gffString:
      break; // empty, like most Comment and Speaker fields
    default:
      F->SetAsInteger(i);
    }
    ++Fields;
  }
  return Fields;
}

// A conversation-like tree: list elements of nine fields, one a loc string
// with one text.
int64_t BuildDialog(TGffField& Root)
{
  int64_t Fields = 0;
  TGffField* List = Root.AddField("EntryList", gffList);
  ++Fields;
  while (Fields < FieldTarget) {
    TGffField* Element = List->AddField("", gffStruct);
    Element->AddField("Speaker", gffString);
    Element->AddField("Animation", gffDWORD)->SetAsInteger(0);
    Element->AddField("AnimLoop", gffBYTE)->SetAsInteger(1);
    Element->AddField("Text", gffLocString)->LocString().SetString(0, "Hello there.");
    Element->AddField("Script", gffResRef)->PutResRef("nw_walk_wp");
    Element->AddField("Delay", gffDWORD)->SetAsInt64(-1);
    Element->AddField("Comment", gffString);
    Element->AddField("Sound", gffResRef);
    Element->AddField("Quest", gffString);
    Fields += 10;
  }
  return Fields;
}

template <int64_t (*Build)(TGffField&)> void BM_BuildFields(benchmark::State& State)
{
  uint64_t Blocks = 0;
  int64_t Fields = 0;
  double Seconds = 0;
  for (auto _ : State) {
    auto Root = std::make_unique<TGffField>();
    Root->FieldType = gffStruct;
    const uint64_t Before = Allocations.load();
    const auto Start = std::chrono::steady_clock::now();
    Fields += Build(*Root);
    Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    Blocks += Allocations.load() - Before;
    benchmark::DoNotOptimize(Root.get());
  }
  State.counters["fields"] = static_cast<double>(Fields) / static_cast<double>(State.iterations());
  State.counters["ns/field"] = Seconds * 1e9 / static_cast<double>(Fields);
  State.counters["allocs/field"] = static_cast<double>(Blocks) / static_cast<double>(Fields);
  State.counters["node bytes"] = sizeof(TGffField);
}

BENCHMARK(BM_BuildFields<BuildPlain>)->Name("BuildPlainFields")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildFields<BuildDialog>)->Name("BuildDialogFields")->Unit(benchmark::kMillisecond);

} // namespace
