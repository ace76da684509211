// The field tree: the small inline texts of labels, linking and unlinking,
// lookups by label and index, navigation, and the meta-properties. Values
// live in Class_GffFieldValues.cpp, localized strings in Class_GffLocString.cpp.
#include "Class_GffField.h"

#include "Header_KovaErrors.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

// ---------------------------------------------------------------------------
// TSmallString

TSmallString::TSmallString(TSmallString&& Other) noexcept
{
  // The bytes are moved whole, so a heap text hands over its block address and size without the
  // characters being copied.
  std::memcpy(FBuf, Other.FBuf, sizeof FBuf);
  FInlineSize = Other.FInlineSize;
  // Other must become an empty inline text. Left at HeapMark, its destructor would delete the
  // block this string now holds.
  Other.FInlineSize = 0;
  Other.FBuf[0] = '\0';
}

TSmallString& TSmallString::operator=(const TSmallString& Other)
{
  if (this != &Other)
    *this = Other.view();
  return *this;
}

TSmallString& TSmallString::operator=(TSmallString&& Other) noexcept
{
  // Without this test a self-move would free the block and then copy its dead address back.
  if (this != &Other) {
    Release();
    std::memcpy(FBuf, Other.FBuf, sizeof FBuf);
    FInlineSize = Other.FInlineSize;
    Other.FInlineSize = 0;
    Other.FBuf[0] = '\0';
  }
  return *this;
}

TSmallString& TSmallString::operator=(std::string_view Text)
{
  // Only an inline target takes this path. A heap text given a short one goes through the copy
  // below, whose move assignment frees the old block.
  if (IsInline() && Text.size() <= InlineCapacity) {
    // No block to lose: the bytes move in place, also from inside this text.
    if (!Text.empty())
      std::memmove(FBuf, Text.data(), Text.size());
    FInlineSize = static_cast<uint8_t>(Text.size());
    FBuf[FInlineSize] = '\0';
    return *this;
  }
  // Text may point into this string: copy it before anything is released.
  TSmallString Copy(Text);
  // Copy is complete by now, so a failed allocation has already thrown with the old text intact.
  return *this = std::move(Copy);
}

void TSmallString::clear() noexcept
{
  // Release leaves HeapMark in place; the two stores after it keep the destructor from freeing the
  // block a second time.
  Release();
  FInlineSize = 0;
  FBuf[0] = '\0';
}

// Overwrites FBuf without releasing anything, so it may run only on an object that holds no block,
// as in the constructors.
void TSmallString::Init(std::string_view Text)
{
  if (Text.size() > std::numeric_limits<uint32_t>::max())
    throw std::length_error("TSmallString: text too long");
  // A text of 16 bytes stays inline, with its NUL in the 17th byte of FBuf; one of 17 bytes goes
  // to the heap.
  if (Text.size() <= InlineCapacity) {
    FInlineSize = static_cast<uint8_t>(Text.size());
    if (FInlineSize > 0)
      std::memcpy(FBuf, Text.data(), FInlineSize);
    FBuf[FInlineSize] = '\0';
    return;
  }
  const auto Size = static_cast<uint32_t>(Text.size());
  char* Block = new char[Size + 1];
  std::memcpy(Block, Text.data(), Size);
  Block[Size] = '\0';
  // FBuf has no alignment for a pointer or an integer, hence memcpy both here and when reading
  // back. With 8-byte pointers the address and size take 12 of the 17 bytes.
  std::memcpy(FBuf, &Block, sizeof Block);
  std::memcpy(FBuf + sizeof Block, &Size, sizeof Size);
  FInlineSize = HeapMark;
}

void TSmallString::Release() noexcept
{
  if (!IsInline())
    delete[] HeapPtr();
}

char* TSmallString::HeapPtr() const noexcept
{
  // Meaningful only while IsInline() is false; otherwise these bytes are characters of the text.
  char* Block;
  std::memcpy(&Block, FBuf, sizeof Block);
  return Block;
}

size_t TSmallString::HeapSize() const noexcept
{
  uint32_t Size;
  std::memcpy(&Size, FBuf + sizeof(char*), sizeof Size);
  return Size;
}

std::ostream& operator<<(std::ostream& Out, const TSmallString& Text)
{
  return Out << Text.view();
}

// ---------------------------------------------------------------------------
// The value record's slots

namespace GffVarDataDetail {
// The slot getters return references, so a record without slots needs a lasting empty object to
// refer to. Each of these four is built on first use and shared by all such records.
const std::string& EmptyStr()
{
  static const std::string Empty;
  return Empty;
}
const TSmallString& EmptyResRef()
{
  static const TSmallString Empty;
  return Empty;
}
const TGffLocString& EmptyLocString()
{
  static const TGffLocString Empty;
  return Empty;
}
const std::vector<uint8_t>& EmptyVoid()
{
  static const std::vector<uint8_t> Empty;
  return Empty;
}
} // namespace GffVarDataDetail

TGffVarData::~TGffVarData()
{
  ReleaseSlots();
}

TGffVarData& TGffVarData::operator=(const TGffVarData& Source)
{
  if (this == &Source)
    return *this;
  Num = Source.Num;
  // Existing slots of the target are reused, wherever their memory is. A source without slots
  // drops the target's, so that old texts do not survive the copy.
  if (const TGffVarSlots* From = Source.Slots()) {
    TGffVarSlots& To = MakeSlots();
    To.Str = From->Str;
    To.ResRef = From->ResRef;
    To.LocString = From->LocString;
    To.Void = From->Void;
  } else {
    ReleaseSlots();
  }
  return *this;
}

// Slots made here come from the heap and leave the low bit of SlotBits clear, which tells
// ReleaseSlots to delete them.
TGffVarSlots& TGffVarData::MakeSlots()
{
  if (TGffVarSlots* S = Slots())
    return *S;
  TGffVarSlots* S = new TGffVarSlots;
  SlotBits = reinterpret_cast<uintptr_t>(S);
  return *S;
}

void TGffVarData::ReleaseSlots() noexcept
{
  TGffVarSlots* S = Slots();
  if (S == nullptr)
    return;
  // The bit is also set for slots that share a block with their node (see AddField). Their
  // destructor still has to run, because the texts inside may own heap memory of their own.
  if (SlotBits & 1)
    S->~TGffVarSlots();
  else
    delete S;
  // Makes a second call harmless: ~TGffField releases the slots, and ~TGffVarData then calls this
  // again.
  SlotBits = 0;
}

std::ostream& operator<<(std::ostream& Out, const TGffVarStrSlot& Slot)
{
  return Out << Slot.Get();
}

std::ostream& operator<<(std::ostream& Out, const TGffVarResRefSlot& Slot)
{
  return Out << Slot.Get().view();
}

std::ostream& operator<<(std::ostream& Out, const TGffVarVoidSlot& Slot)
{
  Out << '{';
  const char* Separator = "";
  for (const uint8_t Byte : Slot.Get()) {
    // Without the cast a byte would print as a character. Bytes 1 and 255 give "{1, 255}", no
    // bytes give "{}".
    Out << Separator << static_cast<unsigned>(Byte);
    Separator = ", ";
  }
  return Out << '}';
}

// ---------------------------------------------------------------------------
// TGffArena

namespace {
constexpr size_t ArenaAlign = alignof(std::max_align_t);
constexpr size_t MaxArenaChunk = size_t{1} << 20;

size_t AlignUp(size_t Size)
{
  // Works because the alignment is a power of two. With an alignment of 16, 40 becomes (40 + 15) &
  // ~15 = 48, and 48 stays 48.
  return (Size + ArenaAlign - 1) & ~(ArenaAlign - 1);
}
} // namespace

void* TGffArena::Allocate(size_t Size)
{
  Size = AlignUp(Size);
  // Both pointers start as null, so the first request finds no room and takes a chunk. Whatever is
  // left of the previous chunk is not used again.
  if (static_cast<size_t>(FEnd - FNext) < Size) {
    // A request larger than the planned chunk gets a chunk of exactly its own size.
    const size_t ChunkSize = std::max(FNextSize, Size);
    char* Memory = static_cast<char*>(::operator new(ChunkSize));
    // Until FChunks records the chunk nobody owns it, so a failing push_back must free it here.
    try {
      FChunks.push_back({Memory, ChunkSize});
    } catch (...) {
      ::operator delete(Memory);
      throw;
    }
    FNext = Memory;
    FEnd = Memory + ChunkSize;
    // Chunks double from 16 KiB up to 1 MiB. A size that Reserve has raised above 1 MiB is kept,
    // neither doubled nor cut back.
    FNextSize = std::min(FNextSize * 2, std::max(MaxArenaChunk, FNextSize));
  }
  void* Result = FNext;
  FNext += Size;
  return Result;
}

TGffField* TGffArena::NewField(std::string_view Label, TGffField* Parent)
{
  TGffField* Field = new (Allocate(sizeof(TGffField))) TGffField(Label, Parent);
  // Tells operator delete to run the destructor only and leave the memory to the arena.
  Field->FInArena = true;
  return Field;
}

TGffVarSlots& TGffArena::SlotsOf(TGffField& Field)
{
  if (TGffVarSlots* S = Field.Data.Slots())
    return *S;
  TGffVarSlots* S = new (Allocate(sizeof(TGffVarSlots))) TGffVarSlots;
  // Allocate returns aligned addresses, so the lowest bit is free to mark memory that ReleaseSlots
  // must not delete.
  Field.Data.SlotBits = reinterpret_cast<uintptr_t>(S) | 1;
  return *S;
}

void TGffArena::Reserve(size_t Bytes)
{
  // The hint can only raise the size, and is capped at 64 MiB. A chunk already in use is still
  // filled up first.
  FNextSize = std::max(FNextSize, AlignUp(std::min(Bytes, size_t{64} << 20)));
}

void TGffArena::Release() noexcept
{
  // No destructors run here: a node still alive would be left in freed memory.
  for (const TChunk& Chunk : FChunks)
    ::operator delete(Chunk.Memory);
  FChunks.clear();
  // Back to the starting state, so the arena can be used again.
  FNext = FEnd = nullptr;
  FNextSize = 16 << 10;
}

// ---------------------------------------------------------------------------
// TGffField: tree

TGffField::TGffField(std::string_view Label, TGffField* Parent) : Label(Label)
{
  // The label is already copied at this point; had that thrown, Parent would not have been
  // touched.
  if (Parent != nullptr) {
    // A new node is no ancestor of anything: it links without the check.
    FParent = Parent;
    FPrevSibling = Parent->FLastChild;
    if (FPrevSibling != nullptr)
      FPrevSibling->FNextSibling = this;
    else
      Parent->FFirstChild = this;
    Parent->FLastChild = this;
    ++Parent->FCount;
  }
}

TGffField::~TGffField()
{
  // Observers see the node whole and still linked.
  if (OnDestroy.IsMade()) {
    // An exception leaving a destructor would end the program, so observers' errors are reported
    // instead.
    try {
      NotifyDestroy();
    } catch (const std::exception& Error) {
      ReportDestructorAssertion(Error.what(), __FILE__, __LINE__);
    } catch (...) {
      ReportDestructorAssertion("An OnDestroy observer raised an error.", __FILE__, __LINE__);
    }
  }
  // The children go while this node is still intact, since each one unlinks itself from it. Only
  // then does the node leave its own parent.
  Clear();
  if (FParent != nullptr)
    SetParent(nullptr);
  Data.ReleaseSlots();
  Label.clear();
  // OnChange, then OnDestroy, go with the members; one with observers left
  // reports through the destructor assertion handler.
}

void TGffField::operator delete(TGffField* Field, std::destroying_delete_t)
{
  // Read before the destructor runs, as the node's members are gone afterwards.
  const bool InArena = Field->FInArena;
  Field->~TGffField();
  // For a node made by AddField with slots, this one call also frees the slots lying behind it in
  // the block.
  if (!InArena)
    ::operator delete(Field);
}

TGffField* TGffField::AddField(std::string_view Label, TGffVarType FieldType)
{
  // Numbers, structs and lists get a plain node; should a text slot be written later, MakeSlots
  // adds the slots on the heap.
  if (!IsTextType(FieldType) && FieldType != gffVoid) {
    TGffField* Field = new TGffField(Label, this);
    Field->FieldType = FieldType;
    return Field;
  }
  // A field that will hold a text gets its slots in the same block.
  static_assert(sizeof(TGffField) % alignof(TGffVarSlots) == 0);
  void* Block = ::operator new(sizeof(TGffField) + sizeof(TGffVarSlots));
  TGffField* Field;
  try {
    // Placement new does not free Block when the constructor throws, so that is done by hand.
    Field = new (Block) TGffField(Label, this);
  } catch (...) {
    ::operator delete(Block);
    throw;
  }
  auto* Slots = new (static_cast<char*>(Block) + sizeof(TGffField)) TGffVarSlots;
  // The slots have no allocation of their own, so they carry the same mark as arena slots:
  // destroyed by ReleaseSlots, freed with the node.
  Field->Data.SlotBits = reinterpret_cast<uintptr_t>(Slots) | 1;
  Field->FieldType = FieldType;
  return Field;
}

TGffField* TGffField::AddField(std::string_view Label, TGffVarType FieldType, TGffArena& Arena)
{
  // No slots are made here, even for a text type; SlotsOf supplies them from the arena.
  TGffField* Field = Arena.NewField(Label, this);
  Field->FieldType = FieldType;
  return Field;
}

void TGffField::SetParent(TGffField* NewParent)
{
  if (NewParent == nullptr) {
    // Unlinking a free node does nothing.
    if (FParent == nullptr)
      return;
    // A missing neighbour means the node was at that end of the list, so the parent's first or
    // last pointer moves instead.
    if (FPrevSibling != nullptr)
      FPrevSibling->FNextSibling = FNextSibling;
    else
      FParent->FFirstChild = FNextSibling;
    if (FNextSibling != nullptr)
      FNextSibling->FPrevSibling = FPrevSibling;
    else
      FParent->FLastChild = FPrevSibling;
    --FParent->FCount;
    FParent = nullptr;
    FPrevSibling = nullptr;
    FNextSibling = nullptr;
    return;
  }
  KOVA_ASSERT(FParent == nullptr, "The field is already linked to a parent.");
  // Climbs from the new parent to its root, starting with NewParent itself, so linking a node to
  // itself is caught too. Both checks come before any link changes.
  for (const TGffField* Up = NewParent; Up != nullptr; Up = Up->FParent)
    KOVA_ASSERT(Up != this, "A field cannot become a child of its own subtree.");
  FParent = NewParent;
  FPrevSibling = NewParent->FLastChild;
  FNextSibling = nullptr;
  if (FPrevSibling != nullptr)
    FPrevSibling->FNextSibling = this;
  else
    NewParent->FFirstChild = this;
  NewParent->FLastChild = this;
  ++NewParent->FCount;
}

void TGffField::Clear()
{
  // The loop ends because each child's destructor calls SetParent(nullptr), which moves FLastChild
  // to the sibling before it.
  while (FLastChild != nullptr)
    delete FLastChild;
}

TGffField* TGffField::GetChild(int32_t Index) const
{
  // The cast turns a negative index into a huge one, so a single comparison rejects both ends.
  if (FCount == 0 || static_cast<uint32_t>(Index) >= static_cast<uint32_t>(FCount))
    return nullptr;
  // Walking from the nearer end finds the same child.
  if (Index < FCount / 2) {
    TGffField* Child = FFirstChild;
    for (int32_t i = 0; i < Index; ++i)
      Child = Child->FNextSibling;
    return Child;
  }
  TGffField* Child = FLastChild;
  for (int32_t i = FCount - 1; i > Index; --i)
    Child = Child->FPrevSibling;
  return Child;
}

int32_t TGffField::GetIndex() const
{
  // A node without a parent reports 0, the same as a first child.
  if (FPrevSibling == nullptr || FParent == nullptr)
    return 0;
  // The last child's index comes from the parent's count, which saves the walk over its siblings.
  if (FNextSibling == nullptr)
    return FParent->FCount - 1;
  int32_t Index = 0;
  for (const TGffField* Sibling = FPrevSibling; Sibling != nullptr; Sibling = Sibling->FPrevSibling)
    ++Index;
  return Index;
}

int32_t TGffField::GetDepth() const
{
  int32_t Depth = 0;
  for (const TGffField* Up = FParent; Up != nullptr; Up = Up->FParent)
    ++Depth;
  return Depth;
}

std::string TGffField::GetPath() const
{
  if (FParent == nullptr)
    return "@";
  // Built from the root down without recursion: trees of damaged files can be deep.
  std::vector<const TGffField*> Chain;
  // Collects the nodes from this one up to the root's child; the root itself is left out.
  for (const TGffField* Node = this; Node->FParent != nullptr; Node = Node->FParent)
    Chain.push_back(Node);
  // The root's child always appears by its label, even when it is a struct.
  std::string Path(Chain.back()->Label.view());
  // Starts just below that child and counts down to 0, this node. The third element of a list
  // "Items" gives "Items/[2]", and its field "Tag" gives "Items/[2]/Tag".
  for (size_t i = Chain.size() - 1; i-- > 0;) {
    const TGffField* Node = Chain[i];
    if (Node->FieldType == gffStruct) {
      Path += "/[";
      Path += std::to_string(Node->GetIndex());
      Path += ']';
    } else {
      Path += '/';
      Path += Node->Label.view();
    }
  }
  return Path;
}

TGffField* TGffField::GetNext() const
{
  if (FFirstChild != nullptr)
    return FFirstChild;
  // A leaf is followed by its own next sibling, or else by that of the nearest ancestor that has
  // one.
  for (const TGffField* Node = this; Node != nullptr; Node = Node->FParent)
    if (Node->FNextSibling != nullptr)
      return Node->FNextSibling;
  return nullptr;
}

TGffField* TGffField::GetPrev() const
{
  if (FPrevSibling == nullptr)
    return FParent;
  // The predecessor is the last node of the previous sibling's subtree, found by following last
  // children down.
  TGffField* Node = FPrevSibling;
  while (Node->FLastChild != nullptr)
    Node = Node->FLastChild;
  return Node;
}

namespace {

TGffField* SearchChildren(const TGffField* Parent, std::string_view Name, TGffVarType Type)
{
  // With duplicate labels the first match in child order wins.
  for (TGffField* Child = Parent->FirstChild(); Child != nullptr; Child = Child->NextSibling())
    if ((Type == gffANY || Child->FieldType == Type) && EqualsIgnoringAsciiCase(Child->Label.view(), Name))
      return Child;
  return nullptr;
}

} // namespace

TGffField* TGffField::FindField(std::string_view Name, TGffVarType Type, bool Recursive) const
{
  // The count test also guarantees that a list reaching the search below has a first element.
  if (Name.empty() || FCount == 0 || !IsLookupFilter(Type))
    return nullptr;

  const size_t Open = Name.find('[');
  const size_t Close = Name.find(']');
  const bool HasIndexText = Open != std::string_view::npos && Close != std::string_view::npos && Close > Open;
  std::string_view SearchName = Name;
  TGffField* Result = nullptr;
  bool Indexed = false;
  if (HasIndexText) {
    const std::string_view IndexText = Name.substr(Open + 1, Close - Open - 1);
    // The label before the bracket is looked up inside the chosen child: "Tag[2]" means the field
    // "Tag" of child 2.
    SearchName = Name.substr(0, Open);
    int32_t Index = -1;
    // For "_" the number is never parsed, so Index keeps its -1 and selects the last child below.
    Indexed = IndexText == "_" || TextToInt(IndexText, Index);
    if (Indexed) {
      // Numbers below -1 select the first child; -1 means the last, as "[_]" does.
      if (Index < -1)
        Index = 0;
      else if (Index == -1)
        Index = FCount - 1;
      // An index past the last child finds nothing here, but a recursive
      // lookup still asks the children below.
      if (TGffField* Chosen = GetChild(Index)) {
        if (SearchName.empty())
          return Chosen;
        Result = SearchChildren(Chosen, SearchName, Type);
      }
    }
  }
  if (!Indexed) {
    // A plain label asked of a list means a field of its first element.
    const TGffField* Candidates = (FieldType == gffList) ? FFirstChild : this;
    Result = SearchChildren(Candidates, SearchName, Type);
  }

  if (Result == nullptr && Recursive)
    for (const TGffField* Child = FFirstChild; Child != nullptr && Result == nullptr;
         Child = Child->FNextSibling)
      Result = Child->FindField(Name, Type, true);
  return Result;
}

bool TGffField::IsFieldEntry() const
{
  // A struct with a label counts as an entry; only the label tells it from the root or a list
  // element.
  return IsValid() && !(FieldType == gffStruct && Label.empty());
}

void TGffField::NotifyChange()
{
  OnChange.Notify(this);
}

void TGffField::NotifyDestroy()
{
  OnDestroy.Notify(this);
}

// ---------------------------------------------------------------------------
// TGffField: meta-properties

std::string TGffField::GetMeta(std::string_view Name) const
{
  if (!IsValid())
    return std::string();
  const auto Bool = [](bool Value) { return std::string(Value ? "True" : "False"); };
  const auto PathOf = [](const TGffField* Node) { return Node != nullptr ? Node->GetPath() : std::string(); };
  const bool IsLoc = FieldType == gffLocString;

  // This method is const, so the const overload is chosen and reading a node without slots does
  // not create them.
  const TGffLocString& Loc = LocString();
  // For a localized string the number of its texts stands in for the number of children. Names are
  // compared exactly, in lower case.
  if (Name == "count")
    return std::to_string(IsLoc ? Loc.Count() : FCount);
  if (Name == "haschildren")
    return Bool(IsLoc ? Loc.Count() > 0 : HasChildren());
  if (Name == "haslangs")
    return IsLoc ? Bool(Loc.Count() > 0) : std::string();
  if (Name == "strref")
    return IsLoc ? std::to_string(Loc.StrRef) : std::string();
  if (Name == "type")
    return GffTypeName(FieldType, true);
  if (Name == "name")
    return Label.str();
  if (Name == "index")
    return std::to_string(GetIndex());
  if (Name == "depth")
    return std::to_string(GetDepth());
  if (Name == "id")
    return std::to_string(StructId);
  if (Name == "path")
    return GetPath();
  if (Name == "hasparent")
    return Bool(FParent != nullptr);
  if (Name == "parent")
    return PathOf(FParent);
  if (Name == "parentindex")
    return FParent != nullptr ? std::to_string(FParent->GetIndex()) : std::string();
  if (Name == "firstchild")
    return PathOf(FFirstChild);
  if (Name == "lastchild")
    return PathOf(FLastChild);
  // Next and previous follow the pre-order walk and may leave this node's level; the sibling names
  // further down do not.
  if (Name == "next")
    return PathOf(GetNext());
  if (Name == "previous")
    return PathOf(GetPrev());
  if (Name == "hasnext")
    return Bool(GetNext() != nullptr);
  if (Name == "hasprevious")
    return Bool(GetPrev() != nullptr);
  if (Name == "nextsibling")
    return PathOf(FNextSibling);
  if (Name == "prevsibling")
    return PathOf(FPrevSibling);
  if (Name == "hasnextsib")
    return Bool(FNextSibling != nullptr);
  if (Name == "hasprevsib")
    return Bool(FPrevSibling != nullptr);
  return std::string();
}
