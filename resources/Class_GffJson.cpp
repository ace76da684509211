#include "Class_GffJson.h"

#include "Class_GffReadBudget.h"
#include "Class_GffJsonOut.h"
#include "Class_GffJsonShared.h"
#include "Class_GffSections.h"

#include "Class_Stream.h"
#include "Header_Bytes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace {

using namespace GffJsonDetail;

// --- writing ---

// One text of a localized string as the writer sorts them.
struct TLocText
{
  char Key[12];
  uint8_t Size;
  std::string_view Text;
  int32_t Lang;
};

// The field tree as the writer reads it.
class TTreeSource
{
public:
  using TStruct = const TGffField*;
  using TField = const TGffField*;
  static constexpr int MaxLevel = static_cast<int>(GffJsonMaxDepth);
  static bool Failed() { return false; }

  static int32_t StructId(TStruct S) { return S->StructId; }
  // Keys are compared as texts.
  static constexpr bool Ranked = false;
  static uint32_t RankOf(std::string_view) { return 0; }
  static std::string_view KeyText(int32_t) { return {}; }
  template <class TFn> static bool ForEachField(TStruct S, TFn&& Fn)
  {
    for (const TGffField* F = S->FirstChild(); F; F = F->NextSibling())
      Fn(F->Label.view(), F, 0u, -1);
    return true;
  }
  static TGffVarType Type(TField F) { return F->IsValid() ? F->FieldType : gffINVALID; }
  static TStruct StructOf(TField F) { return F; }
  static bool HasElements(TField F) { return F->HasChildren(); }
  template <class TFn> static bool ForEachElement(TField F, TFn&& Fn)
  {
    for (const TGffField* E = F->FirstChild(); E; E = E->NextSibling())
      if (!Fn(static_cast<TStruct>(E)))
        return false;
    return true;
  }
  static void Num(TField F, uint8_t (&Out)[8]) { std::memcpy(Out, F->Data.Num.data(), 8); }
  static std::string_view Text(TField F)
  {
    return F->FieldType == gffString ? std::string_view(F->Data.Str.Get()) : F->Data.ResRef.view();
  }
  static int32_t StrRef(TField F) { return F->LocString().StrRef; }
  static bool LocTexts(TField F, std::vector<TLocText>& Texts)
  {
    const TGffLocString& Loc = F->LocString();
    Texts.resize(static_cast<size_t>(Loc.Count()));
    for (size_t i = 0; i < Texts.size(); ++i) {
      const TGffLocEntry& E = Loc.Entries()[i];
      Texts[i].Text = E.Text;
      Texts[i].Lang = E.Lang;
    }
    return true;
  }
  static std::span<const uint8_t> Void(TField F) { return F->Data.Void.Get(); }
  static std::string PathOf(const TGffField* F) { return F->Parent() ? F->GetPath() : std::string(); }
};

// The bytes of a GFF as the writer reads them, without a tree: the same
// values the reader would give every field, read through the file's flat
// view. Anything the reader would read otherwise than plainly (damage,
// shared or nested structs beyond reason) makes the walk give up, and the
// caller takes the way through the tree. The checks are made as the walk
// goes rather than by a validating walk first, which would cost a tenth of
// the write again; among them the reader's budget, charged as the reader
// charges it, so that fields and values that many entries share cannot make
// the text grow past what the reader would build.
class TBytesSource
{
public:
  using TStruct = int64_t;
  // A field's entry, read once when its struct lists it.
  using TField = TGffFieldEntry;
  // Within the reader's limit of nested structs, which every level of the
  // text at least counts.
  static constexpr int MaxLevel = 256;

  bool Open(std::span<const uint8_t> Bytes)
  {
    if (FSections.Open(Bytes) != rcOK)
      return false;
    const TGffHeader& H = FSections.Header();
    FFieldCount = H.FieldCount;
    FDataSize = H.FieldDataCount;
    FIndicesSize = H.FieldIndicesCount;
    FListSize = H.ListIndicesCount;
    FBudget.Admit(H.FieldCount, H.StructCount, H.FieldDataCount);
    FSeen.assign(static_cast<size_t>(H.StructCount), 0);
    RankLabels();
    return !FSeen.empty();
  }

  // Keys are compared by rank: every label of the file is ranked once, so a
  // struct's keys sort by numbers, and labels equal but for case share one.
  static constexpr bool Ranked = true;
  uint32_t RankOf(std::string_view Key) const { return Key == "__data_type" ? FDataTypeRank : FStructIdRank; }
  // "Label": for a label that needs no escapes; empty otherwise.
  std::string_view KeyText(int32_t LabelIndex) const { return FKeyTexts[static_cast<size_t>(LabelIndex)]; }
  bool Failed() const { return FFailed; }
  // The root struct, marked as read.
  TStruct Root() { return Visit(0) ? 0 : -1; }

  int32_t StructId(TStruct S) const { return FSections.Struct(S).Id; }
  // Everything a field costs folded in, the keys' growth included.
  template <class TFn> [[gnu::flatten]] bool ForEachField(TStruct S, TFn&& Fn)
  {
    const TGffStructEntry Entry = FSections.Struct(S);
    if (Entry.Count < 0)
      return Fail();
    if (Entry.Count == 0)
      return true;
    if (!FBudget.AddNodes(Entry.Count))
      return Fail();
    if (Entry.Count == 1)
      return Field(Entry.Word, Fn);
    if (Entry.Word < 0 || Entry.Word + 4 * static_cast<int64_t>(Entry.Count) > FIndicesSize)
      return Fail();
    for (int32_t k = 0; k < Entry.Count; ++k)
      if (!Field(FSections.FieldIndexOf(Entry, k), Fn))
        return false;
    return true;
  }
  static TGffVarType Type(const TField& F) { return F.Type; }
  TStruct StructOf(const TField& F) { return Visit(F.Word) ? F.Word : -1; }
  bool HasElements(const TField& F)
  {
    const int32_t Offset = F.Word;
    if (Offset < 0 || Offset > FListSize)
      return Fail();
    return FSections.ListCount(Offset) > 0;
  }
  template <class TFn> bool ForEachElement(const TField& F, TFn&& Fn)
  {
    const int32_t Offset = F.Word;
    const int32_t Count = FSections.ListCount(Offset);
    if (Offset < 0 || Offset + 4 + 4 * static_cast<int64_t>(Count) > FListSize || !FBudget.AddNodes(Count))
      return Fail();
    for (int32_t k = 0; k < Count; ++k) {
      const int32_t S = FSections.ListElement(Offset, k);
      if (!Visit(S) || !Fn(static_cast<TStruct>(S)))
        return false;
    }
    return true;
  }
  void Num(const TField& Entry, uint8_t (&Out)[8]) const
  {
    std::memset(Out, 0, 8);
    if (Entry.Type == gffDWORD64 || Entry.Type == gffINT64 || Entry.Type == gffDOUBLE) {
      // Bytes past the end of the block read as 0, as the reader has them.
      const std::string_view Raw = FSections.DataAt(Entry.Word, 8);
      if (!Raw.empty())
        std::memcpy(Out, Raw.data(), Raw.size());
    } else {
      StoreLE32(Out, static_cast<uint32_t>(Entry.Word));
    }
  }
  std::string_view Text(const TField& Entry)
  {
    if (Entry.Type == gffString) {
      const std::string_view String = FSections.StringOf(Entry);
      if (FSections.DataWord(Entry.Word) > FDataSize || !FBudget.AddBytes(static_cast<int64_t>(String.size())))
        FFailed = true;
      return String;
    }
    return FSections.ResRefOf(Entry);
  }
  int32_t StrRef(const TField& F) const { return FSections.LocStrRef(F); }
  // The texts as the reader keeps them: a later text of a key replaces the
  // earlier one where it stood, an empty one removes it.
  bool LocTexts(const TField& F, std::vector<TLocText>& Texts)
  {
    Texts.clear();
    bool Admitted = true;
    const bool Plain = FSections.ForEachLocSubstring(F, [&](int32_t Lang, std::string_view Whole) {
      Admitted &= FBudget.AddSubstring(static_cast<int64_t>(Whole.size()));
      const std::string_view Text = GffLayout::CutAtNul(Whole);
      auto Same = std::find_if(Texts.begin(), Texts.end(), [Lang](const TLocText& T) { return T.Lang == Lang; });
      if (Text.empty()) {
        if (Same != Texts.end())
          Texts.erase(Same);
      } else if (Same != Texts.end()) {
        Same->Text = Text;
      } else {
        Texts.push_back({{}, 0, Text, Lang});
      }
    });
    return (Plain && Admitted) || Fail();
  }
  std::span<const uint8_t> Void(const TField& Entry)
  {
    const int32_t Length = FSections.DataWord(Entry.Word);
    const std::string_view Raw = FSections.DataAt(int64_t{Entry.Word} + 4, Length);
    // A void the block holds only in part reads padded with zeros.
    if (Length < 0 || static_cast<int64_t>(Raw.size()) != Length || (Length > 0 && !FBudget.AddBytes(Length))) {
      Fail();
      return {};
    }
    return {reinterpret_cast<const uint8_t*>(Raw.data()), Raw.size()};
  }
  // A struct or a field: a refusal is the tree's to word.
  template <class THandle> std::string PathOf(const THandle&)
  {
    Fail();
    return {};
  }

private:
  bool Fail()
  {
    FFailed = true;
    return false;
  }
  // Every struct is read once: a struct that two fields share, or one that
  // leads back to itself, is left to the reader.
  bool Visit(int64_t S)
  {
    if (S < 0 || static_cast<size_t>(S) >= FSeen.size() || FSeen[static_cast<size_t>(S)])
      return Fail();
    FSeen[static_cast<size_t>(S)] = 1;
    return true;
  }
  template <class TFn> bool Field(int64_t Index, TFn& Fn)
  {
    if (Index < 0 || Index >= FFieldCount)
      return Fail();
    const TGffFieldEntry Entry = FSections.Field(Index);
    if (Entry.TypeWord < 0 || Entry.TypeWord > gffList || Entry.Label < 0 ||
        static_cast<size_t>(Entry.Label) >= FLabelViews.size())
      return Fail();
    if (IsComplexType(Entry.Type) && (Entry.Word < 0 || Entry.Word > FDataSize))
      return Fail();
    const size_t Label = static_cast<size_t>(Entry.Label);
    Fn(FLabelViews[Label], Entry, FRanks[Label], Entry.Label);
    return !FFailed;
  }

  void RankLabels()
  {
    const size_t Count = static_cast<size_t>(FSections.Header().LabelCount);
    FLabelViews.resize(Count + 2);
    for (size_t i = 0; i < Count; ++i)
      FLabelViews[i] = FSections.Label(static_cast<int32_t>(i));
    FLabelViews[Count] = "__data_type";
    FLabelViews[Count + 1] = "__struct_id";
    std::vector<uint32_t> Order(Count + 2);
    for (size_t i = 0; i < Order.size(); ++i)
      Order[i] = static_cast<uint32_t>(i);
    std::stable_sort(Order.begin(), Order.end(), [this](uint32_t A, uint32_t B) {
      return LessIgnoringCase(FLabelViews[A], FLabelViews[B]);
    });
    FRanks.assign(Count + 2, 0);
    uint32_t Rank = 0;
    for (size_t i = 0; i < Order.size(); ++i) {
      if (i > 0 && LessIgnoringCase(FLabelViews[Order[i - 1]], FLabelViews[Order[i]]))
        ++Rank;
      FRanks[Order[i]] = Rank;
    }
    FDataTypeRank = FRanks[Count];
    FStructIdRank = FRanks[Count + 1];
    FLabelViews.resize(Count);
    FKeyTexts.resize(Count);
    // Each key text in a slot of its own, with room behind the last one to
    // be copied in one fixed piece.
    constexpr size_t Slot = 24;
    FKeyStore.assign(Count * Slot + TJsonOut::ShortPiece, '\0');
    for (size_t i = 0; i < Count; ++i) {
      const std::string_view Label = FLabelViews[i];
      bool Plain = true;
      for (const char C : Label)
        Plain &= EscapeKinds[static_cast<uint8_t>(C)] == 0;
      if (Plain) {
        char* At = FKeyStore.data() + i * Slot;
        At[0] = '"';
        std::memcpy(At + 1, Label.data(), Label.size());
        std::memcpy(At + 1 + Label.size(), "\": ", 3);
        FKeyTexts[i] = std::string_view(At, Label.size() + 4);
      }
    }
  }

  TGffSections FSections;
  // The sizes the checks compare with: entries, bytes, bytes, bytes.
  int64_t FFieldCount = 0;
  int64_t FDataSize = 0;
  int64_t FIndicesSize = 0;
  int64_t FListSize = 0;
  std::vector<uint8_t> FSeen;
  TReadBudget FBudget;
  bool FFailed = false;
  std::vector<std::string_view> FLabelViews;
  std::vector<uint32_t> FRanks;
  std::string FKeyStore;
  std::vector<std::string_view> FKeyTexts;
  uint32_t FDataTypeRank = 0;
  uint32_t FStructIdRank = 0;
};

template <class TSource> class TJsonWriter
{
public:
  using TStruct = typename TSource::TStruct;
  using TField = typename TSource::TField;

  TJsonWriter(TSource& Source, TJsonOut& Out, TGffJsonStrRefForm Form, TGffJsonError& Error, bool EveryByte = false)
      : FSource(Source), FOut(Out), FForm(Form), FError(Error), FEveryByte(EveryByte)
  {
  }

  bool WriteTop(TStruct Root, std::string_view FileType)
  {
    if (!WriteStructBody(Root, 0, &FileType))
      return false;
    FOut.Append('\n');
    return true;
  }

private:
  struct TKey
  {
    std::string_view Key;
    TField Field;
    bool IsField;       // false: a key of the struct itself
    uint32_t Rank;      // the order of the key among the file's, when the source ranks them
    int32_t LabelIndex; // of a field, when the source ranks them
    uint64_t Prefix = 0; // FoldedPrefix of Key, when it does not
  };

  // IdInside: the struct's id stands among its fields (the top level and list
  // elements), not beside its type.
  bool WriteStructBody(TStruct Node, int Level, const std::string_view* FileType, bool IdInside = true);
  bool WriteField(TField Field, int Level);
  bool WriteValue(TField Field, int Level);
  // Which names the text in a refusal: "the text", "the resref", or the
  // language key of a localized string's text.
  template <class THandle>
  bool WriteText(THandle Field, std::string_view Bytes, std::string_view Which, bool IsLanguage = false);

  // A new line and the indentation of Level.
  void NewLine(int Level) { Indent(Blank(), 1 + static_cast<size_t>(Level) * 2); }
  // Count bytes of one of the runs of blanks.
  void Indent(const char* Run, size_t Count)
  {
    if (Count <= TJsonOut::ShortPiece)
      FOut.AppendShort(Run, Count);
    else
      FOut.Append(Run, Count);
  }
  // "{" or ",", a new line and the indentation of Level.
  void Open(bool First, int Level)
  {
    static const std::string Commas = ",\n" + std::string(2 * GffJsonMaxDepth + 8, ' ');
    Indent(First ? Blank() - 1 : Commas.data(), static_cast<size_t>(Level) * 2 + 2);
  }
  // A new line, the indentation of Level and "}".
  void Close(int Level)
  {
    const size_t N = static_cast<size_t>(Level) * 2 + 1;
    Indent(Blank(), N);
    FOut.Append('}');
  }
  // A label and ": ", in one piece when it needs no escapes.
  bool LabelKey(std::string_view Label)
  {
    if (Label.size() <= 16) {
      bool Plain = true;
      for (const char C : Label)
        Plain &= EscapeKinds[static_cast<uint8_t>(C)] == 0;
      if (Plain) {
        char* At = FOut.Room(Label.size() + 4);
        At[0] = '"';
        std::memcpy(At + 1, Label.data(), Label.size());
        std::memcpy(At + 1 + Label.size(), "\": ", 3);
        FOut.Advance(Label.size() + 4);
        return true;
      }
    }
    uint8_t Bad = 0;
    if (!AppendString(FOut, Label, Bad))
      return false;
    FOut.Append(": ", 2);
    return true;
  }
  // A new line and blanks; "{" just before it.
  static const char* Blank()
  {
    static const std::string Blanks = "{\n" + std::string(2 * GffJsonMaxDepth + 8, ' ');
    return Blanks.data() + 1;
  }
  // The keys of a field after its ids: "type": "T", and the key of its
  // value, indented for Level; made once per level and type, with room to
  // be copied in one piece.
  struct THead
  {
    char Text[TJsonOut::ShortPiece];
    uint8_t Size = 0;
  };
  void AppendTypeHead(TGffVarType Type, int Level)
  {
    if (FHeads.size() <= static_cast<size_t>(Level))
      FHeads.resize(static_cast<size_t>(Level) + 1);
    THead& Head = FHeads[static_cast<size_t>(Level)][Type];
    if (Head.Size == 0) {
      const std::string Indent(static_cast<size_t>(Level + 1) * 2, ' ');
      const std::string Text = "\"type\": \"" + std::string(TypeNames[Type]) + "\",\n" + Indent +
                               (Type == gffVoid ? "\"value64\": " : "\"value\": ");
      if (Text.size() > sizeof Head.Text) {
        FOut.Append(Text);
        return;
      }
      std::memset(Head.Text, 0, sizeof Head.Text);
      std::memcpy(Head.Text, Text.data(), Text.size());
      Head.Size = static_cast<uint8_t>(Text.size());
    }
    FOut.AppendShort(Head.Text, Head.Size);
  }
  void Key(std::string_view Name)
  {
    char* At = FOut.Room(Name.size() + 4);
    At[0] = '"';
    std::memcpy(At + 1, Name.data(), Name.size());
    std::memcpy(At + 1 + Name.size(), "\": ", 3);
    FOut.Advance(Name.size() + 4);
  }
  template <class THandle> bool Fail(THandle Field, std::string What, TResultCode Code)
  {
    FError.Code = Code;
    FError.Path = FSource.PathOf(Field);
    FError.What = std::move(What);
    return false;
  }

  TSource& FSource;
  TJsonOut& FOut;
  TGffJsonStrRefForm FForm;
  TGffJsonError& FError;
  bool FEveryByte;
  std::vector<std::vector<TKey>> FKeys; // one set per nesting level
  std::vector<TLocText> FTexts;
  std::vector<std::array<THead, 16>> FHeads;
};

template <class TSource>
bool TJsonWriter<TSource>::WriteStructBody(TStruct Node, int Level, const std::string_view* FileType, bool IdInside)
{
  // Each level of the file is at least one level of JSON.
  if (Level >= static_cast<int>(GffJsonMaxDepth) || Level >= TSource::MaxLevel)
    return Fail(Node, "the tree is nested too deep for the JSON form", rcBadJson);
  if (FKeys.size() <= static_cast<size_t>(Level))
    FKeys.resize(static_cast<size_t>(Level) + 1);
  std::vector<TKey>& Keys = FKeys[static_cast<size_t>(Level)];
  Keys.clear();
  const int32_t StructId = FSource.StructId(Node);
  if (FileType)
    Keys.push_back({"__data_type", TField{}, false, FSource.RankOf("__data_type"), -1});
  if (IdInside && StructId != -1)
    Keys.push_back({"__struct_id", TField{}, false, FSource.RankOf("__struct_id"), -1});
  if (!FSource.ForEachField(Node, [&Keys](std::string_view Label, TField F, uint32_t Rank, int32_t LabelIndex) {
        Keys.push_back({Label, F, true, Rank, LabelIndex});
      }))
    return Fail(Node, "the file is damaged", rcBadJson);
  if constexpr (TSource::Ranked) {
    InsertionSort(Keys, [](const TKey& A, const TKey& B) { return A.Rank < B.Rank; });
  } else {
    // The first eight bytes, folded, decide most comparisons as one number.
    for (TKey& K : Keys)
      K.Prefix = FoldedPrefix(K.Key);
    InsertionSort(Keys, [](const TKey& A, const TKey& B) {
      return A.Prefix != B.Prefix ? A.Prefix < B.Prefix : LessIgnoringCase(A.Key, B.Key);
    });
  }
  if (Keys.empty()) {
    FOut.Append("{}", 2);
    return true;
  }
  bool First = true;
  // The keys may move when a deeper level grows the set of sets.
  for (size_t i = 0; i < FKeys[static_cast<size_t>(Level)].size(); ++i) {
    const TKey K = FKeys[static_cast<size_t>(Level)][i];
    Open(First, Level + 1);
    First = false;
    if (!K.IsField) {
      Key(K.Key);
      if (K.Key == "__struct_id") {
        FOut.Number(static_cast<uint32_t>(StructId));
      } else {
        uint8_t Bad = 0;
        if (!AppendString(FOut, *FileType, Bad))
          return Fail(Node, "the file type holds a byte Windows-1252 has no character for", rcUnstorableText);
      }
      continue;
    }
    if constexpr (TSource::Ranked) {
      if (const std::string_view Text = FSource.KeyText(K.LabelIndex); !Text.empty())
        FOut.AppendShort(Text.data(), Text.size());
      else if (!LabelKey(K.Key))
        return Fail(K.Field, "the label holds a byte Windows-1252 has no character for", rcUnstorableText);
    } else if (!LabelKey(K.Key)) {
      return Fail(K.Field, "the label holds a byte Windows-1252 has no character for", rcUnstorableText);
    }
    if (!WriteField(K.Field, Level + 1))
      return false;
  }
  Close(Level);
  return true;
}

template <class TSource> bool TJsonWriter<TSource>::WriteField(TField Field, int Level)
{
  const TGffVarType Type = FSource.Type(Field);
  if (!IsValidType(Type))
    return Fail(Field, "the field has no type", rcBadJson);
  Indent(Blank() - 1, static_cast<size_t>(Level) * 2 + 4);
  if (Type == gffStruct) {
    const TStruct S = FSource.StructOf(Field);
    if (FSource.Failed())
      return Fail(Field, "the file is damaged", rcBadJson);
    if (FSource.StructId(S) != -1) {
      Key("__struct_id");
      FOut.Number(static_cast<uint32_t>(FSource.StructId(S)));
      FOut.Append(',');
      NewLine(Level + 1);
    }
    AppendTypeHead(Type, Level);
    if (!WriteStructBody(S, Level + 1, nullptr, false))
      return false;
    Close(Level);
    return true;
  }
  if (Type == gffLocString && FForm == jsfBesideType && FSource.StrRef(Field) != -1) {
    Key("id");
    FOut.Number(static_cast<uint32_t>(FSource.StrRef(Field)));
    FOut.Append(',');
    NewLine(Level + 1);
  }
  AppendTypeHead(Type, Level);
  if (!WriteValue(Field, Level + 1))
    return false;
  Close(Level);
  return true;
}

template <class TSource>
template <class THandle>
bool TJsonWriter<TSource>::WriteText(THandle Field, std::string_view Bytes, std::string_view Which, bool IsLanguage)
{
  uint8_t Bad = 0;
  if (AppendString(FOut, Bytes, Bad, FEveryByte))
    return true;
  char Hex[8];
  std::snprintf(Hex, sizeof Hex, "0x%02X", Bad);
  const std::string Name = IsLanguage ? "the text of language " + std::string(Which) : std::string(Which);
  return Fail(Field,
              Name + " holds the byte " + Hex +
                  ", which has no character in Windows-1252, so it cannot be written as JSON",
              rcUnstorableText);
}

template <class TSource> bool TJsonWriter<TSource>::WriteValue(TField Field, int Level)
{
  const TGffVarType Type = FSource.Type(Field);
  uint8_t Num[8];
  if (Type <= gffDOUBLE)
    FSource.Num(Field, Num);
  const auto Raw = [&Num](auto Zero) {
    decltype(Zero) V;
    std::memcpy(&V, Num, sizeof V);
    return V;
  };
  switch (Type) {
  case gffBYTE:
    FOut.Number(unsigned{Raw(uint8_t{})});
    return true;
  case gffCHAR:
    FOut.Number(int{Raw(int8_t{})});
    return true;
  case gffWORD:
    FOut.Number(unsigned{Raw(uint16_t{})});
    return true;
  case gffSHORT:
    FOut.Number(int{Raw(int16_t{})});
    return true;
  case gffDWORD:
    FOut.Number(Raw(uint32_t{}));
    return true;
  case gffINT:
    FOut.Number(Raw(int32_t{}));
    return true;
  case gffDWORD64:
    FOut.Number(Raw(uint64_t{}));
    return true;
  case gffINT64:
    FOut.Number(Raw(int64_t{}));
    return true;
  case gffFLOAT:
  case gffDOUBLE: {
    // The shortest text that reads back as the same double; a float is
    // written as the double it widens to. A whole number keeps a ".0", so
    // that it still reads as a fraction.
    const double D = Type == gffFLOAT ? double{Raw(float{})} : Raw(double{});
    if (!std::isfinite(D))
      return Fail(Field, "the number is no finite number, which JSON cannot hold", rcBadJson);
    char Buf[40];
    const auto R = std::to_chars(Buf, Buf + sizeof Buf, D);
    const std::string_view Text(Buf, static_cast<size_t>(R.ptr - Buf));
    FOut.Append(Text);
    if (Text.find_first_of(".e") == std::string_view::npos)
      FOut.Append(".0", 2);
    return true;
  }
  case gffString:
    return WriteText(Field, FSource.Text(Field), "the text");
  case gffResRef:
    return WriteText(Field, FSource.Text(Field), "the resref");
  case gffLocString: {
    std::vector<TLocText>& Texts = FTexts;
    if (!FSource.LocTexts(Field, Texts))
      return Fail(Field, "the file is damaged", rcBadJson);
    for (TLocText& T : Texts) {
      const auto R = std::to_chars(T.Key, T.Key + sizeof T.Key, T.Lang);
      T.Size = static_cast<uint8_t>(R.ptr - T.Key);
    }
    const auto KeyOf = [](const TLocText& T) { return std::string_view(T.Key, T.Size); };
    InsertionSort(Texts, [&KeyOf](const TLocText& A, const TLocText& B) { return KeyOf(A) < KeyOf(B); });
    const int32_t StrRef = FSource.StrRef(Field);
    const bool WithId = FForm == jsfInValue && StrRef != -1;
    if (Texts.empty() && !WithId) {
      FOut.Append("{}", 2);
      return true;
    }
    bool First = true;
    for (const TLocText& T : Texts) {
      Open(First, Level + 1);
      First = false;
      Key(KeyOf(T));
      if (!WriteText(Field, T.Text, KeyOf(T), true))
        return false;
    }
    if (WithId) {
      Open(First, Level + 1);
      Key("id");
      FOut.Number(static_cast<uint32_t>(StrRef));
    }
    Close(Level);
    return true;
  }
  case gffVoid: {
    const std::span<const uint8_t> Bytes = FSource.Void(Field);
    if (FSource.Failed())
      return Fail(Field, "the file is damaged", rcBadJson);
    FOut.Append('"');
    AppendBase64(FOut, Bytes);
    FOut.Append('"');
    return true;
  }
  case gffList: {
    if (!FSource.HasElements(Field)) {
      FOut.Append("[]", 2);
      return true;
    }
    if (Level + 2 >= static_cast<int>(GffJsonMaxDepth))
      return Fail(Field, "the tree is nested too deep for the JSON form", rcBadJson);
    FOut.Append('[');
    bool First = true;
    const bool Whole = FSource.ForEachElement(Field, [&](TStruct E) {
      if (!First)
        FOut.Append(',');
      First = false;
      NewLine(Level + 1);
      return WriteStructBody(E, Level + 1, nullptr);
    });
    if (!Whole)
      return FError.Code != rcOK ? false : Fail(Field, "the file is damaged", rcBadJson);
    NewLine(Level);
    FOut.Append(']');
    return true;
  }
  default:
    return Fail(Field, "the field has no type", rcBadJson);
  }
}

// What a GFF of that many bytes is likely to take as text (about four
// times), so that the text is made once.
size_t ExpectedTextSize(size_t Bytes)
{
  // Reserved, not filled: too much costs only address space.
  return Bytes * 5 + 4096;
}

} // namespace

std::string TGffJsonError::Message() const
{
  std::string Text;
  if (Line > 0)
    Text = "line " + std::to_string(Line) + ", column " + std::to_string(Column);
  if (!Path.empty()) {
    if (!Text.empty())
      Text += ", ";
    Text += "field " + Path;
  }
  if (!Text.empty())
    Text += ": ";
  return Text + What;
}

TResultCode SaveGffJson(const TGffFile& Gff, std::string& Out, TGffJsonStrRefForm Form, TGffJsonError* Error,
                        const TGffField* Start, TGffJsonTexts Texts)
{
  TGffJsonError Local;
  TGffJsonError& E = Error ? *Error : Local;
  E = {};
  std::string Text;
  {
    // About a hundred bytes of text per node; the size of the last write of
    // this file is a better guess.
    const TGffWriteCounters& Sizes =
        Gff.WriteCounters().FieldCount > 0 ? Gff.WriteCounters() : Gff.LoadedSizes();
    const size_t Hint = ExpectedTextSize(static_cast<size_t>(Sizes.FieldCount) * 12 +
                                         static_cast<size_t>(Sizes.StructCount) * 12 +
                                         static_cast<size_t>(Sizes.FieldDataCount));
    TJsonOut Buffer(Text, Hint);
    TTreeSource Source;
    TJsonWriter<TTreeSource> Writer(Source, Buffer, Form, E, Texts == jtEveryByte);
    const bool Written = Writer.WriteTop(Start ? Start : Gff.RootStruct, Gff.FileType);
    Buffer.Finish();
    if (!Written)
      return E.Code;
  }
  Out = std::move(Text);
  return rcOK;
}

TResultCode SaveGffBytesAsJson(std::span<const uint8_t> Bytes, std::string& Out, TGffJsonStrRefForm Form,
                               TGffJsonError* Error)
{
  TGffJsonError Local;
  TGffJsonError& E = Error ? *Error : Local;
  E = {};
  {
    TBytesSource Source;
    // Opens what the reader takes for a GFF, and nothing else.
    if (Source.Open(Bytes)) {
      std::string Text;
      TJsonOut Buffer(Text, ExpectedTextSize(Bytes.size()));
      TJsonWriter<TBytesSource> Writer(Source, Buffer, Form, E);
      std::string_view FileType(reinterpret_cast<const char*>(Bytes.data()), 4);
      FileType = FileType.substr(0, FileType.find('\0'));
      const TBytesSource::TStruct Root = Source.Root();
      const bool Written = Root == 0 && Writer.WriteTop(Root, FileType);
      Buffer.Finish();
      if (Written && !Source.Failed()) {
        Out = std::move(Text);
        return rcOK;
      }
    }
  }
  // Anything out of the plain, and every failure, goes the way of the tree,
  // which reads and reports everything.
  E = {};
  TSpanStream In(Bytes.data(), Bytes.size());
  TGffFile Gff;
  if (const TResultCode Code = Gff.LoadFromStream(&In); Code != rcOK)
    return Code;
  return SaveGffJson(Gff, Out, Form, Error);
}

TResultCode SaveGffJson(const TGffFile& Gff, std::string& Out, TGffJsonError* Error)
{
  return SaveGffJson(Gff, Out, Gff.JsonStrRefForm, Error);
}

TResultCode SaveGffJsonToFile(const TGffFile& Gff, const std::string& FileName, TGffJsonError* Error,
                              TSaveError* Save)
{
  std::string Text;
  if (const TResultCode Code = SaveGffJson(Gff, Text, Error); Code != rcOK)
    return Code;
  if (!SaveFileSafely(FileName, reinterpret_cast<const uint8_t*>(Text.data()), Text.size(), Save))
    return rcFileError;
  return rcOK;
}

bool LooksLikeGffJson(std::string_view Bytes)
{
  if (Bytes.substr(0, 3) == "\xEF\xBB\xBF")
    Bytes.remove_prefix(3);
  for (const char C : Bytes) {
    if (C == ' ' || C == '\t' || C == '\r' || C == '\n')
      continue;
    return C == '{';
  }
  return false;
}

bool HasJsonExtension(std::string_view FileName)
{
  if (FileName.size() < 5)
    return false;
  std::string Ext(FileName.substr(FileName.size() - 5));
  for (char& C : Ext)
    if (C >= 'A' && C <= 'Z')
      C = static_cast<char>(C + 32);
  return Ext == ".json";
}
