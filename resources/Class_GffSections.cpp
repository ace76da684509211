/*
 * Checks a GFF file held in memory and decodes its values straight from the bytes. Open parses the
 * header and points six spans into the caller's buffer; the other methods work on those spans, so
 * it has to run first. Validate descends from struct 0, with ValidateStructAt, ValidateFields and
 * ValidateList calling one another as structs nest and passing one TWalk along. The decoding
 * methods return no result code: where bytes are missing they give shortened, empty or filled-in
 * values, so a caller that must tell damage from data needs Validate's answer first.
 */
#include "Class_GffSections.h"

#include "Class_GffReadBudget.h"
#include "Class_Stream.h"
#include "Header_Bytes.h"
#include "Header_KovaErrors.h"

#include <algorithm>
#include <cstring>

using namespace GffLayout;

namespace {

constexpr size_t MaxResRef = 16;

} // namespace

// The state of one Validate: the structs on the current path, the depth and
// the budget, as the field-tree reader keeps them.
struct TGffSections::TWalk
{
  std::vector<uint8_t> OnPath;
  int Depth = 0;
  TReadBudget Budget;
};

TResultCode TGffSections::Open(std::span<const uint8_t> Bytes)
{
  *this = TGffSections();
  TSpanStream Stream(Bytes.data(), Bytes.size());
  if (!IsGffStream(&Stream))
    return rcNotGff;
  FHeader.Kind = GetFileType(&Stream);
  // The header is read from byte 0, wherever the kind tests left the stream.
  Stream.Seek(0, soBeginning);
  FHeader.FileType = ReadFixedStr(&Stream, 4);
  FHeader.Version = ReadFixedStr(&Stream, 4);
  // Listed in file order, offset before count for each section. With the two 4-byte texts before
  // them, the twelve words make up the 56-byte header.
  int32_t* Words[12] = {&FHeader.StructOffset,      &FHeader.StructCount,       &FHeader.FieldOffset,
                        &FHeader.FieldCount,        &FHeader.LabelOffset,       &FHeader.LabelCount,
                        &FHeader.FieldDataOffset,   &FHeader.FieldDataCount,    &FHeader.FieldIndicesOffset,
                        &FHeader.FieldIndicesCount, &FHeader.ListIndicesOffset, &FHeader.ListIndicesCount};
  for (int32_t* Word : Words)
    *Word = ReadInt(&Stream);

  TSectionPlaces Places;
  if (const TResultCode Code = PlaceSections(FHeader, static_cast<int64_t>(Bytes.size()), Places); Code != rcOK)
    return Code;
  std::span<const uint8_t>* Targets[6] = {&FStructs, &FFields, &FLabels, &FFieldData, &FFieldIndices, &FListIndices};
  // Targets follows the order of PlaceSections. An empty section keeps its empty span: its offset
  // was not checked and may lie outside Bytes, where subspan must not be called.
  for (size_t i = 0; i < Places.size(); ++i)
    if (Places[i].Size > 0)
      *Targets[i] = Bytes.subspan(static_cast<size_t>(Places[i].Offset), static_cast<size_t>(Places[i].Size));
  return rcOK;
}

TResultCode TGffSections::Validate(TGffSharingBudget* Sharing)
{
  TWalk W;
  // One mark per struct entry, and one for the index just past the array,
  // whose entry is accepted (and reads as -1s).
  W.OnPath.assign(static_cast<size_t>(FHeader.StructCount) + 1, 0);
  W.Budget.Admit(FHeader.FieldCount, FHeader.StructCount, FHeader.FieldDataCount);
  if (Sharing)
    W.Budget.SpentBefore = Sharing->Spent;
  // A file without structs passes the index check, since 0 is then the index just past the array;
  // its count reads as -1 and the result is rcBadFieldCount.
  const TResultCode Result = ValidateStructAt(W, 0);
  // The charge is recorded on failure too, and capped at the allowance. If 100 million of the 188
  // million are spent, the next tree's sharing may add 88 million.
  if (Sharing)
    Sharing->Spent = std::min(TReadBudget::SharedAllowance, Sharing->Spent + W.Budget.Shared());
  return Result;
}

TResultCode TGffSections::ValidateStructAt(TWalk& W, int64_t StructIndex)
{
  // With 3 structs the section has 36 bytes: index 3 gives 36 and passes, index 4 gives 48 and is
  // refused. OnPath has a mark for each index that passes.
  if (StructIndex < 0 || StructEntrySize * StructIndex > static_cast<int64_t>(FStructs.size()))
    return rcBadStructIndex;
  // The reference stays valid through the recursion because OnPath is not resized during a walk.
  uint8_t& Mark = W.OnPath[static_cast<size_t>(StructIndex)];
  // A set mark means the struct contains itself. Struct 0 runs at depth 0, so 256 nested levels
  // pass and the next is refused.
  if (Mark || W.Depth >= MaxStructDepth)
    return rcBadStructIndex;
  Mark = 1;
  ++W.Depth;
  const TResultCode Result = ValidateFields(W, Struct(StructIndex));
  --W.Depth;
  // Clearing the mark lets a sibling refer to the same struct again; such repeats are limited by
  // the budget, not by the mark.
  Mark = 0;
  return Result;
}

TResultCode TGffSections::ValidateFields(TWalk& W, const TGffStructEntry& S)
{
  if (S.Count < 0)
    return rcBadFieldCount;
  if (S.Count == 0)
    return rcOK;
  // A single field has its index in Word itself, so only longer runs are checked. Word 8 with
  // Count 3 needs bytes 8 to 19, a section of at least 20.
  if (S.Count > 1 &&
      (S.Word < 0 || int64_t{S.Word} + 4 * static_cast<int64_t>(S.Count) > static_cast<int64_t>(FFieldIndices.size())))
    return rcBadFieldCount;
  if (!W.Budget.AddNodes(S.Count))
    return rcBadStructIndex;

  const int64_t FieldsSize = static_cast<int64_t>(FFields.size());
  const int64_t DataSize = static_cast<int64_t>(FFieldData.size());
  for (int32_t k = 0; k < S.Count; ++k) {
    const int64_t Index = FieldIndexOf(S, k);
    // The index just past the array gets through here, but its label reads as -1. With 5 fields,
    // index 5 gives rcBadLabelIndex and index 6 rcBadFieldIndex.
    if (Index < 0 || FieldEntrySize * Index > FieldsSize)
      return rcBadFieldIndex;
    const TGffFieldEntry F = Field(Index);
    if (F.Label < 0 || F.Label >= FHeader.LabelCount)
      return rcBadLabelIndex;
    // The whole word is tested because F.Type keeps only its low byte: 256 would otherwise pass
    // for type 0.
    if (F.TypeWord < 0 || F.TypeWord > gffList)
      return rcBadFieldIndex;
    if (IsComplexType(F.Type) && (F.Word < 0 || F.Word > DataSize))
      return rcBadDataOffset;
    switch (F.Type) {
    case gffString: {
      // The length is held against the whole block, not what is left after Word. In a block of 20,
      // Word 10 with Length 15 passes, and StringOf takes the 6 bytes from 14 on. A negative
      // length means an empty text.
      const int32_t Length = LE32At(FFieldData, F.Word);
      if (Length > DataSize)
        return rcBadDataOffset;
      if (!W.Budget.AddBytes(static_cast<int64_t>(StringOf(F).size())))
        return rcBadDataOffset;
      break;
    }
    case gffLocString: {
      TSpanStream Data(FFieldData.data(), FFieldData.size());
      Data.Seek(F.Word, soBeginning);
      const int64_t Limit = Data.GetSize();
      const int32_t Total = ReadInt(&Data);
      ReadInt(&Data);
      const int32_t Count = ReadInt(&Data);
      // Each substring takes at least 8 bytes, its language and its length, so a larger count
      // cannot fit the block.
      if (Count > 0 && Count > Limit / 8)
        return rcBadDataOffset;
      if (Count > TGffLocString::MaxLanguages) {
        // Only this many substrings can pass the bound on languages; which
        // of them do depends on their texts, so they are read as the tree
        // reads them.
        TGffLocString Scratch;
        Data.Seek(F.Word, soBeginning);
        bool Oversized = false;
        int32_t Declared = 0;
        try {
          Declared = ReadLocStringBounded(Scratch, &Data, Oversized, &W.Budget);
        } catch (const ERangeError&) {
          return rcBadLocString;
        }
        if (Oversized)
          return rcBadDataOffset;
        if (Declared < 1)
          return rcBadLocString;
        break;
      }
      for (int32_t i = 0; i < Count; ++i) {
        ReadInt(&Data);
        const int32_t Length = ReadInt(&Data);
        const int64_t Left = std::max<int64_t>(Data.Remaining(), 0);
        // Charges only the text bytes present: a length of 50 with 20 left counts as 20. The text
        // is then skipped, not copied.
        if (Length > Limit || !W.Budget.AddSubstring(std::clamp<int64_t>(Length, 0, Left)))
          return rcBadDataOffset;
        if (Length >= 1)
          Data.Seek(std::min<int64_t>(Length, Left), soCurrent);
      }
      // Adding as unsigned lets the sum wrap. A total of -3 gives 1 and passes, -4 gives 0 and
      // fails, and 2147483647 wraps to a negative number and fails.
      if (static_cast<int32_t>(static_cast<uint32_t>(Total) + 4u) < 1)
        return rcBadLocString;
      break;
    }
    case gffVoid: {
      const int32_t Length = LE32At(FFieldData, F.Word);
      // A void is charged its declared length, even past the block's end, because DecodeValue
      // allocates that much.
      if (Length > DataSize || (Length > 0 && !W.Budget.AddBytes(Length)))
        return rcBadDataOffset;
      break;
    }
    case gffStruct:
      if (const TResultCode Result = ValidateStructAt(W, F.Word); Result != rcOK)
        return Result;
      break;
    case gffList:
      if (const TResultCode Result = ValidateList(W, F.Word); Result != rcOK)
        return Result;
      break;
    default:
      break;
    }
  }
  return rcOK;
}

TResultCode TGffSections::ValidateList(TWalk& W, int32_t Offset)
{
  const int64_t ListSize = static_cast<int64_t>(FListIndices.size());
  // An offset equal to the section's size passes; the count there reads as -1, an empty list.
  if (Offset < 0 || Offset > ListSize)
    return rcBadListOffset;
  const int32_t Count = LE32At(FListIndices, Offset);
  if (Count <= 0)
    return rcOK;
  // A list at offset 8 with 3 elements needs 8 + 4 + 12 = 24 bytes.
  if (Offset + 4 + 4 * static_cast<int64_t>(Count) > ListSize)
    return rcBadListOffset;
  if (!W.Budget.AddNodes(Count))
    return rcBadStructIndex;
  for (int32_t k = 0; k < Count; ++k)
    if (const TResultCode Result = ValidateStructAt(W, ListElement(Offset, k)); Result != rcOK)
      return Result;
  return rcOK;
}

std::string_view TGffSections::DataAt(int64_t Offset, int64_t Count) const
{
  return BytesAt(FFieldData, Offset, Count);
}

std::string_view TGffSections::StringOf(const TGffFieldEntry& F) const
{
  return CutAtNul(BytesAt(FFieldData, int64_t{F.Word} + 4, LE32At(FFieldData, F.Word)));
}

std::string_view TGffSections::ResRefOf(const TGffFieldEntry& F) const
{
  const std::string_view LengthByte = BytesAt(FFieldData, F.Word, 1);
  // A missing length byte counts as 0xFF, like other bytes past the end; the text after it is then
  // empty as well.
  const int64_t Length = LengthByte.empty() ? 0xFF : static_cast<uint8_t>(LengthByte[0]);
  return CutAtNul(BytesAt(FFieldData, int64_t{F.Word} + 1, Length)).substr(0, MaxResRef);
}

int64_t TGffSections::VoidLength(const TGffFieldEntry& F) const
{
  return std::max(LE32At(FFieldData, F.Word), 0);
}

void TGffSections::ReadLocString(const TGffFieldEntry& F, TGffLocString& Into) const
{
  Into = TGffLocString();
  TSpanStream Data(FFieldData.data(), FFieldData.size());
  Data.Seek(F.Word, soBeginning);
  bool Oversized = false;
  ReadLocStringBounded(Into, &Data, Oversized);
}

int64_t TGffSections::LocStringWeight(const TGffFieldEntry& F) const
{
  TSpanStream Data(FFieldData.data(), FFieldData.size());
  Data.Seek(F.Word, soBeginning);
  ReadInt(&Data);
  ReadInt(&Data);
  const int32_t Count = ReadInt(&Data);
  if (Count <= 0)
    return 0;
  if (Count == 1) {
    ReadInt(&Data);
    const int32_t Length = ReadInt(&Data);
    // Seeking by 0 returns the current position, where the text starts. "Hello" weighs 8 + 5 = 13,
    // an empty text 0.
    const std::string_view Text = CutAtNul(BytesAt(FFieldData, Data.Seek(0, soCurrent), Length));
    return Text.empty() ? 0 : 8 + static_cast<int64_t>(Text.size());
  }
  // Later substrings may replace or drop earlier ones.
  TGffLocString Scratch;
  ReadLocString(F, Scratch);
  int64_t Weight = 0;
  for (const TGffLocEntry& Entry : Scratch.Entries())
    Weight += 8 + static_cast<int64_t>(Entry.Text.size());
  return Weight;
}

void TGffSections::DecodeValue(int32_t FieldIndex, TGffField& Into) const
{
  const TGffFieldEntry F = Field(FieldIndex);
  Into.FieldType = F.Type;
  const int32_t Word = F.Word;
  switch (F.Type) {
  case gffBYTE:
    Into.PutByte(static_cast<uint8_t>(Word));
    break;
  case gffCHAR:
    // Only the low byte counts, taken as signed: a word of 255 gives -1.
    Into.PutChar(static_cast<int8_t>(static_cast<uint8_t>(Word)));
    break;
  case gffWORD:
    Into.PutWord(static_cast<uint16_t>(Word));
    break;
  case gffSHORT:
    Into.PutShort(static_cast<int16_t>(static_cast<uint16_t>(Word)));
    break;
  case gffDWORD:
  case gffINT:
    Into.PutInt(Word);
    break;
  case gffFLOAT: {
    const uint32_t Bits = static_cast<uint32_t>(Word);
    // Stored low byte first whatever the machine's byte order: 1.0, bits 0x3F800000, becomes 00 00
    // 80 3F.
    for (int i = 0; i < 4; ++i)
      Into.Data.Num[static_cast<size_t>(i)] = static_cast<uint8_t>(Bits >> (8 * i));
    break;
  }
  case gffDWORD64:
  case gffINT64:
  case gffDOUBLE: {
    const std::string_view Raw = BytesAt(FFieldData, Word, 8);
    // If fewer than 8 bytes are left, only those are copied; the other bytes of Num stay as Into
    // had them.
    if (!Raw.empty())
      std::memcpy(Into.Data.Num.data(), Raw.data(), Raw.size());
    break;
  }
  case gffString:
    Into.PutString(StringOf(F));
    break;
  case gffResRef:
    Into.PutResRef(ResRefOf(F));
    break;
  case gffLocString:
    ReadLocString(F, Into.LocString());
    break;
  case gffVoid: {
    const int64_t Length = VoidLength(F);
    if (Length > 0) {
      const std::string_view Raw = BytesAt(FFieldData, int64_t{Word} + 4, Length);
      // The declared length is allocated and zeroed first: 10 declared with 4 present gives those
      // 4 bytes and six zeros.
      Into.Data.Void.assign(static_cast<size_t>(Length), 0);
      if (!Raw.empty())
        std::memcpy(Into.Data.Void.data(), Raw.data(), Raw.size());
    }
    break;
  }
  // Structs and lists get only their FieldType here; building the children is up to the caller.
  default:
    break;
  }
}
