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
// several structs. The emitting itself is TGffSectionWriter's
// (Class_GffFileWriter.h); a tree's walk only decides what goes in.
//
// Every child of a struct of a valid type is one of its fields, whatever its
// label: a field whose label is empty is valid GFF and is written with the
// index of an empty label (a struct among them stays a field, not an element,
// because its parent is a struct). A tree edited in memory can still hold
// children the format cannot express: a field of an unknown type, anything
// other than an unlabelled struct inside a list. Such a child is left out
// everywhere at once, from the counts, the index runs, the numbering and the
// labels, so what is written always reads back.
#include "Class_GffFileWriter.h"

#include "Class_Stream.h"
#include "Header_Bytes.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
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

// The state of one SaveToStream: the sections, and what the tree's own
// label indices need.
struct TGffWriteState
{
  explicit TGffWriteState(TGffSectionWriter& Sections) : Sections(Sections) {}
  TGffSectionWriter& Sections;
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
};

// --- TGffSectionWriter -------------------------------------------------------

void TGffSectionWriter::Reserve(const TGffWriteCounters& Expected)
{
  const auto Room = [](std::vector<uint8_t>& Section, int32_t Count, size_t Size) {
    if (Count > 0)
      Section.reserve(static_cast<size_t>(Count) * Size);
  };
  Room(FStructs, Expected.StructCount, 12);
  Room(FFields, Expected.FieldCount, 12);
  Room(FFieldData, Expected.FieldDataCount, 1);
  Room(FFieldIndices, Expected.FieldIndicesCount, 1);
  Room(FListIndices, Expected.ListIndicesCount, 1);
}

void TGffSectionWriter::Clear()
{
  Counters = TGffWriteCounters();
  FStructs.clear();
  FFields.clear();
  FFieldData.clear();
  FFieldIndices.clear();
  FListIndices.clear();
  FLabels.clear();
}

TGffSectionWriter::TFieldRun TGffSectionWriter::BeginStruct(int32_t StructId, int32_t FieldCount)
{
  TGffWriteCounters& C = Counters;
  const int32_t DataWord = FieldCount == 1 ? C.FieldCount : FieldCount == 0 ? -1 : C.FieldIndicesCount;
  AppendLE32(FStructs, static_cast<uint32_t>(StructId));
  AppendLE32(FStructs, static_cast<uint32_t>(DataWord));
  AppendLE32(FStructs, static_cast<uint32_t>(FieldCount));
  C.StructCount += 1;
  const TFieldRun Run{FFieldIndices.size(), FieldCount};
  if (FieldCount >= 2) {
    FFieldIndices.resize(Run.Slot + 4 * static_cast<size_t>(FieldCount));
    C.FieldIndicesCount += 4 * FieldCount;
  }
  return Run;
}

// A big tree's write is a call of this per field; what it calls is folded
// in, so that the field costs that one call and no more. (Folding it into
// the recursive walk instead would make every level's frame big.)
[[gnu::flatten]] void TGffSectionWriter::AddField(TFieldRun& Run, uint32_t LabelWord, const TGffField& Field)
{
  const TGffVarType Type = Field.FieldType;
  switch (Type) {
  case gffFLOAT:
    // The single's own four bytes, so that no NaN payload is changed on the way.
    AddEntry(Run, Type, LabelWord, LoadLE32(Field.Data.Num.data()));
    return;
  case gffDWORD:
    AddEntry(Run, Type, LabelWord, Field.GetAsDWord());
    return;
  case gffBYTE:
  case gffCHAR:
  case gffWORD:
  case gffSHORT:
  case gffINT:
    AddEntry(Run, Type, LabelWord, static_cast<uint32_t>(Field.GetAsInteger()));
    return;
  case gffStruct:
    AddEntry(Run, Type, LabelWord, static_cast<uint32_t>(Counters.StructCount));
    return;
  case gffString:
    AddString(Run, LabelWord, Field.Data.Str);
    return;
  case gffResRef:
    AddResRef(Run, LabelWord, Field.Data.ResRef.view());
    return;
  case gffLocString:
    AddLocString(Run, LabelWord, Field.LocString());
    return;
  case gffDWORD64:
  case gffINT64:
  case gffDOUBLE:
    AddEntry(Run, Type, LabelWord, NextData());
    PutNumber64Data(Field.Data.Num.data());
    return;
  case gffVoid:
    AddEntry(Run, Type, LabelWord, NextData());
    PutVoidData(Field.Data.Void);
    return;
  default:
    // No value: the entry points at where one would go.
    AddEntry(Run, Type, LabelWord, static_cast<uint32_t>(Counters.FieldDataCount));
    return;
  }
}

uint32_t TGffSectionWriter::EncodeValue(const TGffField& Field, std::vector<uint8_t>& Data)
{
  switch (Field.FieldType) {
  case gffFLOAT:
    return LoadLE32(Field.Data.Num.data());
  case gffDWORD:
    return Field.GetAsDWord();
  case gffBYTE:
  case gffCHAR:
  case gffWORD:
  case gffSHORT:
  case gffINT:
    return static_cast<uint32_t>(Field.GetAsInteger());
  case gffStruct:
    return static_cast<uint32_t>(Field.StructId);
  case gffString:
    AppendLE32(Data, static_cast<uint32_t>(Field.Data.Str.size()));
    AppendBytes(Data, Field.Data.Str.data(), Field.Data.Str.size());
    return 0;
  case gffResRef: {
    const std::string_view Text = Field.Data.ResRef.view();
    const size_t Length = std::min<size_t>(Text.size(), 255);
    Data.push_back(static_cast<uint8_t>(Length));
    AppendBytes(Data, Text.data(), Length);
    return 0;
  }
  case gffLocString:
    AppendLocString(Data, Field.LocString());
    return 0;
  case gffDWORD64:
  case gffINT64:
  case gffDOUBLE:
    AppendBytes(Data, Field.Data.Num.data(), 8);
    return 0;
  case gffVoid:
    AppendLE32(Data, static_cast<uint32_t>(Field.Data.Void.size()));
    AppendBytes(Data, Field.Data.Void.data(), Field.Data.Void.size());
    return 0;
  default:
    return 0;
  }
}

void TGffSectionWriter::AddEncoded(TFieldRun& Run, uint32_t LabelWord, TGffVarType Type, uint32_t Word,
                                   std::span<const uint8_t> Data)
{
  switch (Type) {
  case gffFLOAT:
  case gffDWORD:
  case gffBYTE:
  case gffCHAR:
  case gffWORD:
  case gffSHORT:
  case gffINT:
    AddEntry(Run, Type, LabelWord, Word);
    return;
  case gffStruct:
    AddEntry(Run, Type, LabelWord, static_cast<uint32_t>(Counters.StructCount));
    return;
  case gffString:
  case gffResRef:
  case gffLocString:
  case gffDWORD64:
  case gffINT64:
  case gffDOUBLE:
  case gffVoid:
    AddEntry(Run, Type, LabelWord, NextData());
    AppendBytes(FFieldData, Data.data(), Data.size());
    Counters.FieldDataCount += static_cast<int32_t>(Data.size());
    return;
  default:
    AddEntry(Run, Type, LabelWord, static_cast<uint32_t>(Counters.FieldDataCount));
    return;
  }
}

void TGffSectionWriter::PutNumber64Data(const uint8_t* Bytes)
{
  AppendBytes(FFieldData, Bytes, 8);
  Counters.FieldDataCount += 8;
}

void TGffSectionWriter::PutVoidData(const std::vector<uint8_t>& Bytes)
{
  AppendLE32(FFieldData, static_cast<uint32_t>(Bytes.size()));
  AppendBytes(FFieldData, Bytes.data(), Bytes.size());
  Counters.FieldDataCount += static_cast<int32_t>(4 + Bytes.size());
}

void TGffSectionWriter::PutStringData(std::string_view Text)
{
  AppendLE32(FFieldData, static_cast<uint32_t>(Text.size()));
  AppendBytes(FFieldData, Text.data(), Text.size());
  Counters.FieldDataCount += static_cast<int32_t>(4 + Text.size());
}

void TGffSectionWriter::PutResRefData(std::string_view Text)
{
  const size_t Length = std::min<size_t>(Text.size(), 255);
  FFieldData.push_back(static_cast<uint8_t>(Length));
  AppendBytes(FFieldData, Text.data(), Length);
  Counters.FieldDataCount += static_cast<int32_t>(1 + Length);
}

void TGffSectionWriter::PutLocStringData(const TGffLocString& LocString)
{
  Counters.FieldDataCount += AppendLocString(FFieldData, LocString);
}

TGffSectionWriter::TElementRun TGffSectionWriter::PutListData(int32_t Elements)
{
  AppendLE32(FListIndices, static_cast<uint32_t>(Elements));
  const TElementRun Slots{FListIndices.size()};
  FListIndices.resize(Slots.Slot + 4 * static_cast<size_t>(Elements));
  Counters.ListIndicesCount += 4 * Elements + 4;
  return Slots;
}

void TGffSectionWriter::AddElement(TElementRun& Run)
{
  StoreLE32(FListIndices.data() + Run.Slot, static_cast<uint32_t>(Counters.StructCount));
  Run.Slot += 4;
}

void TGffSectionWriter::PatchLabelWord(size_t At, uint32_t LabelWord)
{
  StoreLE32(FFields.data() + At, LabelWord);
}

void TGffSectionWriter::MakePieces(TPieces& Out, std::string_view FileType, std::string_view Version,
                                   int32_t LabelCount) const
{
  std::vector<uint8_t>& LabelBytes = Out.Labels;
  LabelBytes.assign(static_cast<size_t>(std::max(LabelCount, 0)) * 16, 0);
  // A gap in the label indices stays NUL-filled.
  for (size_t i = 0; i < FLabels.size() && i < static_cast<size_t>(std::max(LabelCount, 0)); ++i)
    if (!FLabels[i].empty())
      std::memcpy(LabelBytes.data() + 16 * i, FLabels[i].data(), std::min<size_t>(FLabels[i].size(), 16));

  const int32_t StructBytes = static_cast<int32_t>(FStructs.size());
  const int32_t FieldBytes = static_cast<int32_t>(FFields.size());
  const int32_t LabelBytesSize = static_cast<int32_t>(LabelBytes.size());
  const int32_t DataBytes = static_cast<int32_t>(FFieldData.size());
  const int32_t IndexBytes = static_cast<int32_t>(FFieldIndices.size());
  const int32_t ListBytes = static_cast<int32_t>(FListIndices.size());

  std::vector<uint8_t>& Header = Out.Header;
  Header.clear();
  Header.reserve(GffHeaderSize);
  AppendBytes(Header, FileType.data(), std::min<size_t>(FileType.size(), 4));
  Header.resize(4, ' ');
  AppendBytes(Header, Version.data(), std::min<size_t>(Version.size(), 4));
  Header.resize(8, ' ');
  const int32_t FieldOffset = GffHeaderSize + StructBytes;
  const int32_t LabelOffset = FieldOffset + FieldBytes;
  const int32_t DataOffset = LabelOffset + LabelBytesSize;
  const int32_t IndicesOffset = DataOffset + DataBytes;
  const int32_t ListOffset = IndicesOffset + IndexBytes;
  for (int32_t Word :
       {GffHeaderSize, StructBytes / 12, FieldOffset, FieldBytes / 12, LabelOffset, LabelBytesSize / 16,
        DataOffset, DataBytes, IndicesOffset, IndexBytes, ListOffset, ListBytes})
    AppendLE32(Header, static_cast<uint32_t>(Word));

  Out.Parts = {std::span<const uint8_t>(Header),     std::span<const uint8_t>(FStructs),
               std::span<const uint8_t>(FFields),    std::span<const uint8_t>(LabelBytes),
               std::span<const uint8_t>(FFieldData), std::span<const uint8_t>(FFieldIndices),
               std::span<const uint8_t>(FListIndices)};
}

void TGffSectionWriter::WriteTo(TStream* Stream, std::string_view FileType, std::string_view Version,
                                int32_t LabelCount) const
{
  TPieces Pieces;
  MakePieces(Pieces, FileType, Version, LabelCount);
  int64_t Total = 0;
  for (const std::span<const uint8_t>& Part : Pieces.Parts)
    Total += static_cast<int64_t>(Part.size());
  // The destination grows once, to its final size, and a stream in memory
  // without first filling that room with zeros; what stood past the end of
  // the write is cut off, as ever.
  const int64_t End = Stream->GetPosition() + Total;
  if (Stream->GetSize() > End)
    Stream->SetSize(End);
  else
    Stream->Reserve(End);
  for (const std::span<const uint8_t>& Part : Pieces.Parts)
    Stream->WriteBuffer(Part.data(), static_cast<int64_t>(Part.size()));
}

// --- TGffLabelNumbering --------------------------------------------------------

TGffLabelNumbering::TGffLabelNumbering() : FTable(64, TSlot{{0, 0}, 0, -1}), FMask(FTable.size() - 1) {}

TGffLabelNumbering::TSlot& TGffLabelNumbering::Place(const TSlot& Key)
{
  const uint64_t Hash =
      (Key.Words[0] ^ (Key.Words[1] * 0x9E3779B97F4A7C15ull) ^ Key.Size) * 0xBF58476D1CE4E5B9ull;
  for (size_t At = static_cast<size_t>(Hash >> 40) & FMask;; At = (At + 1) & FMask) {
    TSlot& Slot = FTable[At];
    if (Slot.Index < 0 ||
        (Slot.Size == Key.Size && Slot.Words[0] == Key.Words[0] && Slot.Words[1] == Key.Words[1]))
      return Slot;
  }
}

int32_t TGffLabelNumbering::IndexOf(std::string_view Label)
{
  if (Label.size() > 16) {
    const auto [It, Added] = FLong.try_emplace(AsciiLowerText(Label), FNext);
    FNext += Added;
    return It->second;
  }
  char Lower[16] = {};
  for (size_t i = 0; i < Label.size(); ++i)
    Lower[i] = Label[i] >= 'A' && Label[i] <= 'Z' ? static_cast<char>(Label[i] + ('a' - 'A')) : Label[i];
  TSlot Key{{0, 0}, static_cast<uint32_t>(Label.size()), -1};
  std::memcpy(Key.Words, Lower, sizeof Lower);
  TSlot& Slot = Place(Key);
  if (Slot.Index >= 0)
    return Slot.Index;
  Key.Index = FNext++;
  Slot = Key;
  // Kept at most half full, so that every probe ends soon at a free slot.
  if (static_cast<size_t>(FNext) * 2 > FTable.size()) {
    std::vector<TSlot> Old(FTable.size() * 2, TSlot{{0, 0}, 0, -1});
    Old.swap(FTable);
    FMask = FTable.size() - 1;
    for (const TSlot& Kept : Old)
      if (Kept.Index >= 0)
        Place(Kept) = Kept;
  }
  return Key.Index;
}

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
    TGffWriteCounters Expected;
    Expected.StructCount = NextStruct;
    Expected.FieldCount = NextField;
    FWrite->Sections.Reserve(Expected);
  }
}

void TGffFile::WriteStruct(TGffField* Node)
{
  if (!FWrite || !Node || !Node->IsStruct())
    return;
  TGffWriteState& W = *FWrite;
  TGffSectionWriter& S = W.Sections;

  Node->StructIndex = S.Counters.StructCount;
  TGffSectionWriter::TFieldRun Run = S.BeginStruct(Node->StructId, WritableCount(Node));
  for (TGffField* Child = Node->FirstChild(); Child; Child = Child->NextSibling()) {
    if (!IsWritableField(Child))
      continue;
    Child->FieldIndex = S.Counters.FieldCount;
    uint32_t LabelWord;
    if (Child->LabelIndex == -1) {
      // Fresh indices start above the highest one the tree holds, which is
      // known only once everything is emitted.
      W.Unnumbered.push_back({S.NextLabelWord(), Child});
      LabelWord = 0;
    } else {
      W.HighestLabel = std::max(W.HighestLabel, Child->LabelIndex);
      LabelWord = static_cast<uint32_t>(Child->LabelIndex);
      if (!Child->Label.empty() && Child->LabelIndex >= 0)
        S.SetLabel(Child->LabelIndex, Child->Label.view());
    }

    if (Child->IsList()) {
      TGffSectionWriter::TElementRun Elements = S.AddList(Run, LabelWord, WritableCount(Child));
      for (TGffField* Element = Child->FirstChild(); Element; Element = Element->NextSibling())
        if (IsWritableElement(Element)) {
          S.AddElement(Elements);
          WriteStruct(Element);
        }
    } else {
      S.AddField(Run, LabelWord, *Child);
      if (Child->IsStruct())
        WriteStruct(Child);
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
      W.Sections.SetLabel(Child->LabelIndex, Child->Label.view());
    } else {
      Child->LabelIndex = EmptyLabelIndex >= 0 ? EmptyLabelIndex : (EmptyLabelIndex = C.LabelCount++);
    }
    W.Sections.PatchLabelWord(LabelWord, static_cast<uint32_t>(Child->LabelIndex));
  }
}

void TGffFile::SaveToStream(TStream* Stream, TGffField* Start, std::string_view FileType,
                            std::string_view Version)
{
  if (!Stream)
    return;
  if (!Start)
    Start = RootStruct;

  // The sections of the last save are written over: a big tree saved again
  // would otherwise fault in all of their memory afresh, the allocator
  // having given it back to the system meanwhile.
  if (!FSections)
    FSections = std::make_unique<TGffSectionWriter>();
  FSections->Clear();
  TGffWriteState State(*FSections);
  const TStateGuard Guard(FWrite, State);
  State.Sections.Reserve(FSizeHint);
  WriteStruct(Start);
  FCounters = State.Sections.Counters;
  NumberNewLabels(State);
  FSizeHint = FCounters;

  State.Sections.WriteTo(Stream, FourChars(FileType, this->FileType, "BIC "),
                         FourChars(Version, this->Version, "V3.2"), FCounters.LabelCount);
  // The labels told point into the tree's nodes; none is kept past the save.
  FSections->Clear();
}

TResultCode TGffFile::SaveToFile(std::string_view NewFileName, TGffField* Start, std::string_view FileType,
                                 std::string_view Version, TSaveError* Error)
{
  if (!NewFileName.empty())
    FileName = NewFileName;
  // The helper tells an empty name apart itself.
  TMemoryStream Bytes;
  if (!FileName.empty())
    SaveToStream(&Bytes, Start, FileType, Version);
  return SaveFileSafely(FileName, Bytes.Memory(), Bytes.Bytes().size(), Error) ? rcOK : rcFileError;
}

void TGffFile::RenumberLabels()
{
  // The first spelling met of a label stands for all.
  TGffLabelNumbering Numbering;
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
    Node->LabelIndex = Numbering.IndexOf(Label);
  }
  FSizeHint.StructCount = Structs;
  FSizeHint.FieldCount = Fields;
  FSizeHint.FieldIndicesCount = static_cast<int32_t>(std::min<int64_t>(4 * int64_t{Fields}, INT32_MAX));
  FSizeHint.ListIndicesCount = static_cast<int32_t>(std::min<int64_t>(4 * int64_t{ListWords}, INT32_MAX));
}
