#include "Class_DlgExtras.h"

#include "Header_KovaTypes.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

const std::initializer_list<std::string_view> TopLevelLabels = {
    "DelayEntry",    "DelayReply", "NumWords",  "EndConversation", "EndConverAbort",
    "PreventZoomIn", "EntryList",  "ReplyList", "StartingList"};
const std::initializer_list<std::string_view> LineLabels = {
    "Speaker", "Animation", "AnimLoop", "Text",       "Script",      "Delay",
    "Comment", "Sound",     "Quest",    "QuestEntry", "RepliesList", "EntriesList"};
const std::initializer_list<std::string_view> PointerLabels = {"Index", "Active", "IsChild", "LinkComment"};

namespace {

bool IsSchemaLabel(std::string_view Label, std::initializer_list<std::string_view> Labels)
{
  for (const std::string_view Known : Labels)
    if (EqualsIgnoringAsciiCase(Label, Known))
      return true;
  return false;
}

// What the GFF writer writes of a child: list elements are unlabelled
// structs, struct members are labelled fields of a valid type.
bool Writable(const TGffField& Parent, const TGffField& Child)
{
  if (Parent.IsList())
    return Child.IsStruct() && Child.Label.empty();
  return Child.IsValid() && !Child.Label.empty();
}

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
      if (Writable(*From, *Child))
        Work.emplace_back(Child, CopyNode(*Child, To));
  }
  return Top;
}

TDlgExtraFields CollectExtraFields(const TGffField& Struct, std::initializer_list<std::string_view> Labels)
{
  std::unique_ptr<TGffField> Holder;
  for (const TGffField* Child = Struct.FirstChild(); Child; Child = Child->NextSibling()) {
    if (!Writable(Struct, *Child) || IsSchemaLabel(Child->Label.view(), Labels))
      continue;
    if (!Holder) {
      Holder = std::make_unique<TGffField>();
      Holder->FieldType = gffStruct;
    }
    CopyFieldTree(*Child, Holder.get());
  }
  return TDlgExtraFields(std::move(Holder));
}

void AppendExtraFields(const TDlgExtraFields& Extras, TGffField* Struct)
{
  if (!Extras)
    return;
  for (const TGffField* Child = Extras->FirstChild(); Child; Child = Child->NextSibling())
    CopyFieldTree(*Child, Struct);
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

bool SameExtraFields(const TDlgExtraFields& A, const TDlgExtraFields& B, bool LabelCaseMatters)
{
  if (!A || !B)
    return !A && !B;
  return SameFieldTree(*A, *B, LabelCaseMatters);
}
