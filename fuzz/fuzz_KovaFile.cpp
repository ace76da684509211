// Fuzz target of the resource file opener. Every input is written to a file
// and opened the way the editor opens what the user chose, so the kind is
// found from the content: GFF files and containers go through one target.
// Whatever opens as a container has every resource picked, by position and
// by name, and is then written to memory and read back, parsed trees and
// all. The opener's promises are checked on the way: a failed open holds
// nothing, a pick holds a tree exactly when it succeeds, and a container
// that was written reads back with the same resources.
#include "Class_ErfFile.h"
#include "Class_KovaFile.h"
#include "Class_Stream.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

[[noreturn]] void Broken(const char* What)
{
  std::fprintf(stderr, "fuzz_KovaFile: %s\n", What);
  std::abort();
}

// One file per process: libFuzzer's jobs and workers run side by side. It
// lives only while its input is opened.
const std::string& InputPath()
{
  static const std::string Path = [] {
    namespace fs = std::filesystem;
    std::error_code Ec;
    const fs::path Folder =
        fs::is_directory("/dev/shm", Ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    return (Folder / ("fuzz_KovaFile-" + std::to_string(::getpid()) + ".bin")).string();
  }();
  return Path;
}

bool WriteInput(const uint8_t* Data, size_t Size)
{
  std::FILE* F = std::fopen(InputPath().c_str(), "wb");
  if (!F)
    return false;
  const bool Ok = Size == 0 || std::fwrite(Data, 1, Size, F) == Size;
  return std::fclose(F) == 0 && Ok;
}

void CheckPick(TKovaFile& File, const std::string& Name)
{
  const TResultCode Result = File.PickResource(Name);
  if (File.LastResult != Result)
    Broken("LastResult differs from the pick's result");
  if ((File.Gff != nullptr) != (Result == rcOK))
    Broken("a pick holds a tree exactly when it succeeds");
  if (Result == rcOK && !File.Gff->Loaded)
    Broken("a picked tree is not loaded");
  if (Result == rcNotFound && (!File.ResRef.empty() || !File.ResExt.empty()))
    Broken("a pick of nothing names a resource");
}

void ExerciseContainer(TKovaFile& File)
{
  const int Count = File.Erf->Count();
  for (int i = 0; i < Count; ++i)
    CheckPick(File, std::to_string(i));
  CheckPick(File, "-1");
  CheckPick(File, std::to_string(Count));
  for (TErfStruct* Res = File.Erf->First(); Res; Res = Res->Next())
    CheckPick(File, Res->ResRef + "." + Res->ResExt);

  TMemoryStream Saved;
  File.Erf->SaveToStream(&Saved);
  TErfFile Again;
  if (Again.LoadFromStream(&Saved) != rcOK)
    Broken("a written container does not read back");
  if (Again.Count() != Count)
    Broken("a written container reads back with other resources");
  for (TErfStruct *A = File.Erf->First(), *B = Again.First(); A && B; A = A->Next(), B = B->Next())
    if (A->ResTypeId != B->ResTypeId || !std::ranges::equal(A->Data.Bytes(), B->Data.Bytes()))
      Broken("a written resource reads back changed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (!WriteInput(Data, Size))
    Broken("cannot write the input file");
  TKovaFile File;
  const TResultCode Result = File.Open(InputPath(), rmFull);
  // The opener holds nothing of the file once it is read; the file goes at
  // once, so no run leaves one behind.
  std::remove(InputPath().c_str());
  if (File.IsOpen != (Result == rcOK) || File.LastResult != Result)
    Broken("IsOpen or LastResult disagree with the open's result");
  if (Result != rcOK) {
    if (File.Gff || File.Erf)
      Broken("a failed open holds something");
    return 0;
  }
  if (File.IsContainer()) {
    if (!File.Erf || File.Gff)
      Broken("an open container holds no container or already a tree");
    ExerciseContainer(File);
  } else if (File.IsGff()) {
    if (!File.Gff || File.Erf)
      Broken("an open GFF file holds no tree");
    if (File.PickResource("0") != rcNotContainer || !File.Gff)
      Broken("a pick on a GFF file changed it");
  } else {
    Broken("an open file is neither a GFF nor a container");
  }
  File.Close();
  if (File.Gff || File.Erf || File.IsOpen)
    Broken("Close left something behind");
  return 0;
}
