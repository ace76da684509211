// Talk tables at the size of the game's own: 300,000 entries, one in three
// with a text of some 60 bytes (about 18 MB, as the game's dialog.tlk).
//
// The table is written once per run in a temporary folder. Measured:
//   Open        open the file, as the editor does for every conversation
//               shown (the header only: milliseconds are the target, and
//               the figure stays flat in the table's size)
//   OpenShared  the same through the shared opener while another holder
//               keeps the table (what every further conversation costs)
//   ReadText    one text at a random entry, as the tree asks while it draws
#include "Class_TalkTables.h"
#include "Class_TlkFile.h"
#include "Class_TlkWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t EntryCount = 300000;

const std::string& TableFile()
{
  static const std::string Name = [] {
    const fs::path Folder = fs::temp_directory_path() / "murmelo-bench-tlk";
    fs::create_directories(Folder);
    const fs::path File = Folder / "dialog.tlk";
    std::vector<TTlkString> Strings(EntryCount);
    for (uint32_t i = 0; i < EntryCount; i += 3)
      Strings[i].Text =
          "Entry " + std::to_string(i) + ": the innkeeper wipes the counter and looks up at you.";
    if (!SaveTlkFile(File.string(), 0, Strings))
      std::abort();
    return File.string();
  }();
  return Name;
}

void Open(benchmark::State& State)
{
  const std::string& Name = TableFile();
  for (auto _ : State) {
    TTlkFile Table;
    if (Table.Open(Name) != rcOK)
      std::abort();
    benchmark::DoNotOptimize(Table.Count());
  }
  State.counters["MB"] = double(fs::file_size(Name)) / 1e6;
}
BENCHMARK(Open)->Unit(benchmark::kMicrosecond);

void OpenShared(benchmark::State& State)
{
  const auto Held = OpenSharedTalkTable(TableFile());
  for (auto _ : State)
    benchmark::DoNotOptimize(OpenSharedTalkTable(TableFile()));
}
BENCHMARK(OpenShared)->Unit(benchmark::kMicrosecond);

void ReadText(benchmark::State& State)
{
  TTlkFile Table;
  if (Table.Open(TableFile()) != rcOK)
    std::abort();
  std::mt19937 Random(7);
  std::uniform_int_distribution<uint32_t> Pick(0, EntryCount / 3 - 1);
  for (auto _ : State)
    benchmark::DoNotOptimize(Table.Text(Pick(Random) * 3));
}
BENCHMARK(ReadText)->Unit(benchmark::kMicrosecond);

} // namespace
