// Fuzz target of the GFF reader and writer. Every input is loaded in the
// mode its last byte picks and then whole; whatever loads is written, read
// back and written again. The read-back must succeed and equal the first
// tree (every tree the reader accepts can be written whole), and the second
// write must reproduce the first byte for byte.
#include "Class_GffFile.h"
#include "Class_Stream.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void Broken(const char* What)
{
  std::fprintf(stderr, "fuzz_GffFile: %s\n", What);
  std::abort();
}

int NumWidth(TGffVarType Type)
{
  switch (Type) {
  case gffBYTE:
  case gffCHAR:
    return 1;
  case gffWORD:
  case gffSHORT:
    return 2;
  case gffDWORD:
  case gffINT:
  case gffFLOAT:
    return 4;
  case gffDWORD64:
  case gffINT64:
  case gffDOUBLE:
    return 8;
  default:
    return 0;
  }
}

bool SameValue(const TGffField& A, const TGffField& B)
{
  if (std::memcmp(A.Data.Num.data(), B.Data.Num.data(), static_cast<size_t>(NumWidth(A.FieldType))) != 0)
    return false;
  switch (A.FieldType) {
  case gffString:
    return A.Data.Str == B.Data.Str;
  case gffResRef:
    return A.Data.ResRef == B.Data.ResRef;
  case gffVoid:
    return A.Data.Void == B.Data.Void;
  case gffLocString: {
    const auto& X = A.LocString();
    const auto& Y = B.LocString();
    if (X.StrRef != Y.StrRef || X.Count() != Y.Count())
      return false;
    for (int i = 0; i < X.Count(); ++i)
      if (X.Entries()[i].Lang != Y.Entries()[i].Lang || X.Entries()[i].Text != Y.Entries()[i].Text)
        return false;
    return true;
  }
  case gffStruct:
    return A.StructId == B.StructId;
  default:
    return true;
  }
}

bool SameTree(const TGffField& A, const TGffField& B)
{
  if (A.FieldType != B.FieldType || A.Label != B.Label || A.Count() != B.Count() || !SameValue(A, B))
    return false;
  for (const TGffField *X = A.FirstChild(), *Y = B.FirstChild(); X;
       X = X->NextSibling(), Y = Y->NextSibling())
    if (!SameTree(*X, *Y))
      return false;
  return true;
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
  if (!SameTree(*Gff.RootStruct, *Again.RootStruct))
    Broken("the tree read back differs from the tree written");

  TMemoryStream Second;
  Again.SaveToStream(&Second);
  if (Second.Bytes() != First.Bytes())
    Broken("writing a tree read from this writer's output changed the bytes");
  return 0;
}
