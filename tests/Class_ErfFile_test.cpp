/*
 * Exercises the ERF container class from loading to saving by building container bytes in memory
 * and comparing what comes back. BuildErf turns a TErfSpec into bytes; tests then patch single
 * words with SetLE32, load through Load, and inspect the resource list, the status codes or a
 * second container loaded from a save. A save carries the current build date, so comparing it with
 * built bytes goes through Undated. Later tests cover resources parsed as GFF trees, a sample
 * module from the fixtures, and an index reader that must agree with a full load.
 */
#include "Class_ErfFile.h"
#include "Class_GffFile.h"
#include "Class_Stream.h"
#include "Header_KovaErrors.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One resource to be written. Type is the number stored in its key; Bytes may be empty, which
// gives a list entry of size 0.
struct TRes
{
  std::string Name;
  uint16_t Type;
  std::vector<uint8_t> Bytes;
};

// Order of the parts after the header. lyGame: descriptions, keys, resource list, data.
// lyDataBeforeKeys: descriptions, data, keys, resource list. lyGaps keeps the order of lyGame but
// leaves 13 extra bytes after the header, between the parts and after each resource's data.
enum TLayout { lyGame, lyDataBeforeKeys, lyGaps };

// The defaults describe a valid container without descriptions or resources, which BuildErf turns
// into a bare header of 160 bytes.
struct TErfSpec
{
  // Sig and Version need four characters each. They are written as they stand, and the fixed
  // header offsets used by the tests, such as 16 for the entry count, rely on these eight bytes.
  std::string Sig = "MOD ";
  std::string Version = "V1.0";
  // Pairs of language id and text, written in this order with nothing merged or dropped, so that a
  // spec can hold repeated ids and empty texts.
  std::vector<std::pair<int32_t, std::string>> Texts;
  std::vector<TRes> Resources;
  TLayout Layout = lyGame;
  int32_t StrRef = -1;
};

// The four bytes from At on must exist; there is no bounds check. The header offsets 20, 24 and 28
// give the starts of the descriptions, the keys and the resource list.
uint32_t LE32(const std::vector<uint8_t>& B, size_t At)
{
  return LoadLE32(B.data() + At);
}

// Overwrites four bytes in place, lowest byte first, and does not grow the vector: 0x7FFFFFF0
// becomes F0 FF FF 7F. Only that word changes, so a test can falsify one field and leave the rest
// of the container as built.
void SetLE32(std::vector<uint8_t>& B, size_t At, uint32_t V)
{
  for (int i = 0; i < 4; ++i)
    B[At + i] = static_cast<uint8_t>(V >> (8 * i));
}

// Builds a container in the given arrangement; the offsets in its header are
// always the true ones.
std::vector<uint8_t> BuildErf(const TErfSpec& S)
{
  // The parts are built apart from each other because the header needs their sizes and offsets
  // before any of them is placed.
  std::vector<uint8_t> Texts, Keys, Data;
  for (const auto& [Id, Text] : S.Texts) {
    // A description is its id, its length and the text without a terminator: "Sample" takes 4 + 4
    // + 6 = 14 bytes, and the length of the first one sits at offset 164 when there is no gap.
    AppendLE32(Texts, static_cast<uint32_t>(Id));
    AppendLE32(Texts, static_cast<uint32_t>(Text.size()));
    PutText(Texts, Text);
  }
  for (size_t i = 0; i < S.Resources.size(); ++i) {
    std::string Name = S.Resources[i].Name;
    // The name field is 16 bytes wide. Shorter names are padded with zeros and longer ones cut,
    // which keeps each key at 16 + 4 + 2 + 2 = 24 bytes.
    Name.resize(16, '\0');
    PutText(Keys, Name);
    AppendLE32(Keys, static_cast<uint32_t>(i));
    AppendLE16(Keys, S.Resources[i].Type);
    AppendLE16(Keys, 0);
  }
  // An odd gap leaves the parts unaligned, so a loader that assumed aligned or adjoining parts
  // would read wrong values.
  const uint32_t Gap = S.Layout == lyGaps ? 13 : 0;
  const uint32_t TextsAt = 160 + Gap;
  uint32_t KeysAt, ListAt, DataAt;
  const uint32_t ListSize = 8 * static_cast<uint32_t>(S.Resources.size());
  // The data size is summed before the data are built, since with lyDataBeforeKeys the keys start
  // where the data end.
  size_t DataSize = 0;
  for (const auto& R : S.Resources)
    DataSize += R.Bytes.size() + Gap;
  if (S.Layout == lyDataBeforeKeys) {
    // With the three sample resources and no descriptions, data start at 160, keys at 160 + 4 =
    // 164 and the list at 164 + 72 = 236; the file ends at 260.
    DataAt = TextsAt + static_cast<uint32_t>(Texts.size());
    KeysAt = DataAt + static_cast<uint32_t>(DataSize);
    ListAt = KeysAt + static_cast<uint32_t>(Keys.size());
  } else {
    // The same resources in lyGame give keys at 160, the list at 232 and data at 256. In lyGaps
    // the header ends at 173, and the parts start at 186, 271 and 308.
    KeysAt = TextsAt + static_cast<uint32_t>(Texts.size()) + Gap;
    ListAt = KeysAt + static_cast<uint32_t>(Keys.size()) + Gap;
    DataAt = ListAt + ListSize + Gap;
  }
  std::vector<uint8_t> List;
  // At runs in step with Data: both grow by the resource's size plus the gap, so each list entry
  // points at its own first byte.
  uint32_t At = DataAt;
  for (const auto& R : S.Resources) {
    AppendLE32(List, At);
    AppendLE32(List, static_cast<uint32_t>(R.Bytes.size()));
    Data.insert(Data.end(), R.Bytes.begin(), R.Bytes.end());
    // The filler is 0xEE and not zero, so that a read from a wrong offset shows up in the compared
    // bytes.
    Data.resize(Data.size() + Gap, 0xEE);
    At += static_cast<uint32_t>(R.Bytes.size()) + Gap;
  }

  std::vector<uint8_t> Out;
  PutText(Out, S.Sig);
  PutText(Out, S.Version);
  // These nine words fill offsets 8 to 43: description count and size at 8 and 12, entry count at
  // 16, the three offsets at 20, 24 and 28, the build date at 32 and 36, and the string reference
  // at 40. The date is a fixed year 99 and day 42.
  for (uint32_t V : {uint32_t(S.Texts.size()), uint32_t(Texts.size()), uint32_t(S.Resources.size()), TextsAt,
                     KeysAt, ListAt, 99u, 42u, uint32_t(S.StrRef)})
    AppendLE32(Out, V);
  Out.resize(160 + Gap, 0);
  // Grows the output only as far as a part needs, so parts can be placed in any order. With
  // lyDataBeforeKeys the keys go in first and leave a hole of zeros, which the data fill
  // afterwards.
  auto Place = [&](uint32_t Offset, const std::vector<uint8_t>& Part) {
    if (Out.size() < Offset + Part.size())
      Out.resize(Offset + Part.size(), 0);
    std::copy(Part.begin(), Part.end(), Out.begin() + Offset);
  };
  Place(TextsAt, Texts);
  Place(KeysAt, Keys);
  Place(ListAt, List);
  Place(DataAt, Data);
  return Out;
}

// A minimal GFF: 56-byte header and one empty top-level struct.
std::vector<uint8_t> EmptyGff(const std::string& Type = "DLG ")
{
  // Two four-byte texts and twelve words make the 56-byte header. The struct takes 12 bytes, so
  // the empty sections all start at 56 + 12 = 68, which is also the total size.
  std::vector<uint8_t> Out;
  PutText(Out, Type);
  PutText(Out, "V3.2");
  for (uint32_t V : {56u, 1u, 68u, 0u, 68u, 0u, 68u, 0u, 68u, 0u, 68u, 0u})
    AppendLE32(Out, V);
  AppendLE32(Out, 0);
  AppendLE32(Out, 0xFFFFFFFF);
  AppendLE32(Out, 0);
  return Out;
}

// Walks the linked list from First through Next, so comparing the result checks the order as well
// as the names. The extension comes as the container holds it, for example "intro.DLG", while
// ListResources gives lower case.
std::vector<std::string> Names(const TErfFile& Erf)
{
  std::vector<std::string> Out;
  for (TErfStruct* R = Erf.First(); R; R = R->Next())
    Out.push_back(R->ResRef + "." + R->ResExt);
  return Out;
}

// The stream is local and gone when this returns, so a test that reads data after Load also relies
// on the container not referring to the caller's stream.
TResultCode Load(TErfFile& Erf, std::vector<uint8_t> Bytes)
{
  TMemoryStream S(std::move(Bytes));
  return Erf.LoadFromStream(&S);
}

// Goes through SaveToStream and not SaveToFile, so neither the container's FileName nor the check
// for truncated containers plays a part in the tests that use it.
std::vector<uint8_t> Save(TErfFile& Erf)
{
  TMemoryStream Out;
  Erf.SaveToStream(&Out);
  return Out.Bytes();
}

// The bytes with the build date (offsets 32 to 39) blanked, for comparing saves.
std::vector<uint8_t> Undated(std::vector<uint8_t> B)
{
  // A vector too short to hold a date comes back unchanged, which lets the comparison itself
  // report the wrong size.
  if (B.size() >= 40)
    std::fill(B.begin() + 32, B.begin() + 40, 0);
  return B;
}

// Sizes of 3, 1 and 0 bytes cover an ordinary, a minimal and an empty resource. The types 2029,
// 2009 and 2010 come back as DLG, NSS and NCS.
const std::vector<TRes> ThreeResources = {
    {"intro", 2029, Bytes({1, 2, 3})}, {"script", 2009, Bytes({'x'})}, {"empty", 2010, {}}};

// Runs a test body inside a temporary working folder.
class TInFolder
{
public:
  // The old folder is stored before the switch, and the destructor goes back to it even when an
  // ASSERT leaves the test early. The working folder belongs to the whole process, so later tests
  // would otherwise run in the wrong place.
  explicit TInFolder(const std::string& Folder) : FOld(fs::current_path()) { fs::current_path(Folder); }
  ~TInFolder() { fs::current_path(FOld); }

private:
  fs::path FOld;
};

} // namespace

// --- loading ---------------------------------------------------------------------

TEST(ErfLoad, RecognisesContainers)
{
  TErfFile Erf;
  EXPECT_EQ(Erf.LoadFromStream(nullptr), rcNoStream);

  auto Short = BuildErf({});
  // One byte less than the 160-byte header is already too short, whatever the signature says.
  Short.resize(159);
  EXPECT_EQ(Load(Erf, Short), rcNotContainer);
  EXPECT_FALSE(Erf.Loaded);

  EXPECT_EQ(Load(Erf, std::vector<uint8_t>(300, 0)), rcNotContainer) << "no signature, no version";
  EXPECT_EQ(Load(Erf, EmptyGff()), rcNotContainer);

  TErfFile Empty;
  EXPECT_EQ(Load(Empty, BuildErf({})), rcOK);
  EXPECT_TRUE(Empty.Loaded);
  EXPECT_FALSE(Empty.Modified);
  EXPECT_EQ(Empty.Count(), 0);
  EXPECT_EQ(Empty.First(), nullptr);
  EXPECT_EQ(Empty.FileType, "MOD ");
  EXPECT_EQ(Empty.Version, "V1.0");

  // A signature that names no kind, with the reserved block all zeros.
  TErfSpec Odd;
  // With an unfamiliar signature the container is still taken, so a loader must not decide by a
  // fixed list of signatures alone. The version is still "V1.0" here.
  Odd.Sig = "ABC ";
  Odd.Resources = ThreeResources;
  TErfFile ByLayout;
  EXPECT_EQ(Load(ByLayout, BuildErf(Odd)), rcOK);
  EXPECT_EQ(ByLayout.Count(), 3);
}

// One set of expectations for all three arrangements: the loader has to follow the offsets in the
// header and the list, and may not assume that one part begins where another ends.
TEST(ErfLoad, ReadsEveryArrangement)
{
  for (TLayout Layout : {lyGame, lyDataBeforeKeys, lyGaps}) {
    TErfSpec S;
    S.Texts = {{0, "Sample"}, {2, "Muster"}};
    S.Resources = ThreeResources;
    S.Layout = Layout;
    S.StrRef = 1234;
    TErfFile Erf;
    ASSERT_EQ(Load(Erf, BuildErf(S)), rcOK) << Layout;
    EXPECT_EQ(Names(Erf), (std::vector<std::string>{"intro.DLG", "script.NSS", "empty.NCS"})) << Layout;
    EXPECT_EQ(Held(Erf.ResourceAt(0)->Data), Bytes({1, 2, 3})) << Layout;
    EXPECT_EQ(Held(Erf.ResourceAt(1)->Data), Bytes({'x'})) << Layout;
    // The empty resource stays in the list. A size of 0 is valid and must not be mistaken for
    // missing data.
    EXPECT_EQ(Erf.ResourceAt(2)->Data.GetSize(), 0) << Layout;
    EXPECT_EQ(Erf.ResourceAt(0)->ResTypeId, 2029);
    // LoadGff is what fills Gff and changes Status, so until then a resource that could be parsed
    // looks like any other.
    EXPECT_EQ(Erf.ResourceAt(0)->Status, rcNoFile) << "nothing is parsed while loading";
    EXPECT_EQ(Erf.ResourceAt(0)->Gff, nullptr);
    ASSERT_EQ(Erf.Descriptions().size(), 2u);
    EXPECT_EQ(Erf.Descriptions()[1].LanguageId, 2);
    EXPECT_EQ(Erf.Descriptions()[1].Text, "Muster");
    EXPECT_EQ(Erf.DescriptionStrRef, 1234);
  }
}

// The data lie in front of the keys here, so a loader that only read forward through the file
// would have passed them before it knew where they belong.
TEST(ErfLoad, ReadsFromAFileStreamToo)
{
  TErfSpec S;
  S.Resources = ThreeResources;
  S.Layout = lyDataBeforeKeys;
  const std::string Name = MakeTempFolder("erf-filestream") + "/x.mod";
  TMemoryStream(BuildErf(S)).SaveToFile(Name);
  TFileStream In(Name, fmOpenRead);
  TErfFile Erf;
  ASSERT_EQ(Erf.LoadFromStream(&In), rcOK);
  EXPECT_EQ(Held(Erf.ResourceAt(0)->Data), Bytes({1, 2, 3}));
  EXPECT_EQ(Held(Erf.ResourceAt(1)->Data), Bytes({'x'}));
}

// Covers the ownership of the loaded bytes: the container has its own buffer, each resource is a
// view into it, and a resource gets separate bytes only when it is written to.
TEST(ErfLoad, ResourcesShareTheContainersOwnBuffer)
{
  TErfSpec S;
  S.Resources = ThreeResources;
  TErfFile Erf;
  {
    auto Source = std::make_unique<TMemoryStream>(BuildErf(S));
    ASSERT_EQ(Erf.LoadFromStream(Source.get()), rcOK);
  } // the caller's stream is gone; AddressSanitizer would see a reader into it
  TErfStruct* Intro = Erf.First();
  TErfStruct* Script = Intro->Next();
  EXPECT_EQ(Held(Intro->Data), Bytes({1, 2, 3}));
  EXPECT_TRUE(Intro->Data.IsShared());
  // BuildErf puts the data of "script" directly after the three bytes of "intro", so views into
  // one buffer are exactly 3 bytes apart. Separate copies would not keep that distance.
  EXPECT_EQ(Script->Data.Bytes().data(), Intro->Data.Bytes().data() + 3) << "one buffer, no copies";

  // A change takes a copy; the neighbours and the buffer stay as they were.
  Intro->Data.SetPosition(1);
  const uint8_t Nine = 9;
  Intro->Data.Write(&Nine, 1);
  EXPECT_FALSE(Intro->Data.IsShared());
  EXPECT_EQ(Held(Intro->Data), Bytes({1, 9, 3}));
  EXPECT_EQ(Held(Script->Data), Bytes({'x'}));
  TErfFile Back;
  // The save has to collect bytes from a private copy and from shared views alike.
  ASSERT_EQ(Load(Back, Save(Erf)), rcOK);
  EXPECT_EQ(Held(Back.First()->Data), Bytes({1, 9, 3}));

  // The buffer lives as long as any resource refers into it.
  Erf.DeleteResource(Intro);
  // Only the middle resource is left, so its bytes must not depend on either neighbour that once
  // shared the buffer.
  Erf.DeleteResource(Erf.Last());
  EXPECT_EQ(Held(Erf.First()->Data), Bytes({'x'}));
}

// A resource whose data do not lie inside the file is dropped while the others load and the result
// stays rcOK. Without descriptions the file has 260 bytes, with the list at 232.
TEST(ErfLoad, LeavesOutDataOutsideTheFile)
{
  TErfSpec S;
  S.Resources = ThreeResources;
  auto B = BuildErf(S);
  const uint32_t List = LE32(B, 28);

  auto PastEnd = B; // the first resource's data run one byte past the end
  // Offset 260 - 2 = 258 plus size 3 gives 261, one more than the 260 bytes there are.
  SetLE32(PastEnd, List, static_cast<uint32_t>(B.size()) - 2);
  TErfFile A;
  EXPECT_EQ(Load(A, PastEnd), rcOK);
  EXPECT_EQ(Names(A), (std::vector<std::string>{"script.NSS", "empty.NCS"}));

  auto Wraps = B; // offset + size overflows 32 bits
  // In 32 bits 0xFFFFFFFF + 2 becomes 1, which would pass a plain comparison with the file size.
  // The sum needs a wider type, or the size must be compared with what remains after the offset.
  SetLE32(Wraps, List + 8, 0xFFFFFFFF);
  SetLE32(Wraps, List + 12, 2);
  TErfFile W;
  EXPECT_EQ(Load(W, Wraps), rcOK);
  EXPECT_EQ(Names(W), (std::vector<std::string>{"intro.DLG", "empty.NCS"}));

  auto Exact = B; // the last resource ending exactly at the end is kept
  Exact.push_back(7);
  // The file now has 261 bytes; offset 260 plus size 1 ends at 261, so the limit itself is still
  // allowed.
  SetLE32(Exact, List + 16, static_cast<uint32_t>(Exact.size()) - 1);
  SetLE32(Exact, List + 20, 1);
  TErfFile E;
  EXPECT_EQ(Load(E, Exact), rcOK);
  EXPECT_EQ(Held(E.Last()->Data), Bytes({7}));

  auto NoList = B; // the resource list lies beyond the end: nothing to take
  // A list outside the file is treated as data that cannot be read and not as a broken header: the
  // load succeeds with no resources. A key list outside the file is refused instead, as a later
  // test shows.
  SetLE32(NoList, 28, 0x7FFFFFF0);
  TErfFile N;
  EXPECT_EQ(Load(N, NoList), rcOK);
  EXPECT_EQ(N.Count(), 0);
}

// Loading keeps what it can read, so saving over the source would destroy the rest for good. The
// container therefore counts what it left out and refuses its own file until it has been saved
// elsewhere.
TEST(ErfSave, ATruncatedContainerIsNotSavedOverItsFile)
{
  const std::string Folder = MakeTempFolder("erf-truncated");
  const std::string Name = Folder + "/cut.mod";
  TErfSpec S;
  S.Resources = ThreeResources;
  // With this fourth resource the data start at 288 and the file ends at 296. Cut to 294 bytes, it
  // loses the end of "last" (292 to 296), while "empty" at 292 with size 0 still fits.
  S.Resources.push_back({"last", 2009, Bytes({8, 8, 8, 8})});
  auto Whole = BuildErf(S);
  // A download that stopped inside the data of the last two resources.
  const std::vector<uint8_t> Cut(Whole.begin(), Whole.end() - 2);
  TMemoryStream(Cut).SaveToFile(Name);

  TErfFile Erf;
  ASSERT_EQ(Load(Erf, Cut), rcOK);
  EXPECT_EQ(Erf.Count(), 3) << "what can be read stays readable";
  EXPECT_EQ(Erf.LeftOut(), 1);
  EXPECT_EQ(Erf.LeftOutMessage(), "1 resource of this container lies past the end of its file and could not "
                                  "be read. Saving over the file would lose it; save under another name.");
  Erf.FileName = Name;
  EXPECT_EQ(Erf.SaveToFile(""), rcTruncated);
  // Another spelling of the same path. The refusal must depend on which file is meant and not on
  // comparing the text of the names.
  EXPECT_EQ(Erf.SaveToFile(Folder + "/../" + fs::path(Folder).filename().string() + "/cut.mod"), rcTruncated);
  EXPECT_EQ(Erf.FileName, Name);
  std::vector<uint8_t> Now;
  ASSERT_TRUE(ReadWholeFile(Name, Now));
  // The bytes are compared without Undated because a refused save must not touch the file at all,
  // not even its date.
  EXPECT_EQ(Now, Cut);

  // Saved elsewhere, the new file holds all there is: it may be saved again.
  EXPECT_EQ(Erf.SaveToFile(Folder + "/rescued.mod"), rcOK);
  EXPECT_EQ(Erf.LeftOut(), 0);
  EXPECT_EQ(Erf.LeftOutMessage(), "");
  // An empty name means the container's own, which is now the rescued file, so nothing would be
  // lost by writing it.
  EXPECT_EQ(Erf.SaveToFile(""), rcOK);

  auto Two = Whole; // both of the last two resources outside
  // The third list entry, 16 bytes into the list, belongs to "empty". An offset past the end
  // counts as left out even when the size is 0.
  SetLE32(Two, LE32(Two, 28) + 16, 0xFFFFFFF0);
  TErfFile Many;
  ASSERT_EQ(Load(Many, std::vector<uint8_t>(Two.begin(), Two.end() - 2)), rcOK);
  EXPECT_EQ(Many.LeftOut(), 2);
  EXPECT_NE(Many.LeftOutMessage().find("2 resources "), std::string::npos);
  // Clear drops the count with the resources; the warning belongs to the loaded content and must
  // not outlive it.
  Many.Clear();
  EXPECT_EQ(Many.LeftOut(), 0);
}

// Counts and offsets must be checked against the file size before they are used. Each case changes
// one word of a valid container and expects a refusal that leaves the target's earlier content
// alone.
TEST(ErfLoad, HostileHeadersAreRejectedBeforeAllocating)
{
  TErfSpec S;
  S.Texts = {{0, "Sample"}};
  S.Resources = ThreeResources;
  const auto B = BuildErf(S);
  struct Case
  {
    const char* What;
    size_t At;
    uint32_t Value;
  } Cases[] = {
      {"huge EntryCount", 16, 0x7FFFFFFF},
      {"EntryCount one too many for the file", 16, 0},
      {"negative EntryCount", 16, 0xFFFFFFFF},
      {"huge LanguageCount", 8, 0x7FFFFFFF},
      {"negative LanguageCount", 8, 0x80000000},
      {"key list outside the file", 24, 0xFFFFFF00},
      {"descriptions outside the file", 20, 0xFFFFFF00},
      {"description longer than the file", 164, 0x7FFFFFFF},
  };
  for (const auto& C : Cases) {
    auto Bad = B;
    uint32_t Value = C.Value;
    // This value depends on the built file: keys start at 174 of 274 bytes, so 100 / 24 = 4 keys
    // would fit and 5 is the first count that cannot.
    if (std::string(C.What) == "EntryCount one too many for the file")
      Value = static_cast<uint32_t>((B.size() - LE32(B, 24)) / 24 + 1);
    SetLE32(Bad, C.At, Value);
    // Loading into a container that already holds something changes nothing.
    TErfFile Erf;
    Erf.SetDescription(9, "kept");
    // A null stream adds nothing, so the count expected below is 1 and not 2.
    Erf.AddStream(nullptr, "none", "DLG");
    TMemoryStream One(Bytes({1}));
    Erf.AddStream(&One, "kept", "DLG");
    // The additions above set the flag. It is cleared so that a failed load that set it would be
    // noticed.
    Erf.Modified = false;
    EXPECT_EQ(Load(Erf, Bad), rcNotContainer) << C.What;
    EXPECT_EQ(Erf.Count(), 1) << C.What;
    EXPECT_EQ(Erf.Descriptions().size(), 1u) << C.What;
    EXPECT_FALSE(Erf.Loaded) << C.What;
    EXPECT_FALSE(Erf.Modified) << C.What;
  }
}

// List entries may overlap, so each can be inside the file while their sizes add up to far more
// than it holds. The loader has to limit the sum as well as each entry.
TEST(ErfLoad, SharedBytesAreBounded)
{
  // Entries that share one megabyte: a few copies are fine, a file that asks
  // for far more than it holds is refused.
  auto Shared = [](int Keys) {
    TErfSpec S;
    S.Resources.push_back({"big", 2009, std::vector<uint8_t>(1 << 20, 0x5A)});
    for (int i = 1; i < Keys; ++i)
      S.Resources.push_back({"copy" + std::to_string(i), 2009, {}});
    auto B = BuildErf(S);
    const uint32_t List = LE32(B, 28);
    for (int i = 1; i < Keys; ++i) {
      // Each copy was built without bytes and is now pointed at the first resource's megabyte.
      // Three keys claim 3 MB and pass, eighty claim 80 MB of a file little larger than 1 MB and
      // are refused.
      SetLE32(B, List + 8 * i, LE32(B, List));
      SetLE32(B, List + 8 * i + 4, 1 << 20);
    }
    return B;
  };
  TErfFile Few;
  ASSERT_EQ(Load(Few, Shared(3)), rcOK);
  EXPECT_EQ(Few.Count(), 3);
  EXPECT_EQ(Few.Last()->Data.GetSize(), 1 << 20);

  TErfFile Many;
  EXPECT_EQ(Load(Many, Shared(80)), rcNotContainer);
  EXPECT_EQ(Many.Count(), 0);
}

// Texts are applied in file order: a repeated id replaces the text at its first place, an empty
// text removes the id, and an empty text for an unknown id adds nothing. Id 6 is thus set and
// removed again, and id 8 never appears.
TEST(ErfLoad, Descriptions)
{
  TErfSpec S;
  S.Texts = {{0, "first"}, {4, "other"}, {0, "later"}, {6, "gone"}, {6, ""}, {8, ""}};
  TErfFile Erf;
  ASSERT_EQ(Load(Erf, BuildErf(S)), rcOK);
  ASSERT_EQ(Erf.Descriptions().size(), 2u);
  EXPECT_EQ(Erf.Descriptions()[0].LanguageId, 0);
  EXPECT_EQ(Erf.Descriptions()[0].Text, "later") << "the later text, at the earlier place";
  EXPECT_EQ(Erf.Descriptions()[1].LanguageId, 4);

  // An empty text removes the entry here too, and a new id goes to the end, so index 1 now belongs
  // to language 2.
  Erf.SetDescription(4, "");
  Erf.SetDescription(2, "new");
  ASSERT_EQ(Erf.Descriptions().size(), 2u);
  EXPECT_EQ(Erf.Descriptions()[1].Text, "new");
}

// With this many ids, a search through all descriptions for each text would make the load very
// slow. The order rules of the small test must hold all the same.
TEST(ErfLoad, ManyDescriptionsLoadInLinearTime)
{
  // 157,500 descriptions of 45,000 languages: every text set, then replaced
  // in place, the odd ones removed, and all set once more, so that the odd
  // ones come back at the end, in order.
  TErfSpec S;
  constexpr int Ids = 45000;
  for (int Round = 0; Round < 4; ++Round)
    for (int Id = 0; Id < Ids; ++Id)
      if (Round != 2)
        S.Texts.push_back({Id, std::string(1, "ab?c"[Round]) + std::to_string(Id)});
      else if (Id % 2)
        S.Texts.push_back({Id, ""});
  TErfFile Erf;
  ASSERT_EQ(Load(Erf, BuildErf(S)), rcOK);
  const auto& D = Erf.Descriptions();
  ASSERT_EQ(D.size(), size_t(Ids));
  // After the removal the 22,500 even ids stand first, so index 1 holds id 2. The odd ids follow
  // from index 45,000 / 2 = 22,500 on, beginning with id 1.
  EXPECT_EQ(D[1].LanguageId, 2);
  EXPECT_EQ(D[1].Text, "c2");
  EXPECT_EQ(D[Ids / 2].LanguageId, 1);
  EXPECT_EQ(D[Ids / 2].Text, "c1");
  EXPECT_EQ(D[Ids - 1].LanguageId, Ids - 1);
}

TEST(ErfLoad, UnknownTypeKeepsItsNumber)
{
  TErfSpec S;
  S.Resources = {{"odd", 2028, Bytes({5})}};
  TErfFile Erf;
  ASSERT_EQ(Load(Erf, BuildErf(S)), rcOK);
  EXPECT_EQ(Erf.First()->ResExt, "???");
  EXPECT_EQ(Erf.First()->ResTypeId, 2028);
  EXPECT_EQ(Erf.ListResources("*"), std::vector<std::string>{"odd.???"});
  const auto Saved = Save(Erf);
  // The type sits 20 bytes into the key, low byte first: 2028 is 0x07EC, stored as EC 07.
  EXPECT_EQ(Saved[LE32(Saved, 24) + 20], 2028 & 0xFF);
  EXPECT_EQ(Saved[LE32(Saved, 24) + 21], 2028 >> 8);
}

// Stage 0 comes once at the start and stage 1 once per resource, counted from 0. Saving adds a
// stage 2 at the end, where the position equals the total.
TEST(ErfLoad, ProgressStages)
{
  TErfSpec S;
  S.Resources = ThreeResources;
  TErfFile Erf;
  std::vector<std::string> Calls;
  auto Record = [&](TObject* Sender, int Stage, int Position, int Total, const std::string& Text) {
    EXPECT_EQ(Sender, &Erf);
    Calls.push_back(std::to_string(Stage) + " " + std::to_string(Position) + "/" + std::to_string(Total) +
                    " " + Text);
  };
  TMemoryStream In(BuildErf(S));
  ASSERT_EQ(Erf.LoadFromStream(&In, Record), rcOK);
  EXPECT_EQ(Calls, (std::vector<std::string>{"0 0/0 (Examining) ", "1 0/3 intro.DLG", "1 1/3 script.NSS",
                                             "1 2/3 empty.NCS"}));
  Calls.clear();
  // A save without a callback: had the container held on to Record from the load, its calls would
  // show up in the list compared below.
  Save(Erf);
  TMemoryStream Out;
  Erf.SaveToStream(&Out, Record);
  EXPECT_EQ(Calls, (std::vector<std::string>{"0 0/3 (Preparing)", "1 0/3 intro.DLG", "1 1/3 script.NSS",
                                             "1 2/3 empty.NCS", "2 3/3 (Saving)"}));
}

// --- lookups ------------------------------------------------------------------------

TEST(ErfLookup, ResourceAt)
{
  TErfSpec S;
  S.Resources = ThreeResources;
  TErfFile Erf;
  ASSERT_EQ(Load(Erf, BuildErf(S)), rcOK);
  struct Case
  {
    int Index;
    // Only -1 means the last resource. -2 and -100 both give the first and do not count back from
    // the end, while an index at or beyond the count gives null.
    const char* Name;
  } Cases[] = {{0, "intro"},  {1, "script"},   {2, "empty"}, {-1, "empty"},
               {-2, "intro"}, {-100, "intro"}, {3, nullptr}, {4, nullptr}};
  for (const auto& C : Cases) {
    TErfStruct* R = Erf.ResourceAt(C.Index);
    if (!C.Name)
      EXPECT_EQ(R, nullptr) << C.Index;
    else
      EXPECT_TRUE(R && R->ResRef == C.Name) << C.Index;
  }
  TErfFile Empty;
  EXPECT_EQ(Empty.ResourceAt(-1), nullptr);
  EXPECT_EQ(Empty.ResourceAt(-2), nullptr);
  EXPECT_EQ(Empty.ResourceAt(0), nullptr);
}

// Lookups ignore case and go in container order. The names mix cases and repeat with other types,
// so that a match on the name alone and one on name and extension give different results.
TEST(ErfLookup, FindAndList)
{
  TErfSpec S;
  S.Resources = {{"A", 2029, Bytes({1})},    {"a", 2027, Bytes({2})},    {"b", 2029, Bytes({3})},
                 {"Same", 2009, Bytes({4})}, {"same", 2010, Bytes({5})}, {"bx", 2010, Bytes({6})}};
  TErfFile Erf;
  ASSERT_EQ(Load(Erf, BuildErf(S)), rcOK);

  struct Find
  {
    const char* Name;
    // Without an extension the first resource of that name wins: "a" finds byte 1 (the DLG) and
    // not byte 2. An extra part as in "a.dlg.x" finds nothing.
    int Byte; // the found resource's first byte, 0 for none
  } Finds[] = {{"a.dlg", 1}, {"A.DLG", 1}, {"a.utc", 2}, {"a", 1},       {"same.ncs", 5}, {"SAME.nss", 4},
               {"same", 4},  {"b.utc", 0}, {"c", 0},     {"a.dlg.x", 0}, {"", 0},         {"bx.NcS", 6}};
  for (const auto& F : Finds) {
    TErfStruct* R = Erf.FindResource(F.Name);
    EXPECT_EQ(R ? Held(R->Data)[0] : 0, F.Byte) << F.Name;
  }

  using L = std::vector<std::string>;
  struct List
  {
    const char* Pattern;
    L Expected;
  } Lists[] = {
      {"*.dlg", L{"a.dlg", "b.dlg"}},
      {"*.DLG", L{"a.dlg", "b.dlg"}},
      {"b*", L{"b.dlg", "bx.ncs"}},
      {"?", L{"a.dlg", "a.utc", "b.dlg"}},
      {"s*.n?s", L{"same.nss", "same.ncs"}},
      {"*.*", L{"a.dlg", "a.utc", "b.dlg", "same.nss", "same.ncs", "bx.ncs"}},
      {"*.xyz", L{}},
      {"", L{}},
  };
  for (const auto& C : Lists)
    EXPECT_EQ(Erf.ListResources(C.Pattern), C.Expected) << C.Pattern;
  // Here name and extension patterns come as two arguments, and both ignore case.
  EXPECT_EQ(Erf.MatchResources("SAME", "N*"), (L{"same.nss", "same.ncs"}));
}

// The pattern has to cover the whole text, and case counts at this level ("abc" does not match
// "ABC"). The lookups that ignore case must therefore bring both sides to one case before they
// match.
TEST(ErfLookup, Wildcards)
{
  struct Case
  {
    const char* Pattern;
    const char* Text;
    bool Match;
  } Cases[] = {
      {"*", "", true},
      {"*", "abc", true},
      {"", "", true},
      {"", "a", false},
      {"a*c", "abbbc", true},
      {"a*c", "abcd", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*a*b", "xaxxb", true},
      {"*a*b", "xaxxba", false},
      {"**", "x", true},
      {"?*", "", false},
      {"abc", "ABC", false},
      {"*.dlg", "x.dlg", true},
      {"*.dlg", "x.dlgx", false},
      {"a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(MatchesWildcard(C.Pattern, C.Text), C.Match) << C.Pattern << " ~ " << C.Text;
}

// --- list operations ---------------------------------------------------------------

TEST(ErfList, InsertAndDelete)
{
  TErfFile Erf;
  TMemoryStream S(Bytes({9}));
  // Moved off the start on purpose: AddStream must copy from the beginning and then put the
  // position back.
  S.SetPosition(1);
  TErfStruct* B = Erf.AddStream(&S, "b", "DLG");
  EXPECT_EQ(S.GetPosition(), 1) << "the source keeps its position";
  EXPECT_EQ(Held(B->Data), Bytes({9})) << "the whole stream, from its start";
  EXPECT_TRUE(Erf.Modified);
  // A null reference means the last resource. With true the new one goes behind it, with false, as
  // for "cb" below, in front of it.
  TErfStruct* D = Erf.AddStream(&S, "d", "DLG", nullptr, true);
  TErfStruct* A = Erf.AddStream(&S, "a", "DLG", B, false);
  TErfStruct* C = Erf.AddStream(&S, "c", "DLG", B, true);
  TErfStruct* Cb = Erf.AddStream(&S, "cb", "DLG", nullptr, false); // before the last
  EXPECT_EQ(Erf.AddStream(nullptr, "x", "DLG"), nullptr);
  EXPECT_EQ(Names(Erf), (std::vector<std::string>{"a.DLG", "b.DLG", "c.DLG", "cb.DLG", "d.DLG"}));
  EXPECT_EQ(Erf.Count(), 5);
  EXPECT_EQ(Erf.First(), A);
  EXPECT_EQ(Erf.Last(), D);
  EXPECT_EQ(D->Prev(), Cb);
  EXPECT_EQ(C->Next(), Cb);
  EXPECT_EQ(A->Prev(), nullptr);

  Erf.Modified = false;
  // The three deletions take the head, the tail and then one from the middle, since each mends
  // different links of the list.
  Erf.DeleteResource(A);
  Erf.DeleteResource(D);
  Erf.DeleteResource(C);
  Erf.DeleteResource(nullptr);
  EXPECT_TRUE(Erf.Modified);
  EXPECT_EQ(Names(Erf), (std::vector<std::string>{"b.DLG", "cb.DLG"}));
  EXPECT_EQ(Erf.First(), B);
  EXPECT_EQ(Erf.Last(), Cb);
  EXPECT_EQ(B->Prev(), nullptr);
  EXPECT_EQ(Cb->Next(), nullptr);
  EXPECT_EQ(Erf.Count(), 2);

  TErfFile Other;
  // The check must come before any unlinking, so that neither container is changed by the refused
  // call.
  EXPECT_THROW(Other.DeleteResource(B), EAssertionFailed) << "a resource of another container";
  EXPECT_EQ(Erf.Count(), 2);

  Erf.FileName = "kept.mod";
  Erf.DescriptionStrRef = 5;
  Erf.SetDescription(0, "x");
  // Clear empties the content and resets Modified but keeps FileName and DescriptionStrRef, so the
  // cleared container still knows its file.
  Erf.Clear();
  EXPECT_EQ(Erf.Count(), 0);
  EXPECT_EQ(Erf.First(), nullptr);
  EXPECT_EQ(Erf.Last(), nullptr);
  EXPECT_TRUE(Erf.Descriptions().empty());
  EXPECT_FALSE(Erf.Modified);
  EXPECT_EQ(Erf.FileName, "kept.mod");
  EXPECT_EQ(Erf.DescriptionStrRef, 5);
}

// Removal by exact name takes the first match and reports rcNotFound if there is none; with a
// wildcard it takes all matches, and none at all is still rcOK.
TEST(ErfList, ProcessResources)
{
  TErfSpec S;
  S.Resources = {
      {"x", 2029, Bytes({1})}, {"x", 2029, Bytes({2})}, {"y", 2029, Bytes({3})}, {"x", 2009, Bytes({4})}};
  const auto B = BuildErf(S);

  TErfFile Erf;
  ASSERT_EQ(Load(Erf, B), rcOK);
  EXPECT_EQ(Erf.RemoveResources(""), rcNotFound);
  EXPECT_EQ(Erf.RemoveResources("z.dlg"), rcNotFound);
  EXPECT_FALSE(Erf.Modified) << "nothing matched, nothing changed";
  EXPECT_EQ(Erf.RemoveResources("X.DLG"), rcOK);
  EXPECT_EQ(Erf.Count(), 3) << "without wildcard only the first match goes";
  EXPECT_EQ(Held(Erf.First()->Data), Bytes({2}));
  EXPECT_EQ(Erf.RemoveResources("*.dlg"), rcOK);
  EXPECT_EQ(Names(Erf), std::vector<std::string>{"x.NSS"});
  EXPECT_EQ(Erf.RemoveResources("*.dlg"), rcOK) << "a wildcard that matches nothing is fine";
  // Unlike FindResource, this needs the extension: "x" fails although x.NSS is still there.
  EXPECT_EQ(Erf.RemoveResources("x"), rcNotFound) << "the name alone is not name.ext";
}

// --- writing ----------------------------------------------------------------------------

TEST(ErfSave, EmptyContainerIsTheBareHeader)
{
  TErfFile Erf;
  const auto B = Save(Erf);
  ASSERT_EQ(B.size(), 160u);
  EXPECT_EQ(std::string(B.begin(), B.begin() + 8), "ERF V1.0") << "a new container's own kind and version";
  // With nothing to write, descriptions, keys and list all start at the end of the header, and
  // offset 40 holds -1 for no string reference.
  EXPECT_EQ(LE32(B, 20), 160u);
  EXPECT_EQ(LE32(B, 24), 160u);
  EXPECT_EQ(LE32(B, 28), 160u);
  EXPECT_EQ(LE32(B, 8), 0u);
  EXPECT_EQ(LE32(B, 16), 0u);
  EXPECT_EQ(LE32(B, 40), 0xFFFFFFFFu);
  // Offsets 32 to 39 are not checked because they hold the date of the test run.
  for (size_t i = 44; i < 160; ++i)
    ASSERT_EQ(B[i], 0) << i;
  TErfFile Back;
  EXPECT_EQ(Load(Back, B), rcOK);
  EXPECT_EQ(Back.FileType, "ERF ");

  TMemoryStream Nothing;
  // A null target must be accepted quietly; an exception here would fail the test.
  Erf.SaveToStream(nullptr);
}

// The built date of year 99 and day 42 is replaced by today's, so Undated blanks it on both sides
// and the date is checked on its own.
TEST(ErfSave, RoundTripChangesOnlyTheBuildDate)
{
  TErfSpec S;
  S.Texts = {{0, "Sample"}, {3, "x"}};
  S.Resources = ThreeResources;
  S.StrRef = 77;
  const auto Original = BuildErf(S);
  TErfFile Erf;
  ASSERT_EQ(Load(Erf, Original), rcOK);
  // The time is taken before and after the save and either date is accepted, so the test also
  // passes when midnight falls between the two.
  const std::time_t Before = std::time(nullptr);
  const auto Saved = Save(Erf);
  const std::time_t After = std::time(nullptr);
  EXPECT_EQ(Undated(Saved), Undated(Original));
  const TErfBuildDate D1 = ErfBuildDate(Before), D2 = ErfBuildDate(After);
  EXPECT_TRUE(LE32(Saved, 32) == uint32_t(D1.Year) || LE32(Saved, 32) == uint32_t(D2.Year));
  EXPECT_TRUE(LE32(Saved, 36) == uint32_t(D1.Day) || LE32(Saved, 36) == uint32_t(D2.Day));
  EXPECT_FALSE(Erf.Modified);
}

// Saving does not keep the arrangement that was loaded: gaps and unusual orders are replaced by
// the layout BuildErf calls lyGame.
TEST(ErfSave, WritesTheCompactArrangement)
{
  for (TLayout Layout : {lyDataBeforeKeys, lyGaps}) {
    TErfSpec S;
    S.Texts = {{0, "Sample"}};
    S.Resources = ThreeResources;
    S.Layout = Layout;
    TErfFile Erf;
    ASSERT_EQ(Load(Erf, BuildErf(S)), rcOK);
    TErfSpec Compact = S;
    Compact.Layout = lyGame;
    EXPECT_EQ(Undated(Save(Erf)), Undated(BuildErf(Compact))) << Layout;
  }
}

// The name has 17 characters and the field 16, so the last one is lost. Ids follow the final list
// order and not the order of adding: "first" is added third but gets id 0.
TEST(ErfSave, NamesCutAndIdsRenumbered)
{
  TErfFile Erf;
  TMemoryStream S(Bytes({1}));
  Erf.AddStream(&S, "a_name_of_17_char", "NSS");
  Erf.AddStream(&S, "second", "NSS");
  Erf.AddStream(&S, "first", "NSS", Erf.First(), false);
  const auto B = Save(Erf);
  const uint32_t Keys = LE32(B, 24);
  EXPECT_EQ(std::string(B.begin() + Keys, B.begin() + Keys + 5), "first");
  // The second key starts 24 bytes on. A cut name fills all 16 bytes and leaves no zero at the
  // end, so a reader must stop at the width of the field.
  EXPECT_EQ(std::string(B.begin() + Keys + 24, B.begin() + Keys + 40), "a_name_of_17_cha");
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(LE32(B, Keys + 24 * i + 16), i);
  TErfFile Back;
  ASSERT_EQ(Load(Back, B), rcOK);
  EXPECT_EQ(Back.ResourceAt(1)->ResRef, "a_name_of_17_cha");
}

// Year counts from 1900 and Day from 0, as in std::tm: 2005 is 105 and 1 January is day 0. In a
// leap year 31 December is day 365.
TEST(ErfSave, BuildDateFromTheLocalCalendar)
{
  std::tm Day{};
  Day.tm_year = 105;
  Day.tm_mon = 0;
  Day.tm_mday = 1;
  // Noon keeps the date the same if the clock is shifted by an hour, and -1 lets mktime decide
  // about summer time itself.
  Day.tm_hour = 12;
  Day.tm_isdst = -1;
  TErfBuildDate D = ErfBuildDate(std::mktime(&Day));
  EXPECT_EQ(D.Year, 105);
  EXPECT_EQ(D.Day, 0);
  std::tm Leap{};
  Leap.tm_year = 104;
  Leap.tm_mon = 11;
  Leap.tm_mday = 31;
  Leap.tm_hour = 12;
  Leap.tm_isdst = -1;
  D = ErfBuildDate(std::mktime(&Leap));
  EXPECT_EQ(D.Year, 104);
  EXPECT_EQ(D.Day, 365);
}

// A save may replace the file that the content came from, and a failed save must leave both the
// old file and the folder as they were.
TEST(ErfSave, SaveToFileReplacesSafely)
{
  const std::string Folder = MakeTempFolder("erf-save");
  const std::string Name = Folder + "/m.mod";
  TErfSpec S;
  S.Resources = ThreeResources;
  const auto Original = BuildErf(S);
  TMemoryStream(Original).SaveToFile(Name);

  // Saving over the very file the container came from.
  TErfFile Erf;
  {
    TMemoryStream Whole;
    Whole.LoadFromFile(Name);
    ASSERT_EQ(Erf.LoadFromStream(&Whole), rcOK);
  }
  Erf.RemoveResources("script.nss");
  EXPECT_EQ(Erf.SaveToFile(Name), rcOK);
  EXPECT_EQ(Erf.FileName, Name);
  TErfFile Back;
  TMemoryStream Saved;
  Saved.LoadFromFile(Name);
  ASSERT_EQ(Back.LoadFromStream(&Saved), rcOK);
  EXPECT_EQ(Names(Back), (std::vector<std::string>{"intro.DLG", "empty.NCS"}));
  EXPECT_EQ(Held(Back.First()->Data), Bytes({1, 2, 3}));
  EXPECT_EQ(Erf.SaveToFile(""), rcOK) << "an empty name keeps the container's own";

  // Failures leave what was there.
  const auto Before = Saved.Bytes();
  fs::create_directory(Folder + "/folder.mod");
  EXPECT_EQ(Erf.SaveToFile(Folder + "/folder.mod"), rcFileError);
  EXPECT_TRUE(fs::is_directory(Folder + "/folder.mod"));
  EXPECT_EQ(Erf.SaveToFile(Folder + "/missing/m.mod"), rcFileError);
  std::vector<uint8_t> Now;
  ASSERT_TRUE(ReadWholeFile(Name, Now));
  // Undated is needed because the save with the empty name came after Saved was read and may carry
  // a later date.
  EXPECT_EQ(Undated(Now), Undated(Before));
  size_t Files = 0;
  for ([[maybe_unused]] const auto& E : fs::directory_iterator(Folder))
    ++Files;
  // The two entries are m.mod and folder.mod; the iterator does not descend and counts the folder
  // too.
  EXPECT_EQ(Files, 2u) << "no temporary file is left behind";
}

// Export builds its file name from the resource name, which comes out of the container, so names
// with path separators, a colon or an inner ".." are refused.
TEST(ErfSave, ExportWritesOnlyPlainNames)
{
  const std::string Folder = MakeTempFolder("erf-export");
  fs::create_directory(Folder + "/work");
  // The test works one level below the folder it counts, so a file written through "../up" would
  // still be found by the recursive count.
  TInFolder Here(Folder + "/work");
  TErfFile Erf;
  TMemoryStream S(Bytes({4, 5}));
  TErfStruct* Good = Erf.AddStream(&S, "intro", "DLG");
  EXPECT_EQ(Erf.ExportResource(Good), rcOK);
  std::vector<uint8_t> Written;
  ASSERT_TRUE(ReadWholeFile("intro.DLG", Written));
  EXPECT_EQ(Written, Bytes({4, 5}));
  // A name ending in a dot is a plain name too, once its extension follows.
  TErfStruct* Dotted = Erf.AddStream(&S, "a.", "TXT");
  EXPECT_EQ(Erf.ExportResource(Dotted), rcOK);
  EXPECT_TRUE(fs::is_regular_file("a..TXT"));
  // Removed from the container and the disk, so that intro.DLG is the only file the count below
  // may find.
  Erf.DeleteResource(Dotted);
  fs::remove("a..TXT");

  for (const char* Bad : {"../up", "a/b", "a\\b", "c:x", "a..b", "..", "end..", "/abs"}) {
    TErfStruct* R = Erf.AddStream(&S, Bad, "DLG");
    // The refused resources stay in the container, and the later export of "*.dlg" runs into them
    // after the good one.
    EXPECT_EQ(Erf.ExportResource(R), rcFileError) << Bad;
  }
  size_t Files = 0;
  for (const auto& E : fs::recursive_directory_iterator(Folder))
    Files += E.is_regular_file();
  EXPECT_EQ(Files, 1u) << "nothing but intro.DLG was written";

  // Through ProcessResources the first failure is the one reported.
  EXPECT_EQ(Erf.ProcessResources("*.dlg", eaExport), rcFileError);
  EXPECT_EQ(Erf.ProcessResources("intro.dlg", eaExport), rcOK);
  EXPECT_EQ(Erf.ExportResource(nullptr), rcNotFound);
}

// --- parsed resources ---------------------------------------------------------------------

TEST(ErfGff, ParsesOnDemandAndKeepsFailures)
{
  TErfSpec S;
  S.Resources = {{"talk", 2029, EmptyGff()}, {"code", 2009, Bytes({'v', 'o', 'i', 'd'})}};
  TErfFile Erf;
  ASSERT_EQ(Load(Erf, BuildErf(S)), rcOK);
  TErfStruct* Talk = Erf.First();
  TErfStruct* Code = Erf.Last();
  EXPECT_FALSE(Talk->HasGff());
  EXPECT_EQ(Talk->LoadGff(), rcOK);
  ASSERT_TRUE(Talk->HasGff());
  // Comparing this address after the second call shows that the tree is kept and not parsed again,
  // which would lose changes made to it.
  TGffFile* Tree = Talk->Gff.get();
  EXPECT_EQ(Talk->LoadGff(), rcOK);
  EXPECT_EQ(Talk->Gff.get(), Tree) << "parsed once";

  EXPECT_EQ(Code->LoadGff(), rcNotGff);
  EXPECT_EQ(Code->LoadGff(), rcNotGff);
  // A Gff pointer alone does not mean a usable tree; HasGff has to be asked. The kept object lets
  // the second call return the same failure.
  EXPECT_NE(Code->Gff, nullptr) << "the failed parse is kept";
  EXPECT_FALSE(Code->HasGff());

  // Saving writes the parsed one from its tree and the failed one from its bytes.
  const auto Saved = Save(Erf);
  TErfFile Back;
  ASSERT_EQ(Load(Back, Saved), rcOK);
  EXPECT_EQ(Held(Back.First()->Data), EmptyGff());
  EXPECT_EQ(Held(Back.Last()->Data), Bytes({'v', 'o', 'i', 'd'}));

  Erf.UnloadResource(Talk);
  EXPECT_EQ(Talk->Gff, nullptr);
  EXPECT_EQ(Talk->Status, rcOK) << "the status stays";
  // Status is rcOK although the tree is gone, so LoadGff must look at the tree and not only at the
  // status before it skips parsing.
  EXPECT_EQ(Talk->LoadGff(), rcOK);
  EXPECT_TRUE(Talk->HasGff());
  EXPECT_EQ(Erf.ProcessResources("*.dlg", eaUnload), rcOK);
  EXPECT_EQ(Talk->Gff, nullptr);
}

// Once a tree exists it takes precedence over the loaded bytes: changes reach a save or an unload
// without a separate call to store them.
TEST(ErfGff, AChangedTreeIsWhatIsSaved)
{
  TErfSpec S;
  S.Resources = {{"talk", 2029, EmptyGff()}};
  TErfFile Erf;
  ASSERT_EQ(Load(Erf, BuildErf(S)), rcOK);
  ASSERT_EQ(Erf.First()->LoadGff(), rcOK);
  Erf.First()->Gff->RootStruct->AddField("Marker", gffDWORD)->SetAsInteger(7);

  TErfFile Back;
  ASSERT_EQ(Load(Back, Save(Erf)), rcOK);
  ASSERT_EQ(Back.First()->LoadGff(), rcOK);
  TGffField* Marker = Back.First()->Gff->RootStruct->FindField("Marker");
  ASSERT_NE(Marker, nullptr);
  EXPECT_EQ(Marker->GetAsInteger(), 7);

  // Unloading keeps the change in the bytes, and a new parse sees it.
  Erf.UnloadResource(Erf.First());
  ASSERT_EQ(Erf.First()->LoadGff(), rcOK);
  EXPECT_NE(Erf.First()->Gff->RootStruct->FindField("Marker"), nullptr);
}

// A tree that was never loaded, or none, is refused without a new entry or a set Modified flag. An
// accepted one is copied, so the caller's tree and the container's can change independently.
TEST(ErfGff, AddGffTakesAPrivateCopy)
{
  TErfFile Erf;
  TGffFile NotLoaded;
  EXPECT_EQ(Erf.AddGff(&NotLoaded, "x", "DLG"), nullptr);
  EXPECT_EQ(Erf.AddGff(nullptr, "x", "DLG"), nullptr);
  EXPECT_EQ(Erf.Count(), 0);
  EXPECT_FALSE(Erf.Modified);

  TGffFile Tree;
  TMemoryStream In(EmptyGff());
  ASSERT_EQ(Tree.LoadFromStream(&In, rmFull), rcOK);
  TErfStruct* Added = Erf.AddGff(&Tree, "new", "DLG");
  ASSERT_NE(Added, nullptr);
  EXPECT_EQ(Added->Status, rcOK);
  EXPECT_TRUE(Added->HasGff());
  EXPECT_NE(Added->Gff.get(), &Tree);
  EXPECT_EQ(Added->ResTypeId, 2029);
  // Until FlushResource writes the tree into Data, its size says nothing about the resource; the
  // tree is the content.
  EXPECT_EQ(Added->Data.GetSize(), 0) << "the bytes come at the first flush";
  Erf.FlushResource(Added);
  EXPECT_EQ(Held(Added->Data), EmptyGff());
}

// Removing and adding again puts the resource at the end, and the others move up one place, so the
// save numbers it 9.
TEST(ErfGff, ReplacingAConversationMovesItLast)
{
  TErfSpec S;
  for (int i = 0; i < 10; ++i)
    S.Resources.push_back({"r" + std::to_string(i), 2029, EmptyGff()});
  TErfFile Erf;
  ASSERT_EQ(Load(Erf, BuildErf(S)), rcOK);
  ASSERT_EQ(Erf.First()->LoadGff(), rcOK);
  TGffFile Copy;
  // Data is a stream with a position of its own, which the parse above may have moved, so it is
  // set back before the second read. Copy has to be complete before the removal below destroys the
  // original.
  Erf.First()->Data.SetPosition(0);
  ASSERT_EQ(Copy.LoadFromStream(&Erf.First()->Data, rmFull), rcOK);

  EXPECT_EQ(Erf.RemoveResources("r0.dlg"), rcOK);
  Erf.AddGff(&Copy, "r0", "DLG", nullptr, true);
  EXPECT_EQ(Erf.Count(), 10);
  EXPECT_EQ(Erf.ResourceAt(9)->ResRef, "r0");
  const auto B = Save(Erf);
  const uint32_t Keys = LE32(B, 24);
  // Building the string from a pointer stops at the first zero, which works because these names
  // are shorter than the 16-byte field.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&B[Keys])), "r1");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&B[Keys + 9 * 24])), "r0");
  EXPECT_EQ(LE32(B, Keys + 9 * 24 + 16), 9u);
}

// Both the container and a parsed tree inside it fire OnDestroy when the container goes. The
// handlers remove themselves while the event is running, so the event must cope with its list
// changing under it.
TEST(ErfGff, EndsAreAnnounced)
{
  // Holders detach themselves from within the notification.
  struct TWatch : TObject
  {
    std::vector<TObject*> Seen;
    TMultiNotifyEvent* Event = nullptr;
    void Gone(TObject* Sender)
    {
      Seen.push_back(Sender);
      Event->Detach<&TWatch::Gone>(this);
    }
  } OnErf, OnTree;

  auto Erf = std::make_unique<TErfFile>();
  TErfSpec S;
  S.Resources = {{"talk", 2029, EmptyGff()}};
  ASSERT_EQ(Load(*Erf, BuildErf(S)), rcOK);
  ASSERT_EQ(Erf->First()->LoadGff(), rcOK);
  TObject* Tree = Erf->First()->Gff.get();
  OnTree.Event = &Erf->First()->Gff->OnDestroy;
  OnTree.Event->Attach<&TWatch::Gone>(&OnTree);
  OnErf.Event = &Erf->OnDestroy;
  OnErf.Event->Attach<&TWatch::Gone>(&OnErf);
  // The address is taken before the reset and afterwards only compared, never followed.
  TObject* Container = Erf.get();
  Erf.reset();
  EXPECT_EQ(OnErf.Seen, std::vector<TObject*>{Container});
  EXPECT_EQ(OnTree.Seen, std::vector<TObject*>{Tree}) << "the resource's tree goes with the container";
}

// --- the sample module -------------------------------------------------------------------------

TEST(ErfSample, OpensWithItsResourcesInOrder)
{
  // Some names here, such as pgs_mssngr_cmmnd, fill all 16 bytes of the field, so the real file
  // also covers names without a closing zero.
  NEED_FIXTURES();
  TErfFile Erf;
  const auto Original = ReadFixture("mod/sample.mod");
  ASSERT_EQ(Load(Erf, Original), rcOK);
  EXPECT_EQ(Erf.Count(), 22);
  EXPECT_EQ(Erf.FileType, "MOD ");
  const std::vector<std::string> Expected = {
      "module.IFO",           "wheelbarrow.DLG",      "shroom1.DLG",          "acidgolem.UTC",
      "ta_dibbler.DLG",       "legionmerch.DLG",      "pgs_messenger.DLG",    "1to4.DLG",
      "lot_magicmushrm.NSS",  "lot_magicmushrm.NCS",  "lot_musheattest.NSS",  "lot_musheattest.NCS",
      "pgs_mssngr_cmmnd.NSS", "pgs_mssngr_cmmnd.NCS", "pgs_mssngr_follw.NSS", "pgs_mssngr_follw.NCS",
      "pgs_mssngr_listn.NSS", "pgs_mssngr_listn.NCS", "pgs_mssngr_rem.NSS",   "pgs_mssngr_rem.NCS",
      "ta_merch_dibbler.NSS", "ta_merch_dibbler.NCS"};
  EXPECT_EQ(Names(Erf), Expected);
  ASSERT_EQ(Erf.Descriptions().size(), 1u);
  EXPECT_EQ(Erf.Descriptions()[0].LanguageId, 0);
  EXPECT_EQ(Erf.Descriptions()[0].Text, "Sample module");

  EXPECT_EQ(Erf.ListResources("*.dlg"),
            (std::vector<std::string>{"wheelbarrow.dlg", "shroom1.dlg", "ta_dibbler.dlg", "legionmerch.dlg",
                                      "pgs_messenger.dlg", "1to4.dlg"}));
  TErfStruct* Source = Erf.FindResource("lot_magicmushrm.nss");
  TErfStruct* Compiled = Erf.FindResource("lot_magicmushrm.ncs");
  ASSERT_TRUE(Source && Compiled);
  EXPECT_NE(Source, Compiled);
  EXPECT_EQ(Source->ResTypeId, 2009);
  EXPECT_EQ(Compiled->ResTypeId, 2010);
  EXPECT_EQ(Source->Data.GetSize(), 9774);
  EXPECT_EQ(Compiled->Data.GetSize(), 5853);
  // Source and compiled script share a name; the source comes first in the file, so it wins when
  // no extension is given.
  EXPECT_EQ(Erf.FindResource("lot_magicmushrm"), Source);

  // The game's own arrangement is ours: an unchanged save differs only in its date.
  EXPECT_EQ(Undated(Save(Erf)), Undated(Original));
}

// Parsing all dialogs first makes the save write them from their trees, while the other resources
// are written from their bytes.
TEST(ErfSample, SavesOverItsOwnFile)
{
  NEED_FIXTURES();
  const std::string Name = MakeTempFolder("erf-sample") + "/sample.mod";
  const auto Original = ReadFixture("mod/sample.mod");
  TMemoryStream(Original).SaveToFile(Name);
  TErfFile Erf;
  {
    TMemoryStream Whole;
    Whole.LoadFromFile(Name);
    ASSERT_EQ(Erf.LoadFromStream(&Whole), rcOK);
  }
  for (TErfStruct* R = Erf.First(); R; R = R->Next()) {
    if (R->ResExt == "DLG") {
      EXPECT_EQ(R->LoadGff(), rcOK) << R->ResRef;
    }
  }
  ASSERT_EQ(Erf.SaveToFile(Name), rcOK);
  TErfFile Back;
  TMemoryStream Saved;
  Saved.LoadFromFile(Name);
  ASSERT_EQ(Back.LoadFromStream(&Saved), rcOK);
  EXPECT_EQ(Names(Back), Names(Erf));
  // Every other resource byte for byte; every dialog with the tree it had.
  int Dialogs = 0;
  for (TErfStruct *A = Erf.First(), *B = Back.First(); A && B; A = A->Next(), B = B->Next()) {
    if (A->ResExt != "DLG") {
      EXPECT_EQ(Held(A->Data), Held(B->Data)) << A->ResRef;
      continue;
    }
    ++Dialogs;
    ASSERT_EQ(B->LoadGff(), rcOK) << B->ResRef;
    // Dialogs are compared by writing both trees anew, since the tree's own output may arrange the
    // same content differently from the bytes first loaded.
    TMemoryStream TreeA, TreeB;
    A->Gff->SaveToStream(&TreeA);
    B->Gff->SaveToStream(&TreeB);
    EXPECT_EQ(TreeA.Bytes(), TreeB.Bytes()) << B->ResRef;
    EXPECT_EQ(B->Gff->FileType, "DLG ");
  }
  // The loop stops at the shorter list and skips other types, so the count makes sure that the
  // dialogs were really compared.
  EXPECT_EQ(Dialogs, 6);
}

// The index reader and the loader have to give the same answer for good and damaged files alike:
// the same result code, the same resources in order, and the same number left out.
TEST(ErfIndex, AFileReadInPlaceListsWhatALoadHolds)
{
  TErfSpec S;
  S.Texts = {{0, "Sample"}, {2, "Exemple"}};
  S.Resources = ThreeResources;
  const auto B = BuildErf(S);
  const uint32_t List = LE32(B, 28);
  struct TCase
  {
    const char* What;
    size_t At; // 0: the file as built
    uint32_t Value;
  } Cases[] = {
      {"as built", 0, 0},
      {"data one byte past the end", List, static_cast<uint32_t>(B.size()) - 2},
      {"offset and size wrapping", List + 12, 0xFFFFFFFF},
      {"resource list beyond the end", 28, 0x7FFFFFF0},
      {"resource list cut by the end", 28, static_cast<uint32_t>(B.size()) - 12},
      {"huge EntryCount", 16, 0x7FFFFFFF},
      {"negative LanguageCount", 8, 0x80000000},
      {"key list outside the file", 24, 0xFFFFFF00},
      {"description longer than the file", 164, 0x7FFFFFFF},
      {"huge LanguageCount", 8, 0x7FFFFFFF},
  };
  const std::string Name = MakeTempFolder("erf-index") + "/x.mod";
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // Inside the loop this vector hides the helper function of the same name, as Held does further
    // down.
    auto Bytes = B;
    if (C.At != 0)
      SetLE32(Bytes, C.At, C.Value);
    {
      // The stream is a temporary that closes at the end of the statement, so the file is complete
      // before the index is read from it.
      std::ofstream(Name, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()),
                                                  static_cast<std::streamsize>(Bytes.size()));
    }
    TErfFile Erf;
    const TResultCode Loaded = Load(Erf, Bytes);
    TErfIndex Index;
    const TResultCode Read = ReadErfIndexOfFile(Name, Index);
    ASSERT_EQ(Read, Loaded);
    // A refused file has no index to compare; that both sides refuse it with the same code is all
    // that is asked.
    if (Read != rcOK)
      continue;
    std::vector<std::string> Listed;
    int Outside = 0;
    for (const TErfIndexEntry& E : Index.Entries) {
      if (E.InFile)
        Listed.push_back(E.Name + "." + ResTypeToExt(E.Type) + " " + std::to_string(E.Length));
      // The index keeps entries outside the file and marks them with InFile, whereas a load drops
      // them and only counts them in LeftOut.
      Outside += !E.InFile;
    }
    std::vector<std::string> Held;
    for (const TErfStruct* R = Erf.First(); R; R = R->Next())
      Held.push_back(R->ResRef + "." + R->ResExt + " " + std::to_string(R->Data.GetSize()));
    EXPECT_EQ(Listed, Held);
    EXPECT_EQ(Outside, Erf.LeftOut());
  }
}

TEST(ErfIndex, ReadsNoMoreThanTheIndex)
{
  // A container of 3.5 GB whose only resource lies at its end: a read of the
  // whole file could not be made here, its index is a few hundred bytes.
  TErfSpec S;
  S.Resources = {{"far", 2029, {}}};
  auto B = BuildErf(S);
  // 7 * 2^29 is 3,758,096,384: it still fits an unsigned 32-bit offset but would be negative in a
  // signed one.
  const uint64_t Size = uint64_t(7) << 29;
  // Offset Size - 10 with size 10 ends exactly at the end of the file, so the entry has to count
  // as inside.
  SetLE32(B, LE32(B, 28), static_cast<uint32_t>(Size - 10));
  SetLE32(B, LE32(B, 28) + 4, 10);
  const std::string Name = MakeTempFolder("erf-index-big") + "/big.mod";
  {
    std::ofstream(Name, std::ios::binary).write(reinterpret_cast<const char*>(B.data()),
                                                static_cast<std::streamsize>(B.size()));
  }
  std::error_code Ec;
  // Only the length of the file grows. Where the file system cannot do this, the test is skipped
  // and does not fail.
  fs::resize_file(Name, Size, Ec);
  if (Ec)
    GTEST_SKIP() << "no sparse file of " << Size << " bytes here: " << Ec.message();
  TErfIndex Index;
  ASSERT_EQ(ReadErfIndexOfFile(Name, Index), rcOK);
  ASSERT_EQ(Index.Entries.size(), 1u);
  EXPECT_TRUE(Index.Entries[0].InFile);
  EXPECT_EQ(Index.Entries[0].Name, "far");
  EXPECT_EQ(Index.Entries[0].Length, 10u);
  // The error code overload does not throw, so a failed clean-up cannot fail the test.
  fs::remove(Name, Ec);
}
