// Feeds files (or every file of the folders given) to a fuzz target once each,
// so CI replays the corpus without a fuzzing engine. A crash or sanitizer
// report fails the run; a missing input folder fails it too.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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
  for (int i = 1; i < argc; ++i) {
    fs::path Arg(argv[i]);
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
      std::fprintf(stderr, "replay: no such input: %s\n", argv[i]);
      return 1;
    }
  }
  std::printf("replay: %zu inputs ran\n", Count);
  return 0;
}
