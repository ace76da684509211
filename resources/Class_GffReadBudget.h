// What reading a GFF file may cost, shared by the field-tree reader
// (Class_GffFile.cpp) and the validation of a file's flat sections
// (Class_GffSections.h), so that both refuse the same files with the same
// result codes.
#pragma once

#include "Class_GffField.h"
#include "Class_GffFile.h"
#include "Class_Stream.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// The layout both readers hold a file to.
namespace GffLayout {

inline constexpr int64_t StructEntrySize = 12;
inline constexpr int64_t FieldEntrySize = 12;
inline constexpr int64_t LabelSize = 16;
// No file the game or its tools write nests structs anywhere near this deep;
// the bound keeps a hostile file from exhausting the stack.
inline constexpr int MaxStructDepth = 256;

// Up to Count bytes at Offset, as many as the section holds.
inline std::string_view BytesAt(std::span<const uint8_t> Bytes, int64_t Offset, int64_t Count)
{
  const int64_t Size = static_cast<int64_t>(Bytes.size());
  if (Offset < 0 || Offset >= Size || Count <= 0)
    return {};
  const int64_t Len = std::min(Count, Size - Offset);
  return {reinterpret_cast<const char*>(Bytes.data() + Offset), static_cast<size_t>(Len)};
}

inline std::string_view CutAtNul(std::string_view Text)
{
  const auto Nul = Text.find('\0');
  return Nul == std::string_view::npos ? Text : Text.substr(0, Nul);
}

// Where one of a file's six sections lies, and how many bytes it takes.
struct TSectionPlace
{
  int64_t Offset = 0;
  int64_t Size = 0;
};
using TSectionPlaces = std::array<TSectionPlace, 6>;

// The places of the structs, fields, labels, field data, field indices and
// list indices that Header gives, in that order. rcTruncated when a count is
// negative or a section lies beyond StreamSize: all six are checked before
// anything is read or allocated. Sections may overlap one another; each is
// read as if it stood alone.
inline TResultCode PlaceSections(const TGffHeader& Header, int64_t StreamSize, TSectionPlaces& Places)
{
  const struct
  {
    int32_t Offset;
    int32_t Count;
    int64_t Unit;
  } Sections[6] = {
      {Header.StructOffset, Header.StructCount, StructEntrySize},
      {Header.FieldOffset, Header.FieldCount, FieldEntrySize},
      {Header.LabelOffset, Header.LabelCount, LabelSize},
      {Header.FieldDataOffset, Header.FieldDataCount, 1},
      {Header.FieldIndicesOffset, Header.FieldIndicesCount, 1},
      {Header.ListIndicesOffset, Header.ListIndicesCount, 1},
  };
  for (size_t i = 0; i < Places.size(); ++i) {
    if (Sections[i].Count < 0)
      return rcTruncated;
    const int64_t Size = Sections[i].Unit * Sections[i].Count;
    if (Size > 0 && (Sections[i].Offset < 0 || Sections[i].Offset + Size > StreamSize))
      return rcTruncated;
    Places[i] = {Sections[i].Offset, Size};
  }
  return rcOK;
}

} // namespace GffLayout

// What a file may make the reader build. Read without sharing, a file gives
// at most one node per field entry and per struct entry, value bytes of at
// most twice its field data (one void may declare as many bytes again past
// the block's end) and at most two loc substrings per 8 bytes of it (one loc
// string may count on past the end): that much is always admitted, whatever
// the file's size. Sharing adds to it: a struct is read for each field and
// element that refers to it, and many fields may point at one value. What it
// adds beyond those amounts is charged at about the memory it takes and may
// come to half a million nodes' worth, some 160 MB; a file that needs more is
// refused before it can exhaust memory or time. A value byte counts five
// times: held in the tree, it is held twice more while the tree is saved (in
// its section and in the written bytes), and its printed text (hex for a
// void) takes twice its size and more, where a node shrinks to a few words.
struct TReadBudget
{
  // A node counts as what it took, with its heap block, when these limits
  // were set: slimmer nodes leave the limits where they were.
  static constexpr int64_t NodeCost = 376;
  static constexpr int64_t ByteCost = 5;                             // held, saved and printed
  static constexpr int64_t SubstringCost = 2 * sizeof(TGffLocEntry); // an entry and room to grow
  static constexpr int64_t SharedAllowance = 500'000 * NodeCost;

  int64_t FreeNodes = 0;
  int64_t FreeBytes = 0;
  int64_t FreeSubstrings = 0;
  int64_t Nodes = 0;
  int64_t Bytes = 0;
  int64_t Substrings = 0;
  // What trees read before with the same TGffSharingBudget spent of the
  // allowance.
  int64_t SpentBefore = 0;

  void Admit(int64_t FieldCount, int64_t StructCount, int64_t FieldDataCount)
  {
    FreeNodes = FieldCount + StructCount;
    FreeBytes = 2 * FieldDataCount;
    FreeSubstrings = 2 * (FieldDataCount / 8 + 1);
  }
  // Each adds to its count; false once sharing has added more than allowed.
  // A reader stops at the first false.
  bool AddNodes(int64_t Count) { return Add(Nodes, FreeNodes, Count); }
  bool AddBytes(int64_t Count) { return Add(Bytes, FreeBytes, Count); }
  bool AddSubstring(int64_t TextBytes) { return Add(Substrings, FreeSubstrings, 1) && Add(Bytes, FreeBytes, TextBytes); }

  // What sharing has added so far.
  int64_t Shared() const
  {
    return std::max<int64_t>(Nodes - FreeNodes, 0) * NodeCost +
           std::max<int64_t>(Bytes - FreeBytes, 0) * ByteCost +
           std::max<int64_t>(Substrings - FreeSubstrings, 0) * SubstringCost;
  }

private:
  bool Add(int64_t& Counter, int64_t Free, int64_t Count)
  {
    Counter += Count;
    // A count within what every file may use adds nothing to what sharing
    // has added, which was within the allowance at the last charge: the
    // common case costs one comparison, the writers that read straight from
    // the bytes charging it once per value.
    if (Counter <= Free)
      return true;
    return Shared() <= std::max<int64_t>(SharedAllowance - SpentBefore, 0);
  }
};

// Reads a CExoLocString at Stream's position into LocString. A substring
// count or a text length beyond the whole stream cannot be genuine and would
// make the loop spin or allocate for nothing, and a Budget may run out on the
// way: Oversized is then set and nothing more is read. Returns the declared
// total size plus 4 (32-bit wrap). Raises ERangeError past MaxLanguages
// entries.
int32_t ReadLocStringBounded(TGffLocString& LocString, TStream* Stream, bool& Oversized,
                             TReadBudget* Budget = nullptr);
