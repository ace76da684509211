/*
 * Checks the helpers that read integers and fixed-length text from a stream, tell what kind of
 * file a stream holds, translate resource ids, extensions and enumeration names, and turn text
 * into integers. The tests run mainly over tables of cases, with the limits of each rule next to
 * each other. Short, missing or null input has a defined result throughout, such as -1, an empty
 * text or ftUnknown, and callers have to know these values.
 */
#include "Class_Stream.h"
#include "Header_KovaTypes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// A header-sized block: signature, version, then zeros up to Size bytes.
std::vector<uint8_t> Head(const std::string& Sig, const std::string& Version, size_t Size)
{
  std::vector<uint8_t> Out;
  PutText(Out, Sig);
  PutText(Out, Version);
  Out.resize(Size, 0);
  return Out;
}

// Nothing checks the range: the four bytes from At on must already exist. 0x1C8 is stored as C8 01
// 00 00.
void SetLE32(std::vector<uint8_t>& Bytes, size_t At, uint32_t Value)
{
  for (int i = 0; i < 4; ++i)
    Bytes[At + i] = static_cast<uint8_t>(Value >> (8 * i));
}

TKovaFileType KindOf(std::vector<uint8_t> Bytes)
{
  TMemoryStream S(std::move(Bytes));
  return GetFileType(&S);
}

} // namespace

TEST(KovaTypes, ReadIntPresetsMissingBytesToOnes)
{
  TMemoryStream Empty;
  EXPECT_EQ(ReadInt(&Empty), -1);
  EXPECT_EQ(ReadInt(nullptr), -1);

  TMemoryStream Two(Bytes({0x01, 0x00}));
  // The two bytes fill the low half and the preset 0xFFFF stays above them. A result of -1
  // therefore cannot tell an empty stream from a stored 0xFFFFFFFF.
  EXPECT_EQ(static_cast<uint32_t>(ReadInt(&Two, 2)), 0xFFFF0001u);

  TMemoryStream Full(Bytes({0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0xAB}));
  EXPECT_EQ(ReadInt(&Full), 0x12345678);
  EXPECT_EQ(ReadInt(&Full), -2);
  EXPECT_EQ(static_cast<uint32_t>(ReadInt(&Full)), 0xFFFFFFABu) << "three missing bytes stay 0xFF";
  EXPECT_EQ(ReadInt(&Full), -1);
}

TEST(KovaTypes, ReadFixedStr)
{
  struct Case
  {
    std::vector<uint8_t> Bytes;
    int Len;
    std::string Text;
    // Where the stream must stand afterwards. It moves by the bytes delivered, not by the length
    // of the text: 'a', 0, 'c' gives "a" but ends at 3.
    int64_t Position;
  } Cases[] = {
      {Bytes({'a', 'b', 0, 'd'}), 4, "ab", 4},     // cut at the NUL, advanced by all four
      {Bytes({'a', 'b', 'c', 'd'}), 4, "abcd", 4}, // no NUL: all of it
      {Bytes({'a', 'b', 'c', 'd'}), 2, "ab", 2},
      {Bytes({'a', 'b'}), 16, "ab", 2},   // short stream: what was delivered
      {Bytes({'a', 0, 'c'}), 16, "a", 3}, // ... cut at its first NUL
      {Bytes({'a', 'b'}), 0, "", 0},
      {Bytes({'a', 'b'}), -5, "", 0},
      {{}, 4, "", 0},
  };
  for (const auto& C : Cases) {
    TMemoryStream S(C.Bytes);
    EXPECT_EQ(ReadFixedStr(&S, C.Len), C.Text) << "len " << C.Len;
    EXPECT_EQ(S.GetPosition(), C.Position) << "len " << C.Len;
  }
  EXPECT_EQ(ReadFixedStr(nullptr, 4), "");

  TMemoryStream Hostile(Bytes({'x'}));
  EXPECT_EQ(ReadFixedStr(&Hostile, 0x7FFFFFFF), "x") << "a huge length reserves only what is there";
}

TEST(KovaTypes, FileTypeFromSignature)
{
  // Case does not matter, and blanks and control characters are dropped at both ends, but not
  // inside: "dlg" is found and "D LG" is not. The name must come without its prefix, so "ftDLG"
  // fails, and "Unknown" is no way to ask for ftUnknown.
  struct Case
  {
    std::string Sig;
    TKovaFileType Kind;
  } Cases[] = {
      {"DLG ", ftDLG},      {"MOD ", ftMOD},      {"GFF ", ftGFF},        {"Text", ftText},
      {"XML ", ftXML},      {"ARE ", ftUnknown},  {"dlg", ftDLG},         {" \t\x01UTW\x1f ", ftUTW},
      {"NeStEd", ftNested}, {"", ftUnknown},      {"ft", ftUnknown},      {"Unknown", ftUnknown},
      {"D LG", ftUnknown},  {"ftDLG", ftUnknown}, {"\xC4LG ", ftUnknown}, {"ERF ", ftERF},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(FileTypeFromSignature(C.Sig), C.Kind) << '"' << C.Sig << '"';

  // Every member after ftUnknown is found by its own name without the prefix.
  for (int K = ftNested; K < KovaFileTypeCount; ++K) {
    const std::string Name = KovaFileTypeName(static_cast<TKovaFileType>(K));
    EXPECT_EQ(FileTypeFromSignature(Name.substr(2)), K) << Name;
  }
}

TEST(KovaTypes, GetFileTypeRules)
{
  // GFF layout: list indices at offset 48, their size at 52, adding up to the file size.
  auto Gff = [](uint32_t ListOffset, uint32_t ListSize, size_t Size) {
    // No type has the signature "ABC ", so the layout has to decide. The sum is taken in 32 bits:
    // 0xFFFFFF00 + 0x1C8 is 0x1_0000_00C8, which leaves 200, the size of the block, and counts as
    // GFF.
    auto B = Head("ABC ", "V3.2", Size);
    SetLE32(B, 48, ListOffset);
    SetLE32(B, 52, ListSize);
    return B;
  };
  auto Erf = [](size_t Size, size_t NonZeroAt = 0) {
    auto B = Head("ABC ", "V1.0", Size);
    // Zero stands for no change. A nonzero byte at 44 or at 159 spoils the ERF match, while one at
    // 160 is past the reserved part and does not.
    if (NonZeroAt)
      B[NonZeroAt] = 1;
    return B;
  };

  // Below 56 bytes even a good signature is not accepted; 56 is just enough to hold the list size
  // at 52. A known signature is taken whatever the version says. The ERF match also looks at the
  // version: one that starts with "v" or NUL instead of "V" fails.
  struct Case
  {
    const char* What;
    std::vector<uint8_t> Bytes;
    TKovaFileType Kind;
  } Cases[] = {
      {"55 bytes, DLG signature", Head("DLG ", "V3.2", 55), ftUnknown},
      {"56 bytes, DLG signature", Head("DLG ", "V3.2", 56), ftDLG},
      {"signature decides alone", Head("MOD ", "xxxx", 56), ftMOD},
      {"NUL instead of blank", Head(std::string("DLG\0", 4), "", 56), ftDLG},
      {"GFF by layout", Gff(100, 100, 200), ftGFF},
      {"GFF layout one byte off, not ERF", Gff(100, 99, 200), ftUnknown},
      {"GFF sum wraps to the size", Gff(0xFFFFFF00u, 0x1C8u, 200), ftGFF},
      {"ERF by reserved zeros", Erf(160), ftERF},
      {"ERF, nonzero byte at 44", Erf(160, 44), ftUnknown},
      {"ERF, nonzero byte at 159", Erf(160, 159), ftUnknown},
      {"ERF, nonzero byte at 160 is outside", Erf(200, 160), ftERF},
      {"ERF stream ends before 160", Erf(159), ftUnknown},
      {"lower-case v", Head("ABC ", "v1.0", 160), ftUnknown},
      {"empty version", Head("ABC ", std::string("\0V1.", 4), 160), ftUnknown},
      {"all zeros", std::vector<uint8_t>(200, 0), ftUnknown},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(KindOf(C.Bytes), C.Kind) << C.What;

  EXPECT_EQ(GetFileType(nullptr), ftUnknown);
}

TEST(KovaTypes, StreamKindTests)
{
  TMemoryStream Dlg(Head("DLG ", "V3.2", 56));
  TMemoryStream Mod(Head("MOD ", "V1.0", 160));
  TMemoryStream Txt(Head("Text", "", 56));
  EXPECT_TRUE(IsGffStream(&Dlg));
  EXPECT_FALSE(IsContainerStream(&Dlg));
  EXPECT_TRUE(IsContainerStream(&Mod));
  EXPECT_FALSE(IsGffStream(&Mod));
  EXPECT_FALSE(IsGffStream(&Txt));
  EXPECT_FALSE(IsContainerStream(nullptr));

  EXPECT_TRUE(IsContainerType(ftMOD));
  EXPECT_TRUE(IsContainerType(ftERF));
  EXPECT_TRUE(IsGffType(ftUTW));
  EXPECT_TRUE(IsGffType(ftGFF));
  // A known type is not thereby a GFF: ftText and the container ftERF both fail.
  EXPECT_FALSE(IsGffType(ftText));
  EXPECT_FALSE(IsGffType(ftUnknown));
  EXPECT_FALSE(IsGffType(ftERF));
}

TEST(KovaTypes, ResTypeTable)
{
  EXPECT_STREQ(ResTypes.front().Ext, "RES");
  // Pins the row by its position too, so a row inserted above it fails here.
  EXPECT_STREQ(ResTypes[33].Ext, "DLG");
  EXPECT_EQ(ResTypes[33].ResType, 2029);
  EXPECT_STREQ(ResTypes.back().Ext, "???");
  EXPECT_EQ(ResTypes.back().ResType, 0xFFFF);

  // Ids and extensions are unique, so both lookups invert each other on every row.
  std::set<uint16_t> Ids;
  std::set<std::string> Exts;
  for (const auto& Row : ResTypes) {
    EXPECT_EQ(std::string(Row.Ext).size(), 3u) << Row.Ext;
    EXPECT_TRUE(Ids.insert(Row.ResType).second) << Row.ResType;
    EXPECT_TRUE(Exts.insert(Row.Ext).second) << Row.Ext;
    EXPECT_EQ(ResTypeToExt(Row.ResType), Row.Ext);
    EXPECT_EQ(ExtToResType(Row.Ext), Row.ResType);
  }
}

TEST(KovaTypes, ResTypeLookups)
{
  // Case is ignored, but a leading dot or a trailing blank makes the lookup fail. Failure is
  // 0xFFFF and not 0, since 0 is the valid id of "res".
  struct Case
  {
    std::string Ext;
    uint16_t Id;
  } ToId[] = {{"dlg", 2029},   {"DLG", 2029},   {"Dlg", 2029},    {"2da", 2017},    {"", 0xFFFF},
              {"xyz", 0xFFFF}, {"???", 0xFFFF}, {".dlg", 0xFFFF}, {"dlg ", 0xFFFF}, {"res", 0}};
  for (const auto& C : ToId)
    EXPECT_EQ(ExtToResType(C.Ext), C.Id) << '"' << C.Ext << '"';

  for (uint16_t Missing : {5, 2004, 2006, 2019, 2020, 2021, 2028, 2034, 11, 65534})
    EXPECT_EQ(ResTypeToExt(Missing), "???") << Missing;
  EXPECT_EQ(ResTypeToExt(0xFFFF), "???");
  EXPECT_EQ(ResTypeToExt(9999), "KEY");
}

TEST(KovaTypes, EnumerationNames)
{
  // Indexed by the enumeration's value, so the order must be the same. A type added there needs a
  // name here, or the loop reads past the end of this array.
  const char* Stripped[] = {"BYTE",   "CHAR",  "WORD",   "SHORT",       "DWORD",  "INT",       "DWORD64",
                            "INT64",  "FLOAT", "DOUBLE", "String",      "ResRef", "LocString", "Void",
                            "Struct", "List",  "ANY",    "UNSPECIFIED", "INVALID"};
  for (int T = 0; T < GffVarTypeCount; ++T) {
    EXPECT_EQ(GffTypeName(static_cast<TGffVarType>(T), true), Stripped[T]);
    EXPECT_EQ(GffTypeName(static_cast<TGffVarType>(T)), std::string("gff") + Stripped[T]);
  }

  EXPECT_STREQ(KovaFileTypeName(ftUnknown), "ftUnknown");
  EXPECT_STREQ(KovaFileTypeName(ftDLG), "ftDLG");
  EXPECT_STREQ(KovaFileTypeName(ftMOD), "ftMOD");
  EXPECT_STREQ(KovaFileTypeName(static_cast<TKovaFileType>(KovaFileTypeCount)), "ft?");

  EXPECT_STREQ(ResultCodeName(rcOK), "rcOK");
  EXPECT_STREQ(ResultCodeName(rcBadLabelIndex), "rcBadLabelIndex");
  EXPECT_STREQ(ResultCodeName(rcNoStream), "rcNoStream");
  EXPECT_STREQ(ResultCodeName(rcBadLocString), "rcBadLocString");
  EXPECT_STREQ(ResultCodeName(rcBadResName), "rcBadResName");
  EXPECT_STREQ(ResultCodeName(rcBadJson), "rcBadJson");
  EXPECT_STREQ(ResultCodeName(rcUnstorableText), "rcUnstorableText");
  EXPECT_STREQ(ResultCodeName(rcNotTlk), "rcNotTlk");
  EXPECT_STREQ(ResultCodeName(rcBadStringEntry), "rcBadStringEntry");
  // Values without a name give "rc?". Zero is one of them, so rcOK is not zero and a result must
  // be compared with rcOK, never tested as true or false.
  for (int Gap : {0, 1, 4, 6, 26, 255})
    EXPECT_STREQ(ResultCodeName(static_cast<TResultCode>(Gap)), "rc?") << Gap;
}

TEST(KovaTypes, TypeClasses)
{
  // Names are collected in the order of the enumeration, so one comparison shows a type that is
  // missing as well as one too many. Struct and List are in none of the three classes.
  std::string Simple, Complex, Text;
  for (int T = 0; T < GffVarTypeCount; ++T) {
    const auto Type = static_cast<TGffVarType>(T);
    if (IsSimpleType(Type))
      Simple += GffTypeName(Type, true) + " ";
    if (IsComplexType(Type))
      Complex += GffTypeName(Type, true) + " ";
    if (IsTextType(Type))
      Text += GffTypeName(Type, true) + " ";
  }
  EXPECT_EQ(Simple, "BYTE CHAR WORD SHORT DWORD INT FLOAT ");
  EXPECT_EQ(Complex, "DWORD64 INT64 DOUBLE String ResRef LocString Void ");
  EXPECT_EQ(Text, "String ResRef LocString ");
  EXPECT_TRUE(IsValidType(gffList));
  // gffANY may be asked for in a lookup but is no type a value can have.
  EXPECT_FALSE(IsValidType(gffANY));
  EXPECT_TRUE(IsLookupFilter(gffANY));
  EXPECT_FALSE(IsLookupFilter(gffUNSPECIFIED));
}

TEST(KovaTypes, IntegerText)
{
  struct TCase
  {
    const char* Text;
    bool Ok32;
    int32_t V32;
    bool Ok64;
    int64_t V64;
  };
  // A leading blank or plus sign is accepted, a trailing blank is not. Hex may use all 32 bits, so
  // "$FFFFFFFF" is -1 in 32 bits and 4294967295 in 64, while the decimal 2147483648 is refused in
  // 32 bits.
  const TCase Cases[] = {
      {"12", true, 12, true, 12},
      {"-12", true, -12, true, -12},
      {"+7", true, 7, true, 7},
      {" 7", true, 7, true, 7},
      {"$1F", true, 31, true, 31},
      {"0x10", true, 16, true, 16},
      {"$FFFFFFFF", true, -1, true, 4294967295LL},
      {"2147483647", true, 2147483647, true, 2147483647},
      {"2147483648", false, 0, true, 2147483648LL},
      {"-2147483648", true, -2147483647 - 1, true, -2147483648LL},
      {"9223372036854775807", false, 0, true, 9223372036854775807LL},
      {"9223372036854775808", false, 0, false, 0},
      {"", false, 0, false, 0},
      {"-", false, 0, false, 0},
      {"1.5", false, 0, false, 0},
      {"12 ", false, 0, false, 0},
      {"abc", false, 0, false, 0},
      {"$", false, 0, false, 0},
  };
  for (const TCase& C : Cases) {
    // 99 is in no row, so finding it again proves that a failed conversion leaves the output
    // alone.
    int32_t V32 = 99;
    int64_t V64 = 99;
    EXPECT_EQ(TextToInt(C.Text, V32), C.Ok32) << C.Text;
    EXPECT_EQ(TextToInt64(C.Text, V64), C.Ok64) << C.Text;
    EXPECT_EQ(V32, C.Ok32 ? C.V32 : 99) << C.Text;
    EXPECT_EQ(V64, C.Ok64 ? C.V64 : 99) << C.Text;
  }
}
