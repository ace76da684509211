// The GFF writer: emits a tree in the layout of Class_GffFile.h, the six
// sections back to back behind the header, in header order.
//
// Everything is emitted in one walk, depth first in document order, each
// node getting its position as it is emitted (the same ones NumberTree
// gives) and a struct's run of field indices, which precedes its fields,
// being filled in as they get theirs: a struct's entry before its
// fields, a nested struct right after the field that refers to it, a list's
// elements right after the list's field, each complete before the next.
// Nothing is shared: a struct read from several references is written as
// several structs.
//
// Every child of a struct of a valid type is one of its fields, whatever its
// label: a field whose label is empty is valid GFF and is written with the
// index of an empty label (a struct among them stays a field, not an element,
// because its parent is a struct). A tree edited in memory can still hold
// children the format cannot express: a field of an unknown type, anything
// other than an unlabelled struct inside a list. Such a child is left out
// everywhere at once, from the counts, the index runs, the numbering and the
// labels, so what is written always reads back.
#include "Class_GffFile.h"

#include "Class_Stream.h"
#include "Header_Bytes.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr int32_t GffHeaderSize = 56;

// Stores a little-endian word into bytes already reserved.
void PutLE32(uint8_t* At, uint32_t Value)
{
  At[0] = static_cast<uint8_t>(Value);
  At[1] = static_cast<uint8_t>(Value >> 8);
  At[2] = static_cast<uint8_t>(Value >> 16);
  At[3] = static_cast<uint8_t>(Value >> 24);
}

void AppendBytes(std::vector<uint8_t>& Out, const void* Data, size_t Size)
{
  const auto* Bytes = static_cast<const uint8_t*>(Data);
  Out.insert(Out.end(), Bytes, Bytes + Size);
}

// The CExoLocString form; returns the bytes appended.
int32_t AppendLocString(std::vector<uint8_t>& Out, const TGffLocString& LocString)
{
  uint32_t Total = 8;
  for (const auto& Entry : LocString.Entries())
    Total += 8 + static_cast<uint32_t>(Entry.Text.size());
  AppendLE32(Out, Total);
  AppendLE32(Out, static_cast<uint32_t>(LocString.StrRef));
  AppendLE32(Out, static_cast<uint32_t>(LocString.Count()));
  for (int i = 0; i < LocString.Count(); ++i) {
    const std::string& Text = LocString.Entries()[static_cast<size_t>(i)].Text;
    AppendLE32(Out, static_cast<uint32_t>(LocString.GetLanguage(i)));
    AppendLE32(Out, static_cast<uint32_t>(Text.size()));
    AppendBytes(Out, Text.data(), Text.size());
  }
  return static_cast<int32_t>(Total + 4);
}

// Whether Child of a struct can be written as one of its fields.
bool IsWritableField(const TGffField* Child)
{
  return Child->IsValid();
}

// Whether Child of a list can be written as one of its elements.
bool IsWritableElement(const TGffField* Child)
{
  return Child->IsStruct() && Child->Label.empty();
}

bool IsWritableChild(const TGffField* Parent, const TGffField* Child)
{
  return Parent->IsList() ? IsWritableElement(Child) : IsWritableField(Child);
}

int32_t WritableCount(const TGffField* Node)
{
  int32_t Count = 0;
  for (const TGffField* Child = Node->FirstChild(); Child; Child = Child->NextSibling())
    Count += IsWritableChild(Node, Child);
  return Count;
}

std::string FourChars(std::string_view Preferred, std::string_view Own, std::string_view Fallback)
{
  std::string Text(!Preferred.empty() ? Preferred : !Own.empty() ? Own : Fallback);
  Text.resize(std::max<size_t>(Text.size(), 4), ' ');
  Text.resize(4);
  return AsciiUpperText(Text);
}

} // namespace

// The sections of the write under way.
struct TGffWriteState
{
  std::vector<uint8_t> Structs;
  std::vector<uint8_t> Fields;
  std::vector<uint8_t> FieldData;
  std::vector<uint8_t> FieldIndices;
  std::vector<uint8_t> ListIndices;
  // Label text by label index; a later field of the same index replaces it.
  // The texts stay in their nodes for the length of the write.
  std::vector<std::string_view> Labels;
  // The highest label index that fields brought along; -1 for none.
  int32_t HighestLabel = -1;
  // Fields that had no label index yet, in emitting order, with the position
  // of the label word of their entry.
  struct TUnnumbered
  {
    size_t LabelWord;
    TGffField* Field;
  };
  std::vector<TUnnumbered> Unnumbered;

  void SetLabel(int32_t Index, std::string_view Text)
  {
    const size_t Slot = static_cast<size_t>(Index);
    if (Labels.size() <= Slot)
      Labels.resize(Slot + 1);
    Labels[Slot] = Text;
  }
};

// --- TGffLocString: writing ------------------------------------------------

int32_t TGffLocString::WriteToStream(TStream* Stream) const
{
  if (!Stream)
    return 0;
  std::vector<uint8_t> Bytes;
  const int32_t Written = AppendLocString(Bytes, *this);
  Stream->WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  return Written;
}

// --- TGffFile: writing -------------------------------------------------------

void TGffFile::NumberTree(TGffField* Start)
{
  int32_t NextField = 0;
  int32_t NextStruct = 0;
  int32_t HighestLabel = -1;
  // Pre-order over what WriteStruct emits; Start is the top-level struct and
  // takes no field entry, whatever its label.
  struct TWalker
  {
    int32_t& NextField;
    int32_t& NextStruct;
    int32_t& HighestLabel;
    void Struct(TGffField* Node)
    {
      Node->StructIndex = NextStruct++;
      for (TGffField* Child = Node->FirstChild(); Child; Child = Child->NextSibling()) {
        if (!IsWritableField(Child))
          continue;
        Child->FieldIndex = NextField++;
        HighestLabel = std::max(HighestLabel, Child->LabelIndex);
        if (Child->IsStruct()) {
          Struct(Child);
        } else if (Child->IsList()) {
          for (TGffField* Element = Child->FirstChild(); Element; Element = Element->NextSibling())
            if (IsWritableElement(Element))
              Struct(Element);
        }
      }
    }
  } Walker{NextField, NextStruct, HighestLabel};
  FCounters = TGffWriteCounters();
  if (Start && Start->IsStruct())
    Walker.Struct(Start);
  FCounters.LabelCount = HighestLabel + 1;
  // The two arrays grow to a known size; big trees need not copy them on the way.
  if (FWrite) {
    FWrite->Structs.reserve(static_cast<size_t>(NextStruct) * 12);
    FWrite->Fields.reserve(static_cast<size_t>(NextField) * 12);
  }
}

void TGffFile::WriteStruct(TGffField* Node)
{
  if (!FWrite || !Node || !Node->IsStruct())
    return;
  TGffWriteState& W = *FWrite;
  TGffWriteCounters& C = FCounters;

  // The positions are handed out as things are emitted, so the run of field
  // indices, which precedes the fields, is reserved here and filled in as
  // each field gets its index.
  Node->StructIndex = C.StructCount;
  const int32_t Count = WritableCount(Node);
  const int32_t DataWord = Count == 1 ? C.FieldCount : Count == 0 ? -1 : C.FieldIndicesCount;
  AppendLE32(W.Structs, static_cast<uint32_t>(Node->StructId));
  AppendLE32(W.Structs, static_cast<uint32_t>(DataWord));
  AppendLE32(W.Structs, static_cast<uint32_t>(Count));
  size_t RunSlot = W.FieldIndices.size();
  if (Count >= 2) {
    W.FieldIndices.resize(RunSlot + 4 * static_cast<size_t>(Count));
    C.FieldIndicesCount += 4 * Count;
  }
  C.StructCount += 1;

  for (TGffField* Child = Node->FirstChild(); Child; Child = Child->NextSibling()) {
    if (!IsWritableField(Child))
      continue;
    Child->FieldIndex = C.FieldCount;
    if (Count >= 2) {
      PutLE32(W.FieldIndices.data() + RunSlot, static_cast<uint32_t>(Child->FieldIndex));
      RunSlot += 4;
    }
    C.FieldCount += 1;
    AppendLE32(W.Fields, Child->FieldType);
    if (Child->LabelIndex == -1) {
      // Fresh indices start above the highest one the tree holds, which is
      // known only once everything is emitted.
      W.Unnumbered.push_back({W.Fields.size(), Child});
      AppendLE32(W.Fields, 0);
    } else {
      W.HighestLabel = std::max(W.HighestLabel, Child->LabelIndex);
      AppendLE32(W.Fields, static_cast<uint32_t>(Child->LabelIndex));
      if (!Child->Label.empty() && Child->LabelIndex >= 0)
        W.SetLabel(Child->LabelIndex, Child->Label.view());
    }

    switch (Child->FieldType) {
    case gffFLOAT:
      // The single's own four bytes, so that no NaN payload is changed on the way.
      AppendBytes(W.Fields, Child->Data.Num.data(), 4);
      break;
    case gffDWORD:
      AppendLE32(W.Fields, Child->GetAsDWord());
      break;
    case gffBYTE:
    case gffCHAR:
    case gffWORD:
    case gffSHORT:
    case gffINT:
      AppendLE32(W.Fields, static_cast<uint32_t>(Child->GetAsInteger()));
      break;
    case gffStruct:
      AppendLE32(W.Fields, static_cast<uint32_t>(C.StructCount));
      WriteStruct(Child);
      break;
    case gffList: {
      AppendLE32(W.Fields, static_cast<uint32_t>(C.ListIndicesCount));
      const int32_t Elements = WritableCount(Child);
      AppendLE32(W.ListIndices, static_cast<uint32_t>(Elements));
      size_t ElementSlot = W.ListIndices.size();
      W.ListIndices.resize(ElementSlot + 4 * static_cast<size_t>(Elements));
      C.ListIndicesCount += 4 * Elements + 4;
      for (TGffField* Element = Child->FirstChild(); Element; Element = Element->NextSibling())
        if (IsWritableElement(Element)) {
          PutLE32(W.ListIndices.data() + ElementSlot, static_cast<uint32_t>(C.StructCount));
          ElementSlot += 4;
          WriteStruct(Element);
        }
      break;
    }
    default: {
      // The complex types: the value goes to the field data.
      AppendLE32(W.Fields, static_cast<uint32_t>(C.FieldDataCount));
      const size_t Before = W.FieldData.size();
      switch (Child->FieldType) {
      case gffDWORD64:
      case gffINT64:
      case gffDOUBLE:
        AppendBytes(W.FieldData, Child->Data.Num.data(), 8);
        break;
      case gffString:
        AppendLE32(W.FieldData, static_cast<uint32_t>(Child->Data.Str.size()));
        AppendBytes(W.FieldData, Child->Data.Str.data(), Child->Data.Str.size());
        break;
      case gffResRef: {
        const size_t Length = std::min<size_t>(Child->Data.ResRef.size(), 255);
        W.FieldData.push_back(static_cast<uint8_t>(Length));
        AppendBytes(W.FieldData, Child->Data.ResRef.data(), Length);
        break;
      }
      case gffLocString:
        AppendLocString(W.FieldData, Child->LocString());
        break;
      case gffVoid:
        AppendLE32(W.FieldData, static_cast<uint32_t>(Child->Data.Void.size()));
        AppendBytes(W.FieldData, Child->Data.Void.data(), Child->Data.Void.size());
        break;
      default:
        break;
      }
      C.FieldDataCount += static_cast<int32_t>(W.FieldData.size() - Before);
      break;
    }
    }
  }
}

void TGffFile::NumberNewLabels(TGffWriteState& W)
{
  TGffWriteCounters& C = FCounters;
  C.LabelCount = W.HighestLabel + 1;
  // The index handed to fields whose label is empty and who have none; -1
  // until the first of them is met.
  int32_t EmptyLabelIndex = -1;
  for (const auto& [LabelWord, Child] : W.Unnumbered) {
    if (!Child->Label.empty()) {
      Child->LabelIndex = C.LabelCount++;
      W.SetLabel(Child->LabelIndex, Child->Label.view());
    } else {
      Child->LabelIndex = EmptyLabelIndex >= 0 ? EmptyLabelIndex : (EmptyLabelIndex = C.LabelCount++);
    }
    PutLE32(W.Fields.data() + LabelWord, static_cast<uint32_t>(Child->LabelIndex));
  }
}

void TGffFile::SaveToStream(TStream* Stream, TGffField* Start, std::string_view FileType,
                            std::string_view Version)
{
  if (!Stream)
    return;
  if (!Start)
    Start = RootStruct;

  TGffWriteState State;
  const TStateGuard Guard(FWrite, State);
  const auto Reserve = [](std::vector<uint8_t>& Section, int32_t Count, size_t Size) {
    if (Count > 0)
      Section.reserve(static_cast<size_t>(Count) * Size);
  };
  Reserve(State.Structs, FSizeHint.StructCount, 12);
  Reserve(State.Fields, FSizeHint.FieldCount, 12);
  Reserve(State.FieldData, FSizeHint.FieldDataCount, 1);
  Reserve(State.FieldIndices, FSizeHint.FieldIndicesCount, 1);
  Reserve(State.ListIndices, FSizeHint.ListIndicesCount, 1);

  FCounters = TGffWriteCounters();
  WriteStruct(Start);
  NumberNewLabels(State);
  FSizeHint = FCounters;

  std::vector<uint8_t> LabelBytes(static_cast<size_t>(FCounters.LabelCount) * 16, 0);
  // A gap in the label indices stays NUL-filled.
  for (size_t i = 0; i < State.Labels.size() && i < static_cast<size_t>(FCounters.LabelCount); ++i)
    if (!State.Labels[i].empty())
      std::memcpy(LabelBytes.data() + 16 * i, State.Labels[i].data(),
                  std::min<size_t>(State.Labels[i].size(), 16));

  const int32_t StructBytes = static_cast<int32_t>(State.Structs.size());
  const int32_t FieldBytes = static_cast<int32_t>(State.Fields.size());
  const int32_t LabelBytesSize = static_cast<int32_t>(LabelBytes.size());
  const int32_t DataBytes = static_cast<int32_t>(State.FieldData.size());
  const int32_t IndexBytes = static_cast<int32_t>(State.FieldIndices.size());
  const int32_t ListBytes = static_cast<int32_t>(State.ListIndices.size());

  std::vector<uint8_t> Header;
  Header.reserve(GffHeaderSize);
  const std::string Type = FourChars(FileType, this->FileType, "BIC ");
  const std::string Ver = FourChars(Version, this->Version, "V3.2");
  AppendBytes(Header, Type.data(), 4);
  AppendBytes(Header, Ver.data(), 4);
  const int32_t FieldOffset = GffHeaderSize + StructBytes;
  const int32_t LabelOffset = FieldOffset + FieldBytes;
  const int32_t DataOffset = LabelOffset + LabelBytesSize;
  const int32_t IndicesOffset = DataOffset + DataBytes;
  const int32_t ListOffset = IndicesOffset + IndexBytes;
  for (int32_t Word :
       {GffHeaderSize, StructBytes / 12, FieldOffset, FieldBytes / 12, LabelOffset, LabelBytesSize / 16,
        DataOffset, DataBytes, IndicesOffset, IndexBytes, ListOffset, ListBytes})
    AppendLE32(Header, static_cast<uint32_t>(Word));

  // The destination grows once, to its final size.
  const int64_t Total = static_cast<int64_t>(ListOffset) + ListBytes;
  Stream->SetSize(Stream->GetPosition() + Total);
  for (const std::vector<uint8_t>* Part : {&Header, &State.Structs, &State.Fields, &LabelBytes,
                                           &State.FieldData, &State.FieldIndices, &State.ListIndices})
    Stream->WriteBuffer(Part->data(), static_cast<int64_t>(Part->size()));
}

TResultCode TGffFile::SaveToFile(std::string_view NewFileName, TGffField* Start, std::string_view FileType,
                                 std::string_view Version)
{
  if (!NewFileName.empty())
    FileName = NewFileName;
  if (FileName.empty())
    return rcFileError;
  TMemoryStream Bytes;
  SaveToStream(&Bytes, Start, FileType, Version);
  return SaveFileSafely(FileName, Bytes.Memory(), Bytes.Bytes().size()) ? rcOK : rcFileError;
}

void TGffFile::RenumberLabels()
{
  // Lower-cased label -> its compact index; the first spelling met stands
  // for all. A tree holds few distinct labels in very many nodes, so labels
  // of up to 16 characters (all the format can store) are looked up as two
  // words in a small open table; longer ones, only in memory, in a map.
  struct TSlot
  {
    uint64_t Words[2];
    uint32_t Size;
    int32_t Index; // -1: free
  };
  std::vector<TSlot> Table(64, TSlot{{0, 0}, 0, -1});
  size_t Mask = Table.size() - 1;
  int32_t Next = 0;
  std::unordered_map<std::string, int32_t> Long;

  const auto Place = [&](const TSlot& Key) -> TSlot& {
    uint64_t Hash =
        (Key.Words[0] ^ (Key.Words[1] * 0x9E3779B97F4A7C15ull) ^ Key.Size) * 0xBF58476D1CE4E5B9ull;
    for (size_t At = static_cast<size_t>(Hash >> 40) & Mask;; At = (At + 1) & Mask) {
      TSlot& Slot = Table[At];
      if (Slot.Index < 0 ||
          (Slot.Size == Key.Size && Slot.Words[0] == Key.Words[0] && Slot.Words[1] == Key.Words[1]))
        return Slot;
    }
  };

  // The walk sees every node, so it also tells the next write what to expect.
  int32_t Fields = 0;
  int32_t Structs = 0;
  int32_t ListWords = 0;
  for (TGffField* Node = RootStruct; Node; Node = Node->GetNext()) {
    // A field with an empty label takes an index of the empty label too: the
    // one it kept could now belong to another label.
    const bool IsField = Node->Parent() && Node->Parent()->IsStruct();
    Fields += IsField;
    Structs += Node->IsStruct();
    ListWords += Node->IsList() || (Node->Parent() && Node->Parent()->IsList());
    const std::string_view Label = Node->Label.view();
    if (Label.empty() && !IsField)
      continue;
    if (Label.size() > 16) {
      const auto [It, Added] = Long.try_emplace(AsciiLowerText(Label), Next);
      Next += Added;
      Node->LabelIndex = It->second;
      continue;
    }
    char Lower[16] = {};
    for (size_t i = 0; i < Label.size(); ++i)
      Lower[i] = Label[i] >= 'A' && Label[i] <= 'Z' ? static_cast<char>(Label[i] + ('a' - 'A')) : Label[i];
    TSlot Key{{0, 0}, static_cast<uint32_t>(Label.size()), -1};
    std::memcpy(Key.Words, Lower, sizeof Lower);
    TSlot& Slot = Place(Key);
    if (Slot.Index < 0) {
      Key.Index = Next++;
      Slot = Key;
      // Kept at most half full, so that every probe ends soon at a free slot.
      if (static_cast<size_t>(Next) * 2 > Table.size()) {
        std::vector<TSlot> Old(Table.size() * 2, TSlot{{0, 0}, 0, -1});
        Old.swap(Table);
        Mask = Table.size() - 1;
        for (const TSlot& Kept : Old)
          if (Kept.Index >= 0)
            Place(Kept) = Kept;
      }
    } else {
      Key.Index = Slot.Index;
    }
    Node->LabelIndex = Key.Index;
  }
  FSizeHint.StructCount = Structs;
  FSizeHint.FieldCount = Fields;
  FSizeHint.FieldIndicesCount = static_cast<int32_t>(std::min<int64_t>(4 * int64_t{Fields}, INT32_MAX));
  FSizeHint.ListIndicesCount = static_cast<int32_t>(std::min<int64_t>(4 * int64_t{ListWords}, INT32_MAX));
}
