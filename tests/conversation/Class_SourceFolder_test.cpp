/*
 * Checks how a folder of loose sources is searched for dialogs, scripts and a journal. Each test
 * fills a temporary folder of its own through Put and passes its path to the lookup functions,
 * which hold no state the tests can see. The folder itself is searched before its subfolder for
 * the kind (dlg, nss or jrl), so several tests plant rival files in both places to show which one
 * wins.
 */
#include "Class_SourceFolder.h"

#include "Class_GffFile.h"
#include "Class_GffJson.h"
#include "Class_Stream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void Put(const fs::path& Path, const std::string& Text)
{
  fs::create_directories(Path.parent_path());
  // Binary mode keeps the bytes of a GFF as they are. An existing file is replaced, and the
  // temporary stream closes at the end of the statement, so the file is complete when Put returns.
  std::ofstream(Path, std::ios::binary) << Text;
}

// A journal of one quest, Tag, as a GFF.
std::unique_ptr<TGffFile> Journal(const std::string& Tag)
{
  auto Made = std::make_unique<TGffFile>();
  TGffFile& Gff = *Made;
  Gff.FileType = "JRL ";
  Gff.Version = "V3.2";
  Gff.Loaded = true;
  Gff.RootStruct->StructId = -1;
  TGffField* C = Gff.RootStruct->AddField("Categories", gffList)->AddField({}, gffStruct);
  C->AddField("Name", gffLocString)->LocString().SetString(0, "A quest");
  C->AddField("Tag", gffString)->PutString(Tag);
  TGffField* E = C->AddField("EntryList", gffList)->AddField({}, gffStruct);
  E->AddField("ID", gffDWORD)->PutDWord(1);
  E->AddField("End", gffWORD)->PutWord(0);
  E->AddField("Text", gffLocString)->LocString().SetString(0, "Begun.");
  return Made;
}

std::string Binary(const std::unique_ptr<TGffFile>& Gff)
{
  TMemoryStream Out;
  Gff->SaveToStream(&Out);
  const auto& Bytes = Out.Bytes();
  // Built from a range, the string keeps the zero bytes a GFF contains.
  return {Bytes.begin(), Bytes.end()};
}

class SourceFolder : public ::testing::Test
{
protected:
  fs::path Root = MakeTempFolder("source-folder");
  ~SourceFolder() override
  {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code Ec;
    fs::remove_all(Root, Ec);
  }
};

} // namespace

TEST_F(SourceFolder, ListsTheDialogsBesideThenInDlg)
{
  for (const char* Name : {"b.dlg", "a.DLG.JSON", "notes.txt", "a.json", "dlg/c.dlg", "dlg/d.dlg.json",
                           "nss/x.dlg"})
    Put(Root / Name, "{}");
  // A folder whose name ends in .dlg must not be listed as a dialog.
  fs::create_directories(Root / "folder.dlg");
  const std::vector<std::string> Expected = {(Root / "a.DLG.JSON").string(), (Root / "b.dlg").string(),
                                             (Root / "dlg/c.dlg").string(), (Root / "dlg/d.dlg.json").string()};
  EXPECT_EQ(SourceFolderDialogList(Root.string()), Expected);
  EXPECT_TRUE(SourceFolderDialogList((Root / "missing").string()).empty());

  EXPECT_EQ(SourceFolderOfDialog((Root / "dlg/c.dlg").string()), Root.string());
  EXPECT_EQ(SourceFolderOfDialog((Root / "b.dlg").string()), Root.string());
}

TEST_F(SourceFolder, ScriptsComeFromBesideAndFromNss)
{
  Put(Root / "Start.NSS", "void main() { GetScriptParam(\"a\"); }");
  Put(Root / "nss/other.nss", "void main() {}");
  // Start exists twice, in different letter case: the names list it once, in lower case, while the
  // text is taken from Start.NSS.
  Put(Root / "nss/start.nss", "a second copy");
  Put(Root / "readme.txt", "");
  const auto Names = SourceFolderScriptNames(Root.string());
  ASSERT_TRUE(Names);
  EXPECT_EQ(*Names, (std::vector<std::string>{"other", "start"}));
  const auto Text = SourceFolderScriptText(Root.string(), "START");
  ASSERT_TRUE(Text);
  EXPECT_NE(Text->find("GetScriptParam"), std::string::npos) << "the one beside the sources comes first";
  EXPECT_FALSE(SourceFolderScriptText(Root.string(), "gone"));
  EXPECT_FALSE(SourceFolderScriptNames((Root / "missing").string()));
}

TEST_F(SourceFolder, TheJournalIsReadInEitherFormBesideOrInJrl)
{
  EXPECT_FALSE(SourceFolderJournal(Root.string())) << "no journal yet";

  Put(Root / "jrl/module.jrl", Binary(Journal("in_jrl")));
  auto Found = SourceFolderJournal(Root.string());
  ASSERT_TRUE(Found);
  ASSERT_EQ(Found->Categories.size(), 1u);
  EXPECT_EQ(Found->Categories[0].Tag, "in_jrl");

  std::string Json;
  ASSERT_EQ(SaveGffJson(*Journal("beside"), Json, jsfInValue), rcOK);
  Put(Root / "module.jrl.json", Json);
  Found = SourceFolderJournal(Root.string());
  ASSERT_TRUE(Found);
  EXPECT_EQ(Found->Categories[0].Tag, "beside") << "beside the sources comes before jrl/";

  // The readable jrl/module.jrl is still there, so an empty result shows that a damaged first
  // choice does not fall back to the next.
  Put(Root / "module.jrl.json", "{ broken");
  EXPECT_FALSE(SourceFolderJournal(Root.string())) << "a damaged journal offers nothing";
}
