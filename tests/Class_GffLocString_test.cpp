#include "Class_GffField.h"
#include "Header_KovaErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using TEntries = std::vector<std::pair<int32_t, std::string>>;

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
  Loc.SetDefault("lost");
  EXPECT_EQ(Loc.Count(), 0);

  Loc.SetString(2, "Deux");
  Loc.SetString(0, "Two");
  Loc.SetDefault("Zwei");
  EXPECT_EQ(EntriesOf(Loc), (TEntries{{2, "Zwei"}, {0, "Two"}}));
  EXPECT_EQ(Loc.GetByIndex(-1), "");
  EXPECT_EQ(Loc.GetByIndex(Loc.Count()), "");
  EXPECT_EQ(Loc.GetLanguage(Loc.Count()), -1);
  Loc.SetByIndex(Loc.Count(), "X");
  Loc.SetByIndex(-1, "X");
  EXPECT_EQ(Loc.Count(), 2);
  Loc.SetByIndex(0, "");
  EXPECT_EQ(EntriesOf(Loc), (TEntries{{0, "Two"}}));

  Loc.StrRef = 42;
  Loc.Clear();
  EXPECT_EQ(Loc.Count(), 0);
  EXPECT_EQ(Loc.StrRef, 42);
}

TEST(GffLocString, AddStringRefusesA257thEntryEvenForAnExistingKey)
{
  TGffLocString Loc;
  for (int32_t Key = 0; Key < 256; ++Key)
    Loc.AddString("t" + std::to_string(Key), Key);
  ASSERT_EQ(Loc.Count(), 256);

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
  Target.Assign(Target);
  EXPECT_EQ(EntriesOf(Target), (TEntries{{2, "Bonjour"}, {0, "Hello"}}));
}

} // namespace
