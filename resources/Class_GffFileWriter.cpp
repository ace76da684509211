// The GFF writer: emits a tree in the layout of Class_GffFile.h, the six
// sections back to back behind the header, in header order.
//
// The tree is numbered first (NumberTree) so that a struct's run of field
// indices, which precedes its fields, can name them; then everything is
// emitted depth first in document order: a struct's entry before its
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
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int32_t GffHeaderSize = 56;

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
  std::vector<std::string> Labels;
  // The index handed to fields whose label is empty and who have none; -1
  // until the first of them is written.
  int32_t EmptyLabelIndex = -1;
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

  const int32_t Count = WritableCount(Node);
  const int32_t DataWord = Count == 1 ? C.FieldCount : Count == 0 ? -1 : C.FieldIndicesCount;
  AppendLE32(W.Structs, static_cast<uint32_t>(Node->StructId));
  AppendLE32(W.Structs, static_cast<uint32_t>(DataWord));
  AppendLE32(W.Structs, static_cast<uint32_t>(Count));
  if (Count >= 2) {
    for (const TGffField* Child = Node->FirstChild(); Child; Child = Child->NextSibling())
      if (IsWritableField(Child))
        AppendLE32(W.FieldIndices, static_cast<uint32_t>(Child->FieldIndex));
    C.FieldIndicesCount += 4 * Count;
  }
  C.StructCount += 1;

  for (TGffField* Child = Node->FirstChild(); Child; Child = Child->NextSibling()) {
    if (!IsWritableField(Child))
      continue;
    C.FieldCount += 1;
    AppendLE32(W.Fields, Child->FieldType);
    if (Child->LabelIndex == -1) {
      if (!Child->Label.empty())
        Child->LabelIndex = C.LabelCount++;
      else
        Child->LabelIndex = W.EmptyLabelIndex >= 0 ? W.EmptyLabelIndex : (W.EmptyLabelIndex = C.LabelCount++);
    }
    AppendLE32(W.Fields, static_cast<uint32_t>(Child->LabelIndex));
    if (!Child->Label.empty() && Child->LabelIndex >= 0) {
      const size_t Slot = static_cast<size_t>(Child->LabelIndex);
      if (W.Labels.size() <= Slot)
        W.Labels.resize(Slot + 1);
      W.Labels[Slot] = Child->Label.view();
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
      for (const TGffField* Element = Child->FirstChild(); Element; Element = Element->NextSibling())
        if (IsWritableElement(Element))
          AppendLE32(W.ListIndices, static_cast<uint32_t>(Element->StructIndex));
      C.ListIndicesCount += 4 * Elements + 4;
      for (TGffField* Element = Child->FirstChild(); Element; Element = Element->NextSibling())
        if (IsWritableElement(Element))
          WriteStruct(Element);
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

void TGffFile::SaveToStream(TStream* Stream, TGffField* Start, std::string_view FileType,
                            std::string_view Version)
{
  if (!Stream)
    return;
  if (!Start)
    Start = RootStruct;

  TGffWriteState State;
  const TStateGuard Guard(FWrite, State);

  NumberTree(Start);
  WriteStruct(Start);

  std::vector<uint8_t> LabelBytes(static_cast<size_t>(FCounters.LabelCount) * 16, 0);
  for (size_t i = 0; i < State.Labels.size() && i < static_cast<size_t>(FCounters.LabelCount); ++i)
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
  // Lower-cased label -> its compact index; the first spelling met stands for all.
  std::unordered_map<std::string, int32_t> Indices;
  for (TGffField* Node = RootStruct; Node; Node = Node->GetNext()) {
    // A field with an empty label takes an index of the empty label too: the
    // one it kept could now belong to another label.
    const bool IsField = Node->Parent() && Node->Parent()->IsStruct();
    if (Node->Label.empty() && !IsField)
      continue;
    const auto [It, Added] =
        Indices.try_emplace(AsciiLowerText(Node->Label.view()), static_cast<int32_t>(Indices.size()));
    Node->LabelIndex = It->second;
  }
}
