// Emitting a GFF file section by section, for writers that hold their
// document in a shape of their own and need no TGffField tree of it.
//
// The caller walks its document in the order of the file (Class_GffFile.h):
// a struct's entry before its fields, a nested struct right after the field
// that names it, a list's elements right after the list's field, each
// complete before the next. Positions are handed out as things are emitted;
// a struct's field count and a list's element count are needed when they
// start, since the runs of indices that name their parts come first. The
// labels are the caller's too: it gives each field its label index and tells
// the text of each index, the last text told standing in the file.
//
// TGffFile::SaveToStream writes its trees through this class, so every
// writer of the library lays out the sections, encodes the values and
// assembles the header the same way.
#pragma once

#include "Class_GffFile.h"
#include "Header_Bytes.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TGffSectionWriter
{
public:
  // The slots of a struct's run of field indices, filled as its fields are
  // added. A struct of fewer than two fields has no run.
  struct TFieldRun
  {
    size_t Slot;
    int32_t Count;
  };
  // The slots of a list's struct indices, filled as its elements begin.
  struct TElementRun
  {
    size_t Slot;
  };

  // The running counts; every one of them is also the position the next
  // thing of its kind gets. LabelCount is left to the caller.
  TGffWriteCounters Counters;

  // Reserves room for sections of about those sizes.
  void Reserve(const TGffWriteCounters& Expected);
  // Forgets everything emitted and every label told, keeping the memory, so
  // that the next document emitted here writes into pages already touched.
  void Clear();

  // Emits a struct's entry: the struct gets index Counters.StructCount.
  TFieldRun BeginStruct(int32_t StructId, int32_t FieldCount);

  // Each adds one field to the struct of Run, with index Counters.FieldCount
  // and the label index LabelWord. AddField takes the value of Field's type,
  // any type but a list; the entry of a struct field names the next struct
  // begun, which the caller begins right after.
  void AddField(TFieldRun& Run, uint32_t LabelWord, const TGffField& Field);
  void AddDWord(TFieldRun& Run, uint32_t LabelWord, uint32_t Value);
  void AddByte(TFieldRun& Run, uint32_t LabelWord, uint8_t Value);
  void AddString(TFieldRun& Run, uint32_t LabelWord, std::string_view Text);
  // At most 255 bytes of Text: the length is one byte.
  void AddResRef(TFieldRun& Run, uint32_t LabelWord, std::string_view Text);
  void AddLocString(TFieldRun& Run, uint32_t LabelWord, const TGffLocString& LocString);
  // The value of Field in the form AddField writes it, for a caller that
  // keeps values that way: the bytes it appends to the field data (none for
  // a value that fits the entry), and the returned data word of a number of
  // 32 bits at most, or the id of a struct.
  static uint32_t EncodeValue(const TGffField& Field, std::vector<uint8_t>& Data);
  // AddField of a value in the form EncodeValue gives; Type is no list.
  void AddEncoded(TFieldRun& Run, uint32_t LabelWord, TGffVarType Type, uint32_t Word,
                  std::span<const uint8_t> Data);
  // A list of Elements elements, each then emitted as AddElement and its struct.
  TElementRun AddList(TFieldRun& Run, uint32_t LabelWord, int32_t Elements);
  // The struct begun next is the list's next element.
  void AddElement(TElementRun& Run);

  // The text of a label index; an index never told stays NUL-filled.
  void SetLabel(int32_t Index, std::string_view Text);
  // The offset in the field array of the label word of the field added next.
  size_t NextLabelWord() const { return FFields.size() + 4; }
  // Replaces a label word already emitted.
  void PatchLabelWord(size_t At, uint32_t LabelWord);

  // The header and the sections, LabelCount labels, at Stream's position.
  // FileType and Version are the four characters the header starts with.
  void WriteTo(TStream* Stream, std::string_view FileType, std::string_view Version,
               int32_t LabelCount) const;

  // The same bytes as pieces in file order, for a save that hands them to
  // the file one by one instead of joining them in memory first: the header
  // and the labels are made into Header and Labels, the other pieces are
  // views of the sections, valid while this writer lives unchanged.
  struct TPieces
  {
    std::vector<uint8_t> Header;
    std::vector<uint8_t> Labels;
    std::array<std::span<const uint8_t>, 7> Parts;
  };
  void MakePieces(TPieces& Out, std::string_view FileType, std::string_view Version, int32_t LabelCount) const;

private:
  // Everything that touches a run is inline, so that a caller's run stays
  // in registers; the values' bytes are appended out of line.
  void AddEntry(TFieldRun& Run, TGffVarType Type, uint32_t LabelWord, uint32_t DataWord);
  uint32_t NextData() const { return static_cast<uint32_t>(Counters.FieldDataCount); }
  void PutNumber64Data(const uint8_t* Bytes);
  void PutVoidData(const std::vector<uint8_t>& Bytes);
  void PutStringData(std::string_view Text);
  void PutResRefData(std::string_view Text);
  void PutLocStringData(const TGffLocString& LocString);
  TElementRun PutListData(int32_t Elements);

  std::vector<uint8_t> FStructs;
  std::vector<uint8_t> FFields;
  std::vector<uint8_t> FFieldData;
  std::vector<uint8_t> FFieldIndices;
  std::vector<uint8_t> FListIndices;
  // Label text by label index. The texts belong to the caller and must live
  // until WriteTo.
  std::vector<std::string_view> FLabels;
};

// Inline: a big tree's write spends most of its time here, field by field.

inline void TGffSectionWriter::AddEntry(TFieldRun& Run, TGffVarType Type, uint32_t LabelWord,
                                        uint32_t DataWord)
{
  if (Run.Count >= 2) {
    StoreLE32(FFieldIndices.data() + Run.Slot, static_cast<uint32_t>(Counters.FieldCount));
    Run.Slot += 4;
  }
  Counters.FieldCount += 1;
  AppendLE32(FFields, Type);
  AppendLE32(FFields, LabelWord);
  AppendLE32(FFields, DataWord);
}

inline void TGffSectionWriter::SetLabel(int32_t Index, std::string_view Text)
{
  const size_t Slot = static_cast<size_t>(Index);
  if (FLabels.size() <= Slot)
    FLabels.resize(Slot + 1);
  FLabels[Slot] = Text;
}

inline void TGffSectionWriter::AddDWord(TFieldRun& Run, uint32_t LabelWord, uint32_t Value)
{
  AddEntry(Run, gffDWORD, LabelWord, Value);
}

inline void TGffSectionWriter::AddByte(TFieldRun& Run, uint32_t LabelWord, uint8_t Value)
{
  AddEntry(Run, gffBYTE, LabelWord, Value);
}

inline void TGffSectionWriter::AddString(TFieldRun& Run, uint32_t LabelWord, std::string_view Text)
{
  AddEntry(Run, gffString, LabelWord, NextData());
  PutStringData(Text);
}

inline void TGffSectionWriter::AddResRef(TFieldRun& Run, uint32_t LabelWord, std::string_view Text)
{
  AddEntry(Run, gffResRef, LabelWord, NextData());
  PutResRefData(Text);
}

inline void TGffSectionWriter::AddLocString(TFieldRun& Run, uint32_t LabelWord,
                                            const TGffLocString& LocString)
{
  AddEntry(Run, gffLocString, LabelWord, NextData());
  PutLocStringData(LocString);
}

inline TGffSectionWriter::TElementRun TGffSectionWriter::AddList(TFieldRun& Run, uint32_t LabelWord,
                                                                 int32_t Elements)
{
  AddEntry(Run, gffList, LabelWord, static_cast<uint32_t>(Counters.ListIndicesCount));
  return PutListData(Elements);
}

// The label indices RenumberLabels gives: one per distinct label, ASCII case
// insensitive, counted from 0 in the order the labels are first asked for.
// Labels longer than 16 characters (only ever in memory) are told apart by
// all their characters, though a file keeps only the first 16.
class TGffLabelNumbering
{
public:
  TGffLabelNumbering();
  // The index of Label, a new one when no spelling of it was asked before.
  int32_t IndexOf(std::string_view Label);
  // Indices handed out so far.
  int32_t Count() const { return FNext; }

private:
  // A tree holds few distinct labels in very many nodes, so labels of up to
  // 16 characters are looked up as two words in a small open table.
  struct TSlot
  {
    uint64_t Words[2];
    uint32_t Size;
    int32_t Index; // -1: free
  };
  TSlot& Place(const TSlot& Key);

  std::vector<TSlot> FTable;
  size_t FMask;
  int32_t FNext = 0;
  std::unordered_map<std::string, int32_t> FLong;
};
