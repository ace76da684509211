#include "Class_DlgExtras.h"

#include "Header_KovaErrors.h"
#include "Header_KovaTypes.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

TGffField* CopyNode(const TGffField& Source, TGffField* Parent)
{
  auto* Copy = new TGffField(Source.Label.view(), Parent);
  Copy->FieldType = Source.FieldType;
  Copy->StructId = Source.StructId;
  Copy->Data = Source.Data;
  return Copy;
}

int NumWidth(TGffVarType Type)
{
  switch (Type) {
  case gffBYTE:
  case gffCHAR:
    return 1;
  case gffWORD:
  case gffSHORT:
    return 2;
  case gffDWORD:
  case gffINT:
  case gffFLOAT:
    return 4;
  case gffDWORD64:
  case gffINT64:
  case gffDOUBLE:
    return 8;
  default:
    return 0;
  }
}

bool SameValue(const TGffField& A, const TGffField& B)
{
  if (std::memcmp(A.Data.Num.data(), B.Data.Num.data(), static_cast<size_t>(NumWidth(A.FieldType))) != 0)
    return false;
  switch (A.FieldType) {
  case gffString:
    return A.Data.Str == B.Data.Str;
  case gffResRef:
    return A.Data.ResRef == B.Data.ResRef;
  case gffVoid:
    return A.Data.Void == B.Data.Void;
  case gffLocString: {
    const TGffLocString& X = A.LocString();
    const TGffLocString& Y = B.LocString();
    if (X.StrRef != Y.StrRef || X.Count() != Y.Count())
      return false;
    for (int i = 0; i < X.Count(); ++i)
      if (X.Entries()[static_cast<size_t>(i)].Lang != Y.Entries()[static_cast<size_t>(i)].Lang ||
          X.Entries()[static_cast<size_t>(i)].Text != Y.Entries()[static_cast<size_t>(i)].Text)
        return false;
    return true;
  }
  case gffStruct:
    return A.StructId == B.StructId;
  default:
    return true;
  }
}

} // namespace

bool IsCopiedChild(const TGffField& Parent, const TGffField& Child)
{
  if (Parent.IsList())
    return Child.IsStruct() && Child.Label.empty();
  return Child.IsValid() && !Child.Label.empty();
}

TGffField* CopyFieldTree(const TGffField& Source, TGffField* Parent)
{
  TGffField* Top = CopyNode(Source, Parent);
  // Pairs of (source, copy) whose children are still to copy; GFF trees from
  // files nest only a few hundred levels, but a loop costs nothing more.
  std::vector<std::pair<const TGffField*, TGffField*>> Work{{&Source, Top}};
  while (!Work.empty()) {
    const auto [From, To] = Work.back();
    Work.pop_back();
    for (const TGffField* Child = From->FirstChild(); Child; Child = Child->NextSibling())
      if (IsCopiedChild(*From, *Child))
        Work.emplace_back(Child, CopyNode(*Child, To));
  }
  return Top;
}

TDlgExtraFields CollectExtraFields(const TGffField& Struct, TDlgSchema Schema)
{
  // A pointer list of a damaged file may hold lists or values where pointer
  // structs belong; they have no fields of their own to keep.
  if (!Struct.IsStruct())
    return nullptr;
  std::unique_ptr<TDlgExtraBlock> Holder;
  int8_t Place = PlaceAtStart;
  for (const TGffField* Child = Struct.FirstChild(); Child; Child = Child->NextSibling()) {
    if (!IsCopiedChild(Struct, *Child))
      continue;
    if (const int Known = SchemaPlace(Schema, Child->Label.view()); Known >= 0) {
      Place = static_cast<int8_t>(Known);
      continue;
    }
    if (!Holder)
      Holder = std::make_unique<TDlgExtraBlock>();
    CopyFieldTree(*Child, Holder.get());
    Holder->Places.push_back(Place);
  }
  return TDlgExtraFields(std::move(Holder));
}

TDlgExtraFields TDlgExtraFieldsCache::Collect(const TGffField& Struct, TDlgSchema Schema)
{
  // The key spells out every extra field; a field with children is not
  // spelled, and its struct gets a copy of its own.
  FKey.clear();
  if (!Struct.IsStruct())
    return nullptr;
  const auto Put = [this](const void* Bytes, size_t Size) {
    const auto Length = static_cast<uint32_t>(Size);
    FKey.append(reinterpret_cast<const char*>(&Length), sizeof Length);
    FKey.append(static_cast<const char*>(Bytes), Size);
  };
  char Place = static_cast<char>(PlaceAtStart);
  for (const TGffField* Child = Struct.FirstChild(); Child; Child = Child->NextSibling()) {
    if (!IsCopiedChild(Struct, *Child))
      continue;
    if (const int Known = SchemaPlace(Schema, Child->Label.view()); Known >= 0) {
      Place = static_cast<char>(Known);
      continue;
    }
    if (Child->HasChildren())
      return CollectExtraFields(Struct, Schema);
    const TGffVarData& D = Child->Data;
    FKey += Place;
    FKey += static_cast<char>(Child->FieldType);
    Put(Child->Label.data(), Child->Label.size());
    Put(&Child->StructId, sizeof Child->StructId);
    Put(D.Num.data(), D.Num.size());
    Put(D.Str.data(), D.Str.size());
    Put(D.ResRef.data(), D.ResRef.size());
    Put(D.Void.data(), D.Void.size());
    Put(&D.LocString.Get().StrRef, sizeof D.LocString.Get().StrRef);
    for (const TGffLocEntry& E : D.LocString.Entries()) {
      Put(&E.Lang, sizeof E.Lang);
      Put(E.Text.data(), E.Text.size());
    }
  }
  if (FKey.empty())
    return nullptr;
  TDlgExtraFields& Block = FBlocks[FKey];
  if (!Block)
    Block = CollectExtraFields(Struct, Schema);
  return Block;
}

TDlgExtraFieldsOrder::TDlgExtraFieldsOrder(const TDlgExtraFields& Extras) : FBlock(Extras.get())
{
  if (FBlock)
    FNext = FBlock->FirstChild();
}

const TGffField* TDlgExtraFieldsOrder::Next(int Place)
{
  if (!FNext || FBlock->PlaceOf(FAt) > Place)
    return nullptr;
  const TGffField* Field = FNext;
  FNext = FNext->NextSibling();
  ++FAt;
  return Field;
}

bool SameFieldTree(const TGffField& A, const TGffField& B, bool LabelCaseMatters)
{
  std::vector<std::pair<const TGffField*, const TGffField*>> Work{{&A, &B}};
  while (!Work.empty()) {
    const auto [X, Y] = Work.back();
    Work.pop_back();
    const bool SameLabel =
        LabelCaseMatters ? X->Label == Y->Label : EqualsIgnoringAsciiCase(X->Label.view(), Y->Label.view());
    if (X->FieldType != Y->FieldType || !SameLabel || X->Count() != Y->Count() || !SameValue(*X, *Y))
      return false;
    for (const TGffField *CX = X->FirstChild(), *CY = Y->FirstChild(); CX;
         CX = CX->NextSibling(), CY = CY->NextSibling())
      Work.emplace_back(CX, CY);
  }
  return true;
}

bool SameExtraFields(const TDlgExtraFields& A, const TDlgExtraFields& B, bool LabelCaseMatters,
                     bool PlacesMatter)
{
  if (!A || !B)
    return !A && !B;
  if (PlacesMatter)
    for (size_t i = 0; i < static_cast<size_t>(A->Count()); ++i)
      if (A->PlaceOf(i) != B->PlaceOf(i))
        return false;
  return SameFieldTree(*A, *B, LabelCaseMatters);
}
