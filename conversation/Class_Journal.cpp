/*
 * Turns the field tree of a journal GFF into plain quest and entry records, then answers lookups
 * on them. Reading empties the result first and takes the structs of the list in file order, which
 * decides what the first-match lookups return when tags or ids repeat. Ids stored as text go
 * through the same parser as numbers typed by the user.
 */
#include "Class_Journal.h"

#include "Class_CodePage.h"
#include "Header_KovaTypes.h"

#include <cstdint>
#include <utility>

namespace {

// A field with a value of its own: not a struct, a list or a broken node.
bool HoldsValue(const TGffField* Field)
{
  return Field && Field->IsValid() && !Field->IsStruct() && !Field->IsList();
}

// The text a field holds, whatever its type; a loc string stays one.
void ReadLocText(const TGffField* Field, TGffLocString& Text)
{
  if (!Field)
    return;
  // The loc string is tested first, because HoldsValue would accept it too and reduce its
  // languages to one string under key 0.
  if (Field->FieldType == gffLocString)
    Text.Assign(Field->LocString());
  else if (HoldsValue(Field))
    Text.SetString(0, Field->GetAsString());
}

// An id of any numeric type, or a text of digits; false for anything else.
bool ReadId(const TGffField* Field, uint32_t& Id)
{
  if (!Field)
    return false;
  // A text id follows the rules of typed input: " 12 " gives 12, "12a" is refused.
  if (Field->IsText())
    return Field->FieldType != gffLocString && ParseQuestEntry(Field->GetAsString(), Id);
  if (!HoldsValue(Field) || Field->FieldType == gffVoid)
    return false;
  Id = Field->GetAsDWord();
  return true;
}

TJournalCategory ReadCategory(const TGffField& Struct)
{
  TJournalCategory Category;
  if (const TGffField* Tag = Struct.FindField("Tag"); HoldsValue(Tag))
    Category.Tag = Tag->GetAsString();
  ReadLocText(Struct.FindField("Name"), Category.Name);
  const TGffField* List = Struct.FindField("EntryList", gffList);
  if (!List)
    return Category;
  for (const TGffField* E = List->FirstChild(); E; E = E->NextSibling()) {
    TJournalEntry Entry;
    // Success is reported apart from the value, so an entry with id 0 is kept.
    if (!E->IsStruct() || !ReadId(E->FindField("ID"), Entry.Id))
      continue;
    uint32_t End = 0;
    // A missing or unreadable field leaves End false.
    Entry.End = ReadId(E->FindField("End"), End) && End != 0;
    ReadLocText(E->FindField("Text"), Entry.Text);
    Category.Entries.push_back(std::move(Entry));
  }
  return Category;
}

} // namespace

const TJournalEntry* TJournalCategory::FindEntry(uint32_t Id) const
{
  for (const TJournalEntry& Entry : Entries)
    if (Entry.Id == Id)
      return &Entry;
  return nullptr;
}

const TJournalCategory* TJournal::FindCategory(std::string_view Tag) const
{
  if (Tag.empty())
    return nullptr;
  for (const TJournalCategory& Category : Categories)
    if (EqualsIgnoringAsciiCase(Category.Tag, Tag))
      return &Category;
  return nullptr;
}

const TJournalEntry* TJournal::FindEntry(std::string_view Tag, uint32_t Id) const
{
  // Only the first category with the tag is searched; an entry held by a later one of the same tag
  // is not found.
  const TJournalCategory* Category = FindCategory(Tag);
  return Category ? Category->FindEntry(Id) : nullptr;
}

bool ReadJournal(const TGffField& Root, TJournal& Journal)
{
  Journal.Categories.clear();
  const TGffField* List = Root.FindField("Categories", gffList);
  // A list whose parent is not Root itself counts as missing.
  if (!List || List->Parent() != &Root)
    return false;
  for (const TGffField* C = List->FirstChild(); C; C = C->NextSibling()) {
    if (!C->IsStruct())
      continue;
    TJournalCategory Category = ReadCategory(*C);
    if (!Category.Tag.empty())
      Journal.Categories.push_back(std::move(Category));
  }
  return true;
}

bool ReadJournal(const TGffFile& Gff, TJournal& Journal)
{
  // Cleared here too, since the early return below never reaches the other overload.
  Journal.Categories.clear();
  if (!Gff.Loaded || !Gff.RootStruct)
    return false;
  return ReadJournal(*Gff.RootStruct, Journal);
}

std::u16string JournalText(const TGffLocString& Text, int LanguageId)
{
  // Language ids are small; a larger one would overflow the key.
  if (LanguageId >= 0 && LanguageId < TGffLocString::MaxLanguages)
    for (const int32_t Key : {LanguageId * 2, LanguageId * 2 + 1}) {
      // Each language owns two keys: language 2 is tried as 4, then 5. An empty string counts as
      // not found.
      const std::string Found = Text.GetString(Key);
      if (!Found.empty())
        return DecodeText(Found, LanguageId);
    }
  // Halving a key gives back its language, so 5 decodes as language 2; a negative key means there
  // is none.
  return DecodeText(Text.GetDefault(), Text.GetLanguage(0) >= 0 ? Text.GetLanguage(0) / 2 : NoLanguage);
}

bool ParseQuestEntry(std::string_view Text, uint32_t& Value)
{
  const auto Blank = [](char C) { return C == ' ' || C == '\t'; };
  while (!Text.empty() && Blank(Text.front()))
    Text.remove_prefix(1);
  while (!Text.empty() && Blank(Text.back()))
    Text.remove_suffix(1);
  if (Text.empty())
    return false;
  uint64_t Number = 0;
  for (const char C : Text) {
    if (C < '0' || C > '9')
      return false;
    Number = Number * 10 + static_cast<uint64_t>(C - '0');
    // Checked after each digit, so Number stays small enough that the next multiplication cannot
    // wrap 64 bits. "4294967296" fails at its last digit, while "0007" gives 7.
    if (Number > UINT32_MAX)
      return false;
  }
  Value = static_cast<uint32_t>(Number);
  return true;
}
