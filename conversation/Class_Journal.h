// A module's journal, read to offer its quests and entries to a conversation.
//
// A module keeps its journal in "module.jrl", a GFF of type "JRL ": the
// top-level list "Categories" holds one struct per quest with its "Tag" (the
// name a conversation's Quest refers to), its "Name" (a loc string),
// "Priority", "XP", "Comment", "Picture" and "EntryList", one struct per
// journal entry with its "ID" (the number a conversation's QuestEntry
// refers to), "End" (non-zero: the entry closes the quest) and "Text".
//
// The journal is only offered, never written, so the reader keeps what it
// can use and leaves the rest: a category without a tag or an entry without
// an id cannot be referred to and is skipped, a missing name or text stays
// empty. Labels are matched without regard to case, as the game does.
#pragma once

#include "Class_GffField.h"
#include "Class_GffFile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TJournalEntry
{
  uint32_t Id = 0;
  // The entry ends its quest.
  bool End = false;
  TGffLocString Text;
};

struct TJournalCategory
{
  std::string Tag;
  TGffLocString Name;
  // In the order of the file; ids need not be sorted nor unique.
  std::vector<TJournalEntry> Entries;

  // The first entry with that id; nullptr when there is none.
  const TJournalEntry* FindEntry(uint32_t Id) const;
};

// The quests of a module, in the order of the file.
struct TJournal
{
  std::vector<TJournalCategory> Categories;

  // The first category whose tag equals Tag without regard to ASCII case, as
  // the game matches quest tags; nullptr when there is none or Tag is empty.
  const TJournalCategory* FindCategory(std::string_view Tag) const;
  // The entry Id of the category Tag; nullptr when either is missing.
  const TJournalEntry* FindEntry(std::string_view Tag, uint32_t Id) const;
};

// Replaces Journal by the journal below Root (the top-level struct of a JRL
// GFF). False, and Journal empty, when Root holds no "Categories" list.
bool ReadJournal(const TGffField& Root, TJournal& Journal);
// The same from a loaded GFF; false when it is not loaded or holds none.
bool ReadJournal(const TGffFile& Gff, TJournal& Journal);

// The text of Text in the language LanguageId (its male form, else its
// female form), else the default text, decoded in the code page of the
// language it was found in.
std::u16string JournalText(const TGffLocString& Text, int LanguageId);

// Reads a journal entry number as the user types it: decimal digits, with
// blanks around them allowed. False, and Value untouched, for anything else
// (a sign, no digits, more than 32 bits).
bool ParseQuestEntry(std::string_view Text, uint32_t& Value);

// The message for a quest entry ParseQuestEntry refuses.
inline constexpr const char* QuestEntryErrorText =
    "The journal entry must be a whole number from 0 to 4294967295.";
