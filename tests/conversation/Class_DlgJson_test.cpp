#include "Class_DlgJson.h"

#include "Class_DlgLoader.h"
#include "Class_DlgWriter.h"
#include "Class_GffFile.h"
#include "Class_Stream.h"
#include "Fixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::string FixtureText(const std::string& Relative)
{
  const std::vector<uint8_t> Bytes = ReadFixture(Relative);
  return std::string(Bytes.begin(), Bytes.end());
}

void LoadBinary(const std::vector<uint8_t>& Bytes, TDlgTree& Tree, TDlgFileValues& Values)
{
  TSpanStream In(Bytes.data(), Bytes.size());
  TGffFile Gff;
  ASSERT_EQ(Gff.LoadFromStream(&In, rmFull), rcOK);
  ASSERT_EQ(LoadDialogTree(&Gff, Tree, Values), dlrOK);
}

std::vector<uint8_t> Written(TDlgTree& Tree, const TDlgFileValues& Values)
{
  TMemoryStream Out;
  WriteDialogToStream(Tree, Values, &Out);
  return Out.Release();
}

std::vector<std::string> Lines(const std::string& Text)
{
  std::vector<std::string> Out;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);)
    Out.push_back(Line);
  return Out;
}

// Whether every localized string of the file lists its texts in the order
// of their keys' decimal texts, the order the JSON form keeps them in.
bool TextsInJsonOrder(const std::vector<uint8_t>& Bytes)
{
  TSpanStream In(Bytes.data(), Bytes.size());
  TGffFile Gff;
  if (Gff.LoadFromStream(&In, rmFull) != rcOK)
    return false;
  for (const TGffField* F = Gff.RootStruct; F; F = F->GetNext()) {
    if (F->FieldType != gffLocString)
      continue;
    const auto& Entries = F->LocString().Entries();
    for (size_t i = 1; i < Entries.size(); ++i)
      if (std::to_string(Entries[i].Lang) < std::to_string(Entries[i - 1].Lang))
        return false;
  }
  return true;
}

} // namespace

TEST(DlgJson, EveryJsonFixtureLoadsAndSavesBackByteForByte)
{
  NEED_FIXTURES();
  for (const std::string& Name : FixtureFiles("json")) {
    SCOPED_TRACE(Name);
    const std::string Text = FixtureText("json/" + Name);
    TDlgTree Tree;
    TDlgFileValues Values;
    TGffJsonError Error;
    ASSERT_EQ(LoadDialogJson(Text, Tree, Values, &Error), dlrOK) << Error.Message();
    EXPECT_EQ(Values.JsonStrRefForm, Name == "strref_older.dlg.json" ? jsfBesideType : jsfInValue);
    std::string Out;
    ASSERT_EQ(WriteDialogJson(Tree, Values, Out, &Error), rcOK) << Error.Message();
    EXPECT_EQ(Out, Text);
  }
}

// A conversation read from its JSON form is the one read from its .dlg: it
// saves to the same bytes, script parameters and links included.
TEST(DlgJson, EveryDialogGoesThroughJsonUnchanged)
{
  NEED_FIXTURES();
  for (const std::string& Name : FixtureFiles("dlg")) {
    SCOPED_TRACE(Name);
    TDlgTree Tree;
    TDlgFileValues Values;
    const std::vector<uint8_t> Original = ReadFixture("dlg/" + Name);
    LoadBinary(Original, Tree, Values);
    const std::vector<uint8_t> Direct = Written(Tree, Values);
    std::string Text;
    ASSERT_EQ(WriteDialogJson(Tree, Values, Text), rcOK);
    TDlgTree Back;
    TDlgFileValues BackValues;
    ASSERT_EQ(LoadDialogJson(Text, Back, BackValues), dlrOK);
    EXPECT_EQ(Back.NodeCount(), Tree.NodeCount());
    std::string Again;
    ASSERT_EQ(WriteDialogJson(Back, BackValues, Again), rcOK);
    EXPECT_EQ(Again, Text);
    // The binary form keeps the order of the fields the schema does not
    // read, which the JSON form sorts: the same tree, compared as JSON.
    TDlgTree FromBytes;
    TDlgFileValues FromBytesValues;
    LoadBinary(Written(Back, BackValues), FromBytes, FromBytesValues);
    std::string ViaBinary;
    ASSERT_EQ(WriteDialogJson(FromBytes, FromBytesValues, ViaBinary), rcOK);
    EXPECT_EQ(ViaBinary, Text);
    // And the bytes of the .dlg, the script parameters where the Toolset
    // writes them, unless a text of the file comes before one of a smaller
    // key (v_cocinero lists Spanish first): the JSON form has no order of
    // texts but that of their keys.
    if (TextsInJsonOrder(Original)) {
      EXPECT_EQ(Written(Back, BackValues), Direct);
      if (Direct == Original)
        EXPECT_EQ(Written(Back, BackValues), Original);
    } else {
      EXPECT_TRUE(Name == "v_cocinero.dlg" || Name == "v_tabernero.dlg");
    }
  }
}

TEST(DlgJson, EditingOneLineChangesOnlyItsLineOfTheFile)
{
  NEED_FIXTURES();
  const std::string Text = FixtureText("json/ta_dibbler.dlg.json");
  TDlgTree Tree;
  TDlgFileValues Values;
  ASSERT_EQ(LoadDialogJson(Text, Tree, Values), dlrOK);
  TDlgNode* Line = Tree.FirstTopLevel()->FirstChild()->Data();
  ASSERT_NE(Line, nullptr);
  Line->Text.SetString(0, "Food and drink!");
  std::string Out;
  ASSERT_EQ(WriteDialogJson(Tree, Values, Out), rcOK);
  const std::vector<std::string> Before = Lines(Text), After = Lines(Out);
  ASSERT_EQ(Before.size(), After.size());
  std::vector<size_t> Changed;
  for (size_t i = 0; i < Before.size(); ++i)
    if (Before[i] != After[i])
      Changed.push_back(i);
  ASSERT_EQ(Changed.size(), 1u);
  EXPECT_EQ(After[Changed[0]], "            \"0\": \"Food and drink!\"");
}

TEST(DlgJson, UnstorableBytesAreRefusedAndNothingIsWritten)
{
  NEED_FIXTURES();
  TDlgTree Tree;
  TDlgFileValues Values;
  LoadBinary(ReadFixture("dlg/v_cocinero.dlg"), Tree, Values);
  Tree.FirstTopLevel()->FirstChild()->Data()->Text.SetString(8, "mal \x81 byte");
  const std::string File = MakeTempFolder("dlgjson") + "/v_cocinero.dlg.json";
  TGffJsonError Error;
  EXPECT_EQ(SaveDialogAsJsonFile(Tree, Values, File, &Error), rcUnstorableText);
  EXPECT_EQ(Error.Message(), "field EntryList/[0]/Text: the text of language 8 holds the byte 0x81, which has no "
                             "character in Windows-1252, so it cannot be written as JSON");
  std::vector<uint8_t> Nothing;
  EXPECT_FALSE(ReadWholeFile(File, Nothing));
}

TEST(DlgJson, BadJsonIsNoConversation)
{
  TDlgTree Tree;
  TDlgFileValues Values;
  TGffJsonError Error;
  EXPECT_EQ(LoadDialogJson("{\"__data_type\": \"DLG \"", Tree, Values, &Error), dlrFailedToOpen);
  EXPECT_EQ(Error.Code, rcBadJson);
  EXPECT_EQ(LoadDialogJson("{\"__data_type\": \"DLG \"}", Tree, Values, &Error), dlrInvalid);
  EXPECT_TRUE(IsDialogJsonName("x.DLG.JSON"));
  EXPECT_FALSE(IsDialogJsonName("x.dlg"));
}
