// Speed of the GFF reader and writer: every fixture dialog, and a synthetic
// tree of 1,000,000 fields built here, which is also freed ("Free"). Reported
// as bytes per second of the GFF bytes and as time per field (the
// "per_field" counter, in seconds).
#include "Class_GffFile.h"
#include "Class_Stream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Field entries of the file: every node but the root and list elements.
int64_t CountFields(const TGffFile& Gff)
{
  int64_t N = 0;
  for (const TGffField* F = Gff.RootStruct->GetNext(); F; F = F->GetNext())
    N += !F->Parent()->IsList();
  return N;
}

// A list of 111,111 elements with nine fields each, plus the list itself:
// 1,000,000 fields, of the kinds and label lengths a dialog has.
std::vector<uint8_t> SyntheticGff()
{
  TGffFile Gff;
  Gff.FileType = "DLG ";
  TGffField* List = Gff.RootStruct->AddField("EntryList", gffList);
  for (int i = 0; i < 111111; ++i) {
    TGffField* E = List->AddField({}, gffStruct);
    E->StructId = i;
    E->AddField("Speaker", gffString)->PutString("npc_tag");
    E->AddField("Animation", gffDWORD)->SetAsInt64(i % 30);
    E->AddField("AnimLoop", gffBYTE)->SetAsInteger(1);
    E->AddField("Text", gffLocString)
        ->LocString()
        .SetString(0, "A line of a conversation, of ordinary length.");
    E->AddField("Script", gffResRef)->PutResRef("nw_d1_script");
    E->AddField("Delay", gffDWORD)->SetAsInt64(-1);
    E->AddField("Comment", gffString);
    E->AddField("Sound", gffResRef);
    E->AddField("Weight", gffFLOAT)->SetAsFloat(0.5);
  }
  TMemoryStream Out;
  Gff.SaveToStream(&Out);
  return Out.Release();
}

const std::vector<uint8_t>& Synthetic()
{
  static const std::vector<uint8_t> Bytes = SyntheticGff();
  return Bytes;
}

std::vector<uint8_t> ReadBytes(const std::string& Path)
{
  std::vector<uint8_t> Bytes;
  ReadWholeFile(Path, Bytes);
  return Bytes;
}

void Report(benchmark::State& State, size_t Bytes, int64_t Fields, int Passes)
{
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Bytes) * Passes);
  State.counters["fields"] = static_cast<double>(Fields);
  State.counters["per_field"] =
      benchmark::Counter(static_cast<double>(Fields),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

int64_t FieldsOf(const std::vector<uint8_t>& Bytes)
{
  TSpanStream In(Bytes.data(), Bytes.size());
  TGffFile Gff;
  return Gff.LoadFromStream(&In) == rcOK ? CountFields(Gff) : 0;
}

void Load(benchmark::State& State, const std::vector<uint8_t>* Bytes)
{
  const int64_t Fields = FieldsOf(*Bytes);
  for (auto _ : State) {
    TSpanStream In(Bytes->data(), Bytes->size());
    TGffFile Gff;
    if (Gff.LoadFromStream(&In) != rcOK)
      State.SkipWithError("load failed");
    benchmark::DoNotOptimize(Gff.RootStruct);
  }
  Report(State, Bytes->size(), Fields, 1);
}

void Save(benchmark::State& State, const std::vector<uint8_t>* Bytes)
{
  TSpanStream In(Bytes->data(), Bytes->size());
  TGffFile Gff;
  if (Gff.LoadFromStream(&In) != rcOK)
    State.SkipWithError("load failed");
  const int64_t Fields = CountFields(Gff);
  for (auto _ : State) {
    TMemoryStream Out;
    Gff.SaveToStream(&Out);
    benchmark::DoNotOptimize(Out.Memory());
  }
  Report(State, Bytes->size(), Fields, 1);
}

// Freeing a loaded tree: the time of the destruction alone.
void Free(benchmark::State& State, const std::vector<uint8_t>* Bytes)
{
  const int64_t Fields = FieldsOf(*Bytes);
  for (auto _ : State) {
    State.PauseTiming();
    auto Gff = std::make_unique<TGffFile>();
    TSpanStream In(Bytes->data(), Bytes->size());
    if (Gff->LoadFromStream(&In) != rcOK)
      State.SkipWithError("load failed");
    State.ResumeTiming();
    Gff.reset();
  }
  Report(State, Bytes->size(), Fields, 1);
}

// Load and save, as a round trip through the editor does; the bytes count
// once for each direction.
void LoadSave(benchmark::State& State, const std::vector<uint8_t>* Bytes)
{
  const int64_t Fields = FieldsOf(*Bytes);
  for (auto _ : State) {
    TSpanStream In(Bytes->data(), Bytes->size());
    TGffFile Gff;
    if (Gff.LoadFromStream(&In) != rcOK)
      State.SkipWithError("load failed");
    TMemoryStream Out;
    Gff.SaveToStream(&Out);
    benchmark::DoNotOptimize(Out.Memory());
  }
  Report(State, Bytes->size(), Fields, 2);
}

// Registered before main runs: one set of benchmarks per fixture dialog.
[[maybe_unused]] const bool Registered = [] {
  static std::vector<std::pair<std::string, std::vector<uint8_t>>> Files;
  std::vector<std::string> Names;
  const std::filesystem::path Folder = std::filesystem::path(MURMELO_FIXTURE_DIR) / "dlg";
  std::error_code Ec;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder, Ec))
    if (Entry.path().extension() == ".dlg")
      Names.push_back(Entry.path().filename().string());
  std::sort(Names.begin(), Names.end());
  Files.reserve(Names.size());
  for (const auto& Name : Names)
    Files.emplace_back(Name, ReadBytes((Folder / Name).string()));
  for (const auto& [Name, Bytes] : Files) {
    benchmark::RegisterBenchmark(("Load/" + Name).c_str(), Load, &Bytes);
    benchmark::RegisterBenchmark(("Save/" + Name).c_str(), Save, &Bytes);
    benchmark::RegisterBenchmark(("LoadSave/" + Name).c_str(), LoadSave, &Bytes);
  }
  benchmark::RegisterBenchmark("Load/synthetic_1M_fields", [](benchmark::State& S) {
    Load(S, &Synthetic());
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Save/synthetic_1M_fields", [](benchmark::State& S) {
    Save(S, &Synthetic());
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Free/synthetic_1M_fields", [](benchmark::State& S) {
    Free(S, &Synthetic());
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("LoadSave/synthetic_1M_fields", [](benchmark::State& S) {
    LoadSave(S, &Synthetic());
  })->Unit(benchmark::kMillisecond);
  return true;
}();

} // namespace
