// A read-only view of a GFF file's flat sections, for readers that build
// their own model straight from the bytes instead of a TGffField tree.
//
// A GFF file is a 56-byte header and six sections: 12-byte struct entries
// (id, field index or offset of a field index run, field count), 12-byte
// field entries (type, label index, value or offset), 16-byte labels, the
// field data block, the field index runs, and the list index runs (a count,
// then that many struct indices). Everything refers to everything else by
// index or offset, so a damaged file can point anywhere: outside a section,
// into another, or round in a cycle of structs through lists.
//
// Open checks the header against the bytes; Validate then walks the structs
// from the top-level one exactly as the field-tree reader does
// (TGffFile::LoadFromStream in rmFull) and gives the result code that reader
// gives, the same bounds, the same cycle and depth checks and the same
// budget for structs that several fields share. Once Validate says rcOK,
// every struct, field, label and value reachable from struct 0 lies where
// its entry says, and the accessors below can be used without checks of
// their own. The view holds no copy of the bytes and allocates nothing per
// field; the bytes must outlive it.
#pragma once

#include "Class_GffFile.h"
#include "Class_GffField.h"
#include "Class_GffReadBudget.h"
#include "Header_Bytes.h"
#include "Header_KovaTypes.h"

#include <cstring>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// One entry of the struct array.
struct TGffStructEntry
{
  int32_t Id = -1;    // the struct's type tag
  int32_t Word = -1;  // its one field's index, or the offset of its field index run
  int32_t Count = -1; // its number of fields
};

// One entry of the field array.
struct TGffFieldEntry
{
  TGffVarType Type = gffINVALID; // the low byte of the type word
  int32_t TypeWord = -1;         // the whole type word
  int32_t Label = -1;            // index into the label array
  int32_t Word = -1;             // the value, a data offset, a struct index or a list offset
};

class TGffSections
{
public:
  // Reads the header of Bytes and checks that each section lies inside
  // them: rcNotGff (no GFF kind), rcTruncated (a negative count, or a
  // section past the end), rcOK.
  TResultCode Open(std::span<const uint8_t> Bytes);
  // Walks every struct reachable from struct 0 as the field-tree reader
  // reads them and returns what it would return. Sharing as for
  // TGffFile::LoadFromStream.
  TResultCode Validate(TGffSharingBudget* Sharing = nullptr);

  const TGffHeader& Header() const { return FHeader; }

  // Entries by index. Words past the end of their array read as -1, as the
  // field-tree reader reads them.
  TGffStructEntry Struct(int64_t Index) const;
  TGffFieldEntry Field(int64_t Index) const;
  // The k-th field index of a struct.
  int32_t FieldIndexOf(const TGffStructEntry& Struct, int32_t k) const;
  // The label, cut at its first NUL.
  std::string_view Label(int32_t Index) const;
  // Elements of the list at Offset of the list indices: 0 for a count of 0
  // or less; the k-th element's struct index.
  int32_t ListCount(int32_t Offset) const;
  int32_t ListElement(int32_t Offset, int32_t k) const;

  // Values of the complex types, as the field-tree reader takes them.
  // Up to Count bytes of the field data at Offset, as many as it holds.
  std::string_view DataAt(int64_t Offset, int64_t Count) const;
  // A gffString up to its first NUL; a gffResRef up to its first NUL, at
  // most 16 characters.
  std::string_view StringOf(const TGffFieldEntry& Field) const;
  std::string_view ResRefOf(const TGffFieldEntry& Field) const;
  // A gffVoid's declared length (0 for none) and the bytes of it the block
  // holds (the rest reads as 0).
  int64_t VoidLength(const TGffFieldEntry& Field) const;
  // The word at Offset of the field data, as the field-tree reader reads
  // it: past the block's end the missing bytes are 0xFF, so such a word is
  // negative.
  int32_t DataWord(int64_t Offset) const { return WordAt(FFieldData, Offset); }
  // A gffLocString's talk-table reference.
  int32_t LocStrRef(const TGffFieldEntry& Field) const { return DataWord(int64_t{Field.Word} + 4); }
  // The substrings of a gffLocString that lies whole in the field data (its
  // 12-byte head, a declared size the reader accepts, at most MaxLanguages
  // substrings and every text), in file order and without a copy:
  // Fn(Lang, Text), each text as it stands, NULs and all (the reader keeps
  // it up to the first). False for any other one, which the reader reads by
  // rules of its own; the calls made before that count for nothing then.
  template <class TFn> bool ForEachLocSubstring(const TGffFieldEntry& Field, TFn&& Fn) const;
  // A gffLocString into Into, which is emptied first.
  void ReadLocString(const TGffFieldEntry& Field, TGffLocString& Into) const;
  // The sizes of the texts of a gffLocString, as a tree node would hold them
  // (8 bytes and the text per entry); no allocation for one substring.
  int64_t LocStringWeight(const TGffFieldEntry& Field) const;
  // The field's type and value (not its label or children) into a node, as
  // the field-tree reader stores them.
  void DecodeValue(int32_t FieldIndex, TGffField& Into) const;

private:
  struct TWalk;
  TResultCode ValidateStructAt(TWalk& W, int64_t StructIndex);
  TResultCode ValidateFields(TWalk& W, const TGffStructEntry& Struct);
  TResultCode ValidateList(TWalk& W, int32_t Offset);

  // LE32At, with the common case of a word inside its section inline.
  [[gnu::always_inline]] static int32_t WordAt(std::span<const uint8_t> Bytes, int64_t Offset)
  {
    if (Offset >= 0 && Offset + 4 <= static_cast<int64_t>(Bytes.size())) [[likely]]
      return static_cast<int32_t>(LoadLE32(Bytes.data() + Offset));
    return LE32At(Bytes, Offset);
  }

  TGffHeader FHeader;
  std::span<const uint8_t> FStructs;
  std::span<const uint8_t> FFields;
  std::span<const uint8_t> FLabels;
  std::span<const uint8_t> FFieldData;
  std::span<const uint8_t> FFieldIndices;
  std::span<const uint8_t> FListIndices;
};

// The accessors every read of a field goes through, inline: a conversation
// load calls them a few million times.

[[gnu::always_inline]] inline TGffStructEntry TGffSections::Struct(int64_t Index) const
{
  const int64_t At = 12 * Index;
  return {WordAt(FStructs, At), WordAt(FStructs, At + 4), WordAt(FStructs, At + 8)};
}

[[gnu::always_inline]] inline TGffFieldEntry TGffSections::Field(int64_t Index) const
{
  const int64_t At = 12 * Index;
  const int32_t Type = WordAt(FFields, At);
  return {static_cast<TGffVarType>(static_cast<uint8_t>(Type)), Type, WordAt(FFields, At + 4),
          WordAt(FFields, At + 8)};
}

[[gnu::always_inline]] inline int32_t TGffSections::FieldIndexOf(const TGffStructEntry& S, int32_t k) const
{
  if (S.Count == 1)
    return S.Word;
  return WordAt(FFieldIndices, int64_t{S.Word} + 4 * static_cast<int64_t>(k));
}

[[gnu::always_inline]] inline std::string_view TGffSections::Label(int32_t Index) const
{
  const int64_t At = 16 * int64_t{Index};
  if (Index < 0 || At >= static_cast<int64_t>(FLabels.size()))
    return {};
  const char* Text = reinterpret_cast<const char*>(FLabels.data() + At);
  size_t Length = 0;
  while (Length < 16 && Text[Length] != '\0')
    ++Length;
  return {Text, Length};
}

[[gnu::always_inline]] inline int32_t TGffSections::ListCount(int32_t Offset) const
{
  const int32_t Count = WordAt(FListIndices, Offset);
  return Count > 0 ? Count : 0;
}

[[gnu::always_inline]] inline int32_t TGffSections::ListElement(int32_t Offset, int32_t k) const
{
  return WordAt(FListIndices, int64_t{Offset} + 4 + 4 * static_cast<int64_t>(k));
}

template <class TFn> bool TGffSections::ForEachLocSubstring(const TGffFieldEntry& F, TFn&& Fn) const
{
  const int64_t Size = static_cast<int64_t>(FFieldData.size());
  int64_t At = F.Word;
  if (At < 0 || At + 12 > Size)
    return false;
  const auto Declared = static_cast<int32_t>(static_cast<uint32_t>(DataWord(At)) + 4u);
  const int32_t Count = DataWord(At + 8);
  if (Count < 0 || Count > TGffLocString::MaxLanguages || Declared < 1)
    return false;
  At += 12;
  for (int32_t i = 0; i < Count; ++i) {
    const int32_t Lang = DataWord(At);
    const int32_t Length = DataWord(At + 4);
    if (Length < 0 || At + 8 + Length > Size)
      return false;
    Fn(Lang, GffLayout::BytesAt(FFieldData, At + 8, Length));
    At += 8 + Length;
  }
  return true;
}
