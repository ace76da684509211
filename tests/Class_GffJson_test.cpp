/*
 * Tests the conversion between GFF trees and their JSON text in both directions, on trees built in
 * code, on literal texts and on fixture files. A typical test builds or loads a tree, writes it
 * with SaveGffJson, reads it back with LoadGffJson and compares texts, node values or dumps;
 * refused input is checked by its code, often with its message and an output that stays as it was.
 * Because the writer sorts a struct's fields, Dump serves where field order must agree and
 * DumpUnordered where it may differ. The last tests hold SaveGffBytesAsJson, which works from the
 * binary bytes, to the results of loading a tree and then writing it. Tests that need fixture
 * files begin with NEED_FIXTURES.
 */
#include "Class_GffJson.h"

#include "Class_GffFile.h"
#include "Class_Stream.h"
#include "Fixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

// Copies the bytes without any conversion, so line ends and UTF-8 sequences stay as they are on
// disk and a comparison with the writer's output is exact.
std::string FixtureText(const std::string& Relative)
{
  const std::vector<uint8_t> Bytes = ReadFixture(Relative);
  return std::string(Bytes.begin(), Bytes.end());
}

// Every node with everything it holds, one line each, in pre-order: two
// trees are the same tree when their dumps are equal.
std::string Dump(const TGffFile& Gff)
{
  std::ostringstream Out;
  Out << Gff.FileType << "|" << Gff.Version << "\n";
  for (const TGffField* F = Gff.RootStruct; F; F = F->GetNext()) {
    Out << F->GetPath() << " " << int(F->FieldType) << " [" << F->Label.view() << "]";
    if (F->IsStruct())
      Out << " id " << F->StructId;
    if (F->FieldType == gffLocString) {
      Out << " strref " << F->LocString().StrRef;
      for (const TGffLocEntry& E : F->LocString().Entries())
        Out << " {" << E.Lang << ":" << E.Text << "}";
    } else if (F->FieldType == gffVoid) {
      Out << " void " << std::string(F->Data.Void.begin(), F->Data.Void.end());
    } else if (!F->IsStruct() && !F->IsList()) {
      // Structs and lists have no value of their own to print: their children follow as lines of
      // their own, tied to them by the path.
      Out << " = " << F->GetAsString();
    }
    Out << "\n";
  }
  return Out.str();
}

// The same as a JSON file can tell it: every struct's fields sorted by
// label (a JSON object's keys carry no order of their own), lists in order.
void DumpUnordered(const TGffField& F, const std::string& Indent, std::string& Out)
{
  // No path is printed here, so nesting shows only as the indent, one more space for each level.
  // The line is appended before the recursion, which keeps a parent above its children.
  std::ostringstream Line;
  Line << Indent << int(F.FieldType) << " [" << F.Label.view() << "]";
  if (F.IsStruct())
    Line << " id " << F.StructId;
  if (F.FieldType == gffLocString) {
    Line << " strref " << F.LocString().StrRef;
    // The language numbers are sorted as text, so 10 comes before 8. That does no harm, since both
    // dumps being compared are sorted the same way.
    std::vector<std::pair<std::string, std::string>> Texts;
    for (const TGffLocEntry& E : F.LocString().Entries())
      Texts.emplace_back(std::to_string(E.Lang), E.Text);
    std::sort(Texts.begin(), Texts.end());
    for (const auto& [Key, Text] : Texts)
      Line << " {" << Key << ":" << Text << "}";
  } else if (F.FieldType == gffVoid) {
    Line << " void " << std::string(F.Data.Void.begin(), F.Data.Void.end());
  } else if (!F.IsStruct() && !F.IsList()) {
    Line << " = " << F.GetAsString();
  }
  Out += Line.str() + "\n";
  std::vector<const TGffField*> Children;
  for (const TGffField* C = F.FirstChild(); C; C = C->NextSibling())
    Children.push_back(C);
  // Only a struct's children are sorted; the order of a list's elements is data and must show up
  // as a difference. The sort is stable, so fields with equal labels keep their relative order. It
  // compares case, unlike the JSON writer, which is enough because both sides of a comparison pass
  // through it.
  if (F.IsStruct())
    std::stable_sort(Children.begin(), Children.end(), [](const TGffField* A, const TGffField* B) {
      return A->Label.view() < B->Label.view();
    });
  for (const TGffField* C : Children)
    DumpUnordered(*C, Indent + " ", Out);
}

std::string DumpUnordered(const TGffFile& Gff)
{
  std::string Out = Gff.FileType + "|" + Gff.Version + "\n";
  DumpUnordered(*Gff.RootStruct, "", Out);
  return Out;
}

std::vector<uint8_t> BinaryOf(TGffFile& Gff)
{
  TMemoryStream Out;
  Gff.SaveToStream(&Out);
  return Out.Release();
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failed load
// the caller still gets the tree object, with the failure already recorded.
std::unique_ptr<TGffFile> LoadBinary(const std::vector<uint8_t>& Bytes)
{
  auto Gff = std::make_unique<TGffFile>();
  TSpanStream In(Bytes.data(), Bytes.size());
  EXPECT_EQ(Gff->LoadFromStream(&In, rmFull), rcOK);
  return Gff;
}

// Names no reference form. The fixture round trip relies on this overload writing the form the
// tree carries in JsonStrRefForm.
std::string ToJson(const TGffFile& Gff)
{
  std::string Text;
  TGffJsonError Error;
  EXPECT_EQ(SaveGffJson(Gff, Text, &Error), rcOK) << Error.Message();
  return Text;
}

// The lines of A and B that differ, "-" for A's and "+" for B's, when both
// have the same number of lines.
std::vector<std::string> ChangedLines(const std::string& A, const std::string& B)
{
  // Lines are paired by position, with no search for a better match: one inserted line would shift
  // the rest and report them as changed too.
  std::istringstream InA(A), InB(B);
  std::vector<std::string> Changed;
  std::string LA, LB;
  while (true) {
    // Both streams are read before either result is tested, which keeps them in step; the loop
    // ends only when both have run out.
    const bool HaveA = static_cast<bool>(std::getline(InA, LA));
    const bool HaveB = static_cast<bool>(std::getline(InB, LB));
    if (!HaveA && !HaveB)
      break;
    // One changed line gives two entries, the "-" one first, so a caller expecting a single edit
    // checks for a size of 2.
    if (!HaveA || !HaveB || LA != LB) {
      Changed.push_back("-" + (HaveA ? LA : std::string()));
      Changed.push_back("+" + (HaveB ? LB : std::string()));
    }
  }
  return Changed;
}

// A small tree of every type, built here.
std::unique_ptr<TGffFile> EveryType()
{
  // Values sit at the limits of their types where that matters, and fields are added out of sorted
  // order: zByte comes first here but last in EveryTypeJson. The two must be changed together.
  auto Gff = std::make_unique<TGffFile>();
  Gff->FileType = "UTC ";
  Gff->Version = "V3.2";
  // An id of -1 is the one the writer leaves out, so the root in EveryTypeJson has no
  // "__struct_id".
  Gff->RootStruct->StructId = -1;
  TGffField* R = Gff->RootStruct;
  R->AddField("zByte", gffBYTE)->PutByte(255);
  R->AddField("Char", gffCHAR)->PutChar(-128);
  R->AddField("Word", gffWORD)->PutWord(65535);
  R->AddField("Short", gffSHORT)->PutShort(-32768);
  R->AddField("DWord", gffDWORD)->PutDWord(4294967295u);
  // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the plain negative
  // literal would not have type int.
  R->AddField("Int", gffINT)->PutInt(-2147483647 - 1);
  // All 64 bits set. The field is unsigned, so the JSON must show 18446744073709551615 and not -1.
  R->AddField("DWord64", gffDWORD64)->PutInt64(-1);
  R->AddField("Int64", gffINT64)->PutInt64(INT64_MIN);
  // 0.1f is not exactly 0.1: widened to a double it prints as 0.10000000149011612, the number
  // expected in the JSON.
  R->AddField("Float", gffFLOAT)->PutFloat(0.1f);
  R->AddField("Double", gffDOUBLE)->PutDouble(2.0);
  R->AddField("Str", gffString)->PutString("a\"b\\c\n\r\t\b\f\x01 caf\xE9 \x80");
  R->AddField("Ref", gffResRef)->PutResRef("nw_walk_wp");
  TGffField* Loc = R->AddField("Loc", gffLocString);
  // Language 8 is set before language 0, yet the JSON lists "0" first, so the writer's ordering of
  // the texts is tested as well.
  Loc->LocString().SetString(8, "Hola");
  Loc->LocString().SetString(0, "Hello");
  Loc->LocString().StrRef = 77;
  // Neither texts nor a reference are set, and the expected value is an empty object: the default
  // StrRef is not written.
  R->AddField("Empty", gffLocString);
  TGffField* Void = R->AddField("Void", gffVoid);
  // In base64 the first three bytes give AAEC and the lone 0xFF gives /w==, so both a full group
  // and a padded one are covered.
  Void->Data.Void = {0, 1, 2, 0xFF};
  TGffField* Struct = R->AddField("Sub", gffStruct);
  Struct->StructId = 9;
  Struct->AddField("Inner", gffBYTE)->PutByte(1);
  TGffField* List = R->AddField("List", gffList);
  // List elements carry an empty label. This one has id 0, which is written, while the next has
  // -1, which is not and appears as {}.
  List->AddField({}, gffStruct)->StructId = 0;
  TGffField* Second = List->AddField({}, gffStruct);
  Second->StructId = -1;
  R->AddField("None", gffList);
  Gff->Loaded = true;
  return Gff;
}

const char* const EveryTypeJson = R"({
  "__data_type": "UTC ",
  "Char": {
    "type": "char",
    "value": -128
  },
  "Double": {
    "type": "double",
    "value": 2.0
  },
  "DWord": {
    "type": "dword",
    "value": 4294967295
  },
  "DWord64": {
    "type": "dword64",
    "value": 18446744073709551615
  },
  "Empty": {
    "type": "cexolocstring",
    "value": {}
  },
  "Float": {
    "type": "float",
    "value": 0.10000000149011612
  },
  "Int": {
    "type": "int",
    "value": -2147483648
  },
  "Int64": {
    "type": "int64",
    "value": -9223372036854775808
  },
  "List": {
    "type": "list",
    "value": [
      {
        "__struct_id": 0
      },
      {}
    ]
  },
  "Loc": {
    "type": "cexolocstring",
    "value": {
      "0": "Hello",
      "8": "Hola",
      "id": 77
    }
  },
  "None": {
    "type": "list",
    "value": []
  },
  "Ref": {
    "type": "resref",
    "value": "nw_walk_wp"
  },
  "Short": {
    "type": "short",
    "value": -32768
  },
  "Str": {
    "type": "cexostring",
    "value": "a\"b\\c\n\r\t\b\f\u0001 café €"
  },
  "Sub": {
    "__struct_id": 9,
    "type": "struct",
    "value": {
      "Inner": {
        "type": "byte",
        "value": 1
      }
    }
  },
  "Void": {
    "type": "void",
    "value64": "AAEC/w=="
  },
  "Word": {
    "type": "word",
    "value": 65535
  },
  "zByte": {
    "type": "byte",
    "value": 255
  }
}
)";

} // namespace

TEST(GffJsonWrite, LaysOutEveryTypeExactly)
{
  const auto Gff = EveryType();
  EXPECT_EQ(ToJson(*Gff), EveryTypeJson);
}

TEST(GffJsonRead, ReadsEveryTypeBackToTheSameTree)
{
  const auto Gff = EveryType();
  TGffFile Back;
  TGffJsonError Error;
  ASSERT_EQ(LoadGffJson(EveryTypeJson, Back, &Error), rcOK) << Error.Message();
  // The writer sorts the keys, so the tree read back has the sorted order:
  // compare it with the sorted tree's own round trip.
  EXPECT_EQ(ToJson(Back), EveryTypeJson);
  // The tree came from text, not from a binary stream, but must count as loaded just the same.
  EXPECT_TRUE(Back.Loaded);
  EXPECT_EQ(Back.FileType, "UTC ");
  // The JSON has no key for the version, so the reader has to supply it.
  EXPECT_EQ(Back.Version, "V3.2");
  // Compares raw bytes: the UTF-8 of the JSON must have turned back into Windows-1252, é into 0xE9
  // and € into 0x80.
  EXPECT_EQ(Back.RootStruct->FindField("Str")->Data.Str, Gff->RootStruct->FindField("Str")->Data.Str);
  // Exact equality is right here: the digits written identify the widened float, so narrowing the
  // parsed double gives the same float back.
  EXPECT_EQ(Back.RootStruct->FindField("Float")->GetAsFloat(), 0.1f);
  EXPECT_EQ(Back.RootStruct->FindField("Loc")->LocString().StrRef, 77);
  EXPECT_EQ(Back.RootStruct->FindField("Sub")->StructId, 9);
  // The second element is {} in the text, and a missing "__struct_id" must read as -1.
  EXPECT_EQ(Back.RootStruct->FindField("List")->GetChild(1)->StructId, -1);
  EXPECT_EQ(Back.RootStruct->FindField("Void")->Data.Void, (std::vector<uint8_t>{0, 1, 2, 0xFF}));
}

// The labels pin three rules. Letters compare as lower case, for "_" lies before "a" but after "A"
// in ASCII, and _x is expected before a. Labels equal but for case stay in the order they were
// added, b before B and a before A. The two keys made by the writer take part in the same order.
TEST(GffJsonWrite, SortsKeysIgnoringCaseAndKeepsCaseEqualKeysInOrder)
{
  TGffFile Gff;
  Gff.FileType = "GFF ";
  for (const char* Label : {"b", "B", "a", "_x", "A"})
    Gff.RootStruct->AddField(Label, gffBYTE);
  Gff.RootStruct->StructId = 3;
  std::string Text = ToJson(Gff);
  std::vector<std::string> Keys;
  // A line end, two spaces and a quote occur together only before a key of the outermost object,
  // as deeper lines have more spaces. The match is four characters long, so the key starts at At +
  // 4: with At at 10 and the closing quote at 15, the length is 15 - 10 - 4 = 1.
  for (size_t At = Text.find("\n  \""); At != std::string::npos; At = Text.find("\n  \"", At + 1))
    Keys.push_back(Text.substr(At + 4, Text.find('"', At + 4) - At - 4));
  EXPECT_EQ(Keys, (std::vector<std::string>{"__data_type", "__struct_id", "_x", "a", "A", "b", "B"}));
}

TEST(GffJsonWrite, OlderFormPutsTheReferenceBesideTheType)
{
  TGffFile Gff;
  Gff.FileType = "DLG ";
  Gff.RootStruct->StructId = -1;
  // Only the reference is set and no text, so "value" comes out empty in the older form and holds
  // just "id" in the current one.
  Gff.RootStruct->AddField("Text", gffLocString)->LocString().StrRef = 5;
  std::string Text;
  ASSERT_EQ(SaveGffJson(Gff, Text, jsfBesideType), rcOK);
  EXPECT_EQ(Text, "{\n  \"__data_type\": \"DLG \",\n  \"Text\": {\n    \"id\": 5,\n    \"type\": \"cexolocstring\",\n"
                  "    \"value\": {}\n  }\n}\n");
  // Text still holds the older form; the exact comparison that follows shows that a successful
  // save replaces the string instead of adding to it.
  ASSERT_EQ(SaveGffJson(Gff, Text, jsfInValue), rcOK);
  EXPECT_EQ(Text, "{\n  \"__data_type\": \"DLG \",\n  \"Text\": {\n    \"type\": \"cexolocstring\",\n"
                  "    \"value\": {\n      \"id\": 5\n    }\n  }\n}\n");
}

// Bytes Windows-1252 has no character for cannot be written: the message
// names the text, and nothing is written.
TEST(GffJsonWrite, RefusesBytesWithoutACharacter)
{
  for (const uint8_t Byte : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    TGffFile Gff;
    Gff.FileType = "DLG ";
    TGffField* List = Gff.RootStruct->AddField("EntryList", gffList);
    // An empty first element puts the bad text in element 1, so the expected path shows that list
    // indices count from 0.
    List->AddField({}, gffStruct);
    TGffField* Line = List->AddField({}, gffStruct);
    Line->AddField("Text", gffLocString)->LocString().SetString(8, std::string("ok ") + char(Byte));
    // A marker value: on failure the output string must be left alone, not cleared or half filled.
    std::string Out = "untouched";
    TGffJsonError Error;
    EXPECT_EQ(SaveGffJson(Gff, Out, &Error), rcUnstorableText);
    EXPECT_EQ(Out, "untouched");
    EXPECT_EQ(Error.Path, "EntryList/[1]/Text");
    char Hex[8];
    std::snprintf(Hex, sizeof Hex, "0x%02X", Byte);
    EXPECT_EQ(Error.Message(), std::string("field EntryList/[1]/Text: the text of language 8 holds the byte ") +
                                   Hex + ", which has no character in Windows-1252, so it cannot be written as JSON");
  }
  TGffFile Gff;
  Gff.FileType = "DLG ";
  Gff.RootStruct->AddField("Comment", gffString)->PutString("\x90");
  const std::string File = MakeTempFolder("gffjson") + "/refused.dlg.json";
  TGffJsonError Error;
  EXPECT_EQ(SaveGffJsonToFile(Gff, File, &Error), rcUnstorableText);
  EXPECT_EQ(Error.Path, "Comment");
  std::vector<uint8_t> Nothing;
  // The refusal has to come before the file is created, so there must be nothing to read.
  EXPECT_FALSE(ReadWholeFile(File, Nothing));
}

// For texts only this program reads, every byte goes: the five free ones as
// the control characters of their value, and back; the strict reader still
// refuses those characters, so such a text never passes for the tools' form.
TEST(GffJsonWrite, EveryByteFormKeepsTheFiveFreeBytes)
{
  // Holds the bytes 1 to 255 in order; 0 is not covered.
  std::string AllBytes;
  for (int Byte = 1; Byte < 256; ++Byte)
    AllBytes += static_cast<char>(Byte);
  TGffFile Gff;
  Gff.FileType = "DLGB";
  Gff.RootStruct->AddField("Comment", gffString)->PutString(AllBytes);
  Gff.RootStruct->AddField("Text", gffLocString)->LocString().SetString(10, "\x8D\x9D\xB9");
  std::string Out;
  ASSERT_EQ(SaveGffJson(Gff, Out, jsfInValue, nullptr, nullptr, jtEveryByte), rcOK);
  // The free bytes 0x8D and 0x9D go out as U+008D and U+009D, in UTF-8 C2 8D and C2 9D. 0xB9 is an
  // ordinary Windows-1252 character with the same value in Unicode, hence C2 B9.
  EXPECT_NE(Out.find("\"10\": \"\xC2\x8D\xC2\x9D\xC2\xB9\""), std::string::npos) << Out;

  TGffFile Back;
  ASSERT_EQ(LoadGffJson(Out, Back, nullptr, jtEveryByte), rcOK);
  EXPECT_EQ(Back.RootStruct->FindField("Comment")->Data.Str, AllBytes);
  EXPECT_EQ(Back.RootStruct->FindField("Text")->LocString().GetString(10), "\x8D\x9D\xB9");
  TGffJsonError Error;
  // The same text, read without jtEveryByte, must fail. U+0081 is the character named because
  // Comment sorts before Text and 0x81 is the lowest of the five bytes in it.
  EXPECT_EQ(LoadGffJson(Out, Back, &Error), rcBadJson);
  EXPECT_NE(Error.What.find("U+0081"), std::string::npos) << Error.What;
}

TEST(GffJsonWrite, RefusesWhatJsonCannotHold)
{
  TGffFile Gff;
  Gff.FileType = "GFF ";
  // JSON has no notation for infinity, so the writer must refuse the number; the path names the
  // field.
  Gff.RootStruct->AddField("F", gffFLOAT)->PutFloat(std::numeric_limits<float>::infinity());
  std::string Out;
  TGffJsonError Error;
  EXPECT_EQ(SaveGffJson(Gff, Out, &Error), rcBadJson);
  EXPECT_EQ(Error.Path, "F");
  // A tree nested deeper than the reader follows.
  TGffFile Deep;
  Deep.FileType = "GFF ";
  TGffField* Node = Deep.RootStruct;
  // Each round hangs a struct inside the one before, giving GffJsonMaxDepth structs below the
  // root. The writer has to refuse this, or it would produce text that the reader rejects.
  for (size_t i = 0; i < GffJsonMaxDepth; ++i)
    Node = Node->AddField("S", gffStruct);
  EXPECT_EQ(SaveGffJson(Deep, Out, &Error), rcBadJson);
  EXPECT_EQ(Error.What, "the tree is nested too deep for the JSON form");
}

TEST(GffJsonRead, ReadsTheOlderFormsAndRemembersTheReferenceForm)
{
  // Two older spellings at once: "id" stands beside "type" instead of inside "value", and the void
  // has a "value" whose characters are the bytes themselves, AB giving 0x41 0x42, in place of
  // base64 under "value64".
  const char* Older = R"({"__data_type": "DLG ", "T": {"id": 12, "type": "cexolocstring", "value": {"0": "x"}},
    "V": {"type": "void", "value": "AB"}})";
  TGffFile Gff;
  TGffJsonError Error;
  ASSERT_EQ(LoadGffJson(Older, Gff, &Error), rcOK) << Error.Message();
  EXPECT_EQ(Gff.JsonStrRefForm, jsfBesideType);
  EXPECT_EQ(Gff.RootStruct->FindField("T")->LocString().StrRef, 12);
  EXPECT_EQ(Gff.RootStruct->FindField("V")->Data.Void, (std::vector<uint8_t>{'A', 'B'}));
  // Keys in another order than the tools write them.
  const char* Reordered = R"({"L": {"value": [{"__struct_id": 4}], "type": "list"}, "__data_type": "DLG "})";
  // Here "value" precedes "type" and "__data_type" comes last, so the reader cannot count on key
  // order. Gff is reused from the load above, so the form and the fields it held must be replaced.
  ASSERT_EQ(LoadGffJson(Reordered, Gff, &Error), rcOK) << Error.Message();
  EXPECT_EQ(Gff.JsonStrRefForm, jsfInValue);
  ASSERT_EQ(Gff.RootStruct->FindField("L")->Count(), 1);
  EXPECT_EQ(Gff.RootStruct->FindField("L")->GetChild(0)->StructId, 4);
  // Texts are Windows-1252 whatever their language.
  ASSERT_EQ(LoadGffJson(R"({"__data_type": "DLG ", "T": {"type": "cexolocstring", "value": {"8": "ñ€"}}})", Gff,
                        &Error),
            rcOK);
  EXPECT_EQ(Gff.RootStruct->FindField("T")->LocString().GetString(8), "\xF1\x80");
}

// Bad input fails with a message that names the place, and the file keeps
// the tree it had.
TEST(GffJsonRead, RefusesBadInputNamingThePlace)
{
  struct TCase
  {
    // The whole input, passed as a C string, so it ends at the first zero byte.
    const char* Text;
    // The exact message expected, or null where the wording comes from the JSON parser and only
    // "not JSON" is looked for.
    const char* Message;
  };
  // Lines and columns count from 1 and point at the offending token: an unknown type at its
  // string, a missing "type" at the brace that opens the field, an unknown key at the key. For
  // "bite" the two spaces, the key A, the brace and the key "type" with its colon and space fill
  // 16 columns, so the value is at column 17. A text with an unstorable character is reported at
  // its opening quote, not at the character.
  const TCase Cases[] = {
      {"", "line 1, column 1: not JSON: Empty: no JSON found"},
      {"[1, 2]", "line 1, column 1: not a JSON object"},
      {"{\"__data_type\": \"DLG \",\n \"A\": {\"type\": \"byte\", \"value\": 1}", nullptr},
      {"{\"A\": {\"type\": \"byte\", \"value\": 1}}", "line 1, column 1: no \"__data_type\""},
      {"{\"__data_type\": \"DLG \",\n  \"A\": {\"value\": 1}}", "line 2, column 8, field A: no \"type\""},
      {"{\"__data_type\": \"DLG \",\n  \"A\": {\"type\": \"bite\", \"value\": 1}}",
       "line 2, column 17, field A: unknown type \"bite\""},
      {"{\"__data_type\": \"DLG \",\n  \"A\": {\"type\": \"byte\", \"value\": \"1\"}}",
       "line 2, column 34, field A: the value of a byte is a number"},
      {"{\"__data_type\": \"DLG \",\n  \"A\": {\"type\": \"byte\", \"value\": 256}}",
       "line 2, column 34, field A: the number is out of the range of a byte"},
      {"{\"__data_type\": \"DLG \",\n  \"A\": {\"type\": \"dword\", \"value\": -1}}",
       "line 2, column 35, field A: the number is out of the range of a dword"},
      {"{\"__data_type\": \"DLG \",\n  \"A\": {\"type\": \"char\", \"value\": 1.5}}",
       "line 2, column 34, field A: the number is not whole"},
      {"{\"__data_type\": \"DLG \",\n  \"A\": {\"type\": \"dword64\", \"value\": 18446744073709551616}}",
       "line 2, column 37, field A: the number is out of the range of a dword64"},
      {"{\"__data_type\": \"DLG \",\n  \"A\": {\"type\": \"float\", \"value\": 1e39}}",
       "line 2, column 35, field A: the number is out of the range of a float"},
      {"{\"__data_type\": \"DLG \",\n  \"A\": {\"type\": \"resref\", \"value\": 7}}",
       "line 2, column 36, field A: the value of a resref is a string"},
      {"{\"__data_type\": \"DLG \",\n  \"A\": {\"type\": \"resref\", \"value\": \"seventeen_chars_x\"}}",
       "line 2, column 36, field A: a resref is at most 16 characters"},
      {"{\"__data_type\": \"DLG \",\n  \"Seventeen_Chars_X\": {\"type\": \"byte\", \"value\": 1}}",
       "line 2, column 3, field Seventeen_Chars_X: the label is longer than 16 characters"},
      {"{\"__data_type\": \"DLG \", \"L\": {\"type\": \"list\", \"value\": [{},\n {\"T\": {\"type\": "
       "\"cexolocstring\", \"value\": {\"en\": \"x\"}}}]}}",
       "line 2, column 44, field L/[1]/T: the language key \"en\" is no number"},
      {"{\"__data_type\": \"DLG \", \"L\": {\"type\": \"list\", \"value\": [7]}}",
       "line 1, column 57, field L/[0]: an element of a list is an object"},
      {"{\"__data_type\": \"DLG \", \"S\": {\"type\": \"struct\", \"value\": {\"B\": {\"type\": \"byte\"}}}}",
       "line 1, column 64, field S/B: no \"value\""},
      {"{\"__data_type\": \"DLG \", \"A\": {\"type\": \"byte\", \"value\": 1, \"extra\": 2}}",
       "line 1, column 59, field A: unknown key \"extra\""},
      {"{\"__data_type\": \"DLG \", \"A\": 5}", "line 1, column 30, field A: a field is an object with \"type\" and "
                                               "\"value\""},
      {"{\"__data_type\": \"DLG \", \"A\": {\"type\": \"cexostring\", \"value\": \"\xC5\x82\"}}",
       "line 1, column 62, field A: the text holds the character U+0142, which Windows-1252 cannot store"},
      {"{\"__data_type\": \"DLG \", \"A\": {\"type\": \"cexostring\", \"value\": \"\\u0081\"}}",
       "line 1, column 62, field A: the text holds the character U+0081, which Windows-1252 cannot store"},
      {"{\"__data_type\": \"DLG \", \"A\": {\"type\": \"void\", \"value64\": \"A===\"}}",
       "line 1, column 58, field A: \"value64\" is no base64"},
      {"{\"__data_type\": \"DLG \"} x", nullptr},
      {"{\"__data_type\": \"DL\"}", "line 1, column 17: \"__data_type\" is no file type of four characters"},
      {"{\"__data_type\": \"DLG \", \"A\": {\"type\": \"byte\", \"value\": tru}}", "line 1, column 56, field A: the value of a byte is a number"},
      {"{\"__data_type\": \"DLG \", \"A\": {\"type\": \"cexostring\", \"value\": \"\xFF\"}}", nullptr},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    TGffFile Gff;
    // A recognisable tree is in place before each load, so the checks at the end can tell a load
    // that left it alone from one that cleared or partly replaced it.
    Gff.FileType = "OLD ";
    Gff.RootStruct->AddField("Kept", gffBYTE);
    TGffJsonError Error;
    EXPECT_EQ(LoadGffJson(Case.Text, Gff, &Error), rcBadJson);
    EXPECT_EQ(Error.Code, rcBadJson);
    EXPECT_GE(Error.Line, 1);
    if (Case.Message)
      EXPECT_EQ(Error.Message(), Case.Message);
    else
      EXPECT_NE(Error.What.find("not JSON"), std::string::npos) << Error.Message();
    EXPECT_EQ(Gff.FileType, "OLD ");
    // An ASSERT, because the next line dereferences the first child.
    ASSERT_EQ(Gff.RootStruct->Count(), 1);
    EXPECT_EQ(Gff.RootStruct->FirstChild()->Label, "Kept");
  }
}

TEST(GffJsonRead, RefusesNestingDeeperThanItFollows)
{
  std::string Text = "{\"__data_type\": \"GFF \"";
  std::string Close;
  for (size_t i = 0; i < GffJsonMaxDepth; ++i) {
    // Each round opens two objects, the field and its "value", and so adds two braces to Close.
    // The member x is there so that the next round can begin with a comma and the text stays well
    // formed.
    Text += ", \"S\": {\"type\": \"struct\", \"value\": {\"x\": 0";
    Close += "}}";
  }
  Text += Close + "}";
  TGffFile Gff;
  TGffJsonError Error;
  EXPECT_EQ(LoadGffJson(Text, Gff, &Error), rcBadJson);
}

TEST(GffJsonFixtures, EveryJsonFixtureSavesBackByteForByte)
{
  NEED_FIXTURES();
  const std::vector<std::string> Files = FixtureFiles("json");
  // The count is fixed on purpose of the check: adding a file to the json folder means changing it
  // here, and an empty folder cannot pass unnoticed.
  ASSERT_EQ(Files.size(), 4u);
  for (const std::string& Name : Files) {
    SCOPED_TRACE(Name);
    const std::string Text = FixtureText("json/" + Name);
    TGffFile Gff;
    TGffJsonError Error;
    ASSERT_EQ(LoadGffJson(Text, Gff, &Error), rcOK) << Error.Message();
    // The form found on reading must be right, as the save below relies on it to reproduce the
    // older file byte for byte.
    EXPECT_EQ(Gff.JsonStrRefForm, Name == "strref_older.dlg.json" ? jsfBesideType : jsfInValue);
    EXPECT_EQ(ToJson(Gff), Text);
  }
}

TEST(GffJsonFixtures, TheTwoReferenceFormsHoldTheSameTree)
{
  NEED_FIXTURES();
  TGffFile Current, Older;
  ASSERT_EQ(LoadGffJson(FixtureText("json/strref.dlg.json"), Current), rcOK);
  ASSERT_EQ(LoadGffJson(FixtureText("json/strref_older.dlg.json"), Older), rcOK);
  // The full dump fits here although field order counts in it, and it leaves JsonStrRefForm out,
  // which is the one thing meant to differ.
  EXPECT_EQ(Dump(Current), Dump(Older));
  EXPECT_EQ(Current.RootStruct->FindField("EntryList")->GetChild(0)->FindField("Text")->LocString().StrRef, 12345);
  std::string AsCurrent;
  // The form passed explicitly wins over the one Older remembers from its file.
  ASSERT_EQ(SaveGffJson(Older, AsCurrent, jsfInValue), rcOK);
  EXPECT_EQ(AsCurrent, FixtureText("json/strref.dlg.json"));
}

TEST(GffJsonFixtures, DialogsWrittenAsJsonAreTheToolsFiles)
{
  NEED_FIXTURES();
  for (const char* Name : {"ta_dibbler", "v_cocinero"}) {
    SCOPED_TRACE(Name);
    const auto Gff = LoadBinary(ReadFixture(std::string("dlg/") + Name + ".dlg"));
    // Starts from the binary dialog, not from JSON, so the expected file is an independent check
    // of the writer and not just a round trip.
    EXPECT_EQ(ToJson(*Gff), FixtureText(std::string("json/") + Name + ".dlg.json"));
  }
}

TEST(GffJsonFixtures, EveryDialogConvertsToJsonAndBack)
{
  NEED_FIXTURES();
  for (const std::string& Name : FixtureFiles("dlg")) {
    SCOPED_TRACE(Name);
    const std::vector<uint8_t> Original = ReadFixture("dlg/" + Name);
    const auto Gff = LoadBinary(Original);
    const std::string Text = ToJson(*Gff);
    TGffFile Back;
    TGffJsonError Error;
    ASSERT_EQ(LoadGffJson(Text, Back, &Error), rcOK) << Error.Message();
    // The same tree but for the order of each struct's fields, which the
    // JSON form does not keep: its writer sorts them.
    EXPECT_EQ(DumpUnordered(Back), DumpUnordered(*Gff));
    EXPECT_EQ(ToJson(Back), Text);
    // Its binary form reads back as the same tree, in the JSON's order.
    const auto Binary = LoadBinary(BinaryOf(Back));
    // The binary format does keep field order, so here the strict dump must agree.
    EXPECT_EQ(Dump(*Binary), Dump(Back));
    EXPECT_EQ(ToJson(*Binary), Text);
  }
}

TEST(GffJsonFixtures, EditingOneTextChangesOnlyItsLine)
{
  NEED_FIXTURES();
  const std::string Text = FixtureText("json/v_cocinero.dlg.json");
  TGffFile Gff;
  ASSERT_EQ(LoadGffJson(Text, Gff), rcOK);
  TGffField* Loc = Gff.RootStruct->FindField("EntryList")->GetChild(0)->FindField("Text");
  ASSERT_NE(Loc, nullptr);
  const std::string Before = Loc->LocString().GetString(8);
  // Language 8 already has a text in this fixture, so it is replaced and no line is added, as
  // ChangedLines needs. 0xA1 is ¡ and 0xF1 is ñ.
  Loc->LocString().SetString(8, "\xA1Hola, se\xF1or!");
  const std::vector<std::string> Changed = ChangedLines(Text, ToJson(Gff));
  ASSERT_EQ(Changed.size(), 2u);
  EXPECT_NE(Changed[0].find("\"8\": "), std::string::npos) << Changed[0];
  // Twelve spaces are six levels of two: field, value, element, field, value, language. The comma
  // depends on whether another key follows in the fixture, so it is taken from the old line.
  EXPECT_EQ(Changed[1], "+            \"8\": \"¡Hola, señor!\"" + std::string(Changed[0].back() == ',' ? "," : ""));
}

TEST(GffJsonNames, TellsTheJsonFormApart)
{
  EXPECT_TRUE(LooksLikeGffJson("  \n{\"__data_type\": \"DLG \"}"));
  // The UTF-8 byte order mark is skipped like leading white space; after it an opening brace is
  // enough.
  EXPECT_TRUE(LooksLikeGffJson("\xEF\xBB\xBF{"));
  EXPECT_FALSE(LooksLikeGffJson("DLG V3.2"));
  EXPECT_FALSE(LooksLikeGffJson("   "));
  // The extension is matched without regard to case, and a bare name without a dot does not count
  // as one.
  EXPECT_TRUE(HasJsonExtension("a/b.dlg.JSON"));
  EXPECT_FALSE(HasJsonExtension("a/b.dlg"));
  EXPECT_FALSE(HasJsonExtension("json"));
}

namespace {

// What the way through the tree gives for Bytes: the reader's code, or the
// writer's code and text.
struct TJsonResult
{
  // The reader's code when loading failed, otherwise the writer's.
  TResultCode Code;
  std::string Text;
  std::string Message;
};

TJsonResult ThroughTheTree(const std::vector<uint8_t>& Bytes, TGffJsonStrRefForm Form)
{
  TGffFile Gff;
  TSpanStream In(Bytes.data(), Bytes.size());
  // Loads as part of the initialisation. If that fails, Text and Message stay empty, so the direct
  // way must also give no message for a file the reader refuses.
  TJsonResult R{Gff.LoadFromStream(&In, rmFull), {}, {}};
  if (R.Code != rcOK)
    return R;
  TGffJsonError Error;
  R.Code = SaveGffJson(Gff, R.Text, Form, &Error);
  R.Message = Error.Message();
  return R;
}

TJsonResult FromTheBytes(const std::vector<uint8_t>& Bytes, TGffJsonStrRefForm Form)
{
  TJsonResult R;
  TGffJsonError Error;
  R.Code = SaveGffBytesAsJson(Bytes, R.Text, Form, &Error);
  R.Message = Error.Message();
  return R;
}

} // namespace

TEST(GffJsonWrite, FromTheBytesAsFromTheTreeTheyRead)
{
  std::vector<std::pair<std::string, std::vector<uint8_t>>> Files;
  // The first two entries, this and "sorting", are the ones damaged byte by byte below; anything
  // added must go after them.
  Files.emplace_back("every type", BinaryOf(*EveryType()));
  {
    // Labels equal but for case, a text Windows-1252 cannot hold, a void
    // and a struct in a list: the writer's special ways, each once.
    TGffFile Gff;
    Gff.FileType = "GFF ";
    // __Struct_ID equals the writer's own "__struct_id" key but for case, so a real label has to
    // be ordered against a generated key.
    for (const char* Label : {"b", "B", "a", "__Struct_ID", "A"})
      Gff.RootStruct->AddField(Label, gffBYTE);
    Gff.RootStruct->AddField("List", gffList)->AddField({}, gffStruct)->AddField("Raw", gffVoid)->Data.Void = {1, 2};
    Files.emplace_back("sorting", BinaryOf(Gff));
    // Added after the tree was saved as "sorting", so that entry stays storable and this one
    // differs from it only by the bad text.
    Gff.RootStruct->AddField("Bad", gffString)->PutString("a\x81z");
    Files.emplace_back("unstorable", BinaryOf(Gff));
  }
  if (HaveFixtures())
    for (const std::string& Name : FixtureFiles("dlg"))
      Files.emplace_back(Name, ReadFixture("dlg/" + Name));

  for (const auto& [Name, Bytes] : Files)
    for (const TGffJsonStrRefForm Form : {jsfInValue, jsfBesideType}) {
      SCOPED_TRACE(Name);
      const TJsonResult Tree = ThroughTheTree(Bytes, Form);
      const TJsonResult Direct = FromTheBytes(Bytes, Form);
      EXPECT_EQ(Direct.Code, Tree.Code);
      EXPECT_EQ(Direct.Message, Tree.Message);
      // A plain comparison in EXPECT_TRUE keeps a failure from printing two whole JSON texts.
      EXPECT_TRUE(Direct.Text == Tree.Text);
    }

  // Every byte of the small files damaged in turn: shared and looping
  // structs, labels and offsets out of range, loc strings with repeated or
  // cut texts. Whatever the reader makes of it, the text is the same.
  for (size_t File = 0; File < 2; ++File) {
    const std::vector<uint8_t>& Good = Files[File].second;
    for (size_t At = 0; At < Good.size(); ++At)
      for (const uint8_t Value : {0x00, 0x01, 0x02, 0x07, 0x80, 0xFF}) {
        // A fresh copy each time, so exactly one byte differs from the good file, or none where
        // the value was already there.
        std::vector<uint8_t> Bytes = Good;
        Bytes[At] = Value;
        const TJsonResult Tree = ThroughTheTree(Bytes, jsfInValue);
        const TJsonResult Direct = FromTheBytes(Bytes, jsfInValue);
        // ASSERT stops at the first mismatch, and the message gives the file, offset and value
        // needed to reproduce it.
        ASSERT_EQ(Direct.Code, Tree.Code) << Files[File].first << " byte " << At << " = " << int(Value);
        ASSERT_EQ(Direct.Message, Tree.Message) << Files[File].first << " byte " << At << " = " << int(Value);
        ASSERT_TRUE(Direct.Text == Tree.Text) << Files[File].first << " byte " << At << " = " << int(Value);
      }
  }
}

// Many field entries may name one value: the reader admits only so much of
// that before it refuses the file, and the text written straight from the
// bytes must not grow past it instead (here 48 copies of one text of a
// megabyte, some 48 MB of JSON where the reader stops at about 40).
TEST(GffJsonWrite, FromTheBytesRefusesTheSharingTheReaderRefuses)
{
  constexpr uint32_t Fields = 48;
  const std::string Text(1 << 20, 'a');
  std::vector<uint8_t> Structs, Entries, Labels(16, 0), Data, Indices;
  // One struct record of three 32-bit numbers; the last is its field count, and the one before
  // says its list of field indices starts at 0.
  AppendLE32(Structs, 0);
  AppendLE32(Structs, 0);
  AppendLE32(Structs, Fields);
  for (uint32_t k = 0; k < Fields; ++k) {
    // A field entry is its type, the index of its label and the offset of its value. All share
    // label 0 as well as the text at offset 0.
    AppendLE32(Entries, gffString);
    AppendLE32(Entries, 0);
    AppendLE32(Entries, 0); // every one at the one text
    AppendLE32(Indices, k);
  }
  // A label fills 16 bytes and is padded with the zeros already there.
  std::memcpy(Labels.data(), "Shared", 6);
  // A string in the data block is its 32-bit length followed by its characters.
  AppendLE32(Data, static_cast<uint32_t>(Text.size()));
  PutText(Data, Text);
  std::vector<uint8_t> Bytes;
  PutText(Bytes, "GFF V3.2");
  // The header's size: 8 bytes of signature and six pairs of 32-bit numbers, 8 + 6 * 8 = 56. The
  // first block starts right after it.
  uint32_t At = 56;
  // Each block with the size of the unit its count is given in: records for the first three, bytes
  // for data and indices. Unit 0 marks the empty last block; its pointer is a placeholder that is
  // not written out.
  const std::pair<const std::vector<uint8_t>*, uint32_t> Parts[] = {
      {&Structs, 12}, {&Entries, 12}, {&Labels, 16}, {&Data, 1}, {&Indices, 1}, {&Indices, 0}};
  for (const auto& [Part, Unit] : Parts) {
    // Writes offset and count, then moves on by the block's size: structs at 56 with count 1,
    // entries at 68 with 48, labels at 644 with 1, data at 660 with 1048580, indices at 1049240
    // with 192, and the empty block at 1049432 with 0.
    AppendLE32(Bytes, At);
    AppendLE32(Bytes, Unit ? static_cast<uint32_t>(Part->size()) / Unit : 0);
    At += Unit ? static_cast<uint32_t>(Part->size()) : 0;
  }
  // The blocks must follow in the order used for the offsets. Skipping unit 0 keeps the indices
  // from being appended twice.
  for (const auto& [Part, Unit] : Parts)
    if (Unit)
      Bytes.insert(Bytes.end(), Part->begin(), Part->end());

  const TJsonResult Tree = ThroughTheTree(Bytes, jsfInValue);
  // Makes sure the input does reach the reader's limit; otherwise the comparison below would show
  // nothing about it.
  ASSERT_EQ(Tree.Code, rcBadDataOffset) << "the reader refuses the file";
  const TJsonResult Direct = FromTheBytes(Bytes, jsfInValue);
  EXPECT_EQ(Direct.Code, Tree.Code);
  // No part of the text written before the refusal may be left in the output.
  EXPECT_TRUE(Direct.Text.empty());
}
