// Feeds files (or every file of the folders given) to a fuzz target once each,
// so CI replays the corpus without a fuzzing engine. A crash or sanitizer
// report fails the run; a missing input folder fails it too.
// "--fixtures dlg mod" names folders below the shared fixture folder instead
// (MURMELO_FIXTURE_DIR of the environment, else the configured one); where
// that folder is absent the run ends with 77, which CTest counts as skipped.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

static bool RunFile(const std::filesystem::path& Path)
{
  std::ifstream In(Path, std::ios::binary);
  if (!In)
    return false;
  std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
  return true;
}

int main(int argc, char** argv)
{
  namespace fs = std::filesystem;
  size_t Count = 0;
  int First = 1;
  fs::path Below;
  if (argc > 1 && std::string(argv[1]) == "--fixtures") {
    First = 2;
    const char* Named = std::getenv("MURMELO_FIXTURE_DIR");
    Below = Named && *Named ? Named : MURMELO_FIXTURE_DIR;
    std::error_code Ec;
    if (!fs::is_directory(Below, Ec)) {
      std::printf("replay: no fixtures at %s: set MURMELO_FIXTURE_DIR\n", Below.string().c_str());
      return 77;
    }
  }
  for (int i = First; i < argc; ++i) {
    fs::path Arg = Below.empty() ? fs::path(argv[i]) : Below / argv[i];
    std::error_code Ec;
    if (fs::is_directory(Arg, Ec)) {
      std::vector<fs::path> Files;
      for (const auto& Entry : fs::recursive_directory_iterator(Arg))
        if (Entry.is_regular_file())
          Files.push_back(Entry.path());
      std::sort(Files.begin(), Files.end());
      for (const auto& File : Files)
        Count += RunFile(File);
    } else if (fs::is_regular_file(Arg, Ec)) {
      Count += RunFile(Arg);
    } else {
      std::fprintf(stderr, "replay: no such input: %s\n", Arg.string().c_str());
      return 1;
    }
  }
  std::printf("replay: %zu inputs ran\n", Count);
  return 0;
}
