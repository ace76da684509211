/*
 * Checks what a conversation can draw from its surroundings: script names, script sources, the
 * journal and the name of a custom talk table. OpenModule writes the given resources to a module
 * on disk and opens it again, so the container tests go through real archive reading; the folder
 * test lays out source folders instead. Script sources are asked for with a list of names taken
 * earlier, which is why a result tells Listed and Found apart. Whatever is missing or damaged
 * comes back as an empty answer.
 */
#include "Class_ModuleContext.h"

#include "Class_ErfFile.h"
#include "Class_GffFile.h"
#include "Class_Stream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& Text)
{
  return std::vector<uint8_t>(Text.begin(), Text.end());
}

// A journal of one category with one entry, as GFF bytes.
std::vector<uint8_t> JournalBytes()
{
  TGffFile Gff;
  Gff.FileType = "JRL ";
  Gff.Version = "V3.2";
  Gff.Loaded = true;
  // AddField returns the field it adds, so the chain makes the list and its one struct, and C is
  // that struct.
  TGffField* C = Gff.RootStruct->AddField("Categories", gffList)->AddField({}, gffStruct);
  C->AddField("Name", gffLocString)->LocString().SetString(0, "The Cellar");
  C->AddField("Tag", gffString)->PutString("tv_cellar");
  TGffField* E = C->AddField("EntryList", gffList)->AddField({}, gffStruct);
  E->AddField("ID", gffDWORD)->PutDWord(3);
  E->AddField("End", gffWORD)->PutWord(1);
  E->AddField("Text", gffLocString)->LocString().SetString(0, "The cellar is clear.");
  TMemoryStream Out;
  Gff.SaveToStream(&Out);
  return Out.Bytes();
}

// Name and extension stay apart and keep their letter case, so a test can store resources whose
// case differs from what the lookup returns.
struct TResource
{
  std::string Name;
  std::string Ext;
  std::vector<uint8_t> Bytes;
};

// A module of these resources, opened from its file.
std::unique_ptr<TKovaFile> OpenModule(const std::string& Hint, const std::vector<TResource>& Resources)
{
  const std::string Path = MakeTempFolder(Hint) + "/m.mod";
  TErfFile Erf;
  Erf.FileType = "MOD ";
  for (const TResource& R : Resources) {
    TMemoryStream In(R.Bytes);
    Erf.AddStream(&In, R.Name, R.Ext);
  }
  // The function returns a value, so only EXPECT works here: a failed save or open is reported,
  // and the file is handed back regardless.
  EXPECT_EQ(Erf.SaveToFile(Path), rcOK);
  auto File = std::make_unique<TKovaFile>();
  EXPECT_EQ(File->Open(Path), rcOK);
  return File;
}

} // namespace

// Both the conversation and the compiled script are left out, and the extension is matched in
// either case. The names are not sorted: zz_last stays ahead of a_cond because it was stored
// first.
TEST(ModuleContext, ListsTheScriptsLowerCaseWithoutTheirExtensionInContainerOrder)
{
  auto File = OpenModule("ctx-scripts", {{"Zz_Last", "NSS", Bytes("void main() {}")},
                                         {"talk", "DLG", Bytes("not read")},
                                         {"A_COND", "nss", Bytes("int StartingConditional() {}")},
                                         {"a_cond", "ncs", Bytes("compiled")}});
  const auto Names = ContainerScriptNames(*File);
  ASSERT_TRUE(Names);
  EXPECT_EQ(*Names, (std::vector<std::string>{"zz_last", "a_cond"}));
}

TEST(ModuleContext, OffersNothingWithoutAContainer)
{
  const std::string Path = MakeTempFolder("ctx-alone") + "/talk.dlg";
  // The content is a journal's under a conversation's name, which is enough here, as the test only
  // needs a file opened outside a container.
  TMemoryStream(JournalBytes()).SaveToFile(Path);
  TKovaFile File;
  ASSERT_EQ(File.Open(Path), rcOK);
  EXPECT_FALSE(ContainerScriptNames(File));
  EXPECT_FALSE(ContainerJournal(File));
  // The list does hold "talk", so the refusals below come from the lack of a container and not
  // from the name. A null file is allowed and gives the same answer.
  const std::optional<std::vector<std::string>> Scripts = std::vector<std::string>{"talk"};
  EXPECT_FALSE(ListedScriptSource(&File, Scripts, "talk").Listed);
  EXPECT_FALSE(ListedScriptSource(nullptr, Scripts, "talk").Listed);
}

TEST(ModuleContext, ReadsTheJournalAndLeavesItsResourceAsItWas)
{
  const std::vector<uint8_t> Journal = JournalBytes();
  auto File = OpenModule("ctx-journal", {{"module", "jrl", Journal}});
  const auto Read = ContainerJournal(*File);
  ASSERT_TRUE(Read);
  ASSERT_EQ(Read->Categories.size(), 1u);
  EXPECT_EQ(Read->Categories[0].Tag, "tv_cellar");
  const std::span<const uint8_t> Kept = File->Erf->FindResource("module.jrl")->Data.Bytes();
  // EXPECT_TRUE on the comparison keeps a mismatch from printing both byte arrays.
  EXPECT_TRUE(std::vector<uint8_t>(Kept.begin(), Kept.end()) == Journal);
}

TEST(ModuleContext, NoJournalWhenItIsMissingOrDamaged)
{
  std::vector<uint8_t> Cut = JournalBytes();
  // The first half still starts with a proper type and version, so the reader has to notice the
  // damage further in.
  Cut.resize(Cut.size() / 2);
  // A journal under any name but module.jrl doesn't count. The other three are named rightly but
  // can't be read, and they must give no journal instead of an empty one.
  const struct
  {
    const char* Name;
    std::vector<TResource> Resources;
  } Cases[] = {
      {"no journal", {{"other", "jrl", JournalBytes()}}},
      {"not a GFF", {{"module", "jrl", Bytes("JRL V3.2 and then nothing")}}},
      {"cut short", {{"module", "jrl", Cut}}},
      {"empty", {{"module", "jrl", Bytes("")}}},
  };
  int i = 0;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The counter gives each case a folder hint of its own.
    auto File = OpenModule("ctx-nojournal" + std::to_string(i++), Case.Resources);
    EXPECT_FALSE(ContainerJournal(*File));
  }
}

TEST(ModuleContext, FindsTheSourceOfAListedScriptOnly)
{
  auto File = OpenModule("ctx-source", {{"a_cond", "nss", Bytes("int StartingConditional() {}")},
                                        {"hidden", "nss", Bytes("void main() {}")}});
  // As listed when the container was opened; "gone" has gone since.
  const std::optional<std::vector<std::string>> Scripts = std::vector<std::string>{"a_cond", "gone"};
  // Listed follows the list alone and Found follows the container. So "gone" is listed without a
  // source, while "hidden" has a source in the module but is not offered, because the list lacks
  // it. Case is ignored in the name, as A_Cond shows.
  const struct
  {
    const char* Name;
    bool Listed;
    bool Found;
    std::string Text;
  } Cases[] = {
      {"a_cond", true, true, "int StartingConditional() {}"},
      {"A_Cond", true, true, "int StartingConditional() {}"},
      {"gone", true, false, ""},
      {"hidden", false, false, ""},
      {"", false, false, ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TScriptSource Source = ListedScriptSource(File.get(), Scripts, Case.Name);
    EXPECT_EQ(Source.Listed, Case.Listed);
    EXPECT_EQ(Source.Found, Case.Found);
    EXPECT_EQ(std::string(Source.Text()), Case.Text);
  }
  // Without a list, nothing is listed.
  EXPECT_FALSE(ListedScriptSource(File.get(), std::nullopt, "a_cond").Listed);
}

// A standalone conversation takes its folder's scripts and journal: beside
// it, or in the folder above its dlg/; a folder that offers neither gives it
// no context at all, as before.
TEST(FolderContext, AStandaloneConversationTakesItsSourceFolders)
{
  namespace fs = std::filesystem;
  const fs::path Root = MakeTempFolder("folder-context");
  const auto Put = [](const fs::path& Path, const std::string& Text) {
    // The folders have to exist before the stream opens, since an ofstream creates a file but not
    // its parents. Binary mode keeps the journal's bytes from being changed as line ends on
    // Windows.
    fs::create_directories(Path.parent_path());
    std::ofstream(Path, std::ios::binary) << Text;
  };
  // The capital in the file name shows that the listing turns names to lower case.
  Put(Root / "src/nss/Talk.nss", "GetScriptParam(\"key\");");
  Put(Root / "src/dlg/a.dlg", "");
  const std::vector<uint8_t> Journal = JournalBytes();
  Put(Root / "src/jrl/module.jrl", std::string(Journal.begin(), Journal.end()));
  Put(Root / "alone/b.dlg", "");

  // The conversation lies in src/dlg, so the folder found is src, with the scripts from its nss
  // and the journal from its jrl.
  const TFolderContext Context = StandaloneDialogContext((Root / "src/dlg/a.dlg").string());
  EXPECT_EQ(Context.Folder, (Root / "src").string());
  EXPECT_EQ(Context.Scripts, (std::vector<std::string>{"talk"}));
  ASSERT_TRUE(Context.Journal);
  EXPECT_EQ(Context.Journal->Categories.size(), 1u);

  // Nothing but the conversation lies here, so the folder stays empty and both optional parts stay
  // unset. An empty path gives the same below.
  const TFolderContext None = StandaloneDialogContext((Root / "alone/b.dlg").string());
  EXPECT_TRUE(None.Folder.empty());
  EXPECT_FALSE(None.Scripts);
  EXPECT_FALSE(None.Journal);
  EXPECT_TRUE(StandaloneDialogContext({}).Folder.empty());

  // A listed script is read when asked for, and its text lives as long as a
  // copy of the answer does.
  TScriptSource Copy;
  {
    // TALK is asked for, the list says talk and the file is Talk.nss, so the lookup has to ignore
    // case even where the file system does not.
    const TScriptSource Source = ListedFolderScriptSource(Context.Folder, Context.Scripts, "TALK");
    EXPECT_TRUE(Source.Listed);
    EXPECT_TRUE(Source.Found);
    Copy = Source;
  }
  EXPECT_EQ(Copy.Text(), "GetScriptParam(\"key\");");
  EXPECT_FALSE(ListedFolderScriptSource(Context.Folder, Context.Scripts, "other").Listed);
  EXPECT_FALSE(ListedFolderScriptSource({}, Context.Scripts, "talk").Listed);
  // The list was made before the file went, so the name is still Listed. Found turns false because
  // the source is looked up on disk at each request.
  fs::remove(Root / "src/nss/Talk.nss");
  const TScriptSource Gone = ListedFolderScriptSource(Context.Folder, Context.Scripts, "talk");
  EXPECT_TRUE(Gone.Listed);
  EXPECT_FALSE(Gone.Found);
}

namespace {

// The type of Mod_CustomTlk is a parameter so that a case can store the name in a field of the
// wrong kind.
std::vector<uint8_t> ModuleInfoBytes(TGffVarType Type, const std::string& Name)
{
  TGffFile Gff;
  Gff.FileType = "IFO ";
  Gff.Version = "V3.2";
  Gff.Loaded = true;
  Gff.RootStruct->AddField("Mod_Tag", gffString)->PutString("tv_tankard");
  TGffField* Field = Gff.RootStruct->AddField("Mod_CustomTlk", Type);
  // A localized string keeps its texts by string id, so the name is set as string 0; the plain
  // string takes its value directly.
  if (Type == gffLocString)
    Field->LocString().SetString(0, Name);
  else
    Field->SetAsString(Name);
  TMemoryStream Out;
  Gff.SaveToStream(&Out);
  return Out.Bytes();
}

} // namespace

TEST(ModuleContext, NamesTheModulesOwnTalkTable)
{
  // An extension is cut off in any case while the name keeps its own: Tankard.TLK gives Tankard. A
  // localized string is not read as a name even though it holds one. No table, no module.ifo and a
  // damaged one all give the same empty string, so a caller can't tell them apart.
  const struct
  {
    const char* Name;
    std::vector<TResource> Resources;
    std::string Expected;
  } Cases[] = {
      {"a name", {{"module", "ifo", ModuleInfoBytes(gffString, "cracked_tankard")}}, "cracked_tankard"},
      {"a name with its extension", {{"module", "ifo", ModuleInfoBytes(gffString, "Tankard.TLK")}}, "Tankard"},
      {"no table", {{"module", "ifo", ModuleInfoBytes(gffString, "")}}, ""},
      {"a field of another kind", {{"module", "ifo", ModuleInfoBytes(gffLocString, "tankard")}}, ""},
      {"no module.ifo", {{"other", "ifo", ModuleInfoBytes(gffString, "tankard")}}, ""},
      {"a damaged module.ifo", {{"module", "ifo", Bytes("IFO V3.2 and then nothing")}}, ""},
  };
  int i = 0;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto File = OpenModule("ctx-tlk" + std::to_string(i++), Case.Resources);
    EXPECT_EQ(ContainerCustomTalkTable(*File), Case.Expected);
  }
}
