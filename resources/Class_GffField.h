// The in-memory GFF tree: fields, their values, localized strings.
//
// A GFF document is a tree of typed, labelled nodes. The root is an unlabelled
// struct; a struct's children are its fields (each labelled, in file order); a
// list's children are its elements (unlabelled structs); a labelled struct is a
// field and a struct at once. Nodes of the value types (BYTE ... Void) have no
// children. A node keeps one value record with a slot per kind of value; the
// numeric kinds share eight little-endian bytes, each using its low bytes, so
// retyping a field never loses a slot and the getters read only the bytes of the
// current type.
//
// Real modules hold millions of fields, so a node is at most 128 bytes: the
// number lives in it, the text slots (string, resref, loc string, bytes)
// behind one pointer, made when one is written; each event is one pointer
// until someone attaches; a label of up to 16 characters (the longest a GFF
// label can be) lives inside the node. A field added in code is one heap
// block with its text slots; the nodes a load makes come from their file's
// arena, so that freeing a tree gives their memory back in one step.
#pragma once

#include "Class_MultiEvent.h"
#include "Header_KovaTypes.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <compare>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class TStream;

// A text that holds up to InlineCapacity bytes without a heap block; longer
// texts go to the heap. Used for labels and ResRefs, which are at most 16
// characters in every file the game writes. Eighteen bytes with no alignment
// of its own, so that it packs between the small members of a node.
class TSmallString
{
public:
  static constexpr size_t InlineCapacity = 16;

  TSmallString() noexcept { FBuf[0] = '\0'; }
  TSmallString(std::string_view Text) { Init(Text); }
  TSmallString(const char* Text) { Init(std::string_view(Text)); }
  TSmallString(const std::string& Text) { Init(std::string_view(Text)); }
  TSmallString(const TSmallString& Other) { Init(Other.view()); }
  TSmallString(TSmallString&& Other) noexcept;
  ~TSmallString() { Release(); }

  TSmallString& operator=(const TSmallString& Other);
  TSmallString& operator=(TSmallString&& Other) noexcept;
  TSmallString& operator=(std::string_view Text);
  TSmallString& operator=(const char* Text) { return *this = std::string_view(Text); }
  TSmallString& operator=(const std::string& Text) { return *this = std::string_view(Text); }

  const char* data() const noexcept { return IsInline() ? FBuf : HeapPtr(); }
  const char* c_str() const noexcept { return data(); }
  size_t size() const noexcept { return IsInline() ? FInlineSize : HeapSize(); }
  size_t length() const noexcept { return size(); }
  bool empty() const noexcept { return FInlineSize == 0; }
  char operator[](size_t Index) const noexcept { return data()[Index]; }
  void clear() noexcept;

  std::string_view view() const noexcept
  {
    return IsInline() ? std::string_view(FBuf, FInlineSize) : std::string_view(HeapPtr(), HeapSize());
  }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const noexcept { return view(); }
  operator std::string() const { return str(); }

  // True while the text needs no heap block.
  bool IsInline() const noexcept { return FInlineSize != HeapMark; }

  friend bool operator==(const TSmallString& A, const TSmallString& B) noexcept
  {
    return A.view() == B.view();
  }
  friend bool operator==(const TSmallString& A, std::string_view B) noexcept { return A.view() == B; }
  friend bool operator==(const TSmallString& A, const char* B) noexcept { return A.view() == B; }
  friend bool operator==(const TSmallString& A, const std::string& B) noexcept { return A.view() == B; }
  friend std::strong_ordering operator<=>(const TSmallString& A, const TSmallString& B) noexcept
  {
    return A.view() <=> B.view();
  }
  friend std::strong_ordering operator<=>(const TSmallString& A, std::string_view B) noexcept
  {
    return A.view() <=> B;
  }

  friend std::ostream& operator<<(std::ostream& Out, const TSmallString& Text);

private:
  // FInlineSize of a text on the heap.
  static constexpr uint8_t HeapMark = 0xFF;

  void Init(std::string_view Text);
  void Release() noexcept;
  char* HeapPtr() const noexcept;
  size_t HeapSize() const noexcept;

  // Inline: the text and its NUL. Heap: the block's address, then its 32-bit size.
  char FBuf[InlineCapacity + 1];
  // The inline text's size, or HeapMark; never HeapMark for an empty text.
  uint8_t FInlineSize = 0;
};

// One text of a localized string: its language key and the text.
struct TGffLocEntry
{
  int32_t Lang;
  std::string Text;
};

// A GFF localized string (CExoLocString): a talk-table reference plus one text
// per language key (language id times 2, plus 1 for the female form). Keys are
// unique, entries keep the order in which their keys were first added, and no
// entry has an empty text. The first entry is the default text.
//
// Copies share their texts until one of them changes (copy on write): a
// conversation holds a node for every path to a line and a copy of the line's
// text in each, and a link carries its target's; a long text is held once.
class TGffLocString
{
public:
  // The most entries a file may give one loc string.
  static constexpr int MaxLanguages = 256;

  // Index into the game's talk table; -1 for none.
  int32_t StrRef = -1;

  TGffLocString() noexcept = default;
  TGffLocString(const TGffLocString& Other) noexcept;
  TGffLocString(TGffLocString&& Other) noexcept;
  TGffLocString& operator=(const TGffLocString& Other) noexcept;
  TGffLocString& operator=(TGffLocString&& Other) noexcept;
  ~TGffLocString() { Release(); }

  int Count() const { return FBlock ? static_cast<int>(FBlock->Count) : 0; }
  std::span<const TGffLocEntry> Entries() const
  {
    return FBlock ? std::span<const TGffLocEntry>(FBlock->Items(), FBlock->Count) : std::span<const TGffLocEntry>();
  }
  // Whether this and Other hold the very same texts (not only equal ones).
  bool SharesTextsWith(const TGffLocString& Other) const { return FBlock && FBlock == Other.FBlock; }

  // Lang -1 gives the default text; a missing key gives an empty text.
  std::string GetString(int32_t Lang) const;
  // Replaces or appends; an empty Text removes the key's entry. No limit.
  void SetString(int32_t Lang, std::string_view Text);
  // SetString, refused with ERangeError when MaxLanguages entries are held.
  void AddString(std::string_view Text, int32_t Lang);

  std::string GetByIndex(int Index) const;
  void SetByIndex(int Index, std::string_view Text);
  // -1 when Index is out of range.
  int32_t GetLanguage(int Index) const;
  std::string GetDefault() const { return GetByIndex(0); }
  void SetDefault(std::string_view Text) { SetByIndex(0, Text); }

  // Removes the entries; StrRef stays.
  void Clear() noexcept { Release(); }
  // StrRef and the texts of Source, shared, not copied; refused with
  // ERangeError (this string unchanged) when Source holds more than
  // MaxLanguages, as no file may give.
  void Assign(const TGffLocString& Source);

  // The CExoLocString byte form, implemented with the GFF reader and writer
  // (Class_GffFile.cpp). ReadFromStream returns the size the value declares
  // plus 4, WriteToStream the bytes written; both 0 without a stream.
  int32_t ReadFromStream(TStream* Stream);
  int32_t WriteToStream(TStream* Stream) const;

private:
  // The entries, counted by the strings that share them and laid out right
  // behind this header: one allocation per text, as a vector would take.
  struct alignas(TGffLocEntry) TBlock
  {
    std::atomic<uint32_t> Refs;
    uint32_t Count;
    uint32_t Capacity;
    TGffLocEntry* Items() noexcept { return reinterpret_cast<TGffLocEntry*>(this + 1); }
    const TGffLocEntry* Items() const noexcept { return reinterpret_cast<const TGffLocEntry*>(this + 1); }
  };

  static TBlock* NewBlock(uint32_t Capacity);
  static void FreeBlock(TBlock* Block) noexcept;
  void Release() noexcept;
  // The entries, held by this string alone, with room for Room of them.
  TGffLocEntry* Own(uint32_t Room);
  void Erase(int Index);
  int IndexOfLang(int32_t Lang) const;

  TBlock* FBlock = nullptr;
};
// A reference and one pointer: every conversation node carries a text.
static_assert(sizeof(void*) != 8 || sizeof(TGffLocString) <= 16);

// A value as the getters and setters exchange it: unsigned/signed integers of
// 8, 16 and 32 bits, a signed 64-bit integer, a double, a text, or bytes.
using TGffVariant = std::variant<uint8_t, int8_t, uint16_t, int16_t, uint32_t, int32_t, int64_t, double,
                                 std::string, std::vector<uint8_t>>;

// The text form of a variant: decimal for the integers, FloatToText for a
// double, the text itself; the bytes of a byte array as characters.
std::string VariantToText(const TGffVariant& Value);

// Float text: at most 15 significant digits, no trailing zeros, the locale's
// decimal separator, and E notation for magnitudes from 1E15 up or below 1E-5;
// NAN, INF and -INF for the non-numbers.
std::string FloatToText(double Value);
// Reads a float in the locale's notation (optional sign, exponent, surrounding
// blanks), and NAN and INF in any case. Every text FloatToText gives reads
// back as the double it came from, or as the nearest one when its digits were
// rounded, and so reads back every single exactly. False, and Value
// untouched, when the text is no number of the double range.
bool TextToFloat(std::string_view Text, double& Value);

// The text slots of a value record, made for a field the first time one of
// them is written (a parsed tree takes them from its file's arena).
struct TGffVarSlots
{
  std::string Str;           // gffString
  TSmallString ResRef;       // gffResRef, at most 16 characters
  TGffLocString LocString;   // gffLocString
  std::vector<uint8_t> Void; // gffVoid
};

struct TGffVarData;

// The slots of a value record as members of it: empty objects that find
// their record by their place in it, so that a field that holds a number
// carries no text slots at all. Reading an unmade slot gives an empty value;
// writing makes the slots.
class TGffVarStrSlot
{
public:
  TGffVarStrSlot() = default;
  TGffVarStrSlot(const TGffVarStrSlot&) = delete;
  TGffVarStrSlot& operator=(const TGffVarStrSlot&) = delete;

  const std::string& Get() const;
  std::string& Mutable();
  operator const std::string&() const { return Get(); }
  operator std::string_view() const { return Get(); }
  size_t size() const { return Get().size(); }
  bool empty() const { return Get().empty(); }
  const char* data() const { return Get().data(); }
  const char* c_str() const { return Get().c_str(); }
  TGffVarStrSlot& operator=(std::string_view Text);
  void assign(std::string_view Text) { *this = Text; }

  friend bool operator==(const TGffVarStrSlot& A, const TGffVarStrSlot& B) { return A.Get() == B.Get(); }
  friend bool operator==(const TGffVarStrSlot& A, std::string_view B) { return std::string_view(A.Get()) == B; }
  friend std::ostream& operator<<(std::ostream& Out, const TGffVarStrSlot& Slot);

private:
  const TGffVarData& Record() const;
  TGffVarData& Record();
};

class TGffVarResRefSlot
{
public:
  TGffVarResRefSlot() = default;
  TGffVarResRefSlot(const TGffVarResRefSlot&) = delete;
  TGffVarResRefSlot& operator=(const TGffVarResRefSlot&) = delete;

  const TSmallString& Get() const;
  TSmallString& Mutable();
  operator const TSmallString&() const { return Get(); }
  operator std::string_view() const { return Get().view(); }
  std::string_view view() const { return Get().view(); }
  std::string str() const { return Get().str(); }
  const char* data() const { return Get().data(); }
  size_t size() const { return Get().size(); }
  bool empty() const { return Get().empty(); }
  TGffVarResRefSlot& operator=(std::string_view Text);

  friend bool operator==(const TGffVarResRefSlot& A, const TGffVarResRefSlot& B) { return A.Get() == B.Get(); }
  friend bool operator==(const TGffVarResRefSlot& A, std::string_view B) { return A.Get().view() == B; }
  friend std::ostream& operator<<(std::ostream& Out, const TGffVarResRefSlot& Slot);

private:
  const TGffVarData& Record() const;
  TGffVarData& Record();
};

class TGffVarLocSlot
{
public:
  TGffVarLocSlot() = default;
  TGffVarLocSlot(const TGffVarLocSlot&) = delete;
  TGffVarLocSlot& operator=(const TGffVarLocSlot&) = delete;

  const TGffLocString& Get() const;
  TGffLocString& Mutable();
  operator const TGffLocString&() const { return Get(); }
  std::span<const TGffLocEntry> Entries() const { return Get().Entries(); }
  int Count() const { return Get().Count(); }
  std::string GetString(int32_t Lang) const { return Get().GetString(Lang); }
  std::string GetDefault() const { return Get().GetDefault(); }

private:
  const TGffVarData& Record() const;
  TGffVarData& Record();
};

class TGffVarVoidSlot
{
public:
  using TBytes = std::vector<uint8_t>;

  TGffVarVoidSlot() = default;
  TGffVarVoidSlot(const TGffVarVoidSlot&) = delete;
  TGffVarVoidSlot& operator=(const TGffVarVoidSlot&) = delete;

  const TBytes& Get() const;
  TBytes& Mutable();
  operator const TBytes&() const { return Get(); }
  size_t size() const { return Get().size(); }
  bool empty() const { return Get().empty(); }
  const uint8_t* data() const { return Get().data(); }
  uint8_t* data() { return Mutable().data(); }
  TBytes::const_iterator begin() const { return Get().begin(); }
  TBytes::const_iterator end() const { return Get().end(); }
  TGffVarVoidSlot& operator=(TBytes Bytes)
  {
    Mutable() = std::move(Bytes);
    return *this;
  }
  TGffVarVoidSlot& operator=(std::initializer_list<uint8_t> Bytes)
  {
    Mutable().assign(Bytes);
    return *this;
  }
  void assign(size_t Count, uint8_t Value) { Mutable().assign(Count, Value); }
  template <class TIter> void assign(TIter First, TIter Last) { Mutable().assign(First, Last); }

  friend bool operator==(const TGffVarVoidSlot& A, const TGffVarVoidSlot& B) { return A.Get() == B.Get(); }
  friend bool operator==(const TGffVarVoidSlot& A, const TBytes& B) { return A.Get() == B; }
  friend std::ostream& operator<<(std::ostream& Out, const TGffVarVoidSlot& Slot);

private:
  const TGffVarData& Record() const;
  TGffVarData& Record();
};

// The value record of a field: the number in place, the text slots behind
// one pointer. Every slot keeps its value whatever the field's type.
struct TGffVarData
{
  TGffVarData() = default;
  ~TGffVarData();
  TGffVarData(const TGffVarData&) = delete;
  // Copies the number and every slot; the copy's slots are its own.
  TGffVarData& operator=(const TGffVarData& Source);

  std::array<uint8_t, 8> Num{}; // every numeric kind, little-endian, in its low bytes
  [[no_unique_address]] TGffVarStrSlot Str;
  [[no_unique_address]] TGffVarResRefSlot ResRef;
  [[no_unique_address]] TGffVarLocSlot LocString;
  [[no_unique_address]] TGffVarVoidSlot Void;

  // The address of the text slots, 0 until one is written; the low bit is
  // set when they live in an arena (their memory is not freed here).
  uintptr_t SlotBits = 0;

  TGffVarSlots* Slots() const { return reinterpret_cast<TGffVarSlots*>(SlotBits & ~uintptr_t{1}); }
  TGffVarSlots& MakeSlots();
  // Drops the slots' values and memory.
  void ReleaseSlots() noexcept;
};

static_assert(sizeof(TGffVarData) == 16, "the slots of a value record take no room of their own");

namespace GffVarDataDetail {
const std::string& EmptyStr();
const TSmallString& EmptyResRef();
const TGffLocString& EmptyLocString();
const std::vector<uint8_t>& EmptyVoid();
} // namespace GffVarDataDetail

#define KOVA_SLOT_RECORD(Slot, Member)                                                                       \
  inline const TGffVarData& Slot::Record() const                                                             \
  {                                                                                                          \
    return *reinterpret_cast<const TGffVarData*>(reinterpret_cast<const char*>(this) -                       \
                                                 offsetof(TGffVarData, Member));                             \
  }                                                                                                          \
  inline TGffVarData& Slot::Record()                                                                         \
  {                                                                                                          \
    return *reinterpret_cast<TGffVarData*>(reinterpret_cast<char*>(this) - offsetof(TGffVarData, Member));   \
  }
KOVA_SLOT_RECORD(TGffVarStrSlot, Str)
KOVA_SLOT_RECORD(TGffVarResRefSlot, ResRef)
KOVA_SLOT_RECORD(TGffVarLocSlot, LocString)
KOVA_SLOT_RECORD(TGffVarVoidSlot, Void)
#undef KOVA_SLOT_RECORD

inline const std::string& TGffVarStrSlot::Get() const
{
  const TGffVarSlots* S = Record().Slots();
  return S ? S->Str : GffVarDataDetail::EmptyStr();
}
inline std::string& TGffVarStrSlot::Mutable()
{
  return Record().MakeSlots().Str;
}
inline TGffVarStrSlot& TGffVarStrSlot::operator=(std::string_view Text)
{
  TGffVarData& R = Record();
  if (Text.empty() && R.Slots() == nullptr)
    return *this;
  R.MakeSlots().Str.assign(Text);
  return *this;
}

inline const TSmallString& TGffVarResRefSlot::Get() const
{
  const TGffVarSlots* S = Record().Slots();
  return S ? S->ResRef : GffVarDataDetail::EmptyResRef();
}
inline TSmallString& TGffVarResRefSlot::Mutable()
{
  return Record().MakeSlots().ResRef;
}
inline TGffVarResRefSlot& TGffVarResRefSlot::operator=(std::string_view Text)
{
  TGffVarData& R = Record();
  if (Text.empty() && R.Slots() == nullptr)
    return *this;
  R.MakeSlots().ResRef = Text;
  return *this;
}

inline const TGffLocString& TGffVarLocSlot::Get() const
{
  const TGffVarSlots* S = Record().Slots();
  return S ? S->LocString : GffVarDataDetail::EmptyLocString();
}
inline TGffLocString& TGffVarLocSlot::Mutable()
{
  return Record().MakeSlots().LocString;
}

inline const std::vector<uint8_t>& TGffVarVoidSlot::Get() const
{
  const TGffVarSlots* S = Record().Slots();
  return S ? S->Void : GffVarDataDetail::EmptyVoid();
}
inline std::vector<uint8_t>& TGffVarVoidSlot::Mutable()
{
  return Record().MakeSlots().Void;
}

// A field's events are made the first time someone attaches: most fields of
// a tree are never observed, and each costs one pointer for it.
using TGffFieldEvent = TLazyNotifyEvent;

class TGffArena;

// A node of a GFF tree. Owns its value record, its two events and all of its
// children (a doubly linked list with a kept count); destroying a node
// destroys its subtree. Observers must detach by the time the node's
// OnDestroy notification has ended.
class TGffField : public TObject
{
  // What every walk over a tree reads comes first, the links, type, label and
  // positions, then the events and the value record, so that a walk touches
  // as few cache lines of each node as it can.
  TGffField* FParent = nullptr;
  TGffField* FFirstChild = nullptr;
  TGffField* FLastChild = nullptr;
  TGffField* FNextSibling = nullptr;
  TGffField* FPrevSibling = nullptr;
  int32_t FCount = 0;

public:
  // Written directly by the reader, AddField and typed path writes; no notification.
  TGffVarType FieldType = gffINVALID;

private:
  // Made in an arena: the memory goes with the arena, not with the node.
  bool FInArena = false;

public:
  // The label in the case it was given; empty for the root and list elements.
  TSmallString Label;
  // Index in the file's label table; -1 until assigned.
  int32_t LabelIndex = -1;
  // Positions in the file's field and struct arrays, assigned for writing.
  int32_t FieldIndex = 0;
  int32_t StructIndex = 0;
  // The data-or-offset word a struct or complex field was read with.
  int32_t DataOffset = 0;
  // The struct type id of a struct node.
  int32_t StructId = 0;

  // Raised with the node as sender when its destruction starts.
  TGffFieldEvent OnDestroy;
  // Raised with the node as sender after every value setter.
  TGffFieldEvent OnChange;

  TGffVarData Data;

  // A node linked as the last child of Parent when one is given.
  explicit TGffField(std::string_view Label = {}, TGffField* Parent = nullptr);
  ~TGffField() override;
  // A node made in an arena (TGffArena::NewField) is only destroyed here; the
  // arena keeps its memory until the arena goes.
  void operator delete(TGffField* Field, std::destroying_delete_t);
  TGffField(const TGffField&) = delete;
  TGffField& operator=(const TGffField&) = delete;

  // --- tree ---

  // A new last child with that label and type; duplicates of a label are kept.
  TGffField* AddField(std::string_view Label, TGffVarType FieldType);
  // The same, made in Arena (the reader's way: a tree of one load lives as
  // long as its file's arena).
  TGffField* AddField(std::string_view Label, TGffVarType FieldType, TGffArena& Arena);
  // With a parent: links this free node as Parent's last child. With nullptr:
  // unlinks it (the caller then owns it). A node a load made lives in its
  // file's arena: it may move within that file's tree, never out of it.
  void SetParent(TGffField* NewParent);
  // Destroys the children, last first.
  void Clear();

  TGffField* Parent() const { return FParent; }
  TGffField* FirstChild() const { return FFirstChild; }
  TGffField* LastChild() const { return FLastChild; }
  TGffField* NextSibling() const { return FNextSibling; }
  TGffField* PrevSibling() const { return FPrevSibling; }
  int32_t Count() const { return FCount; }
  bool HasChildren() const { return FCount > 0; }

  // The child at a 0-based index; nullptr for any index out of range.
  TGffField* GetChild(int32_t Index) const;
  int32_t GetIndex() const;
  int32_t GetDepth() const;
  // "@" for the root, labels joined by "/", structs below the root's children by "[index]".
  std::string GetPath() const;
  // Pre-order successor / predecessor; nullptr past the ends.
  TGffField* GetNext() const;
  TGffField* GetPrev() const;

  // Finds a child by label (ASCII case-insensitive) and type (gffANY: any),
  // with an optional "[n]" index ("[_]" for the last) that picks a child first;
  // a plain label asked of a list searches its first element. Recursive also
  // searches deeper, child by child.
  TGffField* FindField(std::string_view Name, TGffVarType Type = gffANY, bool Recursive = false) const;

  // The text of a meta-property ("count", "type", "path", ...); empty for an
  // unknown name or a node of no valid type.
  std::string GetMeta(std::string_view Name) const;

  virtual void NotifyChange();
  virtual void NotifyDestroy();

  // --- type tests ---

  bool IsValid() const { return IsValidType(FieldType); }
  bool IsStruct() const { return FieldType == gffStruct; }
  bool IsList() const { return FieldType == gffList; }
  bool IsSimple() const { return IsSimpleType(FieldType); }
  bool IsComplex() const { return IsComplexType(FieldType); }
  bool IsText() const { return IsTextType(FieldType); }
  // Whether the node takes an entry of the file's field array: every valid
  // type except unlabelled structs (the root and list elements).
  bool IsFieldEntry() const;

  // --- values ---

  // Raw stores: no type change, no notification. Each writes only the bytes
  // of its width.
  void PutByte(uint8_t Value);
  void PutChar(int8_t Value);
  void PutWord(uint16_t Value);
  void PutShort(int16_t Value);
  void PutDWord(uint32_t Value);
  void PutInt(int32_t Value);
  void PutInt64(int64_t Value);
  void PutFloat(float Value);
  void PutDouble(double Value);
  void PutString(std::string_view Text) { Data.Str = Text; }
  // Keeps at most the first 16 characters.
  void PutResRef(std::string_view Text);

  TGffLocString& LocString() { return Data.LocString.Mutable(); }
  const TGffLocString& LocString() const { return Data.LocString.Get(); }

  // The value by FieldType; a copy of Default for structs, lists and markers.
  TGffVariant GetAsVariant(const TGffVariant& Default = TGffVariant(uint8_t{0})) const;
  // -1 for texts and value-less types; ERangeError outside the 32-bit range.
  int32_t GetAsInteger() const;
  // The low 32 bits; 0 for texts and value-less types.
  uint32_t GetAsDWord() const;
  // 0 for texts and value-less types.
  float GetAsFloat() const;
  std::string GetAsString() const;

  // Setters: a FieldType other than gffUNSPECIFIED retypes the field first;
  // the value is then converted to the field's type.
  void SetAsInteger(int32_t Value, TGffVarType NewType = gffUNSPECIFIED);
  void SetAsInt64(int64_t Value, TGffVarType NewType = gffUNSPECIFIED);
  void SetAsFloat(double Value, TGffVarType NewType = gffUNSPECIFIED);
  // Lang is the language key for a loc string. Text that is no number leaves a
  // numeric field unchanged and raises no notification.
  void SetAsString(std::string_view Value, int32_t Lang = 0, TGffVarType NewType = gffUNSPECIFIED);
  void SetAsVariant(const TGffVariant& Value, TGffVarType NewType = gffUNSPECIFIED, int32_t Lang = 0);

private:
  friend class TGffArena;
  template <class T> T ReadNum() const;
  template <class T> void WriteNum(T Value);
  void Retype(TGffVarType NewType)
  {
    if (NewType != gffUNSPECIFIED)
      FieldType = NewType;
  }
};

// Nodes of a tree stay small: a dialog of 20,000 lines has 400,000 of them.
static_assert(sizeof(TGffField) <= 128, "a TGffField is at most 128 bytes");

// Memory for the nodes of one load, taken in growing chunks and given back
// all at once: a tree of a hundred thousand nodes is freed by a few calls
// instead of one per node and value. The nodes must be destroyed (their
// destructors free what lives outside the arena) before the arena goes.
class TGffArena
{
public:
  TGffArena() = default;
  ~TGffArena() { Release(); }
  TGffArena(const TGffArena&) = delete;
  TGffArena& operator=(const TGffArena&) = delete;

  // Bytes suitably aligned for any node or slot record.
  void* Allocate(size_t Size);
  // A node linked as the last child of Parent.
  TGffField* NewField(std::string_view Label, TGffField* Parent);
  // Slots for Field, unless it has them.
  TGffVarSlots& SlotsOf(TGffField& Field);
  // Makes the next chunk at least this big (a hint from the file's size).
  void Reserve(size_t Bytes);
  // Gives every chunk back; the nodes made here must be gone.
  void Release() noexcept;
  bool Empty() const { return FChunks.empty(); }

private:
  struct TChunk
  {
    char* Memory;
    size_t Size;
  };
  std::vector<TChunk> FChunks;
  char* FNext = nullptr;
  char* FEnd = nullptr;
  size_t FNextSize = 16 << 10;
};
