// The GFF document object and the GFF reader. The writer lives in
// Class_GffFileWriter.cpp; the layout is described in Class_GffFile.h.
//
// Each of the six sections is copied once out of the stream, from the offset
// the header gives, and read from memory. Words that lie past the end of a
// section read as -1 (the missing bytes as 0xFF), as ReadInt does on a short
// stream; a struct or field entry at exactly the end of its array is thus
// read as all -1 and fails on its field count or label index.
#include "Class_GffFile.h"
#include "Class_GffFileWriter.h"

#include "Class_GffReadBudget.h"

#include "Class_Stream.h"
#include "Header_Bytes.h"
#include "Header_KovaErrors.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

using namespace GffLayout;

namespace {

// A stream over the bytes of a section, read the way a stream reads them:
// a word cut off by the end keeps 0xFF in its missing bytes, a text is what
// is there.
class TSpanCursor
{
public:
  TSpanCursor(std::span<const uint8_t> Bytes, int64_t At)
      : FData(Bytes.data()), FSize(static_cast<int64_t>(Bytes.size())), FPos(At)
  {
  }
  int64_t GetSize() const { return FSize; }
  int64_t Remaining() const { return FSize - FPos; }
  int32_t ReadInt()
  {
    uint8_t Raw[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const int64_t Got = std::clamp<int64_t>(FSize - FPos, 0, 4);
    if (Got > 0)
      std::memcpy(Raw, FData + FPos, static_cast<size_t>(Got));
    FPos += Got;
    return static_cast<int32_t>(LoadLE32(Raw));
  }
  std::string_view ReadText(int32_t Length)
  {
    if (Length < 1)
      return {};
    const int64_t Got = std::clamp<int64_t>(std::min<int64_t>(Length, FSize - FPos), 0, Length);
    const std::string_view Text(reinterpret_cast<const char*>(FData + FPos), static_cast<size_t>(Got));
    FPos += Got;
    return CutAtNul(Text);
  }

private:
  const uint8_t* FData;
  int64_t FSize;
  int64_t FPos;
};

class TStreamCursor
{
public:
  explicit TStreamCursor(TStream* Stream) : FStream(Stream) {}
  int64_t GetSize() const { return FStream->GetSize(); }
  int64_t Remaining() const { return FStream->Remaining(); }
  int32_t ReadInt() { return ::ReadInt(FStream); }
  std::string ReadText(int32_t Length) { return ReadFixedStr(FStream, Length); }

private:
  TStream* FStream;
};

// Reads a CExoLocString at the cursor's position into LocString. A substring
// count or a text length beyond the whole stream cannot be genuine and would
// make the loop spin or allocate for nothing, and a Budget may run out on the
// way: Oversized is then set and nothing more is read. Returns the declared
// total size plus 4 (32-bit wrap).
template <class TCursor>
int32_t ReadLocStringFrom(TGffLocString& LocString, TCursor& In, bool& Oversized, TReadBudget* Budget)
{
  Oversized = false;
  const int64_t Limit = In.GetSize();
  const int32_t Total = In.ReadInt();
  LocString.StrRef = In.ReadInt();
  const int32_t Count = In.ReadInt();
  if (Count > 0 && Count > Limit / 8) {
    Oversized = true;
    return 0;
  }
  for (int32_t i = 0; i < Count; ++i) {
    const int32_t Key = In.ReadInt();
    const int32_t Length = In.ReadInt();
    const int64_t TextBytes = std::clamp<int64_t>(Length, 0, std::max<int64_t>(In.Remaining(), 0));
    if (Length > Limit || (Budget && !Budget->AddSubstring(TextBytes))) {
      Oversized = true;
      return 0;
    }
    LocString.AddString(In.ReadText(Length), Key);
  }
  return static_cast<int32_t>(static_cast<uint32_t>(Total) + 4u);
}

} // namespace

int32_t ReadLocStringBounded(TGffLocString& LocString, TStream* Stream, bool& Oversized, TReadBudget* Budget)
{
  TStreamCursor In(Stream);
  return ReadLocStringFrom(LocString, In, Oversized, Budget);
}

// The sections of the file being read and the bookkeeping that keeps a
// damaged file from leading the reader astray.
struct TGffReadState
{
  // The six sections: in the stream's own memory when it is held in memory,
  // else in Copies.
  std::span<const uint8_t> Structs;
  std::span<const uint8_t> Fields;
  std::span<const uint8_t> LabelBytes;
  std::span<const uint8_t> FieldData;
  std::span<const uint8_t> FieldIndices;
  std::span<const uint8_t> ListIndices;
  std::vector<uint8_t> Copies[6];
  // The labels, cut at their first NUL, pointing into LabelBytes.
  std::vector<std::string_view> Labels;
  // Position of the struct entry ReadStruct reads next.
  int64_t StructPos = 0;
  // Which structs are being read on the current path, by struct index.
  std::vector<uint8_t> OnPath;
  int Depth = 0;
  TReadBudget Budget;
};

// --- TGffLocString: reading ------------------------------------------------

int32_t TGffLocString::ReadFromStream(TStream* Stream)
{
  if (!Stream)
    return 0;
  bool Oversized = false;
  const int32_t Result = ReadLocStringBounded(*this, Stream, Oversized);
  return Oversized ? 0 : Result;
}

// --- TGffFile ----------------------------------------------------------------

TGffFile::TGffFile()
{
  RootStruct = new TGffField();
  RootStruct->FieldType = gffStruct;
  NullField = new TGffField();
  ResultField = new TGffField();
}

TGffFile::~TGffFile()
{
  NotifyDestroy();
  delete NullField;
  NullField = nullptr;
  delete ResultField;
  ResultField = nullptr;
  delete RootStruct;
  RootStruct = nullptr;
  // OnDestroy goes last, as a member.
}

void TGffFile::NotifyDestroy()
{
  OnDestroy.Notify(this);
}

void TGffFile::Clear()
{
  RootStruct->Clear();
  // The nodes of the last load are gone: their memory goes in one step.
  FArena.Release();
  FSections.reset();
  Loaded = false;
  Modified = false;
  FileType.clear();
  Version.clear();
}

TResultCode TGffFile::LoadFromStream(TStream* Stream, TGffReadMode Mode, TGffSharingBudget* Sharing)
{
  Clear();
  ReadMode = Mode;
  if (!Stream)
    return rcNoStream;
  TGffHeader Header;
  Header.Kind = GetFileType(Stream);
  if (!IsGffType(Header.Kind))
    return rcNotGff;

  Stream->Seek(0, soBeginning);
  Header.FileType = ReadFixedStr(Stream, 4);
  Header.Version = ReadFixedStr(Stream, 4);
  int32_t* Words[12] = {&Header.StructOffset,      &Header.StructCount,       &Header.FieldOffset,
                        &Header.FieldCount,        &Header.LabelOffset,       &Header.LabelCount,
                        &Header.FieldDataOffset,   &Header.FieldDataCount,    &Header.FieldIndicesOffset,
                        &Header.FieldIndicesCount, &Header.ListIndicesOffset, &Header.ListIndicesCount};
  for (int32_t* Word : Words)
    *Word = ReadInt(Stream);
  FileType = Header.FileType;
  Version = Header.Version;

  TResultCode Result = rcOK;
  if (Mode == rmNames) {
    // Character files begin their field data with the first and last name.
    if (Header.FieldDataOffset < 0 || Header.FieldDataOffset > Stream->GetSize())
      return rcTruncated;
    Stream->Seek(Header.FieldDataOffset, soBeginning);
    for (const char* Name : {"FirstName", "LastName"}) {
      TGffField* Field = RootStruct->AddField(Name, gffLocString);
      bool Oversized = false;
      int32_t Declared = 0;
      try {
        Declared = ReadLocStringBounded(Field->LocString(), Stream, Oversized);
      } catch (const ERangeError&) {
        return rcBadLocString;
      }
      if (Oversized)
        return rcBadDataOffset;
      if (Declared < 1)
        return rcBadLocString;
    }
  } else {
    TGffReadState State;
    Result = ReadSections(Stream, Header, State);
    if (Result == rcOK) {
      if (Sharing)
        State.Budget.SpentBefore = Sharing->Spent;
      const TStateGuard Guard(FRead, State);
      Result = ReadStructAt(RootStruct, 0);
      if (Sharing)
        Sharing->Spent =
            std::min(TReadBudget::SharedAllowance, Sharing->Spent + State.Budget.Shared());
    }
  }
  Loaded = (Result == rcOK);
  if (Loaded && Mode == rmFull) {
    FSizeHint.StructCount = Header.StructCount;
    FSizeHint.FieldCount = Header.FieldCount;
    FSizeHint.FieldDataCount = Header.FieldDataCount;
    FSizeHint.FieldIndicesCount = Header.FieldIndicesCount;
    FSizeHint.ListIndicesCount = Header.ListIndicesCount;
  }
  return Result;
}

TResultCode TGffFile::ReadSections(TStream* Stream, const TGffHeader& Header, TGffReadState& State)
{
  TSectionPlaces Places;
  if (const TResultCode Code = PlaceSections(Header, Stream->GetSize(), Places); Code != rcOK)
    return Code;
  std::span<const uint8_t>* Targets[6] = {&State.Structs,   &State.Fields,       &State.LabelBytes,
                                          &State.FieldData, &State.FieldIndices, &State.ListIndices};
  // A file held in memory is read where it lies.
  const uint8_t* Memory = nullptr;
  if (const auto* Span = dynamic_cast<const TSpanStream*>(Stream))
    Memory = Span->Memory();
  else if (const auto* Mem = dynamic_cast<const TMemoryStream*>(Stream))
    Memory = Mem->Memory();
  for (size_t i = 0; i < Places.size(); ++i) {
    const auto [Offset, Size] = Places[i];
    if (Size == 0)
      continue;
    if (Memory) {
      *Targets[i] = std::span<const uint8_t>(Memory + Offset, static_cast<size_t>(Size));
      continue;
    }
    std::vector<uint8_t>& Copy = State.Copies[i];
    Copy.resize(static_cast<size_t>(Size));
    Stream->Seek(Offset, soBeginning);
    if (Stream->Read(Copy.data(), Size) != Size)
      return rcTruncated;
    *Targets[i] = Copy;
  }
  const int64_t Nodes = static_cast<int64_t>(Header.FieldCount) + Header.StructCount;
  FArena.Reserve(static_cast<size_t>(Nodes) * sizeof(TGffField) +
                 static_cast<size_t>(Header.FieldCount) * sizeof(TGffVarSlots) / 2);

  State.Labels.reserve(static_cast<size_t>(Header.LabelCount));
  for (int32_t i = 0; i < Header.LabelCount; ++i)
    State.Labels.push_back(CutAtNul(BytesAt(State.LabelBytes, LabelSize * i, LabelSize)));

  // One mark per struct entry, and one for the index just past the array,
  // whose entry is accepted (and reads as -1s).
  State.OnPath.assign(static_cast<size_t>(Header.StructCount) + 1, 0);
  State.Budget.Admit(Header.FieldCount, Header.StructCount, Header.FieldDataCount);
  return rcOK;
}

bool TGffFile::WantsChildren(const TGffField* Field) const
{
  switch (ReadMode) {
  case rmFull:
    return true;
  case rmCharacter: {
    const std::string_view Label = Field->Label.view();
    return EqualsIgnoringAsciiCase(Label, "combatinfo") || EqualsIgnoringAsciiCase(Label, "classlist") ||
           EqualsIgnoringAsciiCase(Label, "featlist") || EqualsIgnoringAsciiCase(Label, "skilllist");
  }
  default:
    return false;
  }
}

TResultCode TGffFile::ReadStructAt(TGffField* Node, int64_t StructIndex)
{
  TGffReadState& S = *FRead;
  if (StructIndex < 0 || StructEntrySize * StructIndex > static_cast<int64_t>(S.Structs.size()))
    return rcBadStructIndex;
  // A struct that leads back to itself would be read without end.
  uint8_t& Mark = S.OnPath[static_cast<size_t>(StructIndex)];
  if (Mark || S.Depth >= MaxStructDepth)
    return rcBadStructIndex;
  Mark = 1;
  ++S.Depth;
  S.StructPos = StructEntrySize * StructIndex;
  const TResultCode Result = ReadStruct(Node);
  --S.Depth;
  Mark = 0;
  return Result;
}

TResultCode TGffFile::ReadStruct(TGffField* Node)
{
  if (!FRead)
    return rcNoStream;
  TGffReadState& S = *FRead;
  const int64_t Pos = S.StructPos;
  Node->StructId = LE32At(S.Structs, Pos);
  Node->DataOffset = LE32At(S.Structs, Pos + 4);
  const int32_t Count = LE32At(S.Structs, Pos + 8);
  if (Count < 0)
    return rcBadFieldCount;
  if (Count == 0)
    return rcOK;
  if (Count == 1) {
    uint8_t Index[4];
    StoreLE32(Index, static_cast<uint32_t>(Node->DataOffset));
    return ReadFields(Node, Index, 1);
  }
  // The whole run must lie in the field indices block, which also bounds
  // what the count can make us allocate.
  const int64_t RunStart = Node->DataOffset;
  if (RunStart < 0 ||
      RunStart + 4 * static_cast<int64_t>(Count) > static_cast<int64_t>(S.FieldIndices.size()))
    return rcBadFieldCount;
  // The run is read in place (little-endian words) rather than copied.
  return ReadFields(Node, S.FieldIndices.data() + RunStart, Count);
}

TResultCode TGffFile::ReadFields(TGffField* Node, const uint8_t* Indices, int32_t Count)
{
  TGffReadState& S = *FRead;
  if (!S.Budget.AddNodes(Count))
    return rcBadStructIndex;

  // All children first, so a failure leaves placeholders for the rest.
  TGffField* First = nullptr;
  for (int32_t k = 0; k < Count; ++k) {
    TGffField* Child = Node->AddField("UNLABELED", gffINVALID, FArena);
    if (!First)
      First = Child;
  }

  const int64_t FieldsSize = static_cast<int64_t>(S.Fields.size());
  const int64_t DataSize = static_cast<int64_t>(S.FieldData.size());
  TGffField* Child = First;
  for (int32_t k = 0; k < Count; ++k, Child = Child->NextSibling()) {
    const int64_t Index = static_cast<int32_t>(LoadLE32(Indices + 4 * static_cast<size_t>(k)));
    const int64_t Entry = FieldEntrySize * Index;
    if (Index < 0 || Entry > FieldsSize)
      return rcBadFieldIndex;
    const int32_t TypeId = LE32At(S.Fields, Entry);
    const int32_t LabelIndex = LE32At(S.Fields, Entry + 4);
    if (LabelIndex < 0 || LabelIndex >= static_cast<int64_t>(S.Labels.size()))
      return rcBadLabelIndex;
    // A field of a type the format does not have could not be written back.
    if (TypeId < 0 || TypeId > gffList)
      return rcBadFieldIndex;
    Child->FieldType = static_cast<TGffVarType>(TypeId);
    Child->LabelIndex = LabelIndex;
    Child->Label = S.Labels[static_cast<size_t>(LabelIndex)];
    const int32_t Word = LE32At(S.Fields, Entry + 8);

    int64_t At = 0;
    if (Child->IsComplex()) {
      Child->DataOffset = Word;
      if (Word < 0 || Word > DataSize)
        return rcBadDataOffset;
      At = Word;
    }

    switch (Child->FieldType) {
    case gffBYTE:
      Child->PutByte(static_cast<uint8_t>(Word));
      break;
    case gffCHAR:
      Child->PutChar(static_cast<int8_t>(static_cast<uint8_t>(Word)));
      break;
    case gffWORD:
      Child->PutWord(static_cast<uint16_t>(Word));
      break;
    case gffSHORT:
      Child->PutShort(static_cast<int16_t>(static_cast<uint16_t>(Word)));
      break;
    case gffDWORD:
    case gffINT:
      Child->PutInt(Word);
      break;
    case gffFLOAT: {
      const uint32_t Bits = static_cast<uint32_t>(Word);
      for (int i = 0; i < 4; ++i)
        Child->Data.Num[static_cast<size_t>(i)] = static_cast<uint8_t>(Bits >> (8 * i));
      break;
    }
    case gffDWORD64:
    case gffINT64:
    case gffDOUBLE: {
      const std::string_view Raw = BytesAt(S.FieldData, At, 8);
      if (!Raw.empty())
        std::memcpy(Child->Data.Num.data(), Raw.data(), Raw.size());
      break;
    }
    case gffString: {
      const int32_t Length = LE32At(S.FieldData, At);
      if (Length > DataSize)
        return rcBadDataOffset;
      const std::string_view Text = CutAtNul(BytesAt(S.FieldData, At + 4, Length));
      if (!S.Budget.AddBytes(static_cast<int64_t>(Text.size())))
        return rcBadDataOffset;
      if (!Text.empty())
        FArena.SlotsOf(*Child).Str.assign(Text);
      break;
    }
    case gffResRef: {
      const std::string_view LengthByte = BytesAt(S.FieldData, At, 1);
      const int64_t Length = LengthByte.empty() ? 0xFF : static_cast<uint8_t>(LengthByte[0]);
      constexpr int64_t MaxResRef = 16;
      const std::string_view Text = CutAtNul(BytesAt(S.FieldData, At + 1, std::min(Length, MaxResRef)));
      if (!Text.empty())
        FArena.SlotsOf(*Child).ResRef = Text;
      break;
    }
    case gffLocString: {
      TSpanCursor Data(S.FieldData, At);
      bool Oversized = false;
      int32_t Declared = 0;
      try {
        Declared = ReadLocStringFrom(FArena.SlotsOf(*Child).LocString, Data, Oversized, &S.Budget);
      } catch (const ERangeError&) {
        // More languages than a loc string can hold: a damaged value, not a
        // reason to abandon the caller.
        return rcBadLocString;
      }
      if (Oversized)
        return rcBadDataOffset;
      if (Declared < 1)
        return rcBadLocString;
      break;
    }
    case gffVoid: {
      const int32_t Length = LE32At(S.FieldData, At);
      if (Length > DataSize || (Length > 0 && !S.Budget.AddBytes(Length)))
        return rcBadDataOffset;
      if (Length > 0) {
        // The declared length stands; bytes the block does not hold are 0.
        const std::string_view Raw = BytesAt(S.FieldData, At + 4, Length);
        std::vector<uint8_t>& Void = FArena.SlotsOf(*Child).Void;
        Void.assign(static_cast<size_t>(Length), 0);
        if (!Raw.empty())
          std::memcpy(Void.data(), Raw.data(), Raw.size());
      }
      break;
    }
    case gffStruct:
      if (WantsChildren(Child)) {
        const TResultCode Result = ReadStructAt(Child, Word);
        if (Result != rcOK)
          return Result;
      }
      break;
    case gffList:
      if (WantsChildren(Child)) {
        const TResultCode Result = ReadList(Child, Word);
        if (Result != rcOK)
          return Result;
      }
      break;
    default:
      break;
    }
  }
  return rcOK;
}

TResultCode TGffFile::ReadList(TGffField* List, int32_t Offset)
{
  TGffReadState& S = *FRead;
  const int64_t ListSize = static_cast<int64_t>(S.ListIndices.size());
  if (Offset < 0 || Offset > ListSize)
    return rcBadListOffset;
  const int32_t Count = LE32At(S.ListIndices, Offset);
  if (Count <= 0)
    return rcOK;
  if (Offset + 4 + 4 * static_cast<int64_t>(Count) > ListSize)
    return rcBadListOffset;
  if (!S.Budget.AddNodes(Count))
    return rcBadStructIndex;

  TGffField* First = nullptr;
  for (int32_t k = 0; k < Count; ++k) {
    TGffField* Element = List->AddField({}, gffStruct, FArena);
    Element->StructIndex = LE32At(S.ListIndices, Offset + 4 + 4 * static_cast<int64_t>(k));
    if (!First)
      First = Element;
  }
  for (TGffField* Element = First; Element; Element = Element->NextSibling()) {
    const TResultCode Result = ReadStructAt(Element, Element->StructIndex);
    if (Result != rcOK)
      return Result;
  }
  return rcOK;
}
