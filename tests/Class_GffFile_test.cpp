/*
 * Exercises the GFF reader against files assembled in memory and against fixture dialogs, then the
 * life of the document object and its nodes. TGffBuilder collects raw section bytes and Build
 * joins them behind a 56-byte header; Load wraps the result in a stream, and the tests compare the
 * result code and the tree under RootStruct. Damaged inputs start from a valid layout and alter a
 * word or two, so the expected code points at one check. Counts given to Struct must match the
 * fields and indices added afterwards, because the builder checks nothing.
 */
#include "Class_GffFile.h"
#include "Class_Stream.h"
#include "Header_KovaErrors.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// A GFF assembled section by section. Build lays the sections out behind the
// header in the given order and fills in the header from their sizes.
struct TGffBuilder
{
  std::string FileType = "UTC ";
  // Raw little-endian bytes of the six sections, in the order in which the header lists them.
  // Struct and field entries take 12 bytes and labels 16; the other three are plain byte blocks
  // addressed by byte offset.
  std::vector<uint8_t> Structs, Fields, Labels, Data, Indices, Lists;

  // DataWord changes meaning with Count: for one field it is the field's index, for several it is
  // a byte offset into Indices, where the field indices stand as 32-bit words. Tests pass -1 for a
  // struct without fields, since nothing is looked up then.
  TGffBuilder& Struct(uint32_t Id, int32_t DataWord, int32_t Count)
  {
    AppendLE32(Structs, Id);
    AppendLE32(Structs, static_cast<uint32_t>(DataWord));
    AppendLE32(Structs, static_cast<uint32_t>(Count));
    return *this;
  }
  // Word is the value itself for small types, a byte offset into Data for complex ones, a struct
  // index for gffStruct and a byte offset into Lists for gffList. Label is an index into Labels,
  // so several fields can name the same entry.
  TGffBuilder& Field(uint32_t Type, int32_t Label, uint32_t Word)
  {
    AppendLE32(Fields, Type);
    AppendLE32(Fields, static_cast<uint32_t>(Label));
    AppendLE32(Fields, Word);
    return *this;
  }
  TGffBuilder& Label(const std::string& Text)
  {
    std::string Padded = Text;
    // Labels have a fixed width of 16 bytes: a shorter text is padded with zeros and a longer one
    // is cut. Without this the later labels would no longer start at multiples of 16.
    Padded.resize(16, '\0');
    PutText(Labels, Padded);
    return *this;
  }

  // Order must name each of the six sections once. It moves the bytes only: the header keeps its
  // fixed sequence of offset and count pairs, so a reader that follows the offsets gets the same
  // tree from any order.
  std::vector<uint8_t> Build(std::array<int, 6> Order = {0, 1, 2, 3, 4, 5}) const
  {
    const std::vector<uint8_t>* Parts[6] = {&Structs, &Fields, &Labels, &Data, &Indices, &Lists};
    const uint32_t Units[6] = {12, 12, 16, 1, 1, 1};
    uint32_t Offsets[6] = {};
    std::vector<uint8_t> Body;
    for (int Which : Order) {
      // Offsets count from the start of the file, hence the 56 for the header: 4 + 4 bytes of
      // signature and 12 words of 4. With one struct, one field and one label in default order the
      // first four offsets are 56, 68, 80 and 96.
      Offsets[Which] = 56 + static_cast<uint32_t>(Body.size());
      Body.insert(Body.end(), Parts[Which]->begin(), Parts[Which]->end());
    }
    std::vector<uint8_t> Out;
    PutText(Out, FileType);
    PutText(Out, "V3.2");
    for (int i = 0; i < 6; ++i) {
      AppendLE32(Out, Offsets[i]);
      // The header counts entries for structs, fields and labels but bytes for the rest, so the
      // size is divided by the section's unit: 24 bytes of structs give 2, while 24 bytes of
      // indices stay 24.
      AppendLE32(Out, static_cast<uint32_t>(Parts[i]->size() / Units[i]));
    }
    Out.insert(Out.end(), Body.begin(), Body.end());
    return Out;
  }
};

// Header word k (0 = StructOffset ... 11 = ListIndicesCount).
void SetHeaderWord(std::vector<uint8_t>& File, int Word, uint32_t Value)
{
  // The word is written low byte first, after the 8 signature bytes. Word 7, the field data count,
  // therefore lands at bytes 36 to 39.
  for (int i = 0; i < 4; ++i)
    File[8 + 4 * Word + i] = static_cast<uint8_t>(Value >> (8 * i));
}

// The stream lives only for this call, so everything a test looks at afterwards must already have
// been read into Gff. A TGffFile may be loaded repeatedly this way; the earlier tree does not
// survive.
TResultCode Load(TGffFile& Gff, const std::vector<uint8_t>& Bytes, TGffReadMode Mode = rmFull)
{
  TMemoryStream Stream(Bytes);
  return Gff.LoadFromStream(&Stream, Mode);
}

// The top-level struct with one field of each kind that needs no field data.
TGffBuilder OneField(uint32_t Type, uint32_t Word)
{
  // With a field count of 1 the data word 0 is the index of field 0, so no index block is needed.
  // Structs that a caller appends are numbered from 1 upwards.
  TGffBuilder B;
  B.Struct(0, 0, 1).Field(Type, 0, Word).Label("Value");
  return B;
}

// A top-level struct with a single complex field whose value is Data.
TGffBuilder OneComplex(uint32_t Type, std::vector<uint8_t> Data, uint32_t Offset = 0)
{
  TGffBuilder B = OneField(Type, Offset);
  B.Data = std::move(Data);
  return B;
}

// Total is written as given and never checked against Subs, which lets a test declare a false
// size. The true value is 8 for StrRef and count plus 8 and the text length for each substring:
// one "abc" gives 8 + 8 + 3 = 19, in a block of 23 bytes with the size word itself.
std::vector<uint8_t> LocStringBytes(int32_t Total, int32_t StrRef,
                                    std::vector<std::pair<int32_t, std::string>> Subs)
{
  std::vector<uint8_t> Out;
  AppendLE32(Out, static_cast<uint32_t>(Total));
  AppendLE32(Out, static_cast<uint32_t>(StrRef));
  AppendLE32(Out, static_cast<uint32_t>(Subs.size()));
  for (const auto& [Key, Text] : Subs) {
    AppendLE32(Out, static_cast<uint32_t>(Key));
    AppendLE32(Out, static_cast<uint32_t>(Text.size()));
    PutText(Out, Text);
  }
  return Out;
}

// GetNext leads from the root through nested structs and lists until it returns null, so nodes at
// any depth are counted. Pred is a plain function pointer, which means that a lambda passed here
// must not capture anything.
int CountWhere(const TGffFile& Gff, bool (*Pred)(const TGffField&))
{
  int N = 0;
  for (const TGffField* F = Gff.RootStruct; F; F = F->GetNext())
    N += Pred(*F);
  return N;
}

} // namespace

// --- every result code of the reader, each from a small hand-made file -------

TEST(GffFileRead, ResultCodesOfDamagedFiles)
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
    std::vector<uint8_t> NotGff(56, 0);
    PutText(NotGff, "garbage");
    Cases.push_back({"no GFF signature", NotGff, rcNotGff});
  }
  // A struct count of 0 is not refused as such. The top-level struct is still looked up, right
  // behind the end of the file, and it is its field count that fails.
  Cases.push_back({"56 bytes, all counts 0", TGffBuilder().Build(), rcBadFieldCount});
  {
    auto F = TGffBuilder().Struct(0, -1, 0).Build();
    SetHeaderWord(F, 1, 2); // two structs claimed, one present
    Cases.push_back({"struct array past the end", F, rcTruncated});
  }
  {
    auto F = TGffBuilder().Struct(0, -1, 0).Build();
    SetHeaderWord(F, 7, 0xFFFFFFF0); // negative field data count
    Cases.push_back({"negative section count", F, rcTruncated});
  }
  {
    auto F = TGffBuilder().Struct(0, -1, 0).Build();
    SetHeaderWord(F, 0, 0xFFFFFFFC); // struct array at offset -4
    Cases.push_back({"negative section offset", F, rcTruncated});
  }
  Cases.push_back({"negative field count", TGffBuilder().Struct(0, 0, -1).Build(), rcBadFieldCount});
  {
    // Three field indices need 12 bytes of the index block and only 8 are there. The result is
    // rcBadFieldCount, not an index error, because the run as a whole does not fit.
    TGffBuilder B;
    B.Struct(0, 0, 3).Field(gffINT, 0, 1).Label("A");
    AppendLE32(B.Indices, 0);
    AppendLE32(B.Indices, 0); // the third index is missing
    Cases.push_back({"field index run past its block", B.Build(), rcBadFieldCount});
  }
  {
    TGffBuilder B;
    // 0x40000000 indices of 4 bytes make exactly 2^32, which is 0 in 32 bits. A size check done in
    // 32-bit arithmetic would let this count through.
    B.Struct(0, 0, 0x40000000).Field(gffINT, 0, 1).Label("A");
    AppendLE32(B.Indices, 0);
    Cases.push_back({"field count larger than the file", B.Build(), rcBadFieldCount});
  }
  // Index 2 in an array of one field lies beyond even the entry just past the end, so it is
  // refused before anything is read from it. Index 1 takes a different path, covered further down.
  Cases.push_back({"field index beyond the array",
                   TGffBuilder().Struct(0, 2, 1).Field(gffINT, 0, 1).Label("A").Build(), rcBadFieldIndex});
  Cases.push_back({"negative field index",
                   TGffBuilder().Struct(0, -1, 1).Field(gffINT, 0, 1).Label("A").Build(), rcBadFieldIndex});
  // 0x15555556 * 12 is 2^32 + 8, so a 32-bit byte offset would come out as 8 and look like a place
  // inside the array.
  Cases.push_back({"huge field index that wraps in 32 bits",
                   TGffBuilder().Struct(0, 0x15555556, 1).Field(gffINT, 0, 1).Label("A").Build(),
                   rcBadFieldIndex});
  Cases.push_back({"field entry just past the array reads -1 as label index",
                   TGffBuilder().Struct(0, 1, 1).Field(gffINT, 0, 1).Label("A").Build(), rcBadLabelIndex});
  // The whole 32-bit id has to be compared: 256 has a zero low byte and would turn into type 0 if
  // it were cut to one byte. An unknown type is reported with the same code as a bad field index.
  for (uint32_t Type : {16u, 300u, 256u, 0xFFFFFFFFu})
    Cases.push_back({"a field type id the format does not have",
                     TGffBuilder().Struct(0, 0, 1).Field(Type, 0, 1).Label("A").Build(), rcBadFieldIndex});
  Cases.push_back({"label index equal to the label count",
                   TGffBuilder().Struct(0, 0, 1).Field(gffINT, 1, 1).Label("A").Build(), rcBadLabelIndex});
  Cases.push_back(
      {"struct index -1", OneField(gffStruct, 0xFFFFFFFF).Struct(0, -1, 0).Build(), rcBadStructIndex});
  Cases.push_back(
      {"struct index past the array", OneField(gffStruct, 3).Struct(0, -1, 0).Build(), rcBadStructIndex});
  // Two structs exist, so index 2 equals the count and is not rejected as an index, unlike 3
  // above. Its entry reads as -1 and the field count fails instead.
  Cases.push_back({"struct entry just past the array: count -1",
                   OneField(gffStruct, 2).Struct(0, -1, 0).Build(), rcBadFieldCount});
  Cases.push_back({"struct that contains itself", OneField(gffStruct, 0).Build(), rcBadStructIndex});
  {
    // Struct 1 holds a list whose element is struct 1 again.
    TGffBuilder B;
    // Struct 0 refers to struct 1 through field 0. Struct 1 has one field, number 1, a list at
    // offset 0 whose two words say one element, struct 1.
    B.Struct(0, 0, 1).Struct(7, 1, 1).Field(gffStruct, 0, 1).Field(gffList, 1, 0).Label("S").Label("L");
    AppendLE32(B.Lists, 1);
    AppendLE32(B.Lists, 1);
    Cases.push_back({"cycle through a list", B.Build(), rcBadStructIndex});
  }
  {
    // 40 structs, each with two fields that both refer to the next: 2^40
    // nodes if every reference were read out.
    TGffBuilder B;
    B.Label("A").Label("B");
    for (int s = 0; s < 40; ++s) {
      // Each struct uses two index words of 4 bytes, so struct s starts at byte 8 * s of the index
      // block and its fields are 2s and 2s + 1. No struct contains itself here, so a check for
      // cycles alone would not stop the doubling.
      B.Struct(0, 8 * s, 2);
      B.Field(gffStruct, 0, static_cast<uint32_t>(s + 1)).Field(gffStruct, 1, static_cast<uint32_t>(s + 1));
      AppendLE32(B.Indices, static_cast<uint32_t>(2 * s));
      AppendLE32(B.Indices, static_cast<uint32_t>(2 * s + 1));
    }
    B.Struct(0, -1, 0);
    Cases.push_back({"shared structs that multiply without end", B.Build(), rcBadStructIndex});
  }
  // The limit on nesting lies somewhere between the two depths. The test fixes that 100 must pass
  // and 300 must not, and leaves the exact value to the reader.
  for (const auto& [Depth, Expected] : {std::pair{100, rcOK}, std::pair{300, rcBadStructIndex}}) {
    // Struct s holds one struct field that refers to struct s + 1: nesting
    // far deeper than any real file is refused before the stack runs out.
    TGffBuilder B;
    B.Label("Next");
    for (int s = 0; s < Depth; ++s)
      B.Struct(0, s, 1).Field(gffStruct, 0, static_cast<uint32_t>(s + 1));
    B.Struct(0, -1, 0);
    Cases.push_back({Depth == 100 ? "100 nested structs" : "300 nested structs", B.Build(), Expected});
  }
  {
    TGffBuilder B = OneField(gffList, 0);
    B.Struct(0, -1, 0);
    AppendLE32(B.Lists, 1);
    AppendLE32(B.Lists, 0xFFFFFFFF);
    Cases.push_back({"list element -1", B.Build(), rcBadStructIndex});
  }
  // The list block is empty, so offset 4 lies past its end. Offset 0 would equal the block's size,
  // which is accepted as a list without elements.
  Cases.push_back({"list offset beyond the block", OneField(gffList, 4).Build(), rcBadListOffset});
  Cases.push_back({"negative list offset", OneField(gffList, 0xFFFFFFFF).Build(), rcBadListOffset});
  {
    TGffBuilder B = OneField(gffList, 0);
    // 0x7FFFFFFF elements of 4 bytes wrap to -4 in signed 32 bits, so the count has to be compared
    // without that multiplication overflowing.
    AppendLE32(B.Lists, 0x7FFFFFFF);
    Cases.push_back({"list count larger than its block", B.Build(), rcBadListOffset});
  }
  // Offset 0 in an empty block equals its size, and that boundary is allowed for complex values
  // too. One step beyond it is an error, as the offset 9 in a block of 8 bytes shows.
  Cases.push_back(
      {"an INT64 at the end of an empty field data block", OneComplex(gffINT64, {}).Build(), rcOK});
  Cases.push_back({"a void at the end of an empty field data block", OneComplex(gffVoid, {}).Build(), rcOK});
  Cases.push_back({"data offset beyond the block",
                   OneComplex(gffINT64, std::vector<uint8_t>(8, 0), 9).Build(), rcBadDataOffset});
  Cases.push_back({"negative data offset", OneComplex(gffString, {}, 0xFFFFFFF0).Build(), rcBadDataOffset});
  // The length word is 0x40000000, about 1 GiB. A length greater than the whole block is refused,
  // while a smaller one that merely runs past the end is tolerated, as the tests of "Short" and of
  // the void show.
  Cases.push_back({"text length larger than the block", OneComplex(gffString, Bytes({0, 0, 0, 0x40})).Build(),
                   rcBadDataOffset});
  Cases.push_back({"void length larger than the block", OneComplex(gffVoid, Bytes({0, 0, 0, 0x40})).Build(),
                   rcBadDataOffset});
  {
    auto Loc = LocStringBytes(8, -1, {});
    Loc[8] = 0xFF;
    Loc[9] = 0xFF;
    Loc[10] = 0xFF;
    Loc[11] = 0x7F; // 2^31 - 1 substrings in a 12-byte block
    Cases.push_back(
        {"loc string count larger than the block", OneComplex(gffLocString, Loc).Build(), rcBadDataOffset});
  }
  {
    // 19 is the correct size for "abc", so the damage is confined to the length word at bytes 16
    // to 19: it becomes 0x00100000.
    auto Loc = LocStringBytes(19, -1, {{0, "abc"}});
    Loc[16] = 0x00;
    Loc[17] = 0x00;
    Loc[18] = 0x10; // substring length 1 MiB
    Cases.push_back({"loc substring length larger than the block", OneComplex(gffLocString, Loc).Build(),
                     rcBadDataOffset});
  }
  // Four is added to the declared size for the size word itself, so -5 ends up as -1.
  Cases.push_back({"loc string total size -5", OneComplex(gffLocString, LocStringBytes(-5, -1, {})).Build(),
                   rcBadLocString});
  {
    // The keys differ and the texts are not empty, so that each substring stands for an entry of
    // its own; an empty one would add none.
    std::vector<std::pair<int32_t, std::string>> Subs;
    for (int Key = 0; Key < 257; ++Key)
      Subs.emplace_back(Key, "x");
    Cases.push_back(
        {"257 languages", OneComplex(gffLocString, LocStringBytes(0, -1, Subs)).Build(), rcBadLocString});
  }

  for (const auto& C : Cases) {
    TGffFile Gff;
    EXPECT_EQ(Load(Gff, C.File), C.Expected) << C.What;
    // Loaded must agree with the result code in both directions: a refused file may leave a
    // partial tree, and this flag tells a caller not to use it.
    EXPECT_EQ(Gff.Loaded, C.Expected == rcOK) << C.What;
  }

  TGffFile Gff;
  EXPECT_EQ(Gff.LoadFromStream(nullptr), rcNoStream);
  EXPECT_FALSE(Gff.Loaded);
}

// --- sharing: admitted within bounds, refused beyond them --------------------------

namespace {

// A top-level struct of Count fields of one type, all with the data word Word.
TGffBuilder ManyFields(uint32_t Type, int Count, uint32_t Word = 0)
{
  TGffBuilder B;
  B.Struct(0, 0, Count).Label("V");
  for (int i = 0; i < Count; ++i) {
    B.Field(Type, 0, Word);
    AppendLE32(B.Indices, static_cast<uint32_t>(i));
  }
  return B;
}

// A list of Count elements; Shared makes them all struct 1, a struct of
// three fields, otherwise each is an empty struct of its own.
TGffBuilder ListOf(int Count, bool Shared)
{
  TGffBuilder B;
  B.Struct(0, 0, 1).Field(gffList, 0, 0).Label("List");
  AppendLE32(B.Lists, static_cast<uint32_t>(Count));
  for (int i = 0; i < Count; ++i)
    AppendLE32(B.Lists, static_cast<uint32_t>(Shared ? 1 : i + 1));
  if (Shared) {
    // Data word 0 is a byte offset here, as the struct has three fields, and leads to the indices
    // 1, 2 and 3. The root has one field and uses its 0 directly, so the two do not collide.
    B.Struct(5, 0, 3).Label("A");
    for (uint32_t k = 1; k <= 3; ++k) {
      B.Field(gffINT, 1, k);
      AppendLE32(B.Indices, k);
    }
  } else {
    for (int i = 0; i < Count; ++i)
      B.Struct(static_cast<uint32_t>(i), -1, 0);
  }
  return B;
}

} // namespace

// What counts is the repetition, not the size: 600,000 separate structs pass, since the file pays
// for each of them. Sharing is admitted up to a bound, so 100 copies of 100 KB, some 10 MB, load
// while 10,000 do not.
TEST(GffFileRead, SharedDataIsAdmittedWithinItsBoundsOnly)
{
  struct Case
  {
    const char* What;
    std::vector<uint8_t> File;
    TResultCode Expected;
  };
  std::vector<Case> Cases;
  Cases.push_back({"2,000 elements sharing one struct", ListOf(2000, true).Build(), rcOK});
  Cases.push_back(
      {"600,000 elements of their own, more than sharing may add", ListOf(600000, false).Build(), rcOK});
  {
    // 10,000 fields pointing at one value of 100 KB would hold 1 GB.
    std::vector<uint8_t> Text;
    AppendLE32(Text, 100000);
    Text.resize(Text.size() + 100000, 'x');
    TGffBuilder Strings = ManyFields(gffString, 10000);
    Strings.Data = Text;
    Cases.push_back({"10,000 fields sharing a string of 100 KB", Strings.Build(), rcBadDataOffset});
    TGffBuilder Voids = ManyFields(gffVoid, 10000);
    Voids.Data = Text;
    Cases.push_back({"10,000 fields sharing a void of 100 KB", Voids.Build(), rcBadDataOffset});
    TGffBuilder Locs = ManyFields(gffLocString, 10000);
    // 100016 is the true size: 8 for StrRef and count, 8 for key and length, 100,000 for the text.
    Locs.Data = LocStringBytes(100016, -1, {{0, std::string(100000, 'x')}});
    Cases.push_back({"10,000 fields sharing a loc string of 100 KB", Locs.Build(), rcBadDataOffset});
    TGffBuilder Few = ManyFields(gffString, 100);
    Few.Data = Text;
    Cases.push_back({"100 fields sharing a string of 100 KB", Few.Build(), rcOK});
  }
  {
    // 5,000 fields asking for 100,000 substrings each.
    TGffBuilder Empty = ManyFields(gffLocString, 5000);
    // Empty substrings leave nothing in the tree, so a bound on stored bytes alone would never
    // trip. Reading them would still mean 5,000 * 100,000 = 500 million key and length pairs, and
    // that work has to be charged as well.
    Empty.Data = LocStringBytes(8 + 8 * 100000, -1, std::vector<std::pair<int32_t, std::string>>(100000));
    Cases.push_back(
        {"a loc string of 100,000 empty substrings shared by 5,000 fields", Empty.Build(), rcBadDataOffset});
  }
  for (const auto& C : Cases) {
    TGffFile Gff;
    EXPECT_EQ(Load(Gff, C.File), C.Expected) << C.What;
  }
}

TEST(GffFileRead, OneSharingBudgetServesManyTrees)
{
  // The resources of one container share one allowance: once a hostile one
  // has spent it, the next that shares is refused at once, while a tree that
  // shares nothing is still read whole.
  const std::vector<uint8_t> Hostile = ListOf(200000, true).Build();
  const std::vector<uint8_t> Modest = ListOf(2000, true).Build();
  const std::vector<uint8_t> Plain = ListOf(2000, false).Build();
  // File object and stream are new for each call, so the budget behind Sharing is the one thing
  // carried from one read to the next.
  const auto Read = [](const std::vector<uint8_t>& Bytes, TGffSharingBudget* Sharing) {
    TMemoryStream Stream(Bytes);
    TGffFile Gff;
    return Gff.LoadFromStream(&Stream, rmFull, Sharing);
  };
  // The order of the four reads matters: the same Modest bytes pass before Hostile has used up the
  // budget and fail after it. Plain comes last to show that an exhausted budget does not touch a
  // tree without shared structs.
  TGffSharingBudget Sharing;
  EXPECT_EQ(Read(Modest, &Sharing), rcOK);
  EXPECT_GT(Sharing.Spent, 0);
  EXPECT_EQ(Read(Hostile, &Sharing), rcBadStructIndex);
  EXPECT_EQ(Read(Modest, &Sharing), rcBadStructIndex);
  EXPECT_EQ(Read(Plain, &Sharing), rcOK);
  // Without one, each tree has an allowance of its own.
  EXPECT_EQ(Read(Modest, nullptr), rcOK);
}

// --- values ------------------------------------------------------------------

TEST(GffFileRead, SimpleValuesKeepTheBitsOfTheirWidth)
{
  TGffBuilder B;
  B.Struct(0, 0, 7);
  // Words and Types pair up by position. The narrow types carry set bits above their width, which
  // must be dropped: 0xABCD8001 as a WORD is 0x8001, and 0x12348001 as a SHORT is 0x8001 taken as
  // signed, -32767. 0x3FC00000 is the bit pattern of 1.5f.
  const uint32_t Words[7] = {0xFFFFFF80, 0xFFFFFF80, 0xABCD8001, 0x12348001,
                             0xFFFFFFFF, 0xFFFFFFFF, 0x3FC00000};
  const uint32_t Types[7] = {gffBYTE, gffCHAR, gffWORD, gffSHORT, gffDWORD, gffINT, gffFLOAT};
  for (int i = 0; i < 7; ++i) {
    B.Field(Types[i], i, Words[i]).Label("F" + std::to_string(i));
    AppendLE32(B.Indices, static_cast<uint32_t>(i));
  }
  TGffFile Gff;
  ASSERT_EQ(Load(Gff, B.Build()), rcOK);
  auto Get = [&](int i) { return Gff.RootStruct->GetChild(i); };
  EXPECT_EQ(Get(0)->GetAsInteger(), 128);
  EXPECT_EQ(Get(1)->GetAsInteger(), -128);
  EXPECT_EQ(Get(2)->GetAsInteger(), 0x8001);
  EXPECT_EQ(Get(3)->GetAsInteger(), -32767);
  EXPECT_EQ(Get(4)->GetAsDWord(), 0xFFFFFFFFu);
  EXPECT_EQ(Get(5)->GetAsInteger(), -1);
  EXPECT_EQ(Get(6)->GetAsFloat(), 1.5f);
}

TEST(GffFileRead, ComplexValues)
{
  TGffBuilder B;
  B.Struct(0, 0, 7);
  // The field count so far serves as field index and label index at once, and the size of Data
  // before the insertion is the value's offset. Both must be taken before anything is appended.
  // The seven calls below match the count given to Struct.
  auto Add = [&](uint32_t Type, const std::string& Label, const std::vector<uint8_t>& Value) {
    const int i = static_cast<int>(B.Fields.size() / 12);
    B.Field(Type, i, static_cast<uint32_t>(B.Data.size())).Label(Label);
    B.Data.insert(B.Data.end(), Value.begin(), Value.end());
    AppendLE32(B.Indices, static_cast<uint32_t>(i));
  };
  Add(gffINT64, "Big", Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  // The declared length is 4, but the text ends at its first zero byte, so 'c' is dropped.
  Add(gffString, "Cut", Bytes({4, 0, 0, 0, 'a', 'b', 0, 'c'}));
  // A ResRef has a length of one byte, not four. It declares 20 characters and 16 are kept, 'a' to
  // 'p'.
  std::vector<uint8_t> ResRef = {20};
  for (int i = 0; i < 20; ++i)
    ResRef.push_back(static_cast<uint8_t>('a' + i));
  Add(gffResRef, "Long", ResRef);
  Add(gffLocString, "Loc", LocStringBytes(32, 77, {{8, "hola"}, {1, ""}, {0, "hi"}}));
  Add(gffVoid, "Raw", Bytes({3, 0, 0, 0, 0x41, 0x00, 0x42}));
  Add(gffDOUBLE, "Dbl", Bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
  // A text running past the end of the block holds what is there.
  Add(gffString, "Short", Bytes({9, 0, 0, 0, 'x', 'y'}));

  TGffFile Gff;
  ASSERT_EQ(Load(Gff, B.Build()), rcOK);
  const TGffField* Root = Gff.RootStruct;
  EXPECT_EQ(Root->FindField("Big")->GetAsString(), "-2");
  EXPECT_EQ(Root->FindField("Cut")->Data.Str, "ab");
  EXPECT_EQ(Root->FindField("Long")->Data.ResRef, "abcdefghijklmnop");
  const TGffField* Loc = Root->FindField("Loc");
  EXPECT_EQ(Loc->LocString().StrRef, 77);
  ASSERT_EQ(Loc->LocString().Count(), 2) << "an empty substring adds no entry";
  // GetLanguage goes by position and GetString by language key. The first entry in file order is
  // key 8, while GetString(0) finds "hi", which stands last.
  EXPECT_EQ(Loc->LocString().GetLanguage(0), 8);
  EXPECT_EQ(Loc->LocString().GetString(0), "hi");
  EXPECT_EQ(Loc->DataOffset, 37) << "8 + 8 + 21 bytes before it";
  EXPECT_EQ(Root->FindField("Raw")->Data.Void, Bytes({0x41, 0x00, 0x42}));
  EXPECT_EQ(Root->FindField("Dbl")->GetAsFloat(), 1.5f);
  EXPECT_EQ(Root->FindField("Short")->Data.Str, "xy");
}

// The declared length 5 does not exceed the block of 6 bytes, so it is accepted although 2 bytes
// remain. A void keeps its length and is filled with zeros, whereas a string is shortened.
TEST(GffFileRead, VoidRunningPastTheBlockKeepsItsLength)
{
  TGffFile Gff;
  ASSERT_EQ(Load(Gff, OneComplex(gffVoid, Bytes({5, 0, 0, 0, 0xAA, 0xBB})).Build()), rcOK);
  EXPECT_EQ(Gff.RootStruct->GetChild(0)->Data.Void, Bytes({0xAA, 0xBB, 0, 0, 0}));
}

// --- tree shape ---------------------------------------------------------------

TEST(GffFileRead, StructsAndLists)
{
  // Root: Inner (struct 1, one field) and Items (a list of structs 2 and 1).
  TGffBuilder B;
  B.Struct(0xFFFFFFFF, 0, 2).Struct(11, 2, 1).Struct(22, -1, 0);
  B.Field(gffStruct, 0, 1).Field(gffList, 1, 0).Field(gffBYTE, 2, 9);
  B.Label("Inner").Label("Items").Label("Flag");
  AppendLE32(B.Indices, 0);
  AppendLE32(B.Indices, 1);
  // One list at offset 0: the count 2, then the struct indices 2 and 1. Struct 1 is thus reached
  // twice, here and through Inner.
  for (uint32_t W : {2u, 2u, 1u})
    AppendLE32(B.Lists, W);

  TGffFile Gff;
  ASSERT_EQ(Load(Gff, B.Build()), rcOK);
  const TGffField* Root = Gff.RootStruct;
  EXPECT_EQ(Root->StructId, -1);
  ASSERT_EQ(Root->Count(), 2);
  const TGffField* Inner = Root->GetChild(0);
  EXPECT_EQ(Inner->FieldType, gffStruct);
  EXPECT_EQ(Inner->StructId, 11);
  ASSERT_EQ(Inner->Count(), 1) << "one field: its index is the struct's data word";
  EXPECT_EQ(Inner->GetChild(0)->GetAsInteger(), 9);
  const TGffField* Items = Root->GetChild(1);
  ASSERT_EQ(Items->Count(), 2);
  EXPECT_TRUE(Items->GetChild(0)->Label.empty());
  EXPECT_EQ(Items->GetChild(0)->StructId, 22);
  EXPECT_EQ(Items->GetChild(0)->StructIndex, 2);
  EXPECT_EQ(Items->GetChild(1)->StructId, 11);
  EXPECT_EQ(Items->GetChild(1)->GetChild(0)->Label, "Flag") << "a shared struct is read for each reference";
}

// The header offsets alone may decide where a section is read. A reader that assumed the usual
// sequence would pass InOrder and fail on the other two.
TEST(GffFileRead, SectionsAreTakenFromTheirHeaderOffsets)
{
  TGffBuilder B;
  B.Struct(5, 0, 2).Struct(6, 2, 1);
  B.Field(gffString, 0, 0).Field(gffList, 1, 0).Field(gffINT, 2, 0xFFFFFFFE);
  B.Label("Name").Label("List").Label("N");
  B.Data = Bytes({3, 0, 0, 0, 'a', 'b', 'c'});
  AppendLE32(B.Indices, 0);
  AppendLE32(B.Indices, 1);
  AppendLE32(B.Lists, 1);
  AppendLE32(B.Lists, 1);

  TGffFile InOrder, Reversed, Shuffled;
  ASSERT_EQ(Load(InOrder, B.Build()), rcOK);
  ASSERT_EQ(Load(Reversed, B.Build({5, 4, 3, 2, 1, 0})), rcOK);
  ASSERT_EQ(Load(Shuffled, B.Build({3, 0, 5, 1, 4, 2})), rcOK);
  for (TGffFile* Gff : {&Reversed, &Shuffled}) {
    EXPECT_EQ(Gff->RootStruct->FindField("Name")->Data.Str, "abc");
    EXPECT_EQ(Gff->RootStruct->FindField("List")->GetChild(0)->StructId, 6);
    EXPECT_EQ(Gff->RootStruct->FindField("List")->GetChild(0)->GetChild(0)->GetAsInteger(), -2);
  }
}

// This fixes the boundary that the damaged-file cases rely on: offset equal to size is the last
// one accepted. Both blocks are covered, the empty list block at 0 and the 5 bytes of field data
// at 5.
TEST(GffFileRead, OffsetEqualToTheBlockSizeReadsMinusOne)
{
  // A list offset equal to the block's size is accepted; its count reads as -1: no elements.
  TGffFile Gff;
  ASSERT_EQ(Load(Gff, OneField(gffList, 0).Build()), rcOK);
  EXPECT_EQ(Gff.RootStruct->GetChild(0)->Count(), 0);
  // Likewise a string at the end of the field data: length -1, an empty text.
  TGffFile Text;
  ASSERT_EQ(Load(Text, OneComplex(gffString, Bytes({1, 0, 0, 0, 'a'}), 5).Build()), rcOK);
  EXPECT_EQ(Text.RootStruct->GetChild(0)->Data.Str, "");
}

TEST(GffFileRead, FailedLoadIsClearedAndNotLoaded)
{
  TGffFile Gff;
  TGffBuilder Good;
  Good.FileType = "ARE ";
  Good.Struct(0, 0, 1).Field(gffINT, 0, 5).Label("Keep");
  ASSERT_EQ(Load(Gff, Good.Build()), rcOK);
  EXPECT_TRUE(Gff.Loaded);
  EXPECT_EQ(Gff.FileType, "ARE ");
  EXPECT_EQ(Gff.Version, "V3.2");

  TGffBuilder Bad;
  Bad.Struct(0, 0, 2).Field(gffINT, 0, 1).Label("First");
  AppendLE32(Bad.Indices, 0);
  // There is one field, so index 4 fails at the second child after the first has been read.
  AppendLE32(Bad.Indices, 4);
  ASSERT_EQ(Load(Gff, Bad.Build()), rcBadFieldIndex);
  EXPECT_FALSE(Gff.Loaded);
  EXPECT_EQ(Gff.RootStruct->FindField("Keep"), nullptr) << "nothing of the first file is left";
  // The partial tree stays readable after the failure. The child for the bad index already exists,
  // with a placeholder label and an invalid type, so code that walks such a tree can meet
  // gffINVALID.
  ASSERT_EQ(Gff.RootStruct->Count(), 2);
  EXPECT_EQ(Gff.RootStruct->GetChild(0)->Label, "First");
  EXPECT_EQ(Gff.RootStruct->GetChild(1)->Label, "UNLABELED");
  EXPECT_EQ(Gff.RootStruct->GetChild(1)->FieldType, gffINVALID);
}

// --- read modes -----------------------------------------------------------------

TEST(GffFileRead, TopLevelModeLeavesListsEmpty)
{
  NEED_FIXTURES();
  TGffFile Gff;
  ASSERT_EQ(Load(Gff, ReadFixture("dlg/ta_dibbler.dlg"), rmTopLevel), rcOK);
  EXPECT_EQ(Gff.ReadMode, rmTopLevel);
  for (const char* Name : {"EntryList", "ReplyList", "StartingList"}) {
    const TGffField* List = Gff.RootStruct->FindField(Name, gffList);
    ASSERT_NE(List, nullptr) << Name;
    EXPECT_EQ(List->Count(), 0) << Name;
  }
  TGffFile Odd;
  // 9 is no named mode. It falls back to the narrowest tree reading, so lists are present but have
  // no elements.
  ASSERT_EQ(Load(Odd, ReadFixture("dlg/ta_dibbler.dlg"), static_cast<TGffReadMode>(9)), rcOK);
  EXPECT_EQ(Odd.RootStruct->FindField("EntryList")->Count(), 0) << "an unknown mode reads the top level";
}

TEST(GffFileRead, CharacterModeReadsTheFourListsOnly)
{
  // Root: ClassList (list of struct 1) and ItemList (list of struct 1);
  // struct 1 holds a nested list "Spells" of struct 2 and a "FeatList" of struct 2.
  TGffBuilder B;
  B.FileType = "BIC ";
  B.Struct(0, 0, 2).Struct(1, 8, 2).Struct(2, -1, 0);
  B.Field(gffList, 0, 0).Field(gffList, 1, 0).Field(gffList, 2, 8).Field(gffList, 3, 8);
  B.Label("ClassList").Label("ItemList").Label("Spells").Label("featlist");
  for (uint32_t W : {0u, 1u, 2u, 3u})
    AppendLE32(B.Indices, W);
  // Two lists of one element: struct 1 at byte 0 and struct 2 at byte 8. ClassList and ItemList
  // both point at the first, so the different outcome can come only from their labels.
  for (uint32_t W : {1u, 1u, 1u, 2u})
    AppendLE32(B.Lists, W);

  TGffFile Gff;
  ASSERT_EQ(Load(Gff, B.Build(), rmCharacter), rcOK);
  // Lookup ignores case, here and for "FeatList" against the stored "featlist". The same holds for
  // the labels that character mode compares, since that list is read despite its spelling.
  const TGffField* Classes = Gff.RootStruct->FindField("classlist");
  ASSERT_EQ(Classes->Count(), 1);
  const TGffField* Element = Classes->GetChild(0);
  EXPECT_EQ(Element->FindField("Spells")->Count(), 0) << "not one of the four labels";
  EXPECT_EQ(Element->FindField("FeatList")->Count(), 1);
  EXPECT_EQ(Gff.RootStruct->FindField("ItemList")->Count(), 0);

  TGffFile Full;
  ASSERT_EQ(Load(Full, B.Build(), rmFull), rcOK);
  EXPECT_EQ(Full.RootStruct->FindField("ItemList")->GetChild(0)->FindField("Spells")->Count(), 1);
}

// The root is declared without fields, so both children come from the reader itself: it takes two
// loc strings lying back to back at the start of the field data and gives them their labels.
TEST(GffFileRead, NamesModeReadsTheFirstTwoLocStrings)
{
  TGffBuilder B;
  B.FileType = "BIC ";
  B.Struct(0, -1, 0);
  auto First = LocStringBytes(17, -1, {{0, "Tam"}});
  auto Last = LocStringBytes(19, 12, {{1, "Lynn"}});
  B.Data = First;
  B.Data.insert(B.Data.end(), Last.begin(), Last.end());
  TGffFile Gff;
  ASSERT_EQ(Load(Gff, B.Build(), rmNames), rcOK);
  EXPECT_TRUE(Gff.Loaded);
  ASSERT_EQ(Gff.RootStruct->Count(), 2);
  EXPECT_EQ(Gff.RootStruct->GetChild(0)->Label, "FirstName");
  EXPECT_EQ(Gff.RootStruct->GetChild(0)->LocString().GetString(0), "Tam");
  EXPECT_EQ(Gff.RootStruct->GetChild(1)->Label, "LastName");
  EXPECT_EQ(Gff.RootStruct->GetChild(1)->LocString().GetString(1), "Lynn");
  EXPECT_EQ(Gff.RootStruct->GetChild(1)->LocString().StrRef, 12);
}

// The result comes from the size word and says nothing about how far the stream moved: 100 gives
// 104 while 12 + 8 + 2 = 22 bytes were read. At 0x7FFFFFFF the addition wraps to a negative
// number, which callers have to expect.
TEST(GffLocStringRead, ReturnsTheDeclaredSizePlusFour)
{
  TGffLocString Loc;
  EXPECT_EQ(Loc.ReadFromStream(nullptr), 0);
  TMemoryStream S(LocStringBytes(100, 5, {{2, "ab"}}));
  EXPECT_EQ(Loc.ReadFromStream(&S), 104) << "the declared size, not the bytes read";
  EXPECT_EQ(S.GetPosition(), 22);
  EXPECT_EQ(Loc.StrRef, 5);
  EXPECT_EQ(Loc.GetString(2), "ab");
  TMemoryStream Wrap(LocStringBytes(0x7FFFFFFF, -1, {}));
  EXPECT_LT(TGffLocString().ReadFromStream(&Wrap), 1) << "32-bit arithmetic";
}

// --- the fixture dialogs --------------------------------------------------------

TEST(GffFileRead, EveryFixtureDialogLoads)
{
  NEED_FIXTURES();
  const auto Files = FixtureFiles("dlg");
  // Without a lower bound the loop would pass on an empty folder without loading a single dialog.
  ASSERT_GE(Files.size(), 11u);
  for (const auto& Name : Files) {
    TGffFile Gff;
    EXPECT_EQ(Load(Gff, ReadFixture("dlg/" + Name)), rcOK) << Name;
    EXPECT_EQ(Gff.FileType, "DLG ") << Name;
    EXPECT_EQ(Gff.Version, "V3.2") << Name;
    EXPECT_NE(Gff.RootStruct->FindField("EntryList", gffList), nullptr) << Name;
  }
}

TEST(GffFileRead, FixtureDialogsHoldWhatTheirReadmeSays)
{
  NEED_FIXTURES();
  auto IsLink = [](const TGffField& F) { return F.Label == "IsChild" && F.GetAsInteger() == 1; };
  auto IsParams = [](const TGffField& F) {
    return F.IsList() && (F.Label == "ConditionParams" || F.Label == "ActionParams");
  };
  struct Expect
  {
    const char* File;
    int Links;
    int ParamLists;
  };
  for (const Expect& E : {Expect{"1to4.dlg", 0, 0}, Expect{"ta_dibbler.dlg", 1, 11},
                          Expect{"legionmerch.dlg", 1, 0}, Expect{"pgs_messenger.dlg", 3, 0},
                          Expect{"kpb_banker.dlg", 35, 0}, Expect{"ta_dibbler_params.dlg", 1, 11}}) {
    TGffFile Gff;
    ASSERT_EQ(Load(Gff, ReadFixture(std::string("dlg/") + E.File)), rcOK) << E.File;
    EXPECT_EQ(CountWhere(Gff, IsLink), E.Links) << E.File;
    EXPECT_EQ(CountWhere(Gff, IsParams), E.ParamLists) << E.File;
  }

  TGffFile Small;
  ASSERT_EQ(Load(Small, ReadFixture("dlg/1to4.dlg")), rcOK);
  // StructId is signed, so the id 0xFFFFFFFF is held as -1 and has to be cast back for the
  // comparison.
  EXPECT_EQ(static_cast<uint32_t>(Small.RootStruct->StructId), 0xFFFFFFFFu);
  EXPECT_EQ(Small.RootStruct->FindField("EntryList")->Count(), 1);

  for (const char* Name : {"wheelbarrow.dlg", "shroom1.dlg"}) {
    TGffFile Gff;
    ASSERT_EQ(Load(Gff, ReadFixture(std::string("dlg/") + Name)), rcOK);
    EXPECT_GT(CountWhere(Gff, IsParams), 0) << Name;
  }
}

TEST(GffFileRead, ParameterListsOfTheThirdPartyWriter)
{
  NEED_FIXTURES();
  TGffFile Gff;
  ASSERT_EQ(Load(Gff, ReadFixture("dlg/ta_dibbler_params.dlg")), rcOK);
  const TGffField* Action = nullptr;
  const TGffField* Condition = nullptr;
  // The first list with elements wins in each case, in the order of the walk. Empty parameter
  // lists are passed over, as they would leave no Key or Value to compare.
  for (const TGffField* F = Gff.RootStruct; F; F = F->GetNext()) {
    if (!Action && F->Label == "ActionParams" && F->Count() > 0)
      Action = F;
    if (!Condition && F->Label == "ConditionParams" && F->Count() > 0)
      Condition = F;
  }
  ASSERT_NE(Action, nullptr);
  ASSERT_EQ(Action->Count(), 1);
  EXPECT_EQ(Action->GetChild(0)->FindField("Key")->Data.Str, "store");
  EXPECT_EQ(Action->GetChild(0)->FindField("Value")->Data.Str, "ta_dibbler_store");
  ASSERT_NE(Condition, nullptr);
  ASSERT_EQ(Condition->Count(), 2);
  EXPECT_EQ(Condition->GetChild(0)->FindField("Key")->Data.Str, "gold");
  EXPECT_EQ(Condition->GetChild(0)->FindField("Value")->Data.Str, "50");
  EXPECT_EQ(Condition->GetChild(1)->FindField("Key")->Data.Str, "item");
  EXPECT_EQ(Condition->GetChild(1)->FindField("Value")->Data.Str, "nw_it_gold001");
}

TEST(GffFileRead, FixtureLanguagesAndAccentedText)
{
  NEED_FIXTURES();
  // A set folds the many repeats of a language into one key, so the comparison below also fails if
  // a dialog holds any language besides the two.
  auto Keys = [](const TGffFile& Gff) {
    std::set<int32_t> Out;
    for (const TGffField* F = Gff.RootStruct; F; F = F->GetNext())
      if (F->FieldType == gffLocString)
        for (const auto& E : F->LocString().Entries())
          Out.insert(E.Lang);
    return Out;
  };
  for (const char* Name : {"v_cocinero.dlg", "v_tabernero.dlg", "kpb_banker.dlg"}) {
    TGffFile Gff;
    ASSERT_EQ(Load(Gff, ReadFixture(std::string("dlg/") + Name)), rcOK);
    EXPECT_EQ(Keys(Gff), (std::set<int32_t>{0, 8})) << Name << ": English and Spanish";
  }
  TGffFile Carpa;
  ASSERT_EQ(Load(Carpa, ReadFixture("dlg/carpa_chat.dlg")), rcOK);
  bool Found = false;
  for (const TGffField* F = Carpa.RootStruct; F; F = F->GetNext())
    if (F->FieldType == gffLocString && F->LocString().GetString(0).find("des\xE1rmala") != std::string::npos)
      Found = true;
  EXPECT_TRUE(Found) << "Windows-1252 bytes pass through unchanged";
}

// --- the document object --------------------------------------------------------

TEST(GffFile, CreateClearAndDestroy)
{
  // Allocated on the heap so that the test can delete it midway and observe the notification.
  auto* Gff = new TGffFile;
  EXPECT_EQ(Gff->RootStruct->FieldType, gffStruct);
  EXPECT_TRUE(Gff->RootStruct->Label.empty());
  EXPECT_EQ(Gff->RootStruct->Parent(), nullptr);
  EXPECT_EQ(Gff->RootStruct->StructId, 0);
  EXPECT_FALSE(Gff->Loaded);
  EXPECT_FALSE(Gff->Modified);
  Gff->RootStruct->AddField("X", gffINT);
  Gff->Loaded = Gff->Modified = true;
  Gff->FileType = "DLG ";
  Gff->Version = "V3.2";
  Gff->Clear();
  EXPECT_EQ(Gff->RootStruct->Count(), 0);
  EXPECT_FALSE(Gff->Loaded || Gff->Modified);
  EXPECT_TRUE(Gff->FileType.empty() && Gff->Version.empty());

  // Holders forget the file from within its OnDestroy notification, while the
  // tree is still whole.
  struct THolder : TObject
  {
    TGffFile* File = nullptr;
    int Calls = 0;
    // Starts at -1 so that a notification that never came is not mistaken for one that saw an
    // empty tree.
    int RootCount = -1;
    void Destroyed(TObject* Sender)
    {
      ++Calls;
      EXPECT_EQ(Sender, File);
      RootCount = File->RootStruct->Count();
      // The handler removes itself while the event is being raised, so OnDestroy has to cope with
      // its list of handlers changing underneath it.
      File->OnDestroy.Detach<&THolder::Destroyed>(this);
    }
  } Holder;
  Gff->RootStruct->AddField("Y", gffINT);
  Holder.File = Gff;
  Gff->OnDestroy.Attach<&THolder::Destroyed>(&Holder);
  delete Gff;
  EXPECT_EQ(Holder.Calls, 1);
  // One child, "Y": "X" went with Clear, and "Y" must still be attached when the handler runs.
  EXPECT_EQ(Holder.RootCount, 1);
}

TEST(GffFile, ParsedNodesGoWithTheirFileAndStillTellTheirEnd)
{
  // A list of three elements, each with a text and a number.
  TGffFile Source;
  Source.FileType = "DLG ";
  TGffField* List = Source.RootStruct->AddField("EntryList", gffList);
  for (int i = 0; i < 3; ++i) {
    TGffField* E = List->AddField({}, gffStruct);
    E->AddField("Text", gffLocString)->LocString().SetString(0, "a line long enough for the heap " + std::to_string(i));
    E->AddField("Index", gffDWORD)->PutDWord(static_cast<uint32_t>(i));
  }
  TMemoryStream Bytes;
  Source.SaveToStream(&Bytes);

  // Records the path of each node as it ends. A path depends on the parents, so it comes out
  // complete only if the node is still linked when it sends the notification. The cast holds
  // because Destroyed is attached to field nodes alone.
  struct TWatch : TObject
  {
    std::vector<std::string> Ends;
    void Destroyed(TObject* Sender)
    {
      auto* F = static_cast<TGffField*>(Sender);
      Ends.push_back(F->GetPath());
      F->OnDestroy.Detach<&TWatch::Destroyed>(this);
    }
  } Watch;

  // Declared after Watch and therefore destroyed before it, so a node that still has the handler
  // attached never calls into a dead object, even when an ASSERT leaves the test early.
  TGffFile Gff;
  Bytes.SetPosition(0);
  ASSERT_EQ(Gff.LoadFromStream(&Bytes), rcOK);
  TGffField* Parsed = Gff.GetField("EntryList");
  ASSERT_EQ(Parsed->Count(), 3);
  // A node of the load deleted on its own: unlinked, its subtree gone.
  Parsed->GetChild(0)->OnDestroy.Attach<&TWatch::Destroyed>(&Watch);
  Parsed->GetChild(0)->GetChild(0)->OnDestroy.Attach<&TWatch::Destroyed>(&Watch);
  delete Parsed->GetChild(0);
  EXPECT_EQ(Parsed->Count(), 2);
  // A struct reports its end before its children do, and both paths still carry the old index.
  EXPECT_EQ(Watch.Ends, (std::vector<std::string>{"EntryList/[0]", "EntryList/[0]/Text"}));
  // Fields added to a loaded tree, and texts put into its fields, are the
  // tree's as much as the loaded ones.
  Parsed->GetChild(0)->AddField("Added", gffString)->PutString(std::string(40, 'x'));
  Parsed->GetChild(1)->FindField("Index")->PutString(std::string(40, 'y'));
  Parsed->GetChild(1)->OnDestroy.Attach<&TWatch::Destroyed>(&Watch);
  // Indices close up after the deletion: the element saved as number 2 is now [1], which is why
  // its text ends in 2.
  EXPECT_EQ(Gff.GetField("EntryList/[1]/Text")->LocString().GetString(0), "a line long enough for the heap 2");

  // A new load ends the old tree, telling whoever listens.
  Watch.Ends.clear();
  Bytes.SetPosition(0);
  ASSERT_EQ(Gff.LoadFromStream(&Bytes), rcOK);
  // The one handler left sits on [1], so a single end is recorded even though the whole old tree
  // goes. Parsed points into that tree and must not be used after the load, hence the fresh
  // GetField below.
  EXPECT_EQ(Watch.Ends, (std::vector<std::string>{"EntryList/[1]"}));
  EXPECT_EQ(Gff.GetField("EntryList")->Count(), 3);
}

TEST(GffFileRead, AFileStreamReadsAsTheBytesInMemory)
{
  NEED_FIXTURES();
  const std::string Path = FixturePath("dlg/ta_dibbler.dlg");
  std::vector<uint8_t> Bytes;
  ASSERT_TRUE(ReadWholeFile(Path, Bytes));
  TSpanStream Memory(Bytes.data(), Bytes.size());
  TFileStream File(Path, fmOpenRead);
  TGffFile A, B;
  ASSERT_EQ(A.LoadFromStream(&Memory), rcOK);
  ASSERT_EQ(B.LoadFromStream(&File), rcOK);
  // Saving both trees and comparing the bytes covers every value that is written, without a walk
  // through the nodes.
  TMemoryStream OutA, OutB;
  A.SaveToStream(&OutA);
  B.SaveToStream(&OutB);
  EXPECT_EQ(OutA.Release(), OutB.Release());
}
