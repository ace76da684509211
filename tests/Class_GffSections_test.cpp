/*
 * Builds GFF files in memory and checks that TGffSections, which reads the sections where they
 * lie, agrees with TGffFile, which builds a tree of fields. TGffBuilder collects the bytes of each
 * section, and Build puts them behind a header that tests may then damage. Open has to succeed
 * before Validate or a read of entries makes sense. Damaged files go through both readers and must
 * give the same result code, and the sharing budget must be spent alike. The last two tests read
 * values, first from a sound file and then from loc strings that may be cut short.
 */
#include "Class_GffSections.h"

#include "Class_GffFile.h"
#include "Class_Stream.h"
#include "Header_Bytes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// A GFF assembled section by section, laid out behind the header in order.
struct TGffBuilder
{
  // Data, Indices and Lists have no method of their own: tests append to them directly. Offsets
  // into them count bytes from the start of the section, not of the file.
  std::vector<uint8_t> Structs, Fields, Labels, Data, Indices, Lists;

  // With a Count of 1, DataWord is the index of the field itself. With more it is a byte offset
  // into Indices, where the field indices stand as 4-byte numbers: Struct(0, 8, 2) takes those at
  // bytes 8 and 12.
  TGffBuilder& Struct(uint32_t Id, int32_t DataWord, int32_t Count)
  {
    AppendLE32(Structs, Id);
    AppendLE32(Structs, static_cast<uint32_t>(DataWord));
    AppendLE32(Structs, static_cast<uint32_t>(Count));
    return *this;
  }
  // What Word means depends on Type: the value itself for gffINT, a struct index for gffStruct, an
  // offset into Lists for gffList, and an offset into Data for texts, resrefs and loc strings.
  TGffBuilder& Field(uint32_t Type, int32_t Label, uint32_t Word)
  {
    AppendLE32(Fields, Type);
    AppendLE32(Fields, static_cast<uint32_t>(Label));
    AppendLE32(Fields, Word);
    return *this;
  }
  // A label takes exactly 16 bytes, filled up with zeros; resize would cut a longer text.
  TGffBuilder& Label(const std::string& Text)
  {
    std::string Padded = Text;
    Padded.resize(16, '\0');
    PutText(Labels, Padded);
    return *this;
  }
  std::vector<uint8_t> Build() const
  {
    const std::vector<uint8_t>* Parts[6] = {&Structs, &Fields, &Labels, &Data, &Indices, &Lists};
    // The header counts structs, fields and labels in entries of 12, 12 and 16 bytes, but the last
    // three sections in bytes. Two fields of 24 bytes give a count of 2, two field indices of 8
    // bytes a count of 8.
    const uint32_t Units[6] = {12, 12, 16, 1, 1, 1};
    std::vector<uint8_t> Out;
    PutText(Out, "UTC V3.2");
    // The 8 bytes of signature and six pairs of 4-byte offset and count end at 56, where the first
    // section starts.
    uint32_t At = 56;
    for (int i = 0; i < 6; ++i) {
      AppendLE32(Out, At);
      AppendLE32(Out, static_cast<uint32_t>(Parts[i]->size() / Units[i]));
      At += static_cast<uint32_t>(Parts[i]->size());
    }
    for (const auto* Part : Parts)
      Out.insert(Out.end(), Part->begin(), Part->end());
    return Out;
  }
};

// Word numbers the twelve header words behind the signature: even ones are offsets, odd ones
// counts, in the order of the sections. Word 7 is thus the count of Data, at byte 8 + 4 * 7 = 36.
void SetHeaderWord(std::vector<uint8_t>& File, int Word, uint32_t Value)
{
  StoreLE32(File.data() + 8 + 4 * Word, Value);
}

TResultCode ReadAsTree(const std::vector<uint8_t>& Bytes)
{
  TSpanStream Stream(Bytes.data(), Bytes.size());
  TGffFile Gff;
  return Gff.LoadFromStream(&Stream, rmFull);
}

// A code from Open is passed on as it is, because Validate has nothing to check in a file that did
// not open.
TResultCode ReadAsSections(const std::vector<uint8_t>& Bytes)
{
  TGffSections Sections;
  const TResultCode Opened = Sections.Open(Bytes);
  return Opened == rcOK ? Sections.Validate() : Opened;
}

// A top struct whose single field is field 0. Structs chained on afterwards start at index 1.
TGffBuilder OneField(uint32_t Type, uint32_t Word)
{
  TGffBuilder B;
  B.Struct(0, 0, 1).Field(Type, 0, Word).Label("Value");
  return B;
}

// Total is written as given and not worked out from Subs, so that a test can declare a wrong size.
// The head takes 12 bytes (total, StrRef, count); each substring follows as key, length and text.
std::vector<uint8_t> LocStringBytes(int32_t Total, std::vector<std::pair<int32_t, std::string>> Subs)
{
  std::vector<uint8_t> Out;
  AppendLE32(Out, static_cast<uint32_t>(Total));
  AppendLE32(Out, 0xFFFFFFFF);
  AppendLE32(Out, static_cast<uint32_t>(Subs.size()));
  for (const auto& [Key, Text] : Subs) {
    AppendLE32(Out, static_cast<uint32_t>(Key));
    AppendLE32(Out, static_cast<uint32_t>(Text.size()));
    PutText(Out, Text);
  }
  return Out;
}

} // namespace

// Every hostile header and struct graph gets the code the field-tree reader
// gives it, so that a reader of the sections refuses what the tree refuses.
TEST(GffSections, HostileFilesGiveTheFieldTreeReadersResult)
{
  struct Case
  {
    const char* What;
    std::vector<uint8_t> File;
    TResultCode Expected;
  };
  std::vector<Case> Cases;
  Cases.push_back({"one empty struct", TGffBuilder().Struct(0xFFFFFFFF, -1, 0).Build(), rcOK});
  {
    // PutText appends, so the file begins with 56 zero bytes: long enough for a header, but
    // without a signature.
    std::vector<uint8_t> NotGff(56, 0);
    PutText(NotGff, "garbage");
    Cases.push_back({"no GFF signature", NotGff, rcNotGff});
  }
  // There is no top struct to read. Both readers answer with the code they also give for a struct
  // index equal to the struct count.
  Cases.push_back({"56 bytes, all counts 0", TGffBuilder().Build(), rcBadFieldCount});
  {
    auto F = TGffBuilder().Struct(0, -1, 0).Build();
    // Two structs would need bytes 56 to 80, but the file ends at 68.
    SetHeaderWord(F, 1, 2);
    Cases.push_back({"struct count past the end", F, rcTruncated});
  }
  {
    auto F = TGffBuilder().Struct(0, -1, 0).Build();
    SetHeaderWord(F, 7, 0xFFFFFFF0);
    Cases.push_back({"negative section count", F, rcTruncated});
  }
  {
    auto F = TGffBuilder().Struct(0, -1, 0).Build();
    SetHeaderWord(F, 0, 0xFFFFFFFC);
    Cases.push_back({"negative section offset", F, rcTruncated});
  }
  {
    auto F = TGffBuilder().Struct(0, -1, 0).Build();
    SetHeaderWord(F, 0, 0x7FFFFFF0);
    Cases.push_back({"section offset far past the end", F, rcTruncated});
  }
  {
    // The field array claims the struct entry's bytes as well: a field of
    // type 0 (the id), label 0xFFFFFFFF... is read where the struct lies.
    TGffBuilder B;
    B.Struct(0, 0, 1).Field(gffINT, 0, 5).Label("A");
    auto F = B.Build();
    // Words 2 and 3 are the offset and count of the fields. Entry 0 is now the struct at 56, whose
    // words 0, 0, 1 read as type 0, label 0 and word 1; entry 1 at 68 is the real field. Both are
    // valid, so overlapping sections alone are no error.
    SetHeaderWord(F, 2, 56);
    SetHeaderWord(F, 3, 2);
    Cases.push_back({"field array overlapping the struct array", F, rcOK});
  }
  Cases.push_back({"negative field count", TGffBuilder().Struct(0, 0, -1).Build(), rcBadFieldCount});
  {
    TGffBuilder B;
    // Three field indices take 12 bytes, and the block below gets 8.
    B.Struct(0, 0, 3).Field(gffINT, 0, 1).Label("A");
    AppendLE32(B.Indices, 0);
    AppendLE32(B.Indices, 0);
    Cases.push_back({"field index run past its block", B.Build(), rcBadFieldCount});
  }
  Cases.push_back({"field index beyond the array",
                   TGffBuilder().Struct(0, 2, 1).Field(gffINT, 0, 1).Label("A").Build(), rcBadFieldIndex});
  // 0x15555556 * 12 is 2^32 + 8. In 32 bits that would become offset 8, inside the array, so the
  // index must be checked before it is multiplied or in a wider type.
  Cases.push_back({"huge field index that wraps in 32 bits",
                   TGffBuilder().Struct(0, 0x15555556, 1).Field(gffINT, 0, 1).Label("A").Build(),
                   rcBadFieldIndex});
  // An index equal to the field count gives another code than the index 2 above. The two readers
  // have to agree on this border as well.
  Cases.push_back({"field entry just past the array",
                   TGffBuilder().Struct(0, 1, 1).Field(gffINT, 0, 1).Label("A").Build(), rcBadLabelIndex});
  Cases.push_back({"type id 300", TGffBuilder().Struct(0, 0, 1).Field(300, 0, 1).Label("A").Build(),
                   rcBadFieldIndex});
  Cases.push_back({"label index equal to the label count",
                   TGffBuilder().Struct(0, 0, 1).Field(gffINT, 1, 1).Label("A").Build(), rcBadLabelIndex});
  Cases.push_back({"struct index -1", OneField(gffStruct, 0xFFFFFFFF).Struct(0, -1, 0).Build(), rcBadStructIndex});
  Cases.push_back({"struct entry just past the array", OneField(gffStruct, 2).Struct(0, -1, 0).Build(),
                   rcBadFieldCount});
  Cases.push_back({"struct that contains itself", OneField(gffStruct, 0).Build(), rcBadStructIndex});
  {
    TGffBuilder B;
    // Struct 0 leads to struct 1, whose list at offset 0 has one element: struct 1 again.
    B.Struct(0, 0, 1).Struct(7, 1, 1).Field(gffStruct, 0, 1).Field(gffList, 1, 0).Label("S").Label("L");
    AppendLE32(B.Lists, 1);
    AppendLE32(B.Lists, 1);
    Cases.push_back({"cycle of structs through a list", B.Build(), rcBadStructIndex});
  }
  {
    // Forty structs of two fields that both lead to the next: 2^40 reads.
    TGffBuilder B;
    B.Label("A").Label("B");
    for (int s = 0; s < 40; ++s) {
      // Struct s finds its two field indices, 2s and 2s + 1, at byte 8s. The file stays small and
      // only 40 levels deep, less than the 100 accepted below, so a limit on depth alone would not
      // stop this.
      B.Struct(0, 8 * s, 2);
      AppendLE32(B.Indices, static_cast<uint32_t>(2 * s));
      AppendLE32(B.Indices, static_cast<uint32_t>(2 * s + 1));
      B.Field(gffStruct, 0, static_cast<uint32_t>(s + 1)).Field(gffStruct, 1, static_cast<uint32_t>(s + 1));
    }
    B.Struct(0, -1, 0);
    Cases.push_back({"shared structs that multiply without end", B.Build(), rcBadStructIndex});
  }
  // The accepted depth lies between these two. Each chain ends in an empty struct, so its depth is
  // the sole reason for a refusal.
  for (const int Depth : {100, 300}) {
    TGffBuilder B;
    B.Label("S");
    for (int s = 0; s < Depth; ++s)
      B.Struct(0, s, 1).Field(gffStruct, 0, static_cast<uint32_t>(s + 1));
    B.Struct(0, -1, 0);
    Cases.push_back({Depth == 100 ? "100 nested structs" : "300 nested structs", B.Build(),
                     Depth == 100 ? rcOK : rcBadStructIndex});
  }
  {
    // The block is 4 bytes long, so offset 4 points just behind it. That passes, while offset 8
    // into an empty block is refused further down.
    TGffBuilder B = OneField(gffList, 4);
    AppendLE32(B.Lists, 0);
    Cases.push_back({"list offset at the end of its block", B.Build(), rcOK});
  }
  {
    TGffBuilder B = OneField(gffList, 0);
    AppendLE32(B.Lists, 3);
    AppendLE32(B.Lists, 0);
    Cases.push_back({"list count past its block", B.Build(), rcBadListOffset});
  }
  Cases.push_back({"list offset past its block", OneField(gffList, 8).Build(), rcBadListOffset});
  {
    TGffBuilder B = OneField(gffString, 0);
    AppendLE32(B.Data, 0x40000000);
    Cases.push_back({"text length larger than the block", B.Build(), rcBadDataOffset});
  }
  Cases.push_back({"data offset past the block", OneField(gffResRef, 1).Build(), rcBadDataOffset});
  {
    TGffBuilder B = OneField(gffLocString, 0);
    B.Data = LocStringBytes(-5, {});
    Cases.push_back({"loc string total size -5", B.Build(), rcBadLocString});
  }
  {
    std::vector<std::pair<int32_t, std::string>> Subs;
    for (int i = 0; i < 257; ++i)
      Subs.emplace_back(i, "x");
    TGffBuilder B = OneField(gffLocString, 0);
    // The declared size of 0 is wrong but does no harm: the same size passes below once the keys
    // are equal. It is the 257 different languages that are refused.
    B.Data = LocStringBytes(0, Subs);
    Cases.push_back({"257 languages", B.Build(), rcBadLocString});
    // The same key 257 times makes one entry.
    for (auto& Sub : Subs)
      Sub.first = 4;
    B.Data = LocStringBytes(0, Subs);
    Cases.push_back({"257 substrings of one language", B.Build(), rcOK});
  }
  {
    TGffBuilder B = OneField(gffLocString, 0);
    B.Data = LocStringBytes(0, {{0, std::string(10, 'x')}});
    // Byte 16 holds the length of the first substring: 12 bytes of head and 4 of key come before
    // it. Adding to this largest signed 32-bit value would overflow.
    StoreLE32(B.Data.data() + 16, 0x7FFFFFFF);
    Cases.push_back({"substring longer than the block", B.Build(), rcBadDataOffset});
  }

  // Both readers are held to a fixed code and not just to each other, so a change that alters both
  // in the same way still fails.
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    EXPECT_EQ(ReadAsTree(C.File), C.Expected);
    EXPECT_EQ(ReadAsSections(C.File), C.Expected);
  }
}

TEST(GffSections, OneSharingBudgetServesManyFilesAsForTheTree)
{
  // A list of 50,000 elements that all name one struct of twelve fields.
  TGffBuilder B;
  B.Label("List").Label("A");
  // Field 0 is the list, at offset 0 of Lists. The shared struct is struct 1 and owns fields 1 to
  // 12, so reading each element anew would mean 50,000 * 12 = 600,000 fields for one file.
  B.Struct(0, 0, 1).Field(gffList, 0, 0);
  AppendLE32(B.Lists, 50000);
  for (int i = 0; i < 50000; ++i)
    AppendLE32(B.Lists, 1);
  B.Struct(5, 0, 12);
  for (uint32_t k = 1; k <= 12; ++k) {
    B.Field(gffINT, 1, k);
    AppendLE32(B.Indices, k);
  }
  const std::vector<uint8_t> File = B.Build();
  // One budget for each reader, kept over the three rounds while stream, tree and sections are
  // made new. The test does not say which round is refused, only that result and spending stay
  // equal.
  TGffSharingBudget ForTrees;
  TGffSharingBudget ForSections;
  for (int Round = 0; Round < 3; ++Round) {
    SCOPED_TRACE(Round);
    TSpanStream Stream(File.data(), File.size());
    TGffFile Gff;
    TGffSections Sections;
    ASSERT_EQ(Sections.Open(File), rcOK);
    EXPECT_EQ(Sections.Validate(&ForSections), Gff.LoadFromStream(&Stream, rmFull, &ForTrees));
    EXPECT_EQ(ForSections.Spent, ForTrees.Spent);
  }
}

TEST(GffSections, ReadsEntriesAndValuesWhereTheyLie)
{
  TGffBuilder B;
  B.Label("Name").Label("Ref").Label("Loc").Label("Items").Label("Num");
  B.Struct(9, 0, 4);
  for (uint32_t k = 0; k < 4; ++k)
    AppendLE32(B.Indices, k);
  // The offsets follow from the data appended next: the string takes 4 + 4 bytes, so the resref
  // starts at 8; that takes 1 + 17, so the loc string starts at 26. A change to one value moves
  // those behind it.
  B.Field(gffString, 0, 0).Field(gffResRef, 1, 8).Field(gffLocString, 2, 26).Field(gffList, 3, 0);
  AppendLE32(B.Data, 4);
  PutText(B.Data, std::string("ab\0c", 4)); // cut at the NUL
  B.Data.push_back(17);
  PutText(B.Data, std::string(17, 'r')); // kept to 16
  // 19 is the size without the total itself: 8 for StrRef and count, 8 for key and length, 3 for
  // the text.
  const std::vector<uint8_t> Loc = LocStringBytes(19, {{0, "abc"}});
  B.Data.insert(B.Data.end(), Loc.begin(), Loc.end());
  // The list at offset 0: a count of 1, then the index of struct 1, which is added below and uses
  // field 4.
  AppendLE32(B.Lists, 1);
  AppendLE32(B.Lists, 1);
  B.Struct(3, 4, 1).Field(gffINT, 4, static_cast<uint32_t>(-7));
  const std::vector<uint8_t> File = B.Build();

  TGffSections S;
  ASSERT_EQ(S.Open(File), rcOK);
  ASSERT_EQ(S.Validate(), rcOK);
  const TGffStructEntry Top = S.Struct(0);
  EXPECT_EQ(Top.Id, 9);
  ASSERT_EQ(Top.Count, 4);
  EXPECT_EQ(S.StringOf(S.Field(S.FieldIndexOf(Top, 0))), "ab");
  EXPECT_EQ(S.ResRefOf(S.Field(S.FieldIndexOf(Top, 1))), std::string(16, 'r'));
  TGffLocString Text;
  S.ReadLocString(S.Field(S.FieldIndexOf(Top, 2)), Text);
  EXPECT_EQ(Text.GetString(0), "abc");
  EXPECT_EQ(S.LocStringWeight(S.Field(S.FieldIndexOf(Top, 2))), 8 + 3);
  const TGffFieldEntry Items = S.Field(S.FieldIndexOf(Top, 3));
  EXPECT_EQ(S.Label(Items.Label), "Items");
  ASSERT_EQ(S.ListCount(Items.Word), 1);
  const TGffStructEntry Element = S.Struct(S.ListElement(Items.Word, 0));
  EXPECT_EQ(Element.Id, 3);
  // A gffINT lies in the field's own word and comes back signed.
  EXPECT_EQ(S.Field(S.FieldIndexOf(Element, 0)).Word, -7);
}

// A loc string's substrings are handed out as views only when every part of
// it lies whole in the field data; any other is left to the reader's rules.
TEST(GffSections, LocSubstringsOnlyOfALocStringThatLiesWhole)
{
  using TSubs = std::vector<std::pair<int32_t, std::string>>;
  // The parts take 34 bytes behind the total, not the declared 30, and the string still counts as
  // whole: its parts are measured against the block.
  const auto Plain = LocStringBytes(30, {{0, std::string("ab\0cd", 5)}, {5, "later"}});
  // Shortens by copy, so Plain stays intact. 11 bytes cut into the 12-byte head; one byte less
  // than the whole cuts the last letter.
  const auto Cut = [](std::vector<uint8_t> Bytes, size_t Size) {
    Bytes.resize(Size);
    return Bytes;
  };
  std::vector<uint8_t> TooMany = LocStringBytes(8, {});
  StoreLE32(TooMany.data() + 8, TGffLocString::MaxLanguages + 1);
  std::vector<uint8_t> NegativeCount = LocStringBytes(8, {});
  StoreLE32(NegativeCount.data() + 8, 0xFFFFFFFF);
  struct TCase
  {
    const char* Name;
    std::vector<uint8_t> Data;
    bool Whole;
    TSubs Subs;
  };
  const TCase Cases[] = {
      {"two substrings, the first with a NUL", Plain, true, {{0, std::string("ab\0cd", 5)}, {5, "later"}}},
      {"no substrings", LocStringBytes(8, {}), true, {}},
      {"the head past the block's end", Cut(Plain, 11), false, {}},
      {"the last text past the block's end", Cut(Plain, Plain.size() - 1), false, {}},
      {"more substrings than languages", TooMany, false, {}},
      {"a negative count", NegativeCount, false, {}},
      {"a declared size the reader refuses", LocStringBytes(-4, {{0, "a"}}), false, {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TGffBuilder B = OneField(gffLocString, 0);
    B.Data = Case.Data;
    const std::vector<uint8_t> File = B.Build();
    TGffSections S;
    ASSERT_EQ(S.Open(File), rcOK);
    const TGffFieldEntry F = S.Field(0);
    TSubs Seen;
    const bool Whole =
        S.ForEachLocSubstring(F, [&Seen](int32_t Lang, std::string_view Text) { Seen.emplace_back(Lang, Text); });
    EXPECT_EQ(Whole, Case.Whole);
    // Whether the callback ran before a refusal is left open, so Seen is compared for whole
    // strings only. The NUL in a text must survive here, while StringOf cuts at it.
    if (Case.Whole) {
      EXPECT_EQ(Seen, Case.Subs);
      EXPECT_EQ(S.LocStrRef(F), -1);
    }
  }
}
