// Localized strings in memory: one text per language key, in the order the
// keys were first added. Their byte form is read and written with the GFF
// sections (Class_GffFile.cpp, Class_GffFileWriter.cpp).
#include "Class_GffField.h"

#include "Header_KovaErrors.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>

// ---------------------------------------------------------------------------
// TGffLocString

TGffLocString::TBlock* TGffLocString::NewBlock(uint32_t Capacity)
{
  static_assert(sizeof(TBlock) % alignof(TGffLocEntry) == 0, "the entries follow the header unpadded");
  // One allocation holds the header and Capacity raw slots. No entry is constructed here, so Count
  // starts at 0 and whoever fills a slot must raise it afterwards.
  void* Memory = ::operator new(sizeof(TBlock) + size_t{Capacity} * sizeof(TGffLocEntry));
  auto* Block = new (Memory) TBlock;
  Block->Refs.store(1, std::memory_order_relaxed);
  Block->Count = 0;
  Block->Capacity = Capacity;
  return Block;
}

// Only the first Count slots hold live entries; the rest up to Capacity are raw memory and must
// not be destroyed. Own relies on this to discard a half-filled block.
void TGffLocString::FreeBlock(TBlock* Block) noexcept
{
  TGffLocEntry* Items = Block->Items();
  for (uint32_t i = 0; i < Block->Count; ++i)
    Items[i].~TGffLocEntry();
  Block->~TBlock();
  ::operator delete(Block);
}

void TGffLocString::Release() noexcept
{
  if (!FBlock)
    return;
  // The last holder frees; the others only let go.
  if (FBlock->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
    FreeBlock(FBlock);
  // With the pointer cleared, a second Release does nothing, and a null block stands for a string
  // without texts.
  FBlock = nullptr;
}

TGffLocString::TGffLocString(const TGffLocString& Other) noexcept : StrRef(Other.StrRef), FBlock(Other.FBlock)
{
  // Relaxed order is enough: Other holds a reference throughout, so the count cannot reach 0
  // meanwhile.
  if (FBlock)
    FBlock->Refs.fetch_add(1, std::memory_order_relaxed);
}

TGffLocString::TGffLocString(TGffLocString&& Other) noexcept : StrRef(Other.StrRef), FBlock(Other.FBlock)
{
  Other.FBlock = nullptr;
}

TGffLocString& TGffLocString::operator=(const TGffLocString& Other) noexcept
{
  // Equal pointers cover both self-assignment and two strings already sharing a block; neither
  // changes the count. StrRef lies outside the block, so it is copied in either case.
  if (FBlock != Other.FBlock) {
    if (Other.FBlock)
      Other.FBlock->Refs.fetch_add(1, std::memory_order_relaxed);
    Release();
    FBlock = Other.FBlock;
  }
  StrRef = Other.StrRef;
  return *this;
}

TGffLocString& TGffLocString::operator=(TGffLocString&& Other) noexcept
{
  // Without this test, moving a string onto itself would release its own block and lose the texts.
  if (this != &Other) {
    Release();
    FBlock = Other.FBlock;
    Other.FBlock = nullptr;
    StrRef = Other.StrRef;
  }
  return *this;
}

// Gives the entries for writing, in a block that no other string holds and that has at least Room
// slots. FBlock may be replaced, so pointers and spans taken earlier must not be used after the
// call.
TGffLocEntry* TGffLocString::Own(uint32_t Room)
{
  // The acquire load pairs with the decrement in Release: once 1 is seen, the former holders have
  // finished with the entries.
  if (FBlock && FBlock->Capacity >= Room && FBlock->Refs.load(std::memory_order_acquire) == 1)
    return FBlock->Items();
  // A new block: the entries are moved out of one held alone, copied out of
  // a shared one, which its other holders keep as it was.
  const uint32_t Count = FBlock ? FBlock->Count : 0;
  TBlock* Fresh = NewBlock(std::max(Room, Count));
  const bool Alone = FBlock && FBlock->Refs.load(std::memory_order_acquire) == 1;
  try {
    // Fresh->Count rises only after an entry is built. If copying the third of five throws, it
    // stands at 2, FreeBlock destroys those two, and this string still has its old block.
    for (; Fresh->Count < Count; ++Fresh->Count) {
      TGffLocEntry& From = FBlock->Items()[Fresh->Count];
      if (Alone)
        new (Fresh->Items() + Fresh->Count) TGffLocEntry{From.Lang, std::move(From.Text)};
      else
        new (Fresh->Items() + Fresh->Count) TGffLocEntry(From);
    }
  } catch (...) {
    FreeBlock(Fresh);
    throw;
  }
  Release();
  FBlock = Fresh;
  return FBlock->Items();
}

// Index must be in range; the callers check it. Later entries move down one place, so erasing
// index 1 of A, B, C leaves A, C.
void TGffLocString::Erase(int Index)
{
  // Dropping the reference is enough for a sole entry, and spares copying a shared block just to
  // empty it.
  if (Count() == 1) {
    Release();
    return;
  }
  TGffLocEntry* Items = Own(FBlock->Count);
  const uint32_t Last = FBlock->Count - 1;
  for (uint32_t i = static_cast<uint32_t>(Index); i < Last; ++i)
    Items[i] = std::move(Items[i + 1]);
  // The last slot is moved from but still alive. It has to be destroyed before Count drops, as
  // FreeBlock would no longer reach it.
  Items[Last].~TGffLocEntry();
  FBlock->Count = Last;
}

int TGffLocString::IndexOfLang(int32_t Lang) const
{
  const std::span<const TGffLocEntry> Items = Entries();
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i].Lang == Lang)
      return static_cast<int>(i);
  return -1;
}

std::string TGffLocString::GetString(int32_t Lang) const
{
  if (Lang == -1)
    return GetDefault();
  const int Index = IndexOfLang(Lang);
  return Index < 0 ? std::string() : Entries()[static_cast<size_t>(Index)].Text;
}

// An empty Text removes the entry for Lang, or does nothing if there is none, so no empty text is
// stored here.
void TGffLocString::SetString(int32_t Lang, std::string_view Text)
{
  const int Index = IndexOfLang(Lang);
  if (Text.empty()) {
    if (Index >= 0)
      Erase(Index);
  } else if (Index >= 0) {
    Own(FBlock->Count)[Index].Text.assign(Text);
  } else {
    // Adding texts one by one to an unshared string gives capacities 1, 2, 4, 4, 8.
    const uint32_t Count = static_cast<uint32_t>(this->Count());
    // Exact room for the first text, the common case; doubling after it.
    TGffLocEntry* Items = Own(Count == 0 ? 1 : (FBlock->Capacity > Count ? Count + 1 : Count * 2));
    // Count is raised last: if building the text throws, the new slot is still not counted.
    new (Items + Count) TGffLocEntry{Lang, std::string(Text)};
    ++FBlock->Count;
  }
}

void TGffLocString::AddString(std::string_view Text, int32_t Lang)
{
  // The limit is tested before Lang is looked up, so a full string raises for a known key too.
  // SetString itself has no limit.
  if (Count() == MaxLanguages)
    throw ERangeError("Only a maximum of " + std::to_string(MaxLanguages) +
                      " languages in any LocString is supported.");
  SetString(Lang, Text);
}

std::string TGffLocString::GetByIndex(int Index) const
{
  if (Index < 0 || Index >= Count())
    return std::string();
  return Entries()[static_cast<size_t>(Index)].Text;
}

void TGffLocString::SetByIndex(int Index, std::string_view Text)
{
  if (Index < 0 || Index >= Count())
    return;
  if (Text.empty())
    Erase(Index);
  else
    Own(FBlock->Count)[Index].Text.assign(Text);
}

int32_t TGffLocString::GetLanguage(int Index) const
{
  if (Index < 0 || Index >= Count())
    return -1;
  return Entries()[static_cast<size_t>(Index)].Lang;
}

// Adds the language limit that plain assignment lacks. The block is shared, not copied, and a
// raise leaves this string unchanged.
void TGffLocString::Assign(const TGffLocString& Source)
{
  if (Source.Count() > MaxLanguages)
    throw ERangeError("Only a maximum of " + std::to_string(MaxLanguages) +
                      " languages in any LocString is supported.");
  *this = Source;
}
