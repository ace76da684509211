// Fuzz target of the GFF reader and writer. Every input is loaded in the
// mode its last byte picks and then whole; whatever loads is written, read
// back and written again. The read-back must succeed and equal the first
// tree (every tree the reader accepts can be written whole), and the second
// write must reproduce the first byte for byte.
#include "Class_DlgExtras.h"
#include "Class_GffFile.h"
#include "Class_Stream.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Broken(const char* What)
{
  std::fprintf(stderr, "fuzz_GffFile: %s\n", What);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  TSpanStream Input(Data, Size);
  TGffFile Gff;
  if (Size > 0)
    Gff.LoadFromStream(&Input, static_cast<TGffReadMode>(Data[Size - 1] % 4));
  if (Gff.LoadFromStream(&Input, rmFull) != rcOK)
    return 0;

  TMemoryStream First;
  Gff.SaveToStream(&First);
  TGffFile Again;
  First.Seek(0, soBeginning);
  if (Again.LoadFromStream(&First, rmFull) != rcOK)
    Broken("a written tree does not read back");
  if (!SameFieldTree(*Gff.RootStruct, *Again.RootStruct))
    Broken("the tree read back differs from the tree written");

  TMemoryStream Second;
  Again.SaveToStream(&Second);
  if (Second.Bytes() != First.Bytes())
    Broken("writing a tree read from this writer's output changed the bytes");
  return 0;
}
