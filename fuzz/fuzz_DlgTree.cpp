// Fuzz target of the conversation loader and writers. Whatever loads as a
// conversation is written, read back and loaded again: the second tree must
// be the first as a save keeps it, writing it again must give the same
// bytes, and the tree loaded from those bytes must be the second exactly.
// A second copy of the first tree is written straight to bytes: they must be
// the bytes of the built field tree, and the copy must end as the first.
// Every input is also read straight from its bytes, without the field tree:
// that must give the same results, and on success the same tree and bytes.
#include "Class_DlgCompare.h"
#include "Class_DlgLoader.h"
#include "Class_DlgTree.h"
#include "Class_DlgWriter.h"
#include "Class_GffFile.h"
#include "Class_Stream.h"
#include "ReferenceDlgWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

namespace {

// Small enough that every input runs in milliseconds; the bound itself is
// the same code whatever its value.
constexpr int64_t FuzzMaxNodes = 5000;

[[noreturn]] void Broken(const std::string& What)
{
  std::fprintf(stderr, "fuzz_DlgTree: %s\n", What.c_str());
  std::abort();
}

struct TDoc
{
  TDlgTree Tree;
  TDlgFileValues Values;
};

std::vector<uint8_t> Save(TDoc& Doc)
{
  std::unique_ptr<TGffFile> Gff = BuildDialogGff(Doc.Tree, Doc.Values);
  TMemoryStream Out;
  Gff->SaveToStream(&Out);
  return Out.Bytes();
}

std::vector<uint8_t> WriteDirectly(TDoc& Doc)
{
  TMemoryStream Out;
  WriteDialogToStream(Doc.Tree, Doc.Values, &Out);
  return Out.Release();
}

// The conversation read straight from Bytes must be First, exactly, and
// write the same bytes as First.
void CompareWithBytesRead(std::span<const uint8_t> Bytes, TDlgReadResult Expected, TDoc* First)
{
  TDoc FromBytes;
  const TDlgReadResult Got = ReadDialogFromBytes(Bytes, FromBytes.Tree, FromBytes.Values, FuzzMaxNodes);
  if (Got != Expected)
    Broken("reading from the bytes gives " + std::to_string(Got.Gff) + "/" + std::to_string(Got.Dialog) +
           ", the field tree " + std::to_string(Expected.Gff) + "/" + std::to_string(Expected.Dialog));
  if (Got.Dialog != dlrOK || !First)
    return;
  const std::string Difference = DialogDifference(First->Tree, First->Values, FromBytes.Tree, FromBytes.Values);
  if (!Difference.empty())
    Broken("the conversation read from the bytes differs: " + Difference);
  TMemoryStream A;
  WriteDialogToStream(First->Tree, First->Values, &A);
  if (WriteDirectly(FromBytes) != A.Release())
    Broken("the conversation read from the bytes writes other bytes");
}

std::unique_ptr<TDoc> Load(const std::vector<uint8_t>& Bytes)
{
  TSpanStream Input(Bytes.data(), Bytes.size());
  TGffFile Gff;
  if (Gff.LoadFromStream(&Input, rmFull) != rcOK)
    Broken("a written conversation does not read back as GFF");
  auto Doc = std::make_unique<TDoc>();
  if (LoadDialogTree(&Gff, Doc->Tree, Doc->Values, FuzzMaxNodes) != dlrOK)
    Broken("a written conversation does not load");
  CompareWithBytesRead(Bytes, {rcOK, dlrOK}, Doc.get());
  return Doc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  TSpanStream Input(Data, Size);
  TGffFile Gff;
  const TResultCode Read = Gff.LoadFromStream(&Input, rmFull);
  TDoc First;
  const TDlgLoadResult Loaded =
      Read == rcOK ? LoadDialogTree(&Gff, First.Tree, First.Values, FuzzMaxNodes) : dlrFailedToOpen;
  CompareWithBytesRead({Data, Size}, {Read, Loaded}, &First);
  if (Loaded != dlrOK)
    return 0;

  TDoc Direct;
  if (LoadDialogTree(&Gff, Direct.Tree, Direct.Values, FuzzMaxNodes) != dlrOK)
    Broken("a conversation loads only once");

  const std::vector<uint8_t> Bytes = Save(First);
  if (WriteDirectly(Direct) != Bytes)
    Broken("the direct write differs from the built tree's");
  std::string Difference = DialogDifference(First.Tree, First.Values, Direct.Tree, Direct.Values);
  if (!Difference.empty())
    Broken("the direct write left the tree otherwise than the build: " + Difference);
  std::unique_ptr<TDoc> Second = Load(Bytes);
  Difference = DialogDifference(First.Tree, First.Values, Second->Tree, Second->Values, true);
  if (!Difference.empty())
    Broken("the reloaded conversation differs: " + Difference);
  if (Save(*Second) != Bytes)
    Broken("saving the reloaded conversation changed the bytes");
  std::unique_ptr<TDoc> Third = Load(Bytes);
  Difference = DialogDifference(Second->Tree, Second->Values, Third->Tree, Third->Values);
  if (!Difference.empty())
    Broken("loading the same bytes twice differs: " + Difference);
  return 0;
}
