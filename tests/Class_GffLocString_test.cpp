/*
 * Checks how a TGffLocString keeps texts by language key, in the order the keys were first added,
 * next to a StrRef number. Edits go in by key or by position, and EntriesOf turns the result into
 * plain pairs, so one comparison covers keys, texts and order. Later tests make copies that share
 * their texts and then change one of them. The limit of 256 languages holds for AddString and
 * Assign, but not for SetString or the copy constructor.
 */
#include "Class_GffField.h"
#include "Header_KovaErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using TEntries = std::vector<std::pair<int32_t, std::string>>;

// Walks by position rather than by key, so a wrong order fails a comparison just as a wrong text
// does.
TEntries EntriesOf(const TGffLocString& Loc)
{
  TEntries Out;
  for (int i = 0; i < Loc.Count(); ++i)
    Out.emplace_back(Loc.GetLanguage(i), Loc.GetByIndex(i));
  return Out;
}

TEST(GffLocString, NewIsEmptyWithoutStrRef)
{
  TGffLocString Loc;
  EXPECT_EQ(Loc.Count(), 0);
  EXPECT_EQ(Loc.StrRef, -1);
  EXPECT_EQ(Loc.GetString(0), "");
  EXPECT_EQ(Loc.GetString(-1), "");
  EXPECT_EQ(Loc.GetDefault(), "");
  // Position 0 has no entry yet, and -1 is the answer for such a position.
  EXPECT_EQ(Loc.GetLanguage(0), -1);
}

TEST(GffLocString, EntriesKeepFirstAddedOrderAndTheFirstIsTheDefault)
{
  TGffLocString Loc;
  Loc.SetString(1, "Bonjour (f)");
  Loc.SetString(0, "Hello");
  Loc.SetString(3, "Salut");
  EXPECT_EQ(EntriesOf(Loc), (TEntries{{1, "Bonjour (f)"}, {0, "Hello"}, {3, "Salut"}}));
  EXPECT_EQ(Loc.GetDefault(), "Bonjour (f)");
  // Key -1 asks for the default, which is the first entry, while a key that is not there, such as
  // 7, gives an empty text.
  EXPECT_EQ(Loc.GetString(-1), "Bonjour (f)");
  EXPECT_EQ(Loc.GetString(0), "Hello");
  EXPECT_EQ(Loc.GetString(7), "");

  // Replacing keeps the position; an empty text removes and the rest moves up.
  Loc.SetString(0, "Hi");
  EXPECT_EQ(EntriesOf(Loc), (TEntries{{1, "Bonjour (f)"}, {0, "Hi"}, {3, "Salut"}}));
  Loc.SetString(1, "");
  EXPECT_EQ(EntriesOf(Loc), (TEntries{{0, "Hi"}, {3, "Salut"}}));
  Loc.SetString(9, ""); // absent key: nothing
  EXPECT_EQ(Loc.Count(), 2);
}

TEST(GffLocString, IndexAccessOutOfRangeDoesNothing)
{
  TGffLocString Loc;
  // There is no first entry whose text could be replaced, so nothing is added.
  Loc.SetDefault("lost");
  EXPECT_EQ(Loc.Count(), 0);

  Loc.SetString(2, "Deux");
  Loc.SetString(0, "Two");
  // SetDefault changes the text at position 0 and keeps its key, here 2.
  Loc.SetDefault("Zwei");
  EXPECT_EQ(EntriesOf(Loc), (TEntries{{2, "Zwei"}, {0, "Two"}}));
  EXPECT_EQ(Loc.GetByIndex(-1), "");
  EXPECT_EQ(Loc.GetByIndex(Loc.Count()), "");
  EXPECT_EQ(Loc.GetLanguage(Loc.Count()), -1);
  // Count() is one past the last position, so this write must not append.
  Loc.SetByIndex(Loc.Count(), "X");
  Loc.SetByIndex(-1, "X");
  EXPECT_EQ(Loc.Count(), 2);
  Loc.SetByIndex(0, "");
  EXPECT_EQ(EntriesOf(Loc), (TEntries{{0, "Two"}}));

  // Clear drops the entries only; StrRef is kept.
  Loc.StrRef = 42;
  Loc.Clear();
  EXPECT_EQ(Loc.Count(), 0);
  EXPECT_EQ(Loc.StrRef, 42);
}

TEST(GffLocString, AddStringRefusesA257thEntryEvenForAnExistingKey)
{
  TGffLocString Loc;
  // Keys 0 to 255 fill the string exactly to the limit.
  for (int32_t Key = 0; Key < 256; ++Key)
    Loc.AddString("t" + std::to_string(Key), Key);
  ASSERT_EQ(Loc.Count(), 256);

  // Key 256 would be a new entry and key 5 a mere replacement. A full string refuses both, and the
  // text "t5" stays.
  for (int32_t Key : {256, 5}) {
    try {
      Loc.AddString("more", Key);
      FAIL() << "no range error for key " << Key;
    } catch (const ERangeError& E) {
      EXPECT_STREQ(E.what(), "Only a maximum of 256 languages in any LocString is supported.");
    }
  }
  EXPECT_EQ(Loc.Count(), 256);
  EXPECT_EQ(Loc.GetString(5), "t5");

  // SetString has no limit.
  Loc.SetString(300, "extra");
  EXPECT_EQ(Loc.Count(), 257);
  // Below the limit, an empty text removes through AddString as well.
  TGffLocString Small;
  Small.AddString("x", 4);
  Small.AddString("", 4);
  EXPECT_EQ(Small.Count(), 0);
}

TEST(GffLocString, AssignCopiesStrRefKeysTextsAndOrder)
{
  TGffLocString Source;
  Source.StrRef = 1234;
  Source.SetString(2, "Bonjour");
  Source.SetString(0, "Hello");
  TGffLocString Target;
  Target.SetString(5, "old");
  Target.Assign(Source);
  EXPECT_EQ(Target.StrRef, 1234);
  EXPECT_EQ(EntriesOf(Target), (TEntries{{2, "Bonjour"}, {0, "Hello"}}));
  // Assigning a string to itself must not drop the texts it is about to take.
  Target.Assign(Target);
  EXPECT_EQ(EntriesOf(Target), (TEntries{{2, "Bonjour"}, {0, "Hello"}}));
}

// Copies share their texts until one changes: every way of changing a copy
// leaves the others as they were, and a copy made from a changed one shares
// again.
TEST(GffLocString, CopiesShareTextsUntilOneChanges)
{
  TGffLocString Source;
  Source.StrRef = 7;
  Source.SetString(0, "Hello");
  Source.SetString(2, "Bonjour");
  Source.SetString(4, "Hallo");
  // Plain pairs that do not depend on the shared texts, to compare with after each edit.
  const TEntries Original = EntriesOf(Source);
  const std::vector<std::pair<const char*, void (*)(TGffLocString&)>> Edits = {
      {"replace a text", [](TGffLocString& L) { L.SetString(2, "Salut"); }},
      {"append a text", [](TGffLocString& L) { L.SetString(6, "Ciao"); }},
      {"remove the first", [](TGffLocString& L) { L.SetString(0, ""); }},
      {"remove the middle by index", [](TGffLocString& L) { L.SetByIndex(1, ""); }},
      {"replace by index", [](TGffLocString& L) { L.SetDefault("Hi"); }},
      {"clear", [](TGffLocString& L) { L.Clear(); }},
      {"StrRef", [](TGffLocString& L) { L.StrRef = 9; }},
  };
  for (const auto& [What, Edit] : Edits) {
    SCOPED_TRACE(What);
    TGffLocString Copy(Source);
    // Three strings now hold the same texts. An edit of Copy must part Copy alone, so Assigned and
    // Source still share afterwards.
    TGffLocString Assigned;
    Assigned.Assign(Source);
    EXPECT_TRUE(Copy.SharesTextsWith(Source));
    EXPECT_TRUE(Assigned.SharesTextsWith(Source));
    Edit(Copy);
    EXPECT_EQ(EntriesOf(Source), Original);
    EXPECT_EQ(Source.StrRef, 7);
    EXPECT_EQ(EntriesOf(Assigned), Original);
    EXPECT_TRUE(Assigned.SharesTextsWith(Source));
  }

  TGffLocString Changed(Source);
  Changed.SetString(2, "Salut");
  EXPECT_FALSE(Changed.SharesTextsWith(Source));
  EXPECT_EQ(EntriesOf(Changed), (TEntries{{0, "Hello"}, {2, "Salut"}, {4, "Hallo"}}));
  TGffLocString Again = Changed;
  EXPECT_TRUE(Again.SharesTextsWith(Changed));

  // A moved-from string is empty and usable; the texts went along.
  TGffLocString Moved(std::move(Again));
  // Again is read after the move on purpose: it must be empty, and a new text in it must not reach
  // Moved.
  EXPECT_EQ(Again.Count(), 0);
  Again.SetString(0, "new");
  EXPECT_EQ(EntriesOf(Moved), EntriesOf(Changed));
  EXPECT_EQ(Again.GetDefault(), "new");
}

// A string held alone grows in place and keeps every text through many
// additions and removals, as a vector of entries did.
TEST(GffLocString, ManyLanguagesAddedAndRemoved)
{
  TGffLocString Loc;
  TEntries Expected;
  for (int32_t Lang = 0; Lang < TGffLocString::MaxLanguages; ++Lang) {
    // The texts differ in length by 0 to 39 added letters; language 255 gets 255 % 40 = 15 of
    // them.
    const std::string Text = "text " + std::to_string(Lang) + std::string(static_cast<size_t>(Lang % 40), 'x');
    Loc.AddString(Text, Lang);
    Expected.emplace_back(Lang, Text);
  }
  // Shares the texts before the removals begin, so they must leave these 256 entries alone.
  const TGffLocString Kept = Loc;
  // Removes keys 0, 3, ... 255, which is 86 entries, and leaves 170 in their old order.
  for (int32_t Lang = 0; Lang < TGffLocString::MaxLanguages; Lang += 3)
    Loc.SetString(Lang, "");
  std::erase_if(Expected, [](const auto& E) { return E.first % 3 == 0; });
  EXPECT_EQ(EntriesOf(Loc), Expected);
  EXPECT_EQ(Kept.Count(), TGffLocString::MaxLanguages);
  EXPECT_EQ(Kept.GetString(255), "text 255" + std::string(15, 'x'));
}

// Assign refuses what no file may hold and leaves its target as it was.
TEST(GffLocString, AssignRefusesMoreLanguagesThanAFileMayGive)
{
  TGffLocString Big;
  // The <= makes 257 entries. SetString is used because AddString would throw at the last one.
  for (int32_t Lang = 0; Lang <= TGffLocString::MaxLanguages; ++Lang)
    Big.SetString(Lang, "t");
  TGffLocString Target;
  Target.SetString(3, "kept");
  EXPECT_THROW(Target.Assign(Big), ERangeError);
  EXPECT_EQ(EntriesOf(Target), (TEntries{{3, "kept"}}));
  TGffLocString Copy(Big);
  EXPECT_EQ(Copy.Count(), TGffLocString::MaxLanguages + 1);
}

} // namespace
