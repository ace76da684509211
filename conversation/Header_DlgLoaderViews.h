// The two views the conversation loader (Class_DlgLoader.cpp) reads a GFF
// through: the field tree of a TGffFile, and the flat sections of a file's
// bytes.
#pragma once

#include "Class_DlgExtras.h"
#include "Class_DlgSchema.h"
#include "Class_GffFile.h"
#include "Class_GffFileWriter.h"
#include "Class_GffSections.h"
#include "Header_Bytes.h"
#include "Header_KovaErrors.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace DlgLoaderDetail {

// The loader reads a conversation through a view of the GFF it lives in:
// the field tree a TGffFile holds (TFieldTreeView), or the flat sections of
// the file's bytes (TSectionsView, below). Both give the same nodes in the
// same order, so the one loader reads both alike; a view's node is a handle
// it hands out, compared and copied freely.
//
// What a view offers: Null and IsNull; TKept, a node kept small for the
// loader's lists (Keep and Kept turn one into the other); FindsAgainCheaply,
// whether the loader finds a struct's fields again rather than keep them;
// ForEachChild (the
// callback returns false to stop); Label, PlaceOf, Type, HasChildren,
// StructId; the values AsText, AsDWord, AsInteger (ERangeError beyond 32
// bits), IsOne, LocString; FieldWeight; and the extra fields of a struct,
// Collect (shared between structs that keep the same flat fields) and
// CollectOwn.

// GetAsString, without the detour through a variant for the text types, and
// up to a NUL byte: the GFF reader ends every text there, so a value of
// another type (bytes) read as a text would not come back from a save whole.
inline std::string AsTextOf(const TGffField* Field)
{
  if (Field->FieldType == gffString)
    return Field->Data.Str;
  if (Field->FieldType == gffResRef)
    return Field->Data.ResRef.str();
  std::string Text = Field->GetAsString();
  Text.resize(std::min(Text.size(), Text.find('\0')));
  return Text;
}

// GetAsInteger of the field is 1; a value beyond 32 bits is not 1 either.
inline bool IsOneOf(const TGffField* Field)
{
  try {
    return Field->GetAsInteger() == 1;
  } catch (const ERangeError&) {
    return false;
  }
}

// What one field stands for in a file: its entry and index (16 bytes), its
// label, and its value's bytes.
inline int64_t FieldWeightOf(const TGffField* Field)
{
  if (!Field)
    return 0;
  int64_t Weight = 16 + static_cast<int64_t>(Field->Label.size() + Field->Data.Str.size() +
                                             Field->Data.ResRef.size() + Field->Data.Void.size());
  for (const TGffLocEntry& Entry : Field->Data.LocString.Entries())
    Weight += 8 + static_cast<int64_t>(Entry.Text.size());
  return Weight;
}

class TFieldTreeView
{
public:
  using TNode = const TGffField*;
  using TKept = const TGffField*;
  // Each label is matched by its text here: the loader keeps what it found.
  static constexpr bool FindsAgainCheaply = false;

  static TNode Null() { return nullptr; }
  static bool IsNull(TNode N) { return !N; }
  static TKept Keep(TNode N) { return N; }
  static TNode Kept(TKept K) { return K; }
  template <class TFn> static void ForEachChild(TNode N, TFn&& Fn)
  {
    for (const TGffField* Child = N->FirstChild(); Child; Child = Child->NextSibling())
      if (!Fn(Child))
        return;
  }
  static std::string_view Label(TNode N) { return N->Label.view(); }
  static int PlaceOf(TNode N, TDlgSchema Schema) { return SchemaPlace(Schema, N->Label.view()); }
  static TGffVarType Type(TNode N) { return N->FieldType; }
  static bool HasChildren(TNode N) { return N->HasChildren(); }
  static int32_t StructId(TNode N) { return N->StructId; }
  static std::string AsText(TNode N) { return AsTextOf(N); }
  static uint32_t AsDWord(TNode N) { return N->GetAsDWord(); }
  static int32_t AsInteger(TNode N) { return N->GetAsInteger(); }
  static bool IsOne(TNode N) { return IsOneOf(N); }
  static void LocString(TNode N, TGffLocString& Into) { Into.Assign(N->LocString()); }
  static int64_t FieldWeight(TNode N) { return FieldWeightOf(N); }
  TDlgExtraFields Collect(TNode Struct, TDlgSchema Schema) { return FExtras.Collect(*Struct, Schema); }
  static TDlgExtraFields CollectOwn(TNode Struct, TDlgSchema Schema) { return CollectExtraFields(*Struct, Schema); }

private:
  TDlgExtraFieldsCache FExtras;
};

// A node of the flat sections: a field (Field, and Struct when it is a
// struct field) or a struct that is no field (the top-level struct, a list
// element: Field -1).
struct TSectionNode
{
  int32_t Field = -2;
  int32_t Struct = -2;
};

// The sections of a file that TGffSections::Validate accepted: every node
// reached from the top-level struct lies where its entry says.
class TSectionsView
{
public:
  using TNode = TSectionNode;
  // A field by its index, a struct that is no field as -2 - its index, no
  // node as -1: half of a TSectionNode, as a field's entry names its struct.
  using TKept = int32_t;
  // A label's place is looked up by its index.
  static constexpr bool FindsAgainCheaply = true;

  explicit TSectionsView(const TGffSections& Sections) : S(Sections)
  {
    // Each label's place in each schema, once: a load asks it of every field
    // a few times over.
    const TDlgSchema Schemas[3] = {TopLevelSchema, LineSchema, PointerSchema};
    const auto Count = static_cast<size_t>(std::max(S.Header().LabelCount, 0));
    for (size_t k = 0; k < 3; ++k) {
      FPlaces[k].resize(Count);
      for (size_t i = 0; i < Count; ++i)
        FPlaces[k][i] = static_cast<int8_t>(SchemaPlace(Schemas[k], S.Label(static_cast<int32_t>(i))));
    }
  }

  static TNode Null() { return {}; }
  static bool IsNull(TNode N) { return N.Field == -2; }
  static TNode Top() { return {-1, 0}; }
  static TKept Keep(TNode N) { return N.Field >= 0 ? N.Field : N.Field == -1 ? -2 - N.Struct : -1; }
  TNode Kept(TKept K) const
  {
    if (K >= 0) {
      const TGffFieldEntry F = S.Field(K);
      return {K, F.Type == gffStruct ? F.Word : -1};
    }
    return K == -1 ? Null() : TNode{-1, -2 - K};
  }
  template <class TFn> void ForEachChild(TNode N, TFn&& Fn) const
  {
    if (N.Struct >= 0) {
      const TGffStructEntry E = S.Struct(N.Struct);
      for (int32_t k = 0; k < E.Count; ++k) {
        const int32_t Index = S.FieldIndexOf(E, k);
        const TGffFieldEntry F = S.Field(Index);
        if (!Fn(TNode{Index, F.Type == gffStruct ? F.Word : -1}))
          return;
      }
    } else if (N.Field >= 0) {
      const TGffFieldEntry F = S.Field(N.Field);
      if (F.Type != gffList)
        return;
      const int32_t Count = S.ListCount(F.Word);
      for (int32_t k = 0; k < Count; ++k)
        if (!Fn(TNode{-1, S.ListElement(F.Word, k)}))
          return;
    }
  }
  std::string_view Label(TNode N) const { return N.Field < 0 ? std::string_view() : S.Label(S.Field(N.Field).Label); }
  TGffVarType Type(TNode N) const { return N.Field < 0 ? gffStruct : S.Field(N.Field).Type; }
  int PlaceOf(TNode N, TDlgSchema Schema) const
  {
    if (N.Field < 0)
      return -1;
    const int32_t Label = S.Field(N.Field).Label;
    const std::vector<int8_t>* Places = PlacesOf(Schema);
    if (!Places)
      return SchemaPlace(Schema, S.Label(Label));
    return Label >= 0 && static_cast<size_t>(Label) < Places->size() ? (*Places)[static_cast<size_t>(Label)] : -1;
  }
  bool HasChildren(TNode N) const
  {
    if (N.Struct >= 0)
      return S.Struct(N.Struct).Count > 0;
    if (N.Field < 0)
      return false;
    const TGffFieldEntry F = S.Field(N.Field);
    return F.Type == gffList && S.ListCount(F.Word) > 0;
  }
  int32_t StructId(TNode N) const { return N.Struct >= 0 ? S.Struct(N.Struct).Id : 0; }

  // The common types straight from the bytes, the others as the field tree
  // converts them.
  std::string AsText(TNode N) const
  {
    const TGffFieldEntry F = S.Field(N.Field);
    if (F.Type == gffString)
      return std::string(S.StringOf(F));
    if (F.Type == gffResRef)
      return std::string(S.ResRefOf(F));
    return AsTextOf(Decoded(N).get());
  }
  uint32_t AsDWord(TNode N) const
  {
    const TGffFieldEntry F = S.Field(N.Field);
    if (F.Type == gffDWORD)
      return static_cast<uint32_t>(F.Word);
    return Decoded(N)->GetAsDWord();
  }
  int32_t AsInteger(TNode N) const
  {
    const TGffFieldEntry F = S.Field(N.Field);
    if (F.Type == gffBYTE)
      return static_cast<uint8_t>(F.Word);
    return Decoded(N)->GetAsInteger();
  }
  bool IsOne(TNode N) const
  {
    const TGffFieldEntry F = S.Field(N.Field);
    if (F.Type == gffBYTE)
      return static_cast<uint8_t>(F.Word) == 1;
    return IsOneOf(Decoded(N).get());
  }
  void LocString(TNode N, TGffLocString& Into) const
  {
    const TGffFieldEntry F = S.Field(N.Field);
    if (F.Type == gffLocString)
      S.ReadLocString(F, Into);
    else
      Into = TGffLocString();
  }
  int64_t FieldWeight(TNode N) const
  {
    if (IsNull(N))
      return 0;
    if (N.Field < 0)
      return 16;
    const TGffFieldEntry F = S.Field(N.Field);
    int64_t Weight = 16 + static_cast<int64_t>(S.Label(F.Label).size());
    switch (F.Type) {
    case gffString:
      return Weight + static_cast<int64_t>(S.StringOf(F).size());
    case gffResRef:
      return Weight + static_cast<int64_t>(S.ResRefOf(F).size());
    case gffVoid:
      return Weight + S.VoidLength(F);
    case gffLocString:
      return Weight + S.LocStringWeight(F);
    default:
      return Weight;
    }
  }

  // The extra fields of a struct, in a block shared by every struct whose
  // extra fields are flat and spelled alike.
  TDlgExtraFields Collect(TNode Struct, TDlgSchema Schema)
  {
    FKey.clear();
    if (Type(Struct) != gffStruct)
      return nullptr;
    const auto Put = [this](std::string_view Bytes) {
      const auto Length = static_cast<uint32_t>(Bytes.size());
      FKey.append(reinterpret_cast<const char*>(&Length), sizeof Length);
      FKey.append(Bytes);
    };
    bool Nested = false;
    char Place = static_cast<char>(PlaceAtStart);
    ForEachChild(Struct, [&](TNode Child) {
      const TGffFieldEntry F = S.Field(Child.Field);
      const std::string_view Label = S.Label(F.Label);
      if (Label.empty())
        return true;
      if (const int Known = PlaceOf(Child, Schema); Known >= 0) {
        Place = static_cast<char>(Known);
        return true;
      }
      if (HasChildren(Child) || F.Type == gffLocString || F.Type == gffVoid) {
        Nested = true;
        return false;
      }
      FKey += Place;
      FKey += static_cast<char>(F.Type);
      Put(Label);
      if (F.Type == gffStruct) {
        const int32_t Id = S.Struct(Child.Struct).Id;
        Put(std::string_view(reinterpret_cast<const char*>(&Id), sizeof Id));
      } else if (F.Type == gffString) {
        Put(S.StringOf(F));
      } else if (F.Type == gffResRef) {
        Put(S.ResRefOf(F));
      } else if (IsComplexType(F.Type)) {
        Put(S.DataAt(F.Word, 8));
      } else if (F.Type != gffList) {
        Put(std::string_view(reinterpret_cast<const char*>(&F.Word), sizeof F.Word));
      }
      return true;
    });
    if (Nested)
      return CollectOwn(Struct, Schema);
    if (FKey.empty())
      return nullptr;
    TDlgExtraFields& Block = FBlocks[FKey];
    if (!Block)
      Block = CollectOwn(Struct, Schema);
    return Block;
  }

  // CollectExtraFields, from the sections.
  TDlgExtraFields CollectOwn(TNode Struct, TDlgSchema Schema)
  {
    if (Type(Struct) != gffStruct)
      return nullptr;
    std::shared_ptr<TDlgExtraBlock> Holder;
    int8_t Place = PlaceAtStart;
    ForEachChild(Struct, [&](TNode Child) {
      if (this->Label(Child).empty())
        return true;
      if (const int Known = PlaceOf(Child, Schema); Known >= 0) {
        Place = static_cast<int8_t>(Known);
        return true;
      }
      if (!Holder)
        Holder = std::make_shared<TDlgExtraBlock>();
      CopyTree(Child);
      Holder->Fields.push_back({FBuilder.Finish(), Place});
      return true;
    });
    return Holder;
  }

private:
  // A node of its own for a value of an unusual type, to convert it the way
  // the field tree does.
  std::unique_ptr<TGffField> Decoded(TNode N) const
  {
    auto Field = std::make_unique<TGffField>();
    S.DecodeValue(N.Field, *Field);
    return Field;
  }

  // Begins N in the builder, its value as a field tree's copy of it gives
  // it to the writer: numbers of 32 bits at most in the width of their type.
  uint32_t BeginNode(TNode N)
  {
    if (N.Field < 0)
      return FBuilder.Begin({}, gffStruct, static_cast<uint32_t>(S.Struct(N.Struct).Id));
    const TGffFieldEntry F = S.Field(N.Field);
    const std::string_view Name = S.Label(F.Label);
    const auto Word = static_cast<uint32_t>(F.Word);
    switch (F.Type) {
    case gffBYTE:
      return FBuilder.Begin(Name, F.Type, static_cast<uint8_t>(Word));
    case gffCHAR:
      return FBuilder.Begin(Name, F.Type, static_cast<uint32_t>(int32_t{static_cast<int8_t>(Word)}));
    case gffWORD:
      return FBuilder.Begin(Name, F.Type, static_cast<uint16_t>(Word));
    case gffSHORT:
      return FBuilder.Begin(Name, F.Type, static_cast<uint32_t>(int32_t{static_cast<int16_t>(Word)}));
    case gffDWORD:
    case gffINT:
    case gffFLOAT:
      return FBuilder.Begin(Name, F.Type, Word);
    case gffStruct:
      return FBuilder.Begin(Name, F.Type, static_cast<uint32_t>(S.Struct(N.Struct).Id));
    case gffList:
      return FBuilder.Begin(Name, F.Type, 0);
    case gffString: {
      const std::string_view Text = S.StringOf(F);
      FData.clear();
      AppendLE32(FData, static_cast<uint32_t>(Text.size()));
      FData.insert(FData.end(), Text.begin(), Text.end());
      return FBuilder.Begin(Name, F.Type, 0, FData);
    }
    default: {
      FData.clear();
      const uint32_t Value = TGffSectionWriter::EncodeValue(*Decoded(N), FData);
      return FBuilder.Begin(Name, F.Type, Value, FData);
    }
    }
  }

  // CopyFieldTree, from the sections, into the builder: list elements are
  // always copied, struct members only with a label.
  void CopyTree(TNode Source)
  {
    // Nodes to begin, and (as Null with the position) subtrees to end.
    FCopyWork.clear();
    FCopyWork.emplace_back(Source, 0);
    while (!FCopyWork.empty()) {
      const auto [From, Position] = FCopyWork.back();
      FCopyWork.pop_back();
      if (IsNull(From)) {
        FBuilder.End(Position);
        continue;
      }
      FCopyWork.emplace_back(Null(), BeginNode(From));
      const size_t First = FCopyWork.size();
      const bool List = Type(From) == gffList;
      ForEachChild(From, [&](TNode Child) {
        if (List || !Label(Child).empty())
          FCopyWork.emplace_back(Child, 0);
        return true;
      });
      std::reverse(FCopyWork.begin() + static_cast<std::ptrdiff_t>(First), FCopyWork.end());
    }
  }

  const std::vector<int8_t>* PlacesOf(TDlgSchema Schema) const
  {
    if (Schema.data() == TopLevelSchema.data())
      return &FPlaces[0];
    if (Schema.data() == LineSchema.data())
      return &FPlaces[1];
    if (Schema.data() == PointerSchema.data())
      return &FPlaces[2];
    return nullptr;
  }

  const TGffSections& S;
  // Places by label index in the top-level, line and pointer schemas.
  std::vector<int8_t> FPlaces[3];
  std::unordered_map<std::string, TDlgExtraFields> FBlocks;
  std::string FKey;
  TDlgKeptFieldBuilder FBuilder;
  std::vector<uint8_t> FData;
  std::vector<std::pair<TNode, uint32_t>> FCopyWork;
};

} // namespace DlgLoaderDetail
