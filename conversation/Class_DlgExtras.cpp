/*
 * Packs the GFF fields that the dialog schema does not know, so they can be carried along,
 * compared and turned back into fields. CollectExtraFields walks a struct, remembers the place of
 * the last known field and packs each unknown one through TDlgKeptFieldBuilder into one block:
 * entries in pre-order, then label and value bytes. CopyKeptField rebuilds a TGffField tree from
 * such a block. TDlgExtraFieldsCache lets structs with identical childless extras share a block,
 * which SameExtraFields then settles by pointer. In the builder, Begin opens a node, its children
 * follow, and End closes it before Finish.
 */
#include "Class_DlgExtras.h"

#include "Class_GffFileWriter.h"
#include "Header_Bytes.h"
#include "Header_KovaErrors.h"
#include "Header_KovaTypes.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Copies one node without its children; the callers walk the tree and pass the copy already made
// of the source's parent.
TGffField* CopyNode(const TGffField& Source, TGffField* Parent)
{
  auto* Copy = new TGffField(Source.Label.view(), Parent);
  Copy->FieldType = Source.FieldType;
  Copy->StructId = Source.StructId;
  Copy->Data = Source.Data;
  return Copy;
}

// The number of leading bytes of Data.Num that hold the value; 0 for types whose value lies
// elsewhere.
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

// Compares the values of two nodes but not their children. Both must have the same type, which
// SameFieldTree checks first, because only A's type picks the comparison.
bool SameValue(const TGffField& A, const TGffField& B)
{
  // Bytes beyond the type's width are ignored, so leftovers behind a BYTE do not matter. Width 0
  // passes and leaves the decision to the switch. Floats are compared by their bits, so 0.0 and
  // -0.0 differ.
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
    // Entries are matched by index: the same languages in another order count as different.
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

// Rows of a list are structs without a label, while fields of a struct must have one; children of
// other forms are left out of copies and kept fields.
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
    // The work list is a stack, so branches are finished in reverse, but all copies of one
    // parent's children are made in this loop and keep their order.
    for (const TGffField* Child = From->FirstChild(); Child; Child = Child->NextSibling())
      if (IsCopiedChild(*From, *Child))
        Work.emplace_back(Child, CopyNode(*Child, To));
  }
  return Top;
}

int32_t TDlgKeptField::TNode::Count() const
{
  int32_t Count = 0;
  for (TNode Child = FirstChild(); Child; Child = Child.NextSibling())
    ++Count;
  return Count;
}

uint32_t TDlgKeptFieldBuilder::Begin(std::string_view Label, TGffVarType Type, uint32_t Word,
                                     std::span<const uint8_t> Data)
{
  TDlgKeptField::TEntry E;
  E.Type = Type;
  E.Word = Word;
  // The size field has 16 bits, so a longer label is cut to 65535 bytes, and the stored bytes are
  // cut with it to stay in step.
  E.LabelSize = static_cast<uint16_t>(std::min<size_t>(Label.size(), UINT16_MAX));
  Label = Label.substr(0, E.LabelSize);
  // A list's rows repeat their labels: each spelling is kept once among
  // the last few nodes.
  bool Found = Label.empty();
  // Looks back over at most 16 entries, which bounds the cost per node: with 40 entries it tries
  // 39 down to 24. An empty label counts as found and stores no bytes.
  for (size_t i = FEntries.size(), Seen = 0; !Found && i-- > 0 && Seen < 16; ++Seen) {
    const TDlgKeptField::TEntry& Before = FEntries[i];
    if (Before.LabelSize == E.LabelSize &&
        std::memcmp(FBytes.data() + Before.LabelAt, Label.data(), Label.size()) == 0) {
      E.LabelAt = Before.LabelAt;
      Found = true;
      break;
    }
  }
  if (!Found) {
    E.LabelAt = static_cast<uint32_t>(FBytes.size());
    FBytes.insert(FBytes.end(), Label.begin(), Label.end());
  }
  // Taken after the label went in, since that moves the end of FBytes. Entries hold offsets, not
  // pointers, because FBytes may move as it grows.
  E.DataAt = static_cast<uint32_t>(FBytes.size());
  E.DataSize = static_cast<uint32_t>(Data.size());
  FBytes.insert(FBytes.end(), Data.begin(), Data.end());
  FEntries.push_back(E);
  // The caller needs this index to close the node with End.
  return static_cast<uint32_t>(FEntries.size() - 1);
}

// Copies a kept subtree without decoding it. For a node A with children B and C the calls are
// Begin A, Begin B, End B, Begin C, End C, End A.
void TDlgKeptFieldBuilder::Append(TDlgKeptField::TNode Node)
{
  // Pairs of (node, its position here) whose subtree is still open.
  std::vector<std::pair<TDlgKeptField::TNode, uint32_t>> Open;
  const auto Add = [&](TDlgKeptField::TNode N) {
    Open.emplace_back(N, Begin(N.Label(), N.Type(), N.Word(), N.Data()));
  };
  Add(Node);
  TDlgKeptField::TNode At = Node.FirstChild();
  while (!Open.empty()) {
    // At is null once a node has no child or no further sibling; the innermost open node is then
    // complete.
    if (At) {
      Add(At);
      At = At.FirstChild();
      continue;
    }
    // Node's subtree is done: end it and go on with its next sibling.
    const auto [Done, Position] = Open.back();
    Open.pop_back();
    End(Position);
    if (!Open.empty())
      At = Done.NextSibling();
  }
}

// Puts entries and bytes into a single allocation counted in entry-sized slots, and empties the
// builder so that it can pack the next field, as CollectExtraFields does.
TDlgKeptFieldPtr TDlgKeptFieldBuilder::Finish()
{
  auto Field = std::make_shared<TDlgKeptField>();
  const size_t Slot = sizeof(TDlgKeptField::TEntry);
  // The byte part is rounded up to whole slots: if a slot had 24 bytes, 50 bytes would take (50 +
  // 23) / 24 = 3.
  const size_t Slots = FEntries.size() + (FBytes.size() + Slot - 1) / Slot;
  Field->FEntries = std::make_unique<TDlgKeptField::TEntry[]>(Slots);
  std::copy(FEntries.begin(), FEntries.end(), Field->FEntries.get());
  if (!FBytes.empty())
    std::memcpy(Field->FEntries.get() + FEntries.size(), FBytes.data(), FBytes.size());
  // FCount also marks where the bytes start, right behind the last entry; the stored offsets count
  // from there.
  Field->FCount = static_cast<uint32_t>(FEntries.size());
  Field->FSlots = static_cast<uint32_t>(Slots);
  FEntries.clear();
  FBytes.clear();
  return Field;
}

// Packs Source and its copied children depth first. Open and Next grow and shrink together: Next
// holds, for each open node, the child to look at next.
void AppendKeptField(TDlgKeptFieldBuilder& Builder, const TGffField& Source)
{
  std::vector<uint8_t> Data;
  const auto Begin = [&](const TGffField& F) {
    // One buffer serves all nodes; the builder has copied its bytes before the next node clears
    // it.
    Data.clear();
    const uint32_t Word = TGffSectionWriter::EncodeValue(F, Data);
    return Builder.Begin(F.Label.view(), F.FieldType, Word, Data);
  };
  // Pairs of (source, its position here) whose subtree is still open; the
  // source's copied children are added after it, in order.
  std::vector<std::pair<const TGffField*, uint32_t>> Open{{&Source, Begin(Source)}};
  std::vector<const TGffField*> Next{Source.FirstChild()};
  while (!Open.empty()) {
    const TGffField* Parent = Open.back().first;
    // A reference into Next, so that moving it on is remembered for the time the walk returns to
    // this parent.
    const TGffField*& Child = Next.back();
    while (Child && !IsCopiedChild(*Parent, *Child))
      Child = Child->NextSibling();
    if (!Child) {
      Builder.End(Open.back().second);
      Open.pop_back();
      Next.pop_back();
      continue;
    }
    const TGffField* Taken = Child;
    // Must happen before the push_back below, which may reallocate Next and leave Child dangling.
    Child = Child->NextSibling();
    Open.emplace_back(Taken, Begin(*Taken));
    Next.push_back(Taken->FirstChild());
  }
}

TDlgKeptFieldPtr KeptFieldOf(const TGffField& Source)
{
  TDlgKeptFieldBuilder Builder;
  AppendKeptField(Builder, Source);
  return Builder.Finish();
}

// Turns a kept value back into a field's value, without label or children. Numbers of up to four
// bytes and struct ids come from the node's word, the rest from its data bytes; data too short for
// its type leaves the field's value empty or as it was.
void DecodeKeptValue(TDlgKeptField::TNode Node, TGffField& Into)
{
  Into.FieldType = Node.Type();
  const std::span<const uint8_t> Data = Node.Data();
  // Skip passes over the length prefix, 4 bytes for a string and 1 for a script name. The text's
  // length comes from the size of the data, not from the prefix.
  const auto Text = [&Data](size_t Skip) {
    return Data.size() < Skip ? std::string_view()
                              : std::string_view(reinterpret_cast<const char*>(Data.data()) + Skip,
                                                 Data.size() - Skip);
  };
  switch (Node.Type()) {
  case gffBYTE:
  case gffCHAR:
  case gffWORD:
  case gffSHORT:
  case gffDWORD:
  case gffINT:
  case gffFLOAT:
    // The whole word is stored for narrower types too; in little-endian order a BYTE's value lands
    // in the first byte, where NumWidth expects it.
    StoreLE32(Into.Data.Num.data(), Node.Word());
    break;
  case gffStruct:
    Into.StructId = Node.StructId();
    break;
  case gffDWORD64:
  case gffINT64:
  case gffDOUBLE:
    if (Data.size() == 8)
      std::memcpy(Into.Data.Num.data(), Data.data(), 8);
    break;
  case gffString:
    Into.Data.Str = Text(4);
    break;
  case gffResRef:
    Into.Data.ResRef = Text(1);
    break;
  case gffVoid:
    if (Data.size() > 4)
      Into.Data.Void.assign(Data.begin() + 4, Data.end());
    break;
  case gffLocString: {
    // Total size, StrRef, count, then (language, length, text) each.
    if (Data.size() < 12)
      break;
    TGffLocString& Loc = Into.LocString();
    Loc.StrRef = static_cast<int32_t>(LoadLE32(Data.data() + 4));
    size_t At = 12;
    // Both the stored count and the remaining bytes limit the loop, and a text is cut at the end
    // of the data. A first text of 5 bytes has its header at 12 to 19 and its characters at 20 to
    // 24, so the next entry starts at 25.
    for (uint32_t i = 0, Count = LoadLE32(Data.data() + 8); i < Count && At + 8 <= Data.size(); ++i) {
      const auto Lang = static_cast<int32_t>(LoadLE32(Data.data() + At));
      const size_t Length = std::min<size_t>(LoadLE32(Data.data() + At + 4), Data.size() - At - 8);
      Loc.SetString(Lang, std::string_view(reinterpret_cast<const char*>(Data.data()) + At + 8, Length));
      At += 8 + Length;
    }
    break;
  }
  default:
    break;
  }
}

std::string KeptFieldText(TDlgKeptField::TNode Node)
{
  const std::span<const uint8_t> Data = Node.Data();
  // Strings and script names are read straight from the bytes, which spares building a field;
  // other types are decoded and formatted by TGffField.
  if (Node.Type() == gffString && Data.size() >= 4)
    return std::string(reinterpret_cast<const char*>(Data.data()) + 4, Data.size() - 4);
  if (Node.Type() == gffResRef && !Data.empty())
    return std::string(reinterpret_cast<const char*>(Data.data()) + 1, Data.size() - 1);
  TGffField Field;
  DecodeKeptValue(Node, Field);
  return Field.GetAsString();
}

// Rebuilds the field with its whole subtree below Parent. Children are not filtered here, as
// AppendKeptField did that when packing.
TGffField* CopyKeptField(TDlgKeptField::TNode Node, TGffField* Parent)
{
  const auto Copy = [](TDlgKeptField::TNode N, TGffField* To) {
    auto* Field = new TGffField(N.Label(), To);
    DecodeKeptValue(N, *Field);
    return Field;
  };
  TGffField* Top = Copy(Node, Parent);
  std::vector<std::pair<TDlgKeptField::TNode, TGffField*>> Work{{Node, Top}};
  while (!Work.empty()) {
    const auto [From, To] = Work.back();
    Work.pop_back();
    for (TDlgKeptField::TNode Child = From.FirstChild(); Child; Child = Child.NextSibling())
      Work.emplace_back(Child, Copy(Child, To));
  }
  return Top;
}

// Places runs parallel to Holder's children; children beyond its end get PlaceAtEnd. With three
// children and a single place 2, the results are 2, PlaceAtEnd, PlaceAtEnd.
TDlgExtraFields ExtraFieldsOf(const TGffField& Holder, const std::vector<int8_t>& Places)
{
  auto Block = std::make_shared<TDlgExtraBlock>();
  size_t At = 0;
  for (const TGffField* Child = Holder.FirstChild(); Child; Child = Child->NextSibling(), ++At)
    Block->Fields.push_back({KeptFieldOf(*Child), At < Places.size() ? Places[At] : PlaceAtEnd});
  return Block;
}

// Goes the other way from ExtraFieldsOf, but the places are not part of the tree. Null extras give
// a struct without children.
std::unique_ptr<TGffField> ExtraFieldsTree(const TDlgExtraFields& Extras)
{
  auto Holder = std::make_unique<TGffField>();
  Holder->FieldType = gffStruct;
  if (Extras)
    for (const TDlgExtraBlock::TKept& K : Extras->Fields)
      CopyKeptField(K.Field->Top(), Holder.get());
  return Holder;
}

TDlgExtraFields CollectExtraFields(const TGffField& Struct, TDlgSchema Schema)
{
  // A pointer list of a damaged file may hold lists or values where pointer
  // structs belong; they have no fields of their own to keep.
  if (!Struct.IsStruct())
    return nullptr;
  std::shared_ptr<TDlgExtraBlock> Holder;
  TDlgKeptFieldBuilder Builder;
  // An extra field takes the place of the last known field before it: two unknown fields after the
  // one at place 3 both get 3, and those before any known field get PlaceAtStart.
  int8_t Place = PlaceAtStart;
  for (const TGffField* Child = Struct.FirstChild(); Child; Child = Child->NextSibling()) {
    if (!IsCopiedChild(Struct, *Child))
      continue;
    if (const int Known = SchemaPlace(Schema, Child->Label.view()); Known >= 0) {
      Place = static_cast<int8_t>(Known);
      continue;
    }
    // Created at the first extra field only, so a struct without any returns null.
    if (!Holder)
      Holder = std::make_shared<TDlgExtraBlock>();
    AppendKeptField(Builder, *Child);
    Holder->Fields.push_back({Builder.Finish(), Place});
  }
  return Holder;
}

TDlgExtraFields TDlgExtraFieldsCache::Collect(const TGffField& Struct, TDlgSchema Schema)
{
  // The key spells out every extra field; a field with children is not
  // spelled, and its struct gets a copy of its own.
  FKey.clear();
  if (!Struct.IsStruct())
    return nullptr;
  // Each part is preceded by its length, so "ab" then "c" and "a" then "bc" give different keys.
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
    // The unfinished key is dropped, as the next call clears it; this block is not shared through
    // the cache.
    if (Child->HasChildren())
      return CollectExtraFields(Struct, Schema);
    const TGffVarData& D = Child->Data;
    // The place belongs to the key, since equal fields at different places need different blocks.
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
  // Each extra field adds at least its place and type, so an empty key means there was none.
  if (FKey.empty())
    return nullptr;
  // A new key gets a null entry, filled through the reference below; later structs with the same
  // key receive the same block.
  TDlgExtraFields& Block = FBlocks[FKey];
  if (!Block)
    Block = CollectExtraFields(Struct, Schema);
  return Block;
}

// Only a raw pointer is taken, so Extras must outlive this object.
TDlgExtraFieldsOrder::TDlgExtraFieldsOrder(const TDlgExtraFields& Extras) : FBlock(Extras.get()) {}

// Hands out, one per call, the fields that are due at Place, and null when the next one belongs
// later. For fields at 2, 2 and 5, Next(2) gives two fields and then null, and Next(5) gives the
// third. Only the front field is looked at, so Place should rise from call to call.
const TDlgKeptField* TDlgExtraFieldsOrder::Next(int Place)
{
  if (Done() || FBlock->PlaceOf(FAt) > Place)
    return nullptr;
  return FBlock->Fields[FAt++].Field.get();
}

bool SameFieldTree(const TGffField& A, const TGffField& B, bool LabelCaseMatters)
{
  std::vector<std::pair<const TGffField*, const TGffField*>> Work{{&A, &B}};
  while (!Work.empty()) {
    const auto [X, Y] = Work.back();
    Work.pop_back();
    const bool SameLabel =
        LabelCaseMatters ? X->Label == Y->Label : EqualsIgnoringAsciiCase(X->Label.view(), Y->Label.view());
    // The child counts are compared before the loop below, which tests only CX and relies on CY
    // lasting as long.
    if (X->FieldType != Y->FieldType || !SameLabel || X->Count() != Y->Count() || !SameValue(*X, *Y))
      return false;
    for (const TGffField *CX = X->FirstChild(), *CY = Y->FirstChild(); CX;
         CX = CX->NextSibling(), CY = CY->NextSibling())
      Work.emplace_back(CX, CY);
  }
  return true;
}

bool SameKeptField(TDlgKeptField::TNode A, TDlgKeptField::TNode B, bool LabelCaseMatters)
{
  // Both hold their nodes in pre-order: equal fields are equal node by node,
  // with the same shape.
  if (A.Field() == B.Field() && A.Position() == B.Position())
    return true;
  std::vector<std::pair<TDlgKeptField::TNode, TDlgKeptField::TNode>> Work{{A, B}};
  while (!Work.empty()) {
    const auto [X, Y] = Work.back();
    Work.pop_back();
    const bool SameLabel =
        LabelCaseMatters ? X.Label() == Y.Label() : EqualsIgnoringAsciiCase(X.Label(), Y.Label());
    const std::span<const uint8_t> DX = X.Data(), DY = Y.Data();
    // The sizes must be compared before std::equal, which reads as many bytes from DY as DX has.
    // Values are compared as packed, so a struct's id is covered by the word.
    if (X.Type() != Y.Type() || !SameLabel || X.Word() != Y.Word() || DX.size() != DY.size() ||
        !std::equal(DX.begin(), DX.end(), DY.begin()) || X.Count() != Y.Count())
      return false;
    for (TDlgKeptField::TNode CX = X.FirstChild(), CY = Y.FirstChild(); CX;
         CX = CX.NextSibling(), CY = CY.NextSibling())
      Work.emplace_back(CX, CY);
  }
  return true;
}

// Null, meaning no extra fields, equals only null. Fields are compared by index, so the same
// fields in another order differ even when places do not matter.
bool SameExtraFields(const TDlgExtraFields& A, const TDlgExtraFields& B, bool LabelCaseMatters,
                     bool PlacesMatter)
{
  if (!A || !B)
    return !A && !B;
  // Blocks shared through TDlgExtraFieldsCache end here without a look at their fields.
  if (A == B)
    return true;
  if (A->Count() != B->Count())
    return false;
  for (size_t i = 0; i < A->Count(); ++i) {
    if (PlacesMatter && A->PlaceOf(i) != B->PlaceOf(i))
      return false;
    if (!SameKeptField(A->Fields[i].Field->Top(), B->Fields[i].Field->Top(), LabelCaseMatters))
      return false;
  }
  return true;
}
