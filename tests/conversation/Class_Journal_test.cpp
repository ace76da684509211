/*
 * Builds small GFF journal trees in code, has them read into categories and entries, and checks
 * what comes out. The first test sends its tree through the GFF writer and reader before
 * ReadJournal sees it; the skipping and refusing tests hand over trees built in memory, so they
 * can hold shapes a normal journal would not. Lookups by tag and entry number then return pointers
 * into the journal that was filled, and texts are picked per language. The last test covers the
 * parser that turns a typed entry number into a value.
 */
#include "Class_Journal.h"

#include "Class_GffFile.h"
#include "Class_Stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TEntryData
{
  uint32_t Id;
  bool End;
  std::string Text;
};

// Categories must be a list field. The new struct is returned so that a test can go on to add
// translations or odd entries to it.
TGffField* AddCategory(TGffField* Categories, const std::string& Tag, const std::string& Name,
                       const std::vector<TEntryData>& Entries)
{
  TGffField* C = Categories->AddField({}, gffStruct);
  // Count already includes the struct just added, so the first category gets id 0 and the second
  // id 1.
  C->StructId = Categories->Count() - 1;
  C->AddField("Name", gffLocString)->LocString().SetString(0, Name);
  C->AddField("Tag", gffString)->PutString(Tag);
  C->AddField("Priority", gffDWORD)->PutDWord(1);
  C->AddField("XP", gffDWORD)->PutDWord(50);
  C->AddField("Comment", gffString)->PutString("");
  C->AddField("Picture", gffWORD)->PutWord(0xFFFF);
  TGffField* List = C->AddField("EntryList", gffList);
  for (const TEntryData& E : Entries) {
    TGffField* S = List->AddField({}, gffStruct);
    S->StructId = List->Count() - 1;
    S->AddField("ID", gffDWORD)->PutDWord(E.Id);
    S->AddField("End", gffWORD)->PutWord(E.End ? 1 : 0);
    S->AddField("Text", gffLocString)->LocString().SetString(0, E.Text);
  }
  return C;
}

// A module journal as the module builder example writes it, through the GFF
// writer and reader.
std::unique_ptr<TGffFile> SavedJournal()
{
  TGffFile Built;
  Built.FileType = "JRL ";
  Built.Version = "V3.2";
  Built.Loaded = true;
  // The root struct of a GFF file carries the id 0xFFFFFFFF, which is -1 here.
  Built.RootStruct->StructId = -1;
  TGffField* Categories = Built.RootStruct->AddField("Categories", gffList);
  AddCategory(Categories, "tv_cellar", "The Cellar",
              {{1, false, "Marta wants her cellar cleared."}, {3, true, "The cellar is clear."}});
  TGffField* Song = AddCategory(Categories, "tv_song", "A Lost Verse", {{2, true, "Le couplet"}});
  // A GFF string id is the language times two plus the gender, so id 2 is the masculine text of
  // language 1, French.
  Song->FindField("Name")->LocString().SetString(2, "Un couplet perdu");
  // The byte E0 is the letter à only in the code page of French. The space after it also ends the
  // hex escape, which would otherwise swallow the capital E of the name.
  Song->FindField("EntryList")
      ->FirstChild()
      ->FindField("Text")
      ->LocString()
      .SetString(2, "J'ai rendu son couplet \xE0 Elouan.");
  TMemoryStream Bytes;
  Built.SaveToStream(&Bytes);
  auto Gff = std::make_unique<TGffFile>();
  TMemoryStream In(Bytes.Bytes());
  // An ASSERT can't be used in a function that returns a value, so a failed load is recorded here
  // and the file is returned all the same.
  EXPECT_EQ(Gff->LoadFromStream(&In), rcOK);
  return Gff;
}

TEST(Journal, ReadsCategoriesAndEntries)
{
  const std::unique_ptr<TGffFile> Gff = SavedJournal();
  TJournal Journal;
  ASSERT_TRUE(ReadJournal(*Gff, Journal));
  ASSERT_EQ(Journal.Categories.size(), 2u);
  const TJournalCategory& Cellar = Journal.Categories[0];
  EXPECT_EQ(Cellar.Tag, "tv_cellar");
  EXPECT_EQ(Cellar.Name.GetDefault(), "The Cellar");
  ASSERT_EQ(Cellar.Entries.size(), 2u);
  EXPECT_EQ(Cellar.Entries[1].Id, 3u);
  EXPECT_TRUE(Cellar.Entries[1].End);
  EXPECT_FALSE(Cellar.Entries[0].End);
  EXPECT_EQ(Cellar.Entries[0].Text.GetDefault(), "Marta wants her cellar cleared.");

  // Tags match without regard to case but only as a whole, and an empty tag finds nothing.
  // Comparing addresses proves the result is the journal's own element and not a copy.
  EXPECT_EQ(Journal.FindCategory("TV_Song"), &Journal.Categories[1]);
  EXPECT_EQ(Journal.FindCategory("tv_song2"), nullptr);
  EXPECT_EQ(Journal.FindCategory(""), nullptr);
  // The number is the entry's ID and not its position: 3 finds the second entry, while 2 exists
  // only in the other category.
  EXPECT_EQ(Journal.FindEntry("tv_cellar", 3), &Cellar.Entries[1]);
  EXPECT_EQ(Journal.FindEntry("tv_cellar", 2), nullptr);
  EXPECT_EQ(Journal.FindEntry("nothing", 1), nullptr);

  // Texts come in the code page of the language they are found in.
  const TJournalEntry& Verse = Journal.Categories[1].Entries[0];
  // Language 1 looks for string id 2 and finds the French text. Language 2 has no text of its own
  // here, so the default one is returned.
  EXPECT_EQ(JournalText(Verse.Text, 1), u"J'ai rendu son couplet \u00E0 Elouan.");
  EXPECT_EQ(JournalText(Verse.Text, 2), u"Le couplet");
  EXPECT_EQ(JournalText(Journal.Categories[1].Name, 1), u"Un couplet perdu");
}

TEST(Journal, SkipsWhatCannotBeReferredTo)
{
  TGffField Root;
  Root.FieldType = gffStruct;
  // The label is in capitals because ReadJournal has to find the list whatever its case.
  TGffField* Categories = Root.AddField("CATEGORIES", gffList);
  // No tag: no conversation can name it.
  AddCategory(Categories, "", "Untagged", {{1, false, "x"}});
  TGffField* Odd = AddCategory(Categories, "odd", "Odd", {{5, false, "kept"}});
  TGffField* Entries = Odd->FindField("EntryList");
  Entries->AddField({}, gffStruct)->AddField("Text", gffLocString)->LocString().SetString(0, "no id");
  // An ID stored as a string of digits still counts, and so does a text stored as a plain string.
  TGffField* Typed = Entries->AddField({}, gffStruct);
  Typed->AddField("id", gffString)->PutString("12");
  Typed->AddField("Text", gffString)->PutString("plain text");
  // A word, a list in place of the number and a child that is no struct give no usable ID, so of
  // the entries only 5 and 12 remain.
  Entries->AddField({}, gffStruct)->AddField("ID", gffString)->PutString("twelve");
  Entries->AddField({}, gffStruct)->AddField("ID", gffList);
  Entries->AddField("stray", gffINT);
  // A category without entries, and one whose entries are no list.
  Categories->AddField({}, gffStruct)->AddField("Tag", gffString)->PutString("bare");
  // A tag may be a ResRef. The wrong type of EntryList costs the category its entries but not its
  // place.
  TGffField* Flat = Categories->AddField({}, gffStruct);
  Flat->AddField("Tag", gffResRef)->PutResRef("flat");
  Flat->AddField("EntryList", gffDWORD)->PutDWord(4);
  Categories->AddField("stray", gffINT);

  TJournal Journal;
  ASSERT_TRUE(ReadJournal(Root, Journal));
  ASSERT_EQ(Journal.Categories.size(), 3u);
  const TJournalCategory& Kept = Journal.Categories[0];
  EXPECT_EQ(Kept.Tag, "odd");
  ASSERT_EQ(Kept.Entries.size(), 2u);
  EXPECT_EQ(Kept.Entries[1].Id, 12u);
  EXPECT_EQ(Kept.Entries[1].Text.GetDefault(), "plain text");
  EXPECT_EQ(Journal.Categories[1].Tag, "bare");
  EXPECT_TRUE(Journal.Categories[1].Entries.empty());
  EXPECT_TRUE(Journal.Categories[1].Name.GetDefault().empty());
  EXPECT_EQ(Journal.Categories[2].Tag, "flat");
  EXPECT_TRUE(Journal.Categories[2].Entries.empty());
}

TEST(Journal, RefusesWhatIsNoJournal)
{
  TJournal Journal;
  // A leftover category goes in first, so the check below shows that a refused read still empties
  // the journal.
  Journal.Categories.resize(1);
  TGffField NotAList;
  NotAList.FieldType = gffStruct;
  NotAList.AddField("Categories", gffStruct)->AddField("Tag", gffString)->PutString("x");
  EXPECT_FALSE(ReadJournal(NotAList, Journal));
  EXPECT_TRUE(Journal.Categories.empty());

  // A "Categories" further down is not the journal's.
  TGffField Deep;
  Deep.FieldType = gffStruct;
  Deep.AddField("Inner", gffStruct)->AddField("Categories", gffList);
  EXPECT_FALSE(ReadJournal(Deep, Journal));

  TGffFile Unloaded;
  Unloaded.RootStruct->AddField("Categories", gffList);
  EXPECT_FALSE(ReadJournal(Unloaded, Journal));
}

TEST(Journal, ParsesTypedEntryNumbers)
{
  struct TCase
  {
    const char* Text;
    bool Ok;
    uint32_t Value;
  };
  // Only digits with blanks around them are accepted. 4294967295 is the largest 32-bit value; one
  // more must fail and not wrap round to 0, and the twenty-digit number would overflow even 64
  // bits.
  const TCase Cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {" 7\t", true, 7},
      {"007", true, 7},
      {"4294967295", true, UINT32_MAX},
      {"4294967296", false, 0},
      {"99999999999999999999", false, 0},
      {"-1", false, 0},
      {"+1", false, 0},
      {"", false, 0},
      {"  ", false, 0},
      {"1 2", false, 0},
      {"0x10", false, 0},
      {"1.0", false, 0},
      {"3 - The cellar", false, 0},
  };
  for (const TCase& Case : Cases) {
    // The odd starting value shows that a refused text leaves the caller's number untouched.
    uint32_t Value = 12345;
    EXPECT_EQ(ParseQuestEntry(Case.Text, Value), Case.Ok) << Case.Text;
    EXPECT_EQ(Value, Case.Ok ? Case.Value : 12345u) << Case.Text;
  }
  EXPECT_STREQ(QuestEntryErrorText, "The journal entry must be a whole number from 0 to 4294967295.");
}

} // namespace
