// Fuzz target of the GFF reader and writer. Every input is loaded in the
// mode its last byte picks and then whole; whatever loads is written, read
// back and written again. The read-back must succeed and equal the first
// tree (every tree the reader accepts can be written whole), and the second
// write must reproduce the first byte for byte. The JSON form written
// straight from the input must be the one written from its tree.
#include "Class_DlgExtras.h"
#include "Class_GffFile.h"
#include "Class_GffJson.h"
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
  const TResultCode Loaded = Gff.LoadFromStream(&Input, rmFull);

  // The JSON form written straight from the bytes is the JSON form of the
  // tree they read as, or the same refusal.
  const auto Form = Size > 0 && (Data[0] & 1) ? jsfBesideType : jsfInValue;
  std::string Direct, ViaTree;
  TGffJsonError DirectError, TreeError;
  const TResultCode DirectCode = SaveGffBytesAsJson({Data, Size}, Direct, Form, &DirectError);
  const TResultCode TreeCode = Loaded == rcOK ? SaveGffJson(Gff, ViaTree, Form, &TreeError) : Loaded;
  if (DirectCode != TreeCode || Direct != ViaTree || DirectError.Message() != TreeError.Message())
    Broken("the JSON form written from the bytes differs from the one of their tree");
  if (Loaded != rcOK)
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
