/*
 * Turns a branch of a conversation into a GFF field tree and then JSON text, and back.
 * WriteBranchJson builds the tree with BuildBranchGff and hands it to the JSON writer;
 * ReadBranchJson loads the text and lets ReadBranchGff check it and make the nodes. Both
 * directions share one numbering of the list: the branch's lines from 0 in their order, the
 * outside lines right after them. Parents and link targets are such positions, so a change of the
 * order on one side must be made on the other too.
 */
#include "Class_DlgBranchJson.h"

#include "Class_DlgExtras.h"
#include "Class_DlgJson.h"
#include "Class_DlgLoader.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t BranchStruct = 0;
constexpr int32_t OutsideStruct = 1;
constexpr std::string_view IsReplyLabel = "IsReply";
constexpr std::string_view ParentLabel = "Parent";
constexpr std::string_view PointerLabel = "Pointer";
constexpr std::string_view LineLabel = "Line";

// Appends the kept fields of Order that stand at Place or before.
void PutExtras(TDlgExtraFieldsOrder& Order, int Place, TGffField& Struct)
{
  // Callers go through the places in rising order, PlaceAtStart, 0, 1 and so on, then PlaceAtEnd,
  // so a kept field lands right behind the schema field it followed.
  while (const TDlgKeptField* Field = Order.Next(Place))
    CopyKeptField(Field->Top(), &Struct);
}

// A schema field with Node's value; the value's kind follows the schema's
// type, so the one table of labels and types decides both.
void PutValue(TGffField& Struct, const TDlgSchemaField& Schema, const TDlgNode& Node, int Place, bool IsLine)
{
  TGffField* F = Struct.AddField(Schema.Label, Schema.Type);
  // Place is a bare number that means one field in the line's table and another in the pointer's,
  // so IsLine must agree with the table Schema came from.
  if (IsLine) {
    switch (static_cast<TDlgLineField>(Place)) {
    case lfSpeaker:
      F->PutString(Node.Speaker);
      break;
    case lfAnimation:
      F->PutDWord(Node.Animation);
      break;
    case lfAnimLoop:
      F->PutByte(Node.AnimLoop);
      break;
    case lfText:
      F->LocString().Assign(Node.Text);
      break;
    case lfScript:
      F->PutResRef(Node.Script);
      break;
    case lfDelay:
      F->PutDWord(Node.Delay);
      break;
    case lfComment:
      F->PutString(Node.CommentOfLine());
      break;
    case lfSound:
      F->PutResRef(Node.Sound);
      break;
    case lfQuest:
      F->PutString(Node.Quest);
      break;
    case lfQuestEntry:
      F->PutDWord(Node.QuestEntry);
      break;
    // The two pointer lists would end here, but PutLine skips them. A field added to the line's
    // table needs a case above, or it is written without the node's value.
    default:
      break;
    }
    return;
  }
  switch (static_cast<TDlgPointerField>(Place)) {
  case pfActive:
    F->PutResRef(Node.Active);
    break;
  case pfIsChild:
    F->PutByte(Node.IsLink ? 1 : 0);
    break;
  case pfLinkComment:
    F->PutString(Node.Comment);
    break;
  default:
    break;
  }
}

// The pointer's struct: its fields, "Index" only for a link, "LinkComment"
// only where a save writes one; the kept fields where they stood.
void PutPointer(TGffField& Element, const TDlgNode& Node, int32_t Index)
{
  TGffField* S = Element.AddField(PointerLabel, gffStruct);
  TDlgExtraFieldsOrder Order(Node.PointerExtras);
  PutExtras(Order, PlaceAtStart, *S);
  for (int Place = 0; Place < pfCount; ++Place) {
    // The node doesn't know its target's position, so "Index" can't go through PutValue and comes
    // from the caller.
    if (Place == pfIndex && Node.IsLink)
      S->AddField(PointerSchema[pfIndex].Label, gffDWORD)->PutDWord(static_cast<uint32_t>(Index));
    else if (Place != pfIndex && (Place != pfLinkComment || Node.CommentInPointer()))
      PutValue(*S, PointerSchema[static_cast<size_t>(Place)], Node, Place, false);
    // Runs also when the schema field of this place was left out, so kept fields behind a missing
    // "Index" or "LinkComment" are still written in turn.
    PutExtras(Order, Place, *S);
  }
  PutExtras(Order, PlaceAtEnd, *S);
}

// The line's struct: every field the node holds (a line of either kind
// keeps them all), without its pointer list.
void PutLine(TGffField& Element, const TDlgNode& Node)
{
  TGffField* S = Element.AddField(LineLabel, gffStruct);
  TDlgExtraFieldsOrder Order(Node.LineExtras);
  PutExtras(Order, PlaceAtStart, *S);
  for (int Place = 0; Place < lfCount; ++Place) {
    // Nesting is told by the "Parent" numbers of the elements, so neither list of children is
    // written.
    if (Place != lfRepliesList && Place != lfEntriesList)
      PutValue(*S, LineSchema[static_cast<size_t>(Place)], Node, Place, true);
    PutExtras(Order, Place, *S);
  }
  PutExtras(Order, PlaceAtEnd, *S);
}

void PutElement(TGffField& List, const TDlgNode& Node, int32_t StructId, int32_t Parent, int32_t Index)
{
  // List elements carry no label, so the struct is made directly under List, and its type and id
  // have to be set by hand.
  auto* Element = new TGffField({}, &List);
  Element->FieldType = gffStruct;
  Element->StructId = StructId;
  Element->AddField(IsReplyLabel, gffBYTE)->PutByte(Node.IsReply ? 1 : 0);
  if (StructId == BranchStruct)
    Element->AddField(ParentLabel, gffINT)->PutInt(Parent);
  PutPointer(*Element, Node, Index);
  if (!Node.IsLink)
    PutLine(*Element, Node);
}

// A child of Struct of that label (in any case) and type; nullptr for none.
TGffField* ChildOf(const TGffField& Struct, std::string_view Label, TGffVarType Type)
{
  // The first field with the label decides: if its type is wrong the answer is nullptr, even if a
  // later one would fit.
  for (TGffField* F = Struct.FirstChild(); F; F = F->NextSibling())
    if (SameLabel(F->Label.view(), Label))
      return F->FieldType == Type ? F : nullptr;
  return nullptr;
}

// A number field of exactly that type within Low..High; false when it is
// missing, of another type or out of range.
bool ReadNumber(const TGffField& Struct, std::string_view Label, TGffVarType Type, int64_t Low, int64_t High,
                int64_t& Value)
{
  const TGffField* F = ChildOf(Struct, Label, Type);
  if (!F)
    return false;
  // Everything is widened to 64 bits before the range check, so a DWORD above 2147483647 stays a
  // large number and doesn't turn negative.
  Value = Type == gffBYTE ? F->Data.Num[0] : Type == gffDWORD ? int64_t{F->GetAsDWord()} : F->GetAsInteger();
  // Value is already overwritten when the range check fails, so callers may use it only after
  // true.
  return Value >= Low && Value <= High;
}

// The texts in the order of their language keys, as a file lists them: the
// JSON form keeps them in the order of the keys' spelling.
void SortLanguages(TGffLocString& Text)
{
  if (Text.Count() < 2)
    return;
  // Sorted in a copy, because Clear below empties the text the entries come from.
  std::vector<TGffLocEntry> Entries(Text.Entries().begin(), Text.Entries().end());
  std::stable_sort(Entries.begin(), Entries.end(),
                   [](const TGffLocEntry& A, const TGffLocEntry& B) { return A.Lang < B.Lang; });
  Text.Clear();
  for (const TGffLocEntry& Entry : Entries)
    Text.SetString(Entry.Lang, Entry.Text);
}

} // namespace

void BuildBranchGff(const TDlgBranch& Branch, TGffFile& Gff)
{
  Gff.Clear();
  Gff.FileType = std::string(BranchFileType);
  Gff.Version = "V3.2";
  Gff.RootStruct->StructId = -1;
  TGffField* List = Gff.RootStruct->AddField(BranchListLabel, gffList);
  const auto& Lines = Branch.Lines();
  const auto First = static_cast<int32_t>(Lines.size());
  for (const TDlgBranchLine& Line : Lines) {
    const int32_t Index = Line.Target >= 0 ? Line.Target : Line.Outside >= 0 ? First + Line.Outside : -1;
    PutElement(*List, *Line.Node, BranchStruct, Line.Parent, Index);
  }
  for (const auto& Outside : Branch.Outside())
    PutElement(*List, *Outside, OutsideStruct, -1, -1);
  Gff.ReadMode = rmFull;
  Gff.Loaded = true;
}

std::unique_ptr<TDlgBranch> ReadBranchGff(TGffFile& Gff)
{
  if (!Gff.Loaded || !Gff.RootStruct || Gff.FileType != BranchFileType)
    return nullptr;
  const TGffField* List = ChildOf(*Gff.RootStruct, BranchListLabel, gffList);
  if (!List || !List->HasChildren() || List->Count() > MaxDialogNodes)
    return nullptr;
  const int64_t Count = List->Count();

  // The branch's lines come first, the outside lines after them.
  int64_t First = 0;
  // Counts only the leading run of branch structs. With ids 0, 0, 1, 0 First is 2, and the loop
  // below refuses the last element, as it stands among the outside lines with a branch's id.
  for (const TGffField* E = List->FirstChild(); E && E->IsStruct() && E->StructId == BranchStruct;
       E = E->NextSibling())
    ++First;
  auto Branch = std::make_unique<TDlgBranch>();
  std::vector<std::pair<int32_t, int64_t>> Links;
  int64_t At = 0;
  for (TGffField* E = List->FirstChild(); E; E = E->NextSibling(), ++At) {
    const bool Outside = At >= First;
    if (!E->IsStruct() || E->StructId != (Outside ? OutsideStruct : BranchStruct))
      return nullptr;
    int64_t IsReply = 0;
    int64_t Parent = -1;
    // A parent must stand before its child: the element at 3 may name -1 to 2, the first one only
    // -1. This rules out cycles and lines that are their own parent.
    if (!ReadNumber(*E, IsReplyLabel, gffBYTE, 0, 1, IsReply) ||
        (!Outside && !ReadNumber(*E, ParentLabel, gffINT, -1, At - 1, Parent)))
      return nullptr;
    TGffField* Pointer = ChildOf(*E, PointerLabel, gffStruct);
    TGffField* Line = ChildOf(*E, LineLabel, gffStruct);
    if (!Pointer)
      return nullptr;
    // Done before the extra fields are collected, since these are kept with their places among the
    // schema fields.
    PlaceLikeTheToolset(*Pointer);
    if (Line)
      PlaceLikeTheToolset(*Line);
    auto N = NewDialogNode(IsReply != 0);
    ReadNode(*N, Line, Pointer);
    N->PointerExtras = CollectExtraFields(*Pointer, PointerSchema);
    if (N->IsLink) {
      int64_t Index = 0;
      if (Outside || !ReadNumber(*Pointer, PointerSchema[pfIndex].Label, gffDWORD, 0, Count - 1, Index))
        return nullptr;
      // A target may stand further down the list, so links wait until all lines have been added.
      Links.emplace_back(static_cast<int32_t>(At), Index);
    } else if (Line) {
      N->LineExtras = CollectExtraFields(*Line, LineSchema);
      SortLanguages(N->Text);
    }
    if (Outside)
      Branch->AddOutside(std::move(N));
    else
      Branch->AddLine(std::move(N), static_cast<int32_t>(Parent));
  }
  for (auto [Line, Index] : Links) {
    if (Index < First)
      Branch->SetLinkTarget(Line, static_cast<int32_t>(Index));
    else
      Branch->SetLinkOutside(Line, static_cast<int32_t>(Index - First));
  }
  // The checks above look at one element at a time; this one judges the branch as a whole, with
  // its links set.
  if (!Branch->IsWellFormed())
    return nullptr;
  return Branch;
}

TResultCode WriteBranchJson(const TDlgBranch& Branch, std::string& Out, TGffJsonError* Error)
{
  TGffFile Gff;
  BuildBranchGff(Branch, Gff);
  // ReadBranchJson must pass the same jtEveryByte, or the bytes of the texts would not come back
  // as they went.
  return SaveGffJson(Gff, Out, jsfInValue, Error, nullptr, jtEveryByte);
}

std::unique_ptr<TDlgBranch> ReadBranchJson(std::string_view Text)
{
  TGffFile Gff;
  if (LoadGffJson(Text, Gff, nullptr, jtEveryByte) != rcOK)
    return nullptr;
  return ReadBranchGff(Gff);
}
