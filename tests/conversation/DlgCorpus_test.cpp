// Every conversation of the corpus (the fixture dialogs, or the folder named
// by MURMELO_DLG_CORPUS) survives a save: it loads back into the same tree
// with every field the schema does not read, and saving the reloaded tree
// gives the same bytes again. A conversation the Toolset wrote comes back
// from a save without a change byte for byte.
#include "Class_DlgCompare.h"
#include "Class_DlgLoader.h"
#include "Class_DlgWriter.h"
#include "Class_KovaFile.h"
#include "DlgTestSupport.h"
#include "Class_Stream.h"
#include "TestSupport.h"
#include "ReferenceDlgWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> CorpusFiles()
{
  namespace fs = std::filesystem;
  const char* Folder = std::getenv("MURMELO_DLG_CORPUS");
  const fs::path Dir = Folder && *Folder ? fs::path(Folder) : fs::path(FixturePath("dlg"));
  std::vector<std::string> Files;
  std::error_code Ec;
  for (const auto& Entry : fs::directory_iterator(Dir, Ec))
    if (Entry.is_regular_file() && AsciiLowerText(Entry.path().extension().string()) == ".dlg")
      Files.push_back(Entry.path().string());
  std::sort(Files.begin(), Files.end());
  return Files;
}

void ExpectSurvivesASave(TGffFile* Source)
{
  auto First = LoadDoc(Source);
  ASSERT_EQ(First->Result, dlrOK);
  auto Saved = BuildDialogGff(First->Tree, First->Values);
  const std::vector<uint8_t> Bytes = GffBytes(*Saved);
  auto Second = LoadDoc(ReadBack(*Saved).get());
  ASSERT_EQ(Second->Result, dlrOK);
  EXPECT_EQ(DialogDifference(First->Tree, First->Values, Second->Tree, Second->Values, true), "");
  auto SavedAgain = BuildDialogGff(Second->Tree, Second->Values);
  EXPECT_TRUE(GffBytes(*SavedAgain) == Bytes) << "the second save differs from the first";
  auto Third = LoadDoc(ReadBack(*SavedAgain).get());
  EXPECT_EQ(DialogDifference(Second->Tree, Second->Values, Third->Tree, Third->Values), "");
}

TEST(DlgCorpus, EveryConversationLoadsBackTheSameAfterASave)
{
  if (!std::getenv("MURMELO_DLG_CORPUS")) {
    NEED_FIXTURES();
  }
  const std::vector<std::string> Files = CorpusFiles();
  ASSERT_FALSE(Files.empty()) << "no conversations in the corpus";
  bool SawParams = false;
  for (const std::string& Name : Files) {
    SCOPED_TRACE(Name);
    TKovaFile File(Name);
    ASSERT_TRUE(File.IsGff());
    SawParams |= Name.ends_with("ta_dibbler_params.dlg");
    ExpectSurvivesASave(File.Gff);
  }
  if (!std::getenv("MURMELO_DLG_CORPUS")) {
    EXPECT_TRUE(SawParams);
  }
}

TEST(DlgCorpus, EveryConversationOfTheSampleModuleLoadsBackTheSame)
{
  NEED_FIXTURES();
  TKovaFile Module(FixturePath("mod/sample.mod"));
  ASSERT_TRUE(Module.IsContainer());
  int Dialogs = 0;
  for (const TErfStruct* Res = Module.Erf->First(); Res; Res = Res->Next()) {
    if (AsciiLowerText(Res->ResExt) != "dlg")
      continue;
    SCOPED_TRACE(Res->ResRef);
    ASSERT_EQ(Module.PickResource(Res->ResRef + ".dlg"), rcOK);
    ExpectSurvivesASave(Module.Gff);
    ++Dialogs;
  }
  EXPECT_EQ(Dialogs, 6);
}

// Saved without a change, byte for byte what the Toolset wrote: the
// top-level struct's type id, every line's AnimLoop and Delay, the order of
// fields, structs and labels. Not the one fixture another writer laid out.
TEST(DlgCorpus, ToolsetConversationsSaveBackByteForByte)
{
  NEED_FIXTURES();
  std::vector<std::pair<std::string, std::vector<uint8_t>>> Files;
  for (const std::string& Name : FixtureFiles("dlg"))
    if (!Name.ends_with("ta_dibbler_params.dlg"))
      Files.emplace_back(Name, ReadFixture("dlg/" + Name));
  TKovaFile Module(FixturePath("mod/sample.mod"));
  ASSERT_TRUE(Module.IsContainer());
  for (const TErfStruct* Res = Module.Erf->First(); Res; Res = Res->Next())
    if (AsciiLowerText(Res->ResExt) == "dlg") {
      const std::span<const uint8_t> Bytes = Res->Data.Bytes();
      Files.emplace_back("sample.mod:" + Res->ResRef, std::vector<uint8_t>(Bytes.begin(), Bytes.end()));
    }
  ASSERT_GE(Files.size(), 16u);
  for (const auto& [Name, Bytes] : Files) {
    SCOPED_TRACE(Name);
    TSpanStream In(Bytes.data(), Bytes.size());
    TGffFile Gff;
    ASSERT_EQ(Gff.LoadFromStream(&In, rmFull), rcOK);
    auto Doc = LoadDoc(&Gff);
    ASSERT_EQ(Doc->Result, dlrOK);
    EXPECT_TRUE(GffBytes(*BuildDialogGff(Doc->Tree, Doc->Values)) == Bytes);
    // Read straight from the bytes and written straight back, the same.
    TDlgDoc Direct;
    ASSERT_EQ(ReadDialogFromBytes(Bytes, Direct.Tree, Direct.Values), (TDlgReadResult{rcOK, dlrOK}));
    TMemoryStream Out;
    WriteDialogToStream(Direct.Tree, Direct.Values, &Out);
    EXPECT_TRUE(Out.Bytes() == Bytes);
  }
}

} // namespace
