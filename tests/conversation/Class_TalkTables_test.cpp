/*
 * Checks how a string reference becomes text: which of two talk tables it leads into, where those
 * tables are found on disk, how an opened table is shared, and what a dialog line finally shows.
 * Lookup tests use tables built in memory by BothTables, while the search and sharing tests write
 * real files with WriteTable into temporary folders. The search functions answer with a path, or
 * an empty string when nothing fits, and FindTalkTables goes on to open what was found.
 */
#include "Class_TalkTables.h"

#include "Class_TlkWriter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds the table's bytes and loads them, so lookups run on a parsed table. A failed load is only
// recorded, since ASSERT needs a void function, and the table is returned all the same.
std::shared_ptr<const TTlkFile> Table(uint32_t LanguageId, const std::vector<TTlkString>& Strings)
{
  auto File = std::make_shared<TTlkFile>();
  EXPECT_EQ(File->LoadFromBytes(BuildTlk(LanguageId, Strings)), rcOK);
  return File;
}

void WriteTable(const fs::path& Path, uint32_t LanguageId, const std::vector<TTlkString>& Strings)
{
  fs::create_directories(Path.parent_path());
  // A failure here leaves only this helper; the calling test goes on.
  ASSERT_TRUE(SaveTlkFile(Path.string(), LanguageId, Strings));
}

// The tables differ in language and length, so a mix-up shows: index 2 exists in the game's three
// slots but lies beyond the custom table's two.
TTalkTables BothTables()
{
  TTalkTables Tables;
  Tables.Game = Table(0, {{"Game zero.", "", 0}, {"", "", 0}, {"Game two.", "", 0}});
  Tables.Custom = Table(1, {{"Custom zero.", "", 0}, {"Custom one.", "", 0}});
  return Tables;
}

} // namespace

TEST(TalkTables, AReferenceLeadsIntoTheGameOrTheModulesTable)
{
  const TTalkTables Tables = BothTables();
  // For 0x01000001, bit 24 chooses the custom table and the low 24 bits give index 1. 0x03000001
  // sets bit 25 as well, which changes neither. Found says that the slot exists, not that it has
  // text: reference 1 is found and empty.
  const struct
  {
    int32_t StrRef;
    bool Found;
    bool Custom;
    uint32_t Index;
    const char* Text;
  } Cases[] = {
      {0, true, false, 0, "Game zero."},
      {2, true, false, 2, "Game two."},
      {1, true, false, 1, ""},                     // an empty slot
      {3, false, false, 3, ""},                    // beyond the game's table
      {0x01000000, true, true, 0, "Custom zero."}, // the custom bit
      {0x01000001, true, true, 1, "Custom one."},
      {0x01000002, false, true, 2, ""},           // beyond the custom table
      {NoStrRef, false, false, 0, ""},            // -1 has every bit set, the custom one too
      {0x03000001, true, true, 1, "Custom one."}, // bits above the entry's are not the entry's
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.StrRef);
    const TTalkText Text = Tables.Lookup(Case.StrRef);
    EXPECT_EQ(Text.Found, Case.Found);
    EXPECT_EQ(Text.Text, Case.Text);
    // For NoStrRef only Found and Text are compared; the other two values of its row are not
    // checked.
    if (Case.StrRef != NoStrRef) {
      EXPECT_EQ(Text.Custom, Case.Custom);
      EXPECT_EQ(Text.Index, Case.Index);
    }
  }
  EXPECT_EQ(Tables.Lookup(0x01000001).LanguageId, 1) << "the custom table's language";
  EXPECT_EQ(Tables.Lookup(0).LanguageId, 0);
}

TEST(TalkTables, AMissingTableFindsNothing)
{
  TTalkTables Tables;
  EXPECT_TRUE(Tables.IsEmpty());
  EXPECT_FALSE(Tables.Lookup(0).Found);
  EXPECT_FALSE(Tables.Lookup(0x01000000).Found);
  // The temporary set of tables is gone after this line; the shared pointer keeps its game table
  // alive.
  Tables.Game = BothTables().Game;
  EXPECT_TRUE(Tables.Lookup(0).Found);
  EXPECT_FALSE(Tables.Lookup(0x01000000).Found) << "no custom table: the game's is not asked instead";
}

TEST(TalkTables, FindsTheGamesTableOfALanguage)
{
  const fs::path Game = MakeTempFolder("tlk-game");
  WriteTable(Game / "lang" / "en" / "data" / "dialog.tlk", 0, {{"English.", "", 0}});
  WriteTable(Game / "lang" / "fr" / "data" / "dialog.tlk", 1, {{"Français.", "", 0}});
  EXPECT_EQ(FindGameTalkTable(Game.string(), 0), (Game / "lang/en/data/dialog.tlk").string());
  EXPECT_EQ(FindGameTalkTable(Game.string(), 1), (Game / "lang/fr/data/dialog.tlk").string());
  EXPECT_EQ(FindGameTalkTable(Game.string(), 2), "") << "no German table";
  EXPECT_EQ(FindGameTalkTable("", 0), "");

  // An older installation: one table at the top, for its own language only.
  const fs::path Old = MakeTempFolder("tlk-old");
  WriteTable(Old / "dialog.tlk", 2, {{"Deutsch.", "", 0}});
  EXPECT_EQ(FindGameTalkTable(Old.string(), 2), (Old / "dialog.tlk").string());
  EXPECT_EQ(FindGameTalkTable(Old.string(), 0), "");
  // The table at the top has language 2, so language 0 is found only once this second file exists.
  WriteTable(Old / "data" / "dialog.tlk", 0, {{"English.", "", 0}});
  EXPECT_EQ(FindGameTalkTable(Old.string(), 0), (Old / "data/dialog.tlk").string());
}

TEST(TalkTables, FindsAModulesTableInTheUsersTheGamesAndTheModulesFolders)
{
  const fs::path Root = MakeTempFolder("tlk-custom");
  const fs::path User = Root / "user", Game = Root / "game";
  const std::string Module = (User / "modules" / "tankard.mod").string();
  const std::vector<std::string> Folders = CustomTalkTableFolders(User.string(), Game.string(), Module);
  // The module lies in user/modules, so the tlk folder beside it is third, and the one a level
  // higher is the user's folder again. The repeat stays in the list, and the order decides which
  // copy is found.
  EXPECT_EQ(Folders,
            (std::vector<std::string>{(User / "tlk").string(), (Game / "tlk").string(),
                                      (User / "modules" / "tlk").string(), (User / "tlk").string()}));

  EXPECT_EQ(FindCustomTalkTable("tankard", Folders), "") << "none yet";
  WriteTable(Game / "tlk" / "tankard.tlk", 0, {{"Game's copy.", "", 0}});
  EXPECT_EQ(FindCustomTalkTable("tankard", Folders), (Game / "tlk" / "tankard.tlk").string());
  WriteTable(User / "tlk" / "Tankard.TLK", 0, {{"User's copy.", "", 0}});
  EXPECT_EQ(FindCustomTalkTable("tankard", Folders), (User / "tlk" / "Tankard.TLK").string())
      << "the user's folder comes first, in any letter case";
  // From the game's tlk folder, "../tlk/tankard" would lead to a file that exists, so the empty
  // answer comes from refusing the name. The last name has 21 characters.
  for (const char* Hostile : {"../tlk/tankard", "tlk/tankard", "..", "", "a_name_longer_than_16"})
    EXPECT_EQ(FindCustomTalkTable(Hostile, Folders), "") << Hostile;

  // A module with its table beside it, as the example module has it.
  const fs::path Example = Root / "example";
  WriteTable(Example / "tlk" / "cracked_tankard.tlk", 0, {{"Beside.", "", 0}});
  // The custom table is found in the tlk folder beside the module, and it can be looked up while
  // Game stays null.
  const TTalkTables Tables =
      FindTalkTables({"", "", (Example / "cracked_tankard.mod").string(), "cracked_tankard", 0});
  ASSERT_TRUE(Tables.Custom);
  EXPECT_EQ(Tables.Lookup(0x01000000).Text, "Beside.");
  EXPECT_FALSE(Tables.Game);
}

TEST(TalkTables, ATableIsOpenedOnceForAllItsHolders)
{
  const fs::path Folder = MakeTempFolder("tlk-shared");
  WriteTable(Folder / "t.tlk", 0, {{"Shared.", "", 0}});
  // Starts as another code, so that rcOK below proves the call wrote it.
  TResultCode Result = rcNoStream;
  const auto A = OpenSharedTalkTable((Folder / "t.tlk").string(), &Result);
  EXPECT_EQ(Result, rcOK);
  // The extra "." spells the same file differently, yet the same object must come back: sharing
  // does not depend on how the path is written.
  const auto B = OpenSharedTalkTable((Folder / "." / "t.tlk").string());
  EXPECT_EQ(A.get(), B.get());
  EXPECT_EQ(OpenSharedTalkTable((Folder / "none.tlk").string(), &Result), nullptr);
  EXPECT_EQ(Result, rcNoFile);
  // Ten bytes are too few for a table's header, so reading the file anew would fail. Getting A's
  // object back shows that the held table is handed out instead.
  fs::resize_file(Folder / "t.tlk", 10);
  EXPECT_EQ(OpenSharedTalkTable((Folder / "t.tlk").string()).get(), A.get()) << "still held";
}

TEST(TalkTables, ALineShowsItsOwnTextElseItsReferencesText)
{
  const TTalkTables Tables = BothTables();
  TDlgNode Own, Referred, Both, Missing, Link;
  // A string's id is twice its language plus the gender, so id 2 is language 1, as checked below.
  Own.Text.SetString(2, "Le sien.");
  Referred.Text.StrRef = 0x01000001;
  Both.Text.StrRef = 2;
  Both.Text.SetString(0, "Its own.");
  // Beyond the game table's three slots, so this line has neither a text of its own nor one from a
  // table.
  Missing.Text.StrRef = 40;
  Link.IsLink = true;
  Link.SetTarget(&Referred);

  TShownText Shown = ShownTextOf(&Own, &Tables);
  EXPECT_EQ(Shown.Bytes, "Le sien.");
  EXPECT_EQ(Shown.LanguageId, 1);
  EXPECT_FALSE(Shown.FromTalkTable);
  // With no text of its own, the line takes both text and language from the table its reference
  // leads to, here the custom one.
  Shown = ShownTextOf(&Referred, &Tables);
  EXPECT_EQ(Shown.Bytes, "Custom one.");
  EXPECT_EQ(Shown.LanguageId, 1);
  EXPECT_TRUE(Shown.FromTalkTable);
  EXPECT_EQ(ShownTextOf(&Both, &Tables).Bytes, "Its own.") << "a text of its own wins";
  EXPECT_FALSE(ShownTextOf(&Both, &Tables).FromTalkTable);
  EXPECT_EQ(ShownTextOf(&Missing, &Tables).Bytes, "");
  EXPECT_FALSE(ShownTextOf(&Missing, &Tables).FromTalkTable);
  EXPECT_EQ(ShownTextOf(&Link, &Tables).Bytes, "Custom one.") << "a link shows its line's";
  EXPECT_EQ(ShownTextOf(&Referred, nullptr).Bytes, "") << "no tables";
  EXPECT_EQ(Referred.Text.StrRef, 0x01000001) << "looking changes nothing";
}
