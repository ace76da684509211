// Containers at the size of a big module: 20,000 resources, about 1 GiB.
//
// The container is generated once per run in a temporary folder: every tenth
// resource is a real conversation (the fixture dialogs in turn), the others
// are filler bytes of script and blueprint types. Measured, each next to the
// plain file operation on the same bytes:
//   OpenAndList   open the file as the editor does (read once into one buffer
//                 that the resources share), list "*.dlg"
//                                                 vs PlainRead (read into a buffer)
//   ListIndex     what "kova ls" reads: the index alone, made into lines
//                                                 vs PlainIndexRead (header and lists read raw)
//   PickDialog    find one dialog and parse it
//   Save          write the whole container back  vs PlainWrite (write + fsync,
//                 as the save's crash safety needs; PlainWriteNoSync without)
//   OpenMemory    peak and remaining memory of an open, as multiples of the file size
#include "Class_ErfFile.h"
#include "Class_GffFile.h"
#include "Class_KovaFile.h"
#include "Class_Stream.h"
#include "Header_Bytes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr int ResourceCount = 20000;
constexpr uint64_t TargetSize = uint64_t(1) << 30;

std::vector<std::vector<uint8_t>> FixtureDialogs()
{
  std::vector<std::vector<uint8_t>> Out;
  for (const auto& E : fs::directory_iterator(fs::path(MURMELO_FIXTURE_DIR) / "dlg")) {
    std::vector<uint8_t> Bytes;
    if (E.path().extension() == ".dlg" && ReadWholeFile(E.path().string(), Bytes))
      Out.push_back(std::move(Bytes));
  }
  if (Out.empty()) {
    std::fprintf(stderr, "no fixture dialogs below %s\n", MURMELO_FIXTURE_DIR);
    std::exit(1);
  }
  return Out;
}

// The generated container and the facts the benchmarks need about it.
struct TBigContainer
{
  fs::path Folder;
  std::string FileName;
  uint64_t Size = 0;
  std::string OneDialog;

  TBigContainer()
  {
    std::string Templ = (fs::temp_directory_path() / "murmelo-bench-erf-XXXXXX").string();
    if (!::mkdtemp(Templ.data())) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    Folder = Templ;
    FileName = (Folder / "big.mod").string();
    Generate();
  }
  ~TBigContainer()
  {
    std::error_code Ec;
    fs::remove_all(Folder, Ec);
  }

  void Generate()
  {
    const auto Dialogs = FixtureDialogs();
    std::mt19937_64 Random(20000);
    std::vector<uint8_t> Pool(1 << 22);
    for (auto& B : Pool)
      B = static_cast<uint8_t>(Random());

    struct TEntry
    {
      std::string Name;
      uint16_t Type;
      uint32_t Size;
      int Dialog; // index into Dialogs, -1 for filler
    };
    std::vector<TEntry> Entries;
    uint64_t DialogBytes = 0;
    for (int i = 0; i < ResourceCount; i += 10)
      DialogBytes += Dialogs[(i / 10) % Dialogs.size()].size();
    const uint64_t FillerAverage = (TargetSize - DialogBytes) / (ResourceCount - ResourceCount / 10);
    const uint16_t FillerTypes[] = {2009, 2010, 2027, 2025, 2002};
    for (int i = 0; i < ResourceCount; ++i) {
      char Name[17];
      if (i % 10 == 0) {
        const int D = (i / 10) % static_cast<int>(Dialogs.size());
        std::snprintf(Name, sizeof Name, "dlg_%05d", i);
        Entries.push_back({Name, 2029, static_cast<uint32_t>(Dialogs[D].size()), D});
      } else {
        std::snprintf(Name, sizeof Name, "res_%05d", i);
        const uint32_t Size = static_cast<uint32_t>(Random() % (2 * FillerAverage));
        Entries.push_back({Name, FillerTypes[i % 5], Size, -1});
      }
    }
    OneDialog = Entries[ResourceCount / 2].Name + ".dlg";

    std::vector<uint8_t> Head;
    const uint32_t KeysAt = 160, ListAt = KeysAt + 24 * ResourceCount;
    uint32_t DataAt = ListAt + 8 * ResourceCount;
    for (char C : std::string("MOD V1.0"))
      Head.push_back(static_cast<uint8_t>(C));
    for (uint32_t V : {0u, 0u, uint32_t(ResourceCount), 160u, KeysAt, ListAt, 126u, 0u, 0xFFFFFFFFu})
      AppendLE32(Head, V);
    Head.resize(160, 0);
    std::vector<uint8_t> List;
    for (int i = 0; i < ResourceCount; ++i) {
      std::string Name = Entries[i].Name;
      Name.resize(16, '\0');
      Head.insert(Head.end(), Name.begin(), Name.end());
      AppendLE32(Head, static_cast<uint32_t>(i));
      Head.push_back(static_cast<uint8_t>(Entries[i].Type));
      Head.push_back(static_cast<uint8_t>(Entries[i].Type >> 8));
      Head.push_back(0);
      Head.push_back(0);
      AppendLE32(List, DataAt);
      AppendLE32(List, Entries[i].Size);
      DataAt += Entries[i].Size;
    }
    std::FILE* F = std::fopen(FileName.c_str(), "wb");
    bool Ok = F && std::fwrite(Head.data(), 1, Head.size(), F) == Head.size() &&
              std::fwrite(List.data(), 1, List.size(), F) == List.size();
    for (int i = 0; Ok && i < ResourceCount; ++i) {
      const auto& E = Entries[i];
      const uint8_t* Bytes =
          E.Dialog >= 0 ? Dialogs[E.Dialog].data() : Pool.data() + (Random() % (Pool.size() - E.Size));
      Ok = std::fwrite(Bytes, 1, E.Size, F) == E.Size;
    }
    if (F)
      Ok = std::fclose(F) == 0 && Ok;
    if (!Ok) {
      std::fprintf(stderr, "cannot write %s\n", FileName.c_str());
      std::exit(1);
    }
    Size = fs::file_size(FileName);
  }
};

TBigContainer& Big()
{
  static TBigContainer Container;
  return Container;
}

void SetBytes(benchmark::State& State)
{
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Big().Size));
  State.counters["MiB"] = static_cast<double>(Big().Size) / (1 << 20);
}

// Opens the container as the editor does, through the opener.
std::unique_ptr<TKovaFile> Open()
{
  auto File = std::make_unique<TKovaFile>();
  if (File->Open(Big().FileName) != rcOK || !File->Erf) {
    std::fprintf(stderr, "the generated container does not load\n");
    std::exit(1);
  }
  return File;
}

// The floor: one read() of the whole file into a buffer that is not zeroed first.
void BM_PlainRead(benchmark::State& State)
{
  for (auto _ : State) {
    std::unique_ptr<uint8_t[]> Buffer(new uint8_t[Big().Size]);
    std::FILE* F = std::fopen(Big().FileName.c_str(), "rb");
    const bool Ok = F && std::fread(Buffer.get(), 1, Big().Size, F) == Big().Size;
    if (F)
      std::fclose(F);
    if (!Ok)
      State.SkipWithError("read failed");
    benchmark::DoNotOptimize(Buffer.get());
  }
  SetBytes(State);
}

// The floor of a listing: the header and the key and resource lists read
// raw, with nothing made of them.
void BM_PlainIndexRead(benchmark::State& State)
{
  for (auto _ : State) {
    std::FILE* F = std::fopen(Big().FileName.c_str(), "rb");
    uint8_t Head[160];
    bool Ok = F && std::fread(Head, 1, sizeof Head, F) == sizeof Head;
    const uint32_t Count = LoadLE32(Head + 16), KeysAt = LoadLE32(Head + 24), ListAt = LoadLE32(Head + 28);
    std::vector<uint8_t> Keys(24 * size_t{Count}), List(8 * size_t{Count});
    Ok = Ok && std::fseek(F, KeysAt, SEEK_SET) == 0 && std::fread(Keys.data(), 1, Keys.size(), F) == Keys.size();
    Ok = Ok && std::fseek(F, ListAt, SEEK_SET) == 0 && std::fread(List.data(), 1, List.size(), F) == List.size();
    if (F)
      std::fclose(F);
    if (!Ok)
      State.SkipWithError("read failed");
    benchmark::DoNotOptimize(List.data());
  }
}

// What "kova ls" does: the index read as a load reads it, and every entry
// put into its line.
void BM_ListIndex(benchmark::State& State)
{
  size_t Lines = 0;
  for (auto _ : State) {
    TErfIndex Index;
    if (ReadErfIndexOfFile(Big().FileName, Index) != rcOK)
      State.SkipWithError("the index did not read");
    std::string Out;
    Out.reserve(Index.Entries.size() * 32);
    std::unordered_map<uint16_t, std::string> Extensions;
    for (const TErfIndexEntry& E : Index.Entries) {
      if (!E.InFile)
        continue;
      auto [Ext, New] = Extensions.try_emplace(E.Type);
      if (New)
        Ext->second = "." + ResTypeToExt(E.Type);
      Out += E.Name;
      Out += Ext->second;
      Out += ' ';
      Out += std::to_string(E.Length);
      Out += '\n';
    }
    Lines = Index.Entries.size();
    benchmark::DoNotOptimize(Out.data());
  }
  State.counters["entries"] = static_cast<double>(Lines);
}

void BM_OpenAndList(benchmark::State& State)
{
  size_t Listed = 0;
  for (auto _ : State) {
    auto File = Open();
    Listed = File->Erf->ListResources("*.dlg").size();
    State.PauseTiming(); // freeing the container is not part of opening it
    File.reset();
    State.ResumeTiming();
  }
  State.counters["dialogs"] = static_cast<double>(Listed);
  SetBytes(State);
}

void BM_PickDialog(benchmark::State& State)
{
  auto File = Open();
  TErfFile* Erf = File->Erf.get();
  for (auto _ : State) {
    TErfStruct* Res = Erf->FindResource(Big().OneDialog);
    if (!Res || Res->LoadGff() != rcOK)
      State.SkipWithError("pick failed");
    State.PauseTiming();
    Erf->UnloadResource(Res);
    State.ResumeTiming();
  }
}

void BM_Save(benchmark::State& State)
{
  auto File = Open();
  TErfFile* Erf = File->Erf.get();
  // One parsed dialog, as after editing one conversation.
  Erf->FindResource(Big().OneDialog)->LoadGff();
  const std::string Target = (Big().Folder / "saved.mod").string();
  for (auto _ : State)
    if (Erf->SaveToFile(Target) != rcOK)
      State.SkipWithError("save failed");
  SetBytes(State);
}

void PlainWrite(benchmark::State& State, bool Sync)
{
  std::vector<uint8_t> Bytes;
  ReadWholeFile(Big().FileName, Bytes);
  const std::string Target = (Big().Folder / "plain.mod").string();
  for (auto _ : State) {
    std::FILE* F = std::fopen(Target.c_str(), "wb");
    bool Ok = F && std::fwrite(Bytes.data(), 1, Bytes.size(), F) == Bytes.size() && std::fflush(F) == 0;
#ifndef _WIN32
    if (Ok && Sync)
      Ok = ::fsync(::fileno(F)) == 0;
#endif
    if (F)
      Ok = std::fclose(F) == 0 && Ok;
    if (!Ok)
      State.SkipWithError("write failed");
  }
  SetBytes(State);
}
void BM_PlainWrite(benchmark::State& State)
{
  PlainWrite(State, true);
}
void BM_PlainWriteNoSync(benchmark::State& State)
{
  PlainWrite(State, false);
}

#ifdef __linux__
// Resident and peak resident memory of the process, in bytes.
uint64_t StatusValue(const char* Key)
{
  std::ifstream In("/proc/self/status");
  std::string Line;
  while (std::getline(In, Line))
    if (Line.rfind(Key, 0) == 0)
      return std::strtoull(Line.c_str() + std::strlen(Key), nullptr, 10) * 1024;
  return 0;
}
void ResetPeak()
{
  std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_OpenMemory(benchmark::State& State)
{
  double Peak = 0, After = 0;
  Big(); // generated before anything is measured
  for (auto _ : State) {
    const uint64_t Before = StatusValue("VmRSS:");
    ResetPeak();
    auto File = Open();
    const uint64_t PeakRss = StatusValue("VmHWM:");
    const uint64_t Now = StatusValue("VmRSS:");
    Peak = static_cast<double>(PeakRss - Before) / static_cast<double>(Big().Size);
    After = static_cast<double>(Now - Before) / static_cast<double>(Big().Size);
    State.PauseTiming();
    File.reset();
    State.ResumeTiming();
  }
  State.counters["peak_x_file"] = Peak;
  State.counters["after_x_file"] = After;
}
BENCHMARK(BM_OpenMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenAndList)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainIndexRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListIndex)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PickDialog)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainWriteNoSync)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
