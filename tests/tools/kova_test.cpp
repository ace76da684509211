/*
 * Runs the kova program as a child process, checks its exit status and what it prints, and reads
 * the files it wrote back through the library's own classes. Inputs are fixtures, in tests that
 * call NEED_FIXTURES() first, or containers built in a temporary folder, some of them damaged on
 * purpose. Kova() and KovaWith() start the program; LoadErf(), TreeBytes(), JsonOf() and
 * FileText() turn files and trees into values that can be compared. Status 0 stands for a finished
 * command, even one that warned, and status 2 for an error, even when unpack has already written
 * part of the resources.
 */
#include "Class_ErfFile.h"
#include "Class_GffFile.h"
#include "Class_GffJson.h"
#include "Class_Stream.h"
#include "ProgramRun.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs kova through the shell, with Prefix (an environment or a limit) first.
TRun KovaWith(const std::string& Prefix, std::initializer_list<std::string> Args)
{
  return RunProgram(KOVA_PROGRAM, Args, Prefix);
}

TRun Kova(std::initializer_list<std::string> Args)
{
  return KovaWith("", Args);
}

bool LoadErf(const std::string& Path, TErfFile& Erf)
{
  std::vector<uint8_t> Bytes;
  if (!ReadWholeFile(Path, Bytes))
    return false;
  // The stream is local and gone when this returns, while callers go on reading names and data
  // from Erf.
  TMemoryStream Stream(std::move(Bytes));
  return Erf.LoadFromStream(&Stream) == rcOK;
}

// The bytes this writer makes of a tree: equal trees give equal bytes.
std::vector<uint8_t> TreeBytes(TGffFile& Gff)
{
  TMemoryStream Out;
  Gff.SaveToStream(&Out);
  return Out.Bytes();
}

// Set before main() runs, so before the first NEED_FIXTURES() of a test.
const std::string SampleMod = FixturePath("mod/sample.mod");

} // namespace

TEST(KovaLs, ListsTheContainerInOrder)
{
  NEED_FIXTURES();
  const TRun Run = Kova({"ls", SampleMod});
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(Run.Err, "");
  TErfFile Erf;
  ASSERT_TRUE(LoadErf(SampleMod, Erf));
  std::string Expected;
  // The expected listing is built from the container's own linked list, so a resource listed out
  // of order, twice or not at all changes the text.
  for (const TErfStruct* Res = Erf.First(); Res; Res = Res->Next())
    Expected += "\"" + Res->ResRef + "." + Res->ResExt + "\" " + std::to_string(Res->Data.GetSize()) + "\n";
  EXPECT_EQ(Run.Out, Expected);
  // The first row and the row count are also fixed by hand, because the loop above would agree
  // with kova if the reading code both of them use went wrong in the same way.
  EXPECT_EQ(Run.Out.substr(0, Run.Out.find('\n')), "\"module.IFO\" 6936");
  EXPECT_EQ(std::count(Run.Out.begin(), Run.Out.end(), '\n'), 22);
}

// A container of three resources, the last of which lies past the end of
// the file, and one whose name holds a line break and a terminal escape.
std::string WriteCutContainer(const std::string& Folder)
{
  TErfFile Erf;
  Erf.FileType = "MOD ";
  Erf.Version = "V1.0";
  // One stream of two bytes serves all three resources, so each has size 2 and only the names tell
  // them apart.
  TMemoryStream Two(Bytes({1, 2}));
  Erf.AddStream(&Two, "x\nfake.DLG 9\033[2J", "NSS");
  Erf.AddStream(&Two, "kept", "NSS");
  Erf.AddStream(&Two, "lost", "NSS");
  const std::string Whole = Folder + "/whole.mod";
  // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which does not compile in
  // a function that returns a string.
  EXPECT_EQ(Erf.SaveToFile(Whole), rcOK);
  std::vector<uint8_t> Bytes;
  ReadWholeFile(Whole, Bytes);
  // One byte is enough. The data of "lost" ends the file, so it keeps one of its two bytes and no
  // longer fits, while "x..." and "kept" stay whole.
  Bytes.pop_back();
  const std::string Cut = Folder + "/cut.mod";
  TMemoryStream(Bytes).SaveToFile(Cut);
  return Cut;
}

TEST(KovaLs, NamesAreQuotedAndMissingResourcesWarned)
{
  const std::string Cut = WriteCutContainer(MakeTempFolder("kova-ls-cut"));
  const TRun Run = Kova({"ls", Cut});
  EXPECT_EQ(Run.Status, 0);
  // The line break comes out as the two characters \n and the escape as \033, so each resource
  // stays on one row. Printed raw, the first name would start a second row that looks like a
  // resource "fake.DLG" of size 9.
  EXPECT_EQ(Run.Out, "\"x\\nfake.DLG 9\\033[2J.NSS\" 2\n\"kept.NSS\" 2\n");
  EXPECT_EQ(Run.Err,
            "kova: " + Cut + ": warning: 1 resource lies past the end of the file and is not listed\n");
}

TEST(KovaLs, AnythingElseIsAnError)
{
  NEED_FIXTURES();
  const std::string Missing = MakeTempFolder("kova-ls") + "/none.mod";
  const std::string Dialog = FixturePath("dlg/1to4.dlg");
  for (const auto& [File, Code] : {std::pair{Dialog, "rcNotContainer"}, std::pair{Missing, "rcNoFile"}}) {
    const TRun Run = Kova({"ls", File});
    EXPECT_EQ(Run.Status, 2);
    EXPECT_EQ(Run.Out, "");
    // The whole of standard error is compared, so an extra line or a second message fails the test
    // too.
    EXPECT_EQ(Run.Err, "kova: " + File + ": " + Code + "\n");
  }
}

TEST(KovaDump, AResourceOfAContainer)
{
  NEED_FIXTURES();
  const TRun Whole = Kova({"dump", FixturePath("dlg/ta_dibbler.dlg")});
  const TRun Picked = Kova({"dump", SampleMod + ":ta_dibbler.DLG"});
  EXPECT_EQ(Picked.Status, 0) << Picked.Err;
  // The picked resource must dump exactly as the loose fixture does, with nothing in the text that
  // tells where it came from.
  EXPECT_EQ(Picked.Out, Whole.Out);
  // Ten characters make the first line: the four of "DLG " with its own space, one separating
  // space, the four of "V3.2" and the line break.
  EXPECT_EQ(Picked.Out.substr(0, 10), "DLG  V3.2\n");

  struct TCase
  {
    std::string Argument;
    std::string Error;
  } Cases[] = {
      {SampleMod + ":nosuch.dlg", SampleMod + ":nosuch.dlg: rcNotFound"},
      {SampleMod + ":lot_musheattest.ncs", SampleMod + ":lot_musheattest.ncs: rcNotGff"},
      {FixturePath("dlg/1to4.dlg") + ":1to4.dlg", FixturePath("dlg/1to4.dlg") + ":1to4.dlg: rcNotContainer"},
      {FixturePath("no/such.mod") + ":1to4.dlg", FixturePath("no/such.mod") + ": rcNoFile"},
  };
  // The first three cases name the full argument, because the file opened and the fault lies in
  // the resource or in the kind of file. The last names the file alone, since it could not be
  // opened at all.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Argument);
    const TRun Run = Kova({"dump", C.Argument});
    EXPECT_EQ(Run.Status, 2);
    EXPECT_EQ(Run.Out, "");
    EXPECT_EQ(Run.Err, "kova: " + C.Error + "\n");
  }
}

TEST(KovaRoundtrip, ContainerKeepsBytesAndTrees)
{
  NEED_FIXTURES();
  const std::string Out = MakeTempFolder("kova-rt") + "/copy.mod";
  const TRun Run = Kova({"roundtrip", SampleMod, Out});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(Run.Out, "");

  TErfFile Original, Copy;
  ASSERT_TRUE(LoadErf(SampleMod, Original));
  ASSERT_TRUE(LoadErf(Out, Copy));
  EXPECT_EQ(Copy.FileType, "MOD ");
  EXPECT_EQ(Copy.Version, "V1.0");
  EXPECT_EQ(Copy.Descriptions().size(), Original.Descriptions().size());
  // The walk below stops at the end of the shorter list, so without this count a copy that lost
  // its last resources could go unnoticed there.
  ASSERT_EQ(Copy.Count(), 22);
  int Trees = 0;
  for (TErfStruct *A = Original.First(), *B = Copy.First(); A && B; A = A->Next(), B = B->Next()) {
    SCOPED_TRACE(A->ResRef + "." + A->ResExt);
    EXPECT_EQ(B->ResRef, A->ResRef);
    EXPECT_EQ(B->ResTypeId, A->ResTypeId);
    // LoadGff() doubles as the test for what kind of resource this is: one that does not parse as
    // a GFF, such as a script, has to come through with its bytes unchanged.
    if (A->LoadGff() != rcOK) {
      EXPECT_EQ(Held(B->Data), Held(A->Data));
      continue;
    }
    ++Trees;
    ASSERT_EQ(B->LoadGff(), rcOK);
    // Both trees go through the same writer, so the comparison is about content and does not
    // depend on how the original file had laid out its bytes.
    const std::vector<uint8_t> Tree = TreeBytes(*A->Gff);
    EXPECT_EQ(TreeBytes(*B->Gff), Tree);
    // Written again from its tree, not copied.
    EXPECT_EQ(Held(B->Data), Tree);
  }
  // Guards against a walk in which LoadGff() fails for everything and only raw bytes get compared.
  EXPECT_EQ(Trees, 8); // module.ifo, the creature and the six dialogs
}

TEST(KovaRoundtrip, UnparsableResourcesKeepTheirBytes)
{
  const std::string Folder = MakeTempFolder("kova-rt-damaged");
  // A resource that says it is a conversation but whose struct array lies
  // past its end.
  std::vector<uint8_t> Damaged;
  PutText(Damaged, "DLG V3.2");
  // Six pairs of offset and count follow the 8 bytes of text, 8 + 6 * 8 = 56 bytes in all. Offset
  // 56 is therefore the very end of the data. The first pair claims one struct there; the other
  // five are empty, so the struct array is the only thing wrong.
  for (int i = 0; i < 6; ++i) {
    AppendLE32(Damaged, 56);
    AppendLE32(Damaged, i == 0 ? 1 : 0);
  }
  TErfFile Erf;
  Erf.FileType = "ERF ";
  Erf.Version = "V1.0";
  TMemoryStream Stream(Damaged);
  Erf.AddStream(&Stream, "broken", "DLG");
  ASSERT_EQ(Erf.SaveToFile(Folder + "/in.erf"), rcOK);

  const TRun Run = Kova({"roundtrip", Folder + "/in.erf", Folder + "/out.erf"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  TErfFile Copy;
  ASSERT_TRUE(LoadErf(Folder + "/out.erf", Copy));
  ASSERT_EQ(Copy.Count(), 1);
  EXPECT_EQ(Copy.First()->ResRef, "broken");
  // The damaged resource is neither dropped nor repaired: a roundtrip hands on what it cannot
  // parse.
  EXPECT_EQ(Held(Copy.First()->Data), Damaged);
}

TEST(KovaRoundtrip, DamagedContainerIsAnError)
{
  const std::string Folder = MakeTempFolder("kova-rt-bad");
  // A container header that promises a million keys in 160 bytes.
  std::vector<uint8_t> Header;
  PutText(Header, "MOD V1.0");
  AppendLE32(Header, 0);
  AppendLE32(Header, 0);
  // This count sits at byte 16, after the text and two zero values. At 24 bytes a key it would
  // take 24,000,000 bytes, far more than the file has, so the count has to be held against the
  // file size.
  AppendLE32(Header, 1000000);
  Header.resize(160, 0);
  TMemoryStream(Header).SaveToFile(Folder + "/bad.mod");

  const TRun Run = Kova({"roundtrip", Folder + "/bad.mod", Folder + "/out.mod"});
  EXPECT_EQ(Run.Status, 2);
  EXPECT_EQ(Run.Err, "kova: " + Folder + "/bad.mod: rcNotContainer\n");
  std::vector<uint8_t> Ignored;
  // A refused roundtrip must not leave an output file behind, not even an empty one.
  EXPECT_FALSE(ReadWholeFile(Folder + "/out.mod", Ignored));
}

TEST(KovaRoundtrip, TruncatedContainerIsRefused)
{
  const std::string Folder = MakeTempFolder("kova-rt-cut");
  const std::string Cut = WriteCutContainer(Folder);
  // The ls command only warns about this same file and ends with 0. Here the output would be a
  // container without the lost resource, so the command stops instead.
  const TRun Run = Kova({"roundtrip", Cut, Folder + "/out.mod"});
  EXPECT_EQ(Run.Status, 2);
  EXPECT_EQ(Run.Err,
            "kova: " + Cut +
                ": rcTruncated: 1 resource of this container lies past the end of its file and could "
                "not be read. Saving over the file would lose it; save under another name.\n");
  std::vector<uint8_t> Ignored;
  EXPECT_FALSE(ReadWholeFile(Folder + "/out.mod", Ignored));
}

// Sparse files: as big as their length says, without taking the disk.
std::string SparseFile(const std::string& Path, const std::vector<uint8_t>& Head, uint64_t Size)
{
  TMemoryStream(Head).SaveToFile(Path);
  // Lengthening a file with truncate() adds a hole that reads as zeros. The Head bytes written
  // before it stay in front, so the order of the two calls matters.
  EXPECT_EQ(::truncate(Path.c_str(), static_cast<off_t>(Size)), 0) << Path;
  return Path;
}

std::vector<uint8_t> EmptyModHeader()
{
  std::vector<uint8_t> B;
  PutText(B, "MOD V1.0");
  // With the counts left at zero this is a well-formed container that holds no resources, which is
  // why ls can later succeed on it and print nothing.
  B.resize(160, 0);
  return B;
}

TEST(KovaHostile, HugeFilesAreRefusedBeforeTheyAreRead)
{
  const std::string Folder = MakeTempFolder("kova-huge");
  struct TCase
  {
    std::string File;
    std::string Error;
  } Cases[] = {
      {SparseFile(Folder + "/zeros.bin", {}, uint64_t(100) << 30), "rcUnknownKind"},
      {SparseFile(Folder + "/big.mod", EmptyModHeader(), (uint64_t(4) << 30) + 1), "rcFileError"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.File);
    const TRun Run = Kova({"ls", C.File});
    EXPECT_EQ(Run.Status, 2);
    EXPECT_EQ(Run.Err, "kova: " + C.File + ": " + C.Error + "\n");
  }
}

TEST(KovaHostile, OutOfMemoryIsAPlainError)
{
  // A container of 256 MB that kova may not have the memory for.
  const std::string Big = SparseFile(MakeTempFolder("kova-oom") + "/big.mod", EmptyModHeader(), 256 << 20);
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves a huge range of addresses for itself, so ulimit -v would stop the
  // program from starting. Single allocations are capped at 64 MB instead and fail by returning
  // null. The shell expands $ASAN_OPTIONS, which keeps the options the test run was started with.
  const std::string Limit =
      "ASAN_OPTIONS=\"$ASAN_OPTIONS:allocator_may_return_null=1:max_allocation_size_mb=64\" ";
#else
  // ulimit counts in units of 1024 bytes, so this is about 98 MB of address space, well under the
  // 256 MB file. It is a command of its own and needs the semicolon, unlike the variable
  // assignment above.
  const std::string Limit = "ulimit -v 100000; ";
#endif
  // A command that reads the container whole.
  const TRun Run = KovaWith(Limit, {"roundtrip", Big, Big + ".out"});
  EXPECT_EQ(Run.Status, 2);
  // The sanitizer may say its own word first.
  const size_t Line = Run.Err.rfind('\n', Run.Err.size() - 2);
  // Searching from size - 2 steps over the final line break and finds the one before the last
  // line. For "a\nb\n" the search starts at 2, finds 1, and the text from 2 on is "b\n". With a
  // single line nothing is found and the whole text is taken.
  EXPECT_EQ(Run.Err.substr(Line == std::string::npos ? 0 : Line + 1), "kova: " + Big + ": out of memory\n");
  // Listing reads only the index, which fits in any memory.
  const TRun Ls = KovaWith(Limit, {"ls", Big});
  // Same file and same limit as above, so the difference lies in the command and not in the
  // container.
  EXPECT_EQ(Ls.Status, 0) << Ls.Err;
  EXPECT_EQ(Ls.Out, "");
}

TEST(KovaHostile, RoundtripHoldsOneTreeAtATime)
{
  NEED_FIXTURES();
  // 600 entries that all share the bytes of one 28 KB conversation: a small
  // file whose trees, all held at once, would take hundreds of megabytes.
  const std::string Folder = MakeTempFolder("kova-rt-shared");
  const std::vector<uint8_t> Dialog = ReadFixture("dlg/kpb_banker.dlg");
  constexpr uint32_t Entries = 600;
  std::vector<uint8_t> B;
  PutText(B, "MOD V1.0");
  // The file is header, keys, resource list and then data. With 600 entries the keys take 14,400
  // bytes, so the list starts at 14,560; the list takes 4,800, so the data starts at 19,360.
  const uint32_t ListAt = 160 + 24 * Entries, DataAt = ListAt + 8 * Entries;
  // Nine values of 4 bytes after the 8 bytes of text reach byte 44; the resize below fills the
  // header up to 160, where the keys must start.
  for (uint32_t V : {0u, 0u, Entries, 160u, 160u, ListAt, 0u, 0u, 0xFFFFFFFFu})
    AppendLE32(B, V);
  B.resize(160, 0);
  for (uint32_t i = 0; i < Entries; ++i) {
    std::string Name = "d" + std::to_string(i);
    // A key is 24 bytes: a name padded with zeros to 16, then 4, 2 and 2 bytes. The padding is
    // what keeps the later keys at the offsets worked out above.
    Name.resize(16, '\0');
    PutText(B, Name);
    AppendLE32(B, i);
    AppendLE16(B, 2029);
    AppendLE16(B, 0);
  }
  for (uint32_t i = 0; i < Entries; ++i) {
    // Every entry gives the same offset and size, so the conversation is stored once and read 600
    // times.
    AppendLE32(B, DataAt);
    AppendLE32(B, static_cast<uint32_t>(Dialog.size()));
  }
  B.insert(B.end(), Dialog.begin(), Dialog.end());
  TMemoryStream(B).SaveToFile(Folder + "/shared.mod");

#if defined(__SANITIZE_ADDRESS__)
  // Here the memory really in use is limited. Freed blocks that the sanitizer holds back count
  // towards it, so its quarantine is kept small; otherwise trees already released could reach the
  // limit.
  const std::string Limit = "ASAN_OPTIONS=\"$ASAN_OPTIONS:hard_rss_limit_mb=250:quarantine_size_mb=8\" ";
#else
  const std::string Limit = "ulimit -v 250000; ";
#endif
  // Even with a separate copy of the data for each entry the output is only about 17 MB, so the
  // limit is left to the trees.
  const TRun Run = KovaWith(Limit, {"roundtrip", Folder + "/shared.mod", Folder + "/out.mod"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  TErfFile Copy;
  ASSERT_TRUE(LoadErf(Folder + "/out.mod", Copy));
  EXPECT_EQ(Copy.Count(), int(Entries));
}

// kova json converts by the name it writes; tree, dump and resave read the
// JSON form as they read a .dlg, and resave writes it back in its own form.
TEST(KovaJson, ConvertsBothWaysAndReadsTheJsonForm)
{
  NEED_FIXTURES();
  const std::string Folder = MakeTempFolder("kovajson");
  const std::string Dlg = FixturePath("dlg/ta_dibbler.dlg");
  const std::string Json = FixturePath("json/ta_dibbler.dlg.json");
  TRun Run = Kova({"json", Dlg, Folder + "/a.dlg.json"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  std::vector<uint8_t> Written, Expected;
  ASSERT_TRUE(ReadWholeFile(Folder + "/a.dlg.json", Written));
  ASSERT_TRUE(ReadWholeFile(Json, Expected));
  EXPECT_EQ(Written, Expected);

  Run = Kova({"json", Json, Folder + "/b.dlg"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  ASSERT_TRUE(ReadWholeFile(Folder + "/b.dlg", Written));
  // The iterator arithmetic on the next line needs at least 8 bytes, hence ASSERT.
  ASSERT_GE(Written.size(), 8u);
  EXPECT_EQ(std::string(Written.begin(), Written.begin() + 8), "DLG V3.2");
  // The tree listings are compared and not the files, since the .dlg made from JSON may lay out
  // the same content differently from the fixture.
  EXPECT_EQ(Kova({"tree", Folder + "/b.dlg"}).Out, Kova({"tree", Json}).Out);
  EXPECT_EQ(Kova({"tree", Dlg}).Out, Kova({"tree", Json}).Out);
  EXPECT_EQ(Kova({"dump", Json}).Status, 0);

  const std::string Older = FixturePath("json/strref_older.dlg.json");
  Run = Kova({"resave", Older, Folder + "/c.dlg.json"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  ASSERT_TRUE(ReadWholeFile(Folder + "/c.dlg.json", Written));
  ASSERT_TRUE(ReadWholeFile(Older, Expected));
  // The older form must survive a resave byte for byte instead of being turned into the form kova
  // json writes today.
  EXPECT_EQ(Written, Expected);
}

TEST(KovaJson, BadJsonNamesThePlace)
{
  const std::string Folder = MakeTempFolder("kovajsonbad");
  const std::string Bad = Folder + "/bad.dlg.json";
  // A byte ends at 255, so 300 is one digit group too far for the type. Columns count from 1: in
  // the second line, which opens with a space, the 3 of 300 is the 33rd character, the place the
  // message has to name.
  const std::string Text = "{\"__data_type\": \"DLG \",\n \"A\": {\"type\": \"byte\", \"value\": 300}}";
  ASSERT_TRUE(SaveFileSafely(Bad, reinterpret_cast<const uint8_t*>(Text.data()), Text.size()));
  for (const char* Command : {"dump", "tree"}) {
    const TRun Run = Kova({Command, Bad});
    EXPECT_EQ(Run.Status, 2);
    EXPECT_EQ(Run.Err, "kova: " + Bad +
                           ": rcBadJson: line 2, column 33, field A: the number is out of the range of a byte\n");
  }
  const TRun Run = Kova({"json", Bad, Folder + "/out.dlg"});
  EXPECT_EQ(Run.Status, 2);
  std::vector<uint8_t> Nothing;
  EXPECT_FALSE(ReadWholeFile(Folder + "/out.dlg", Nothing));
}

namespace {

// A GFF of the kind Type holding one text, as a container stores it.
std::vector<uint8_t> SmallGff(const char* Type, const std::string& Text)
{
  // The tree is built by hand, so the kind, the version and the Loaded mark that go with a tree
  // are set here too. Type has to be four characters with its padding space, as in "DLG ".
  TGffFile Gff;
  Gff.FileType = Type;
  Gff.Version = "V3.2";
  Gff.Loaded = true;
  Gff.RootStruct->AddField("Comment", gffString)->PutString(Text);
  return TreeBytes(Gff);
}

std::string JsonOf(const std::vector<uint8_t>& Bytes)
{
  TMemoryStream In(Bytes);
  TGffFile Gff;
  // The expected JSON is made in this process from the same bytes, so it shows what the library
  // writes without going through kova.
  EXPECT_EQ(Gff.LoadFromStream(&In), rcOK);
  std::string Json;
  EXPECT_EQ(SaveGffJson(Gff, Json), rcOK);
  return Json;
}

std::string FileText(const std::string& Path)
{
  std::vector<uint8_t> Bytes;
  EXPECT_TRUE(ReadWholeFile(Path, Bytes)) << Path;
  return std::string(Bytes.begin(), Bytes.end());
}

// The files below Dir, by their paths from it, in name order.
std::vector<std::string> FilesBelow(const std::string& Dir)
{
  std::vector<std::string> Files;
  for (const auto& Entry : std::filesystem::recursive_directory_iterator(Dir))
    if (Entry.is_regular_file())
      Files.push_back(std::filesystem::relative(Entry.path(), Dir).string());
  // A directory iterator promises no order, so the list is sorted before it is compared. Only
  // regular files are taken: an empty folder would not show up in the result.
  std::sort(Files.begin(), Files.end());
  return Files;
}

} // namespace

// A module becomes a source folder: one folder a resource type, a GFF in the
// JSON form `kova json` writes, anything else byte for byte; what cannot
// become a file of its own is told and left out, and nothing lands outside
// the folder.
TEST(KovaUnpack, WritesEachResourceIntoItsTypesFolder)
{
  const std::string Folder = MakeTempFolder("kova-unpack");
  const std::vector<uint8_t> Talk = SmallGff("DLG ", "Hello");
  const std::vector<uint8_t> Journal = SmallGff("JRL ", "Quests");
  const std::vector<uint8_t> Script = Bytes({'v', 'o', 'i', 'd', '\r', '\n'});
  // A GFF's header with what it points at cut off.
  const std::vector<uint8_t> Broken(Talk.begin(), Talk.begin() + 60);
  TErfFile Erf;
  Erf.FileType = "MOD ";
  Erf.Version = "V1.0";
  // The lambda adds to the one Erf object, so the second save below holds everything the first one
  // had. An ASSERT in here leaves only the lambda, not the test.
  const auto Add = [&](const std::string& Name, const std::string& Ext, const std::vector<uint8_t>& Data) {
    TMemoryStream Stream(Data);
    ASSERT_TRUE(Erf.AddStream(&Stream, Name, Ext));
  };
  Add("Greet", "DLG", Talk);
  Add("module", "JRL", Journal);
  // Greet.DLG and greet.NSS differ in type and go to different folders, so they do not clash even
  // in lower case.
  Add("greet", "NSS", Script);
  const std::string Clean = Folder + "/clean.mod";
  ASSERT_EQ(Erf.SaveToFile(Clean), rcOK);
  Add("../evil", "NSS", Script);
  Add("GREET", "DLG", Talk);
  Add("broken", "DLG", Broken);
  const std::string Hostile = Folder + "/hostile.mod";
  ASSERT_EQ(Erf.SaveToFile(Hostile), rcOK);

  TRun Run = Kova({"unpack", Clean, Folder + "/src"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  // Success is silent on both outputs.
  EXPECT_EQ(Run.Out + Run.Err, "");
  EXPECT_EQ(FilesBelow(Folder + "/src"),
            (std::vector<std::string>{"dlg/greet.dlg.json", "jrl/module.jrl.json", "nss/greet.nss"}));
  EXPECT_EQ(FileText(Folder + "/src/dlg/greet.dlg.json"), JsonOf(Talk));
  EXPECT_EQ(FileText(Folder + "/src/jrl/module.jrl.json"), JsonOf(Journal));
  EXPECT_EQ(FileText(Folder + "/src/nss/greet.nss"), "void\r\n");
  // What the tools pack again is the module's own resource.
  Run = Kova({"json", Folder + "/src/dlg/greet.dlg.json", Folder + "/greet.dlg"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(FileText(Folder + "/greet.dlg"), std::string(Talk.begin(), Talk.end()));

  // The target is a folder inside out, and the listing below starts at out. A "../evil" that
  // climbed out of src would land there and be seen.
  Run = Kova({"unpack", Hostile, Folder + "/out/src"});
  EXPECT_EQ(Run.Status, 2);
  // The messages follow the order of the container. GREET.DLG becomes greet.dlg, the name
  // Greet.DLG has taken already, so the first one keeps it. The broken resource is still written,
  // but as broken.dlg, without the .json ending that would promise a readable form.
  EXPECT_EQ(Run.Err, "kova: " + Hostile + ":../evil.NSS: the name cannot be a file name; left out\n"
                     "kova: " + Hostile + ":GREET.DLG: another resource has its name in another case; left out\n"
                     "kova: " + Hostile + ":broken.DLG: rcTruncated; written as its bytes\n");
  EXPECT_EQ(FilesBelow(Folder + "/out"),
            (std::vector<std::string>{"src/dlg/broken.dlg", "src/dlg/greet.dlg.json", "src/jrl/module.jrl.json",
                                      "src/nss/greet.nss"}));
  EXPECT_EQ(FileText(Folder + "/out/src/dlg/broken.dlg"), std::string(Broken.begin(), Broken.end()));

  Run = Kova({"unpack", Folder + "/greet.dlg", Folder + "/none"});
  EXPECT_EQ(Run.Status, 2);
  EXPECT_EQ(Run.Err, "kova: " + Folder + "/greet.dlg: rcNotContainer\n");
  // The kind of the file is settled before the target folder is made, so a refused file leaves no
  // folder.
  EXPECT_FALSE(std::filesystem::exists(Folder + "/none"));
}
