/*
 * Checks how a TLK string table is opened and read, using tables that are built in memory or saved
 * to a temporary folder. Opening reads the header and weighs its string count and text offset
 * against the size of the data; entries and texts are fetched later, on request, so a damaged
 * entry shows only when it is asked for. The damage tests start from one good table of four
 * entries and overwrite single fields at known byte positions.
 */
#include "Class_TlkFile.h"
#include "Class_TlkWriter.h"

#include "Header_Bytes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Where the fields of the first string entry are.
constexpr size_t Entry0 = 20;
constexpr size_t FlagsAt = 0;
constexpr size_t OffsetAt = 28;
constexpr size_t SizeAt = 32;

// Other tests count on this exact content: 20 header bytes, 4 * 40 of entries and 12 + 10 of texts
// make 202 bytes. A changed text or slot moves the offsets and sizes they expect.
std::vector<uint8_t> SmallTable()
{
  const std::vector<TTlkString> Strings = {
      {"Hello there.", "", 0},
      {"", "", 0}, // an empty slot
      {"Ale, then.", "vs_ale", 2.5f},
      {"", "vs_sigh", 0}, // a sound without a text
  };
  return BuildTlk(1, Strings);
}

TTlkFile Opened(std::vector<uint8_t> Bytes)
{
  TTlkFile Table;
  // EXPECT and not ASSERT: a failing ASSERT returns without a value, which compiles only in a void
  // function.
  EXPECT_EQ(Table.LoadFromBytes(std::move(Bytes)), rcOK);
  return Table;
}

} // namespace

TEST(TlkFile, ReadsTheHeaderTheEntriesAndTheirFlags)
{
  TTlkFile Table;
  ASSERT_EQ(Table.LoadFromBytes(SmallTable()), rcOK);
  EXPECT_EQ(Table.Header().FileType, "TLK ");
  EXPECT_EQ(Table.Header().Version, "V3.0");
  EXPECT_EQ(Table.LanguageId(), 1);
  EXPECT_EQ(Table.Count(), 4u);
  EXPECT_EQ(Table.Header().StringEntriesOffset, 20u + 4 * 40);

  TTlkEntry Entry;
  ASSERT_EQ(Table.GetEntry(0, Entry), rcOK);
  EXPECT_EQ(Entry.Flags, uint32_t(tfTextPresent));
  EXPECT_TRUE(Entry.SoundResRef.empty());
  EXPECT_EQ(Table.Text(0), "Hello there.");

  ASSERT_EQ(Table.GetEntry(1, Entry), rcOK);
  EXPECT_EQ(Entry.Flags, 0u);
  EXPECT_EQ(Table.Text(1), "");

  ASSERT_EQ(Table.GetEntry(2, Entry), rcOK);
  EXPECT_EQ(Entry.Flags, uint32_t(tfTextPresent | tfSoundPresent | tfSoundLengthPresent));
  EXPECT_EQ(Entry.SoundResRef, "vs_ale");
  EXPECT_FLOAT_EQ(Entry.SoundLength, 2.5f);
  // Offsets count from the start of the texts: entry 0 takes bytes 0 to 11 and the empty entry 1
  // takes none, so this one begins at 12.
  EXPECT_EQ(Entry.OffsetToString, 12u) << "texts lie back to back";
  EXPECT_EQ(Table.Text(2), "Ale, then.");

  ASSERT_EQ(Table.GetEntry(3, Entry), rcOK);
  EXPECT_TRUE(Entry.HasSound());
  EXPECT_FALSE(Entry.HasText());
  EXPECT_EQ(Table.Text(3), "");
}

TEST(TlkFile, AnEntryBeyondTheTableIsNotFound)
{
  const TTlkFile Table = Opened(SmallTable());
  TTlkEntry Entry;
  // Filled beforehand to show that a failed GetText empties its output, so no earlier text can
  // pass for the result.
  std::string Text = "left over";
  EXPECT_EQ(Table.GetEntry(4, Entry), rcNotFound);
  EXPECT_EQ(Table.GetText(0xFFFFFFFFu, Text), rcNotFound);
  EXPECT_TRUE(Text.empty());
  TTlkFile Closed;
  EXPECT_EQ(Closed.GetText(0, Text), rcNotFound);
}

TEST(TlkFile, TextsWithoutTheTextFlagAreNotFollowed)
{
  // An empty slot of the game's table may carry any offset: it is never read.
  std::vector<uint8_t> Bytes = SmallTable();
  // Both values point far outside the 202 bytes, yet entry 1 has no flags set, so reading it must
  // still give rcOK.
  StoreLE32(Bytes.data() + Entry0 + 40 + OffsetAt, 0xFFFFFF00u);
  StoreLE32(Bytes.data() + Entry0 + 40 + SizeAt, 0x7FFFFFFFu);
  const TTlkFile Table = Opened(std::move(Bytes));
  std::string Text;
  EXPECT_EQ(Table.GetText(1, Text), rcOK);
  EXPECT_TRUE(Text.empty());
}

TEST(TlkFile, KeepsTheBytesOfItsCodePage)
{
  // The literal is split because a hex escape swallows every hex digit behind it: unsplit, the
  // last "e" would join \xE9 and make a number too large for a char.
  const std::vector<TTlkString> Strings = {{"\xC0 la chope f\xEAl\xE9"
                                            "e",
                                            "", 0}};
  const TTlkFile Table = Opened(BuildTlk(1, Strings));
  EXPECT_EQ(Table.Text(0), "\xC0 la chope f\xEAl\xE9"
                           "e");
}

// Each row: what is done to a good table of four entries, and what opening
// it, or reading its entry 2, must give.
struct THostileTable
{
  const char* Name;
  void (*Damage)(std::vector<uint8_t>& Bytes);
  TResultCode Opening;
  // Rows refused at opening keep this default, as the loop moves on before it reads entry 2.
  TResultCode Entry2 = rcOK;
};

// The header words changed here are the string count at byte 12 and the offset of the texts at
// byte 16. In the good table the entries end at 180 and the data at 202, so an offset of 140 cuts
// into entry 3 and 203 is just past the end.
const THostileTable HostileTables[] = {
    {"empty file", [](std::vector<uint8_t>& B) { B.clear(); }, rcTruncated},
    {"header cut short", [](std::vector<uint8_t>& B) { B.resize(19); }, rcTruncated},
    {"signature cut short", [](std::vector<uint8_t>& B) { B.resize(6); }, rcTruncated},
    {"another kind of file", [](std::vector<uint8_t>& B) { std::memcpy(B.data(), "DLG V3.2", 8); }, rcNotTlk},
    {"another version", [](std::vector<uint8_t>& B) { std::memcpy(B.data() + 4, "V4.0", 4); }, rcNotTlk},
    {"a short file of another kind",
     [](std::vector<uint8_t>& B) {
       // Too short for a header, but these bytes already differ from the signature, and that must
       // win over rcTruncated. The six bytes of "signature cut short" still match as far as they
       // go.
       B = {'G', 'F', 'F'};
     },
     rcNotTlk},
    {"entries past the end", [](std::vector<uint8_t>& B) { StoreLE32(B.data() + 12, 1000); },
     rcBadStringCount},
    // 0x06666667 entries of 40 bytes are 0x1_0000_0018 bytes: wrapped round
    // in 32 bits that would be a table of 24 bytes.
    {"a count that wraps round", [](std::vector<uint8_t>& B) { StoreLE32(B.data() + 12, 0x06666667u); },
     rcBadStringCount},
    {"the largest count", [](std::vector<uint8_t>& B) { StoreLE32(B.data() + 12, 0xFFFFFFFFu); },
     rcBadStringCount},
    {"entries overlapping the texts", [](std::vector<uint8_t>& B) { StoreLE32(B.data() + 16, 20 + 3 * 40); },
     rcBadStringCount},
    {"texts past the end", [](std::vector<uint8_t>& B) { StoreLE32(B.data() + 16, uint32_t(B.size()) + 1); },
     rcBadDataOffset},
    {"texts at the largest offset", [](std::vector<uint8_t>& B) { StoreLE32(B.data() + 16, 0xFFFFFFFFu); },
     rcBadDataOffset},
    {"entries cut off with the texts",
     [](std::vector<uint8_t>& B) {
       // The offset moves to the new end, 100, so that it stays within the data and only the count
       // of 4, which needs 180 bytes, is wrong.
       B.resize(20 + 2 * 40);
       StoreLE32(B.data() + 16, 20 + 2 * 40);
     },
     rcBadStringCount},
    {"a text past the end",
     [](std::vector<uint8_t>& B) { StoreLE32(B.data() + Entry0 + 2 * 40 + SizeAt, 1000); }, rcOK,
     rcBadStringEntry},
    {"a text whose offset wraps round",
     [](std::vector<uint8_t>& B) {
       // 0xFFFFFFF0 + 0x20 is 0x1_0000_0010: wrapped round in 32 bits it would be 0x10, an end
       // that seems to lie inside the table.
       StoreLE32(B.data() + Entry0 + 2 * 40 + OffsetAt, 0xFFFFFFF0u);
       StoreLE32(B.data() + Entry0 + 2 * 40 + SizeAt, 0x20);
     },
     rcOK, rcBadStringEntry},
    {"a text of the largest size",
     [](std::vector<uint8_t>& B) { StoreLE32(B.data() + Entry0 + 2 * 40 + SizeAt, 0xFFFFFFFFu); }, rcOK,
     rcBadStringEntry},
};

TEST(TlkFile, HostileTablesAreRefusedCleanly)
{
  for (const THostileTable& Row : HostileTables) {
    SCOPED_TRACE(Row.Name);
    std::vector<uint8_t> Bytes = SmallTable();
    Row.Damage(Bytes);
    TTlkFile Table;
    ASSERT_EQ(Table.LoadFromBytes(Bytes), Row.Opening);
    if (Row.Opening != rcOK) {
      EXPECT_FALSE(Table.IsOpen());
      EXPECT_EQ(Table.Count(), 0u) << "a refused table offers nothing";
      continue;
    }
    std::string Text;
    EXPECT_EQ(Table.GetText(2, Text), Row.Entry2);
    EXPECT_TRUE(Text.empty());
    EXPECT_EQ(Table.Text(0), "Hello there.") << "the other entries stay readable";
  }
}

TEST(TlkFile, AFileThatShrinksUnderneathGivesShortReads)
{
  // Big enough that what is read last lies far from what the file's buffer
  // holds after the header.
  const std::string Folder = MakeTempFolder("tlk");
  const std::string Name = Folder + "/shrinking.tlk";
  std::vector<TTlkString> Strings(3000);
  Strings[2998].Text = "Near the end.";
  Strings[2999].Text = "The end.";
  ASSERT_TRUE(SaveTlkFile(Name, 0, Strings));
  TTlkFile Table;
  ASSERT_EQ(Table.Open(Name), rcOK);
  const int64_t TextsAt = 20 + 3000 * 40;
  // The table was found good when it was opened, so only the later read can notice this: 5 of the
  // 13 bytes of "Near the end." are left.
  std::filesystem::resize_file(Name, TextsAt + 5);
  std::string Text;
  EXPECT_EQ(Table.GetText(2998, Text), rcTruncated) << "the text is cut short";
  // The file now ends at 80020, while entry 2999 would start at 20 + 2999 * 40 = 119980.
  std::filesystem::resize_file(Name, 20 + 2000 * 40);
  EXPECT_EQ(Table.GetText(2999, Text), rcTruncated) << "the entry is cut short";
}

TEST(TlkFile, OpensFilesAndRefusesWhatIsNoFile)
{
  const std::string Folder = MakeTempFolder("tlk");
  const std::vector<TTlkString> Strings = {{"One.", "", 0}, {"Two.", "", 0}};
  ASSERT_TRUE(SaveTlkFile(Folder + "/t.tlk", 0, Strings));
  TTlkFile Table;
  ASSERT_EQ(Table.Open(Folder + "/t.tlk"), rcOK);
  EXPECT_EQ(Table.Text(1), "Two.");
  EXPECT_EQ(Table.Open(Folder + "/missing.tlk"), rcNoFile);
  EXPECT_FALSE(Table.IsOpen());
  EXPECT_EQ(Table.Open(Folder), rcNoFile) << "a folder";
  EXPECT_EQ(Table.Open(""), rcNoFile);
}

TEST(TlkFile, OpeningABigTableReadsOnlyItsHeader)
{
  // 300,000 entries, as many as the game's own table has: opening must not
  // read them. Measured here only by what is read, never by time.
  class TCountingStream : public TMemoryStream
  {
  public:
    using TMemoryStream::TMemoryStream;
    int64_t Read(void* Buffer, int64_t Count) override
    {
      BytesRead += Count;
      return TMemoryStream::Read(Buffer, Count);
    }
    int64_t BytesRead = 0;
  };
  std::vector<TTlkString> Strings(300000);
  Strings[299999].Text = "The last.";
  auto Stream = std::make_unique<TCountingStream>(BuildTlk(0, Strings));
  // The table takes over the stream below, so this plain pointer is good only while the table
  // keeps it.
  TCountingStream* Counting = Stream.get();
  TTlkFile Table;
  ASSERT_EQ(Table.LoadFromStream(std::move(Stream)), rcOK);
  EXPECT_EQ(Counting->BytesRead, 20);
  EXPECT_EQ(Table.Text(299999), "The last.");
  // One lookup costs one entry of 40 bytes and the 9 bytes of its text, wherever in the table it
  // lies.
  EXPECT_EQ(Counting->BytesRead, 20 + 40 + 9);
}
