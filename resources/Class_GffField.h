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
// Real modules hold millions of fields, so a field that nobody observes and
// that is not a localized string is one heap block: its events, its loc string
// and a label of up to 16 characters (the longest a GFF label can be) live
// inside the node.
#pragma once

#include "Class_MultiEvent.h"
#include "Header_KovaTypes.h"

#include <array>
#include <compare>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class TStream;

// A text that holds up to InlineCapacity bytes without a heap block; longer
// texts go to the heap. Used for labels and ResRefs, which are at most 16
// characters in every file the game writes.
class TSmallString
{
public:
  static constexpr size_t InlineCapacity = 19;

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
  size_t size() const noexcept { return FSize; }
  size_t length() const noexcept { return FSize; }
  bool empty() const noexcept { return FSize == 0; }
  char operator[](size_t Index) const noexcept { return data()[Index]; }
  void clear() noexcept;

  std::string_view view() const noexcept { return {data(), FSize}; }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const noexcept { return view(); }
  operator std::string() const { return str(); }

  // True while the text needs no heap block.
  bool IsInline() const noexcept { return FSize <= InlineCapacity; }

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
  void Init(std::string_view Text);
  void Release() noexcept;
  char* HeapPtr() const noexcept;

  // Inline: the text and its NUL. Heap: the first bytes hold the block's address.
  char FBuf[InlineCapacity + 1];
  uint32_t FSize = 0;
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
class TGffLocString : public TObject
{
public:
  // The most entries a file may give one loc string.
  static constexpr int MaxLanguages = 256;

  // Index into the game's talk table; -1 for none.
  int32_t StrRef = -1;

  int Count() const { return static_cast<int>(FEntries.size()); }
  const std::vector<TGffLocEntry>& Entries() const { return FEntries; }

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
  void Clear() { FEntries.clear(); }
  void Assign(const TGffLocString& Source);

  // The CExoLocString byte form, implemented with the GFF reader and writer
  // (Class_GffFile.cpp). ReadFromStream returns the size the value declares
  // plus 4, WriteToStream the bytes written; both 0 without a stream.
  int32_t ReadFromStream(TStream* Stream);
  int32_t WriteToStream(TStream* Stream) const;

private:
  int IndexOfLang(int32_t Lang) const;

  std::vector<TGffLocEntry> FEntries;
};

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

// The value record of a field: one slot per kind of value.
struct TGffVarData
{
  std::array<uint8_t, 8> Num{}; // every numeric kind, little-endian, in its low bytes
  TSmallString ResRef;          // gffResRef, at most 16 characters
  std::string Str;              // gffString
  TGffLocString LocString;      // gffLocString
  std::vector<uint8_t> Void;    // gffVoid
};

// A node of a GFF tree. Owns its value record, its two events and all of its
// children (a doubly linked list with a kept count); destroying a node
// destroys its subtree. Observers must detach by the time the node's
// OnDestroy notification has ended.
class TGffField : public TObject
{
  // What every walk over a tree reads comes first, the links, type, label and
  // positions, then the value record, then the events, so that a walk touches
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
  TGffVarData Data;

  // Raised with the node as sender when its destruction starts.
  TMultiNotifyEvent OnDestroy;
  // Raised with the node as sender after every value setter.
  TMultiNotifyEvent OnChange;

  // A node linked as the last child of Parent when one is given.
  explicit TGffField(std::string_view Label = {}, TGffField* Parent = nullptr);
  ~TGffField() override;
  TGffField(const TGffField&) = delete;
  TGffField& operator=(const TGffField&) = delete;

  // --- tree ---

  // A new last child with that label and type; duplicates of a label are kept.
  TGffField* AddField(std::string_view Label, TGffVarType FieldType);
  // With a parent: links this free node as Parent's last child. With nullptr:
  // unlinks it (the caller then owns it).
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
  void PutString(std::string_view Text) { Data.Str.assign(Text); }
  // Keeps at most the first 16 characters.
  void PutResRef(std::string_view Text);

  TGffLocString& LocString() { return Data.LocString; }
  const TGffLocString& LocString() const { return Data.LocString; }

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
  template <class T> T ReadNum() const;
  template <class T> void WriteNum(T Value);
  void Retype(TGffVarType NewType)
  {
    if (NewType != gffUNSPECIFIED)
      FieldType = NewType;
  }
};
