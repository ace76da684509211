/*
 * Checks reading, seeking, writing and resizing on memory, span, shared and file streams, and the
 * replacing of whole files by SaveFileSafely. One parameterized suite runs the same reading and
 * seeking cases on each kind, which it gets from a factory function; what is special to a kind has
 * its own tests. The save tests work in a folder from MakeTempFolder and then look at the disk
 * itself: content, mode, links and number of entries, where a forgotten temporary file would show.
 * Tests that need POSIX rights, links, fork or resource limits have no body on Windows.
 */
#include "Class_Stream.h"
#include "Header_KovaErrors.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// A failed read marks the test as failed but lets it go on, as the fatal gtest assertions cannot
// be used in a function that returns a value.
std::vector<uint8_t> FileBytes(const std::string& Name)
{
  std::vector<uint8_t> Out;
  EXPECT_TRUE(ReadWholeFile(Name, Out)) << Name;
  return Out;
}

// Puts starting files in place without the code under test. The stream closes on return, so the
// bytes are handed to the system before the caller goes on.
void WriteFile(const std::string& Name, const std::vector<uint8_t>& Bytes)
{
  std::ofstream Out(Name, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

// Counts the direct entries only, where a folder or a link counts as one, whatever it holds or
// points to.
size_t FilesIn(const std::string& Folder)
{
  size_t N = 0;
  for ([[maybe_unused]] const auto& E : fs::directory_iterator(Folder))
    ++N;
  return N;
}

// The three stream kinds over the same five bytes 10 11 12 13 14, so the
// reading and seeking rules are checked once for all of them.
struct StreamMaker
{
  // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
  const char* Name;
  // The folder is used by the file stream alone; the others take it to share one signature.
  std::unique_ptr<TStream> (*Make)(const std::string& Folder);
};

const std::vector<uint8_t> Five = {10, 11, 12, 13, 14};

std::unique_ptr<TStream> MakeMemory(const std::string&)
{
  return std::make_unique<TMemoryStream>(Five);
}
std::unique_ptr<TStream> MakeSpan(const std::string&)
{
  // Five lives as long as the program, so the pointer stays good after this function has returned.
  return std::make_unique<TSpanStream>(Five.data(), 5);
}
// Five bytes cut from the middle of a bigger buffer.
std::unique_ptr<TStream> MakeShared(const std::string&)
{
  // Slice(1, 5) skips the leading 1 and ends before the 2. Whole is destroyed on return while the
  // stream is read later, so the slice itself has to keep the bytes alive.
  TMemoryStream Whole(Bytes({1, 10, 11, 12, 13, 14, 2}));
  return std::make_unique<TSharedMemoryStream>(ReadShared(Whole).Slice(1, 5));
}
std::unique_ptr<TStream> MakeFile(const std::string& Folder)
{
  const std::string Name = Folder + "/five.bin";
  WriteFile(Name, Five);
  return std::make_unique<TFileStream>(Name, fmOpenRead);
}

class StreamKinds : public ::testing::TestWithParam<StreamMaker>
{
};

} // namespace

TEST_P(StreamKinds, ReadPastEndDeliversFewerBytes)
{
  auto S = GetParam().Make(MakeTempFolder("stream"));
  EXPECT_EQ(S->GetSize(), 5);
  uint8_t Buf[8] = {0};
  // Two of the five bytes lie behind position 3, so a request for 8 delivers 13 and 14 and stops
  // at position 5.
  S->SetPosition(3);
  EXPECT_EQ(S->Read(Buf, 8), 2);
  EXPECT_EQ(Buf[0], 13);
  EXPECT_EQ(Buf[1], 14);
  EXPECT_EQ(S->GetPosition(), 5);
  EXPECT_EQ(S->Read(Buf, 8), 0);
  EXPECT_EQ(S->Read(Buf, 0), 0);
  EXPECT_EQ(S->Read(Buf, -3), 0);

  // One byte is left and two are asked for: Read would deliver a short count here, ReadBuffer
  // throws.
  S->SetPosition(4);
  EXPECT_THROW(S->ReadBuffer(Buf, 2), EReadError);
}

TEST_P(StreamKinds, SeekClampsBelowZeroAndAllowsPastEnd)
{
  auto S = GetParam().Make(MakeTempFolder("stream"));
  // The rows run in order on one stream, so a soCurrent row starts where the row before it ended:
  // 2 + 1 gives 3, and later 4 - 10 is below zero and gives 0. The row with INT64_MIN starts at 8
  // and must end at 0 as well, which rules out negating the offset, as that would overflow.
  struct Case
  {
    int64_t Offset;
    TSeekOrigin Origin;
    int64_t Expected;
  } Cases[] = {
      {2, soBeginning, 2}, {1, soCurrent, 3}, {-1, soEnd, 4}, {-10, soCurrent, 0},       {-1, soBeginning, 0},
      {-100, soEnd, 0},    {0, soEnd, 5},     {3, soEnd, 8},  {INT64_MIN, soCurrent, 0}, {2, soBeginning, 2},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(S->Seek(C.Offset, C.Origin), C.Expected) << C.Offset << " from " << int(C.Origin);

  S->SetPosition(7);
  // Remaining is signed and may go below zero: size 5 less position 7 is -2. Code that uses it as
  // a length has to allow for that.
  EXPECT_EQ(S->Remaining(), -2);
  uint8_t B = 0;
  EXPECT_EQ(S->Read(&B, 1), 0) << "a position past the end reads nothing";
}

INSTANTIATE_TEST_SUITE_P(All, StreamKinds,
                         ::testing::Values(StreamMaker{"Memory", MakeMemory}, StreamMaker{"Span", MakeSpan},
                                           StreamMaker{"Shared", MakeShared}, StreamMaker{"File", MakeFile}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(MemoryStream, WriteGrowsAndFillsGaps)
{
  TMemoryStream S;
  const uint8_t Ab[] = {'a', 'b'};
  // The stream is empty, so the write at 3 first fills positions 0 to 2 with zeros.
  S.SetPosition(3);
  EXPECT_EQ(S.Write(Ab, 2), 2);
  EXPECT_EQ(S.Bytes(), Bytes({0, 0, 0, 'a', 'b'}));
  // Position 4 holds the old 'b'. The write replaces it and adds one byte, so the size goes from 5
  // to 6, not to 7.
  S.SetPosition(4);
  S.WriteBuffer(Ab, 2);
  EXPECT_EQ(S.Bytes(), Bytes({0, 0, 0, 'a', 'a', 'b'}));
  EXPECT_EQ(S.Write(Ab, 0), 0);
}

TEST(MemoryStream, SetSizeClearAndRelease)
{
  TMemoryStream S(Bytes({1, 2, 3, 4, 5}));
  S.SetPosition(4);
  S.SetSize(2);
  EXPECT_EQ(S.GetSize(), 2);
  EXPECT_EQ(S.GetPosition(), 2) << "the position follows a shrinking end";
  // Growing again must bring zeros, not the 3 and 4 that were cut off before.
  S.SetSize(4);
  EXPECT_EQ(S.Bytes(), Bytes({1, 2, 0, 0}));
  // A negative size counts as zero.
  S.SetSize(-1);
  EXPECT_EQ(S.GetSize(), 0);

  TMemoryStream R(Bytes({7, 8, 9}));
  R.SetPosition(2);
  const auto Taken = R.Release();
  EXPECT_EQ(Taken, Bytes({7, 8, 9}));
  EXPECT_EQ(R.GetSize(), 0);
  // Had the position stayed at 2, the write below would leave a gap of two zeros in front of the
  // data.
  EXPECT_EQ(R.GetPosition(), 0);

  R.Write(Taken.data(), 3);
  R.Clear();
  EXPECT_EQ(R.GetSize(), 0);
  EXPECT_EQ(R.GetPosition(), 0);
}

TEST(MemoryStream, CopyFrom)
{
  TMemoryStream Source(Bytes({1, 2, 3, 4}));
  // The position is set near the end on purpose: a copy that started there would return 1 instead
  // of 4.
  Source.SetPosition(3);
  TMemoryStream All;
  EXPECT_EQ(All.CopyFrom(Source, 0), 4) << "count 0 copies all of the source from its start";
  EXPECT_EQ(All.Bytes(), Bytes({1, 2, 3, 4}));

  // A count above zero copies from the current position: from 1, two bytes give 2 and 3 and leave
  // the source at 3. The request for 5 then finds a single byte and throws.
  Source.SetPosition(1);
  TMemoryStream Part;
  EXPECT_EQ(Part.CopyFrom(Source, 2), 2);
  EXPECT_EQ(Part.Bytes(), Bytes({2, 3}));
  EXPECT_THROW(Part.CopyFrom(Source, 5), EReadError);
  EXPECT_EQ(Part.CopyFrom(Source, -1), 0);
}

TEST(SpanStream, WritesNothing)
{
  uint8_t Data[2] = {1, 2};
  TSpanStream S(Data, 2);
  EXPECT_EQ(S.Write(Data, 2), 0);
  // Write reports the refusal by returning 0, and WriteBuffer turns that short count into an
  // exception. SetSize is ignored without any sign.
  EXPECT_THROW(S.WriteBuffer(Data, 1), EWriteError);
  S.SetSize(0);
  EXPECT_EQ(S.GetSize(), 2);
}

TEST(SharedMemoryStream, AChangeNeverReachesTheSharedBuffer)
{
  TMemoryStream Source(Bytes({1, 2, 3, 4}));
  const TSharedBytes Whole = ReadShared(Source);
  TSharedMemoryStream A(Whole.Slice(1, 2)), B(Whole.Slice(1, 2));
  const uint8_t Nine = 9;
  // Position 2 is the end of A's slice, but in the shared buffer the byte 4 follows there. Written
  // in place, the 9 would overwrite it, so A has to move to bytes of its own first, which IsShared
  // then shows.
  A.SetPosition(2);
  EXPECT_EQ(A.Write(&Nine, 1), 1);
  EXPECT_FALSE(A.IsShared());
  EXPECT_EQ(Held(A), Bytes({2, 3, 9}));
  EXPECT_TRUE(B.IsShared());
  EXPECT_EQ(Held(B), Bytes({2, 3}));
  B.SetSize(1);
  EXPECT_EQ(Held(B), Bytes({2}));
  // The buffer still holds its four bytes after one slice was written to and the other was cut.
  EXPECT_EQ(std::vector<uint8_t>(Whole.Data(), Whole.Data() + Whole.Size), Bytes({1, 2, 3, 4}));
  EXPECT_EQ(ReadShared(*std::make_unique<TMemoryStream>()).Size, 0u);
}

TEST(FileStream, ReadWriteTurnsAndResize)
{
  const std::string Name = MakeTempFolder("filestream") + "/rw.bin";
  {
    // The inner scope closes the file before its content is read back by name.
    TFileStream F(Name, fmCreate);
    F.WriteBuffer("abcdef", 6);
    EXPECT_EQ(F.GetSize(), 6);
    F.SetPosition(2);
    char C = 0;
    F.ReadBuffer(&C, 1);
    EXPECT_EQ(C, 'c');
    // A write straight after a read, without a seek in between.
    F.WriteBuffer("X", 1);
    // The X replaced the 'd' at position 3, so the next read starts at 4.
    F.ReadBuffer(&C, 1);
    EXPECT_EQ(C, 'e');
    // The position lies behind the new end and is pulled back to 3, so the Z goes right after
    // "abc". Left at 5, it would open a gap.
    F.SetPosition(5);
    F.SetSize(3);
    EXPECT_EQ(F.GetSize(), 3);
    EXPECT_EQ(F.GetPosition(), 3);
    F.WriteBuffer("Z", 1);
  }
  EXPECT_EQ(FileBytes(Name), Bytes({'a', 'b', 'c', 'Z'}));

  // This mode keeps the content: one byte is replaced and the size stays 4.
  TFileStream Again(Name, fmOpenReadWrite);
  Again.SetPosition(1);
  Again.WriteBuffer("Q", 1);
  EXPECT_EQ(Again.GetSize(), 4);

  EXPECT_THROW(TFileStream(Name + ".missing", fmOpenRead), EFileError);
  // Name is a plain file, so nothing can be created below it, not even with fmCreate.
  EXPECT_THROW(TFileStream(Name + "/below-a-file", fmCreate), EFileError);
}

TEST(FileStream, PositionsBeyondFourGiB)
{
  // A sparse file: the seek must not pass through a 32-bit long.
  const std::string Name = MakeTempFolder("bigfile") + "/big.bin";
  TFileStream F(Name, fmCreate);
  // Cut to 32 bits this position would be 7, and the size below would come out as 8.
  const int64_t Far = (int64_t(1) << 32) + 7;
  EXPECT_EQ(F.Seek(Far, soBeginning), Far);
  F.WriteBuffer("x", 1);
  EXPECT_EQ(F.GetSize(), Far + 1);
  EXPECT_EQ(F.Seek(-1, soEnd), Far);
  char C = 0;
  F.ReadBuffer(&C, 1);
  EXPECT_EQ(C, 'x');
  // Cuts the file down again, so that no file of over 4 GiB stays in the folder.
  F.SetSize(0);
}

TEST(SaveFileSafely, ReplacesTheFileWhole)
{
  const std::string Folder = MakeTempFolder("safe");
  const std::string Name = Folder + "/target.bin";
  WriteFile(Name, Bytes({1, 2, 3, 4, 5, 6}));
  const auto Data = Bytes({9, 8});
  // Filled with old values, so that the checks below fail if a success leaves one of the fields
  // untouched.
  TSaveError Error{sfSystem, 1, "stale"};
  EXPECT_TRUE(SaveFileSafely(Name, Data.data(), Data.size(), &Error)) << Error.Detail;
  EXPECT_EQ(Error.Failure, sfNone) << "a success leaves no reason behind";
  EXPECT_EQ(Error.SystemError, 0);
  EXPECT_EQ(Error.Detail, "");
  EXPECT_EQ(FileBytes(Name), Data);
  EXPECT_EQ(FilesIn(Folder), 1u) << "no temporary file is left behind";

  // A null pointer is accepted with size 0 and makes the file empty. The error argument may be
  // left out.
  EXPECT_TRUE(SaveFileSafely(Name, nullptr, 0));
  EXPECT_TRUE(FileBytes(Name).empty());

  const std::string Fresh = Folder + "/fresh.bin";
  EXPECT_TRUE(SaveFileSafely(Fresh, Data.data(), Data.size()));
  EXPECT_EQ(FileBytes(Fresh), Data);
}

TEST(SaveFileSafely, WritesPiecesBackToBack)
{
  const std::string Name = MakeTempFolder("pieces") + "/joined.bin";
  const auto A = Bytes({1, 2}), C = Bytes({3});
  // The empty piece in the middle adds nothing and must not end the list.
  const std::vector<std::span<const uint8_t>> Pieces = {A, {}, C};
  ASSERT_TRUE(SaveFileSafely(Name, Pieces));
  EXPECT_EQ(FileBytes(Name), Bytes({1, 2, 3}));
}

TEST(SaveFileSafely, KeepsFileMode)
{
#ifndef _WIN32
  const std::string Name = MakeTempFolder("mode") + "/script.sh";
  WriteFile(Name, Bytes({1}));
  // A newly created file does not get execute rights by itself, so 0750 can only come from the old
  // file.
  fs::permissions(Name, fs::perms(0750));
  const auto Data = Bytes({2});
  ASSERT_TRUE(SaveFileSafely(Name, Data.data(), Data.size()));
  EXPECT_EQ(fs::status(Name).permissions() & fs::perms::all, fs::perms(0750));
#endif
}

TEST(SaveFileSafely, FailureLeavesTheOldFileIntact)
{
  const std::string Folder = MakeTempFolder("safefail");
  const auto Old = Bytes({1, 2, 3});
  const auto New = Bytes({4, 5});

  // The target is a folder: it is not replaced and nothing is written.
  const std::string AsFolder = Folder + "/is-a-folder";
  fs::create_directory(AsFolder);
  WriteFile(AsFolder + "/inside.bin", Old);
  TSaveError Error;
  EXPECT_FALSE(SaveFileSafely(AsFolder, New.data(), New.size(), &Error));
  // The same Error goes through the calls below, so each failure has to set its own reason over
  // the one before.
  EXPECT_EQ(Error.Failure, sfIsFolder);
  EXPECT_TRUE(fs::is_directory(AsFolder));
  EXPECT_EQ(FileBytes(AsFolder + "/inside.bin"), Old);

  // The folder does not exist, or is a file.
  EXPECT_FALSE(SaveFileSafely(Folder + "/missing/x.bin", New.data(), New.size(), &Error));
  EXPECT_EQ(Error.Failure, sfNoFolder);
  EXPECT_EQ(Error.SystemError, ENOENT);
  EXPECT_EQ(Error.Detail, std::strerror(ENOENT));
  EXPECT_FALSE(fs::exists(Folder + "/missing"));
  WriteFile(Folder + "/plain", Old);
  EXPECT_FALSE(SaveFileSafely(Folder + "/plain/x.bin", New.data(), New.size(), &Error));
  EXPECT_EQ(Error.Failure, sfNoFolder);
  EXPECT_EQ(FileBytes(Folder + "/plain"), Old);
  // Removed so that the final count has only the folder is-a-folder to find.
  fs::remove(Folder + "/plain");

  EXPECT_FALSE(SaveFileSafely("", New.data(), New.size(), &Error));
  EXPECT_EQ(Error.Failure, sfNoFileName);

  // Through the memory stream the failure is an EFileError.
  TMemoryStream M(New);
  EXPECT_THROW(M.SaveToFile(AsFolder), EFileError);
  EXPECT_EQ(FilesIn(Folder), 1u) << "no temporary file is left behind";
}

TEST(SaveFileSafely, ReadOnlyFolderKeepsTheOldFile)
{
#ifdef _WIN32
  GTEST_SKIP() << "folder permissions do not stop writes on this platform";
#else
  if (::geteuid() == 0)
    GTEST_SKIP() << "root writes into read-only folders";
  const std::string Folder = MakeTempFolder("readonly");
  const std::string Name = Folder + "/target.bin";
  const auto Old = Bytes({1, 2, 3});
  WriteFile(Name, Old);
  // The file itself stays writable for its owner. What refuses is the folder, which must take a
  // new entry for the old file to be replaced.
  fs::permissions(Folder, fs::perms(0555));
  const auto New = Bytes({4});
  TSaveError Error;
  EXPECT_FALSE(SaveFileSafely(Name, New.data(), New.size(), &Error));
  EXPECT_EQ(Error.Failure, sfPermissionDenied);
  // Without write access to the folder its entries could not be deleted later.
  fs::permissions(Folder, fs::perms(0755));
  EXPECT_EQ(FileBytes(Name), Old);
  EXPECT_EQ(FilesIn(Folder), 1u);
#endif
}

TEST(SaveFileSafely, AFileWithoutWriteAccessIsKeptWhole)
{
#ifndef _WIN32
  // A folder where anyone may create files, and a file that only its owner
  // may read and nobody may write.
  const std::string Folder = MakeTempFolder("rights");
  // Such a folder would allow putting a new file in the old one's place, so the refusal has to
  // come from the rights of the file itself.
  fs::permissions(Folder, fs::perms::all);
  const std::string Name = Folder + "/kept.bin";
  const auto Old = Bytes({1, 2, 3});
  WriteFile(Name, Old);
  fs::permissions(Name, fs::perms(0444));
  struct stat Before;
  ASSERT_EQ(::stat(Name.c_str(), &Before), 0);

  // The callback answers with a number: 0 for a refusal with the right reason, 1 for a save that
  // went through, 2 for a refusal with another reason.
  const int Refused = AsUnprivileged([&] {
    TSaveError Error;
    const auto New = Bytes({4});
    if (SaveFileSafely(Name, New.data(), New.size(), &Error))
      return 1;
    return Error.Failure == sfPermissionDenied && Error.Detail == "Permission denied" ? 0 : 2;
  });
  EXPECT_EQ(Refused, 0);
  struct stat After;
  ASSERT_EQ(::stat(Name.c_str(), &After), 0);
  EXPECT_EQ(FileBytes(Name), Old);
  // The same inode shows that the file was left alone, not replaced by a copy with equal bytes.
  EXPECT_EQ(After.st_ino, Before.st_ino);
  EXPECT_EQ(After.st_uid, Before.st_uid);
  EXPECT_EQ(After.st_mode, Before.st_mode);
  EXPECT_EQ(FilesIn(Folder), 1u) << "no temporary file is left behind";

  // Giving a file to another owner takes root, so this half runs for root only.
  if (::geteuid() == 0) {
    // Who may write a file of someone else's replaces it for its owner.
    ASSERT_EQ(::chown(Name.c_str(), 65534, 65534), 0);
    fs::permissions(Name, fs::perms(0640));
    const auto New = Bytes({5});
    ASSERT_TRUE(SaveFileSafely(Name, New.data(), New.size()));
    ASSERT_EQ(::stat(Name.c_str(), &After), 0);
    EXPECT_EQ(After.st_uid, 65534u);
    EXPECT_EQ(After.st_gid, 65534u);
    // The mask takes in the set-user, set-group and sticky bits too, so none of them may appear on
    // the new file.
    EXPECT_EQ(After.st_mode & 07777, 0640u);
  }
#endif
}

TEST(SaveFileSafely, TheNewFileIsNeverMoreOpenThanTheOld)
{
#ifndef _WIN32
  // A save that dies halfway (here by passing the file size limit) leaves its
  // temporary file behind: it must not show others what the old one hid.
  const std::string Folder = MakeTempFolder("private");
  const std::string Name = Folder + "/private.bin";
  WriteFile(Name, Bytes({1}));
  fs::permissions(Name, fs::perms(0600));
  // Empties the stdio buffers first, so that the child does not inherit output still waiting to be
  // written.
  std::fflush(nullptr);
  // The size limit, the umask and the death by signal hit a child process only, and the test
  // program lives on to look at what is left.
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  // With umask 022 a file created the ordinary way would be readable by others, so a mode of 0600
  // below must come from the save itself.
  if (Child == 0) {
    ::umask(022);
    // The data is 65536 bytes and the limit 4096, so writing passes it and raises SIGXFSZ, whose
    // default action ends the process. The second limit keeps a core file from being written.
    const rlimit Small{4096, 4096}, NoCore{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &Small);
    ::setrlimit(RLIMIT_CORE, &NoCore);
    ::signal(SIGXFSZ, SIG_DFL);
    const std::vector<uint8_t> Secret(1 << 16, 0x5A);
    SaveFileSafely(Name, Secret.data(), Secret.size());
    ::_exit(0);
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  // A child that ended in any other way was not stopped in the middle of the save, and the checks
  // below would prove nothing.
  ASSERT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGXFSZ) << Status;
  size_t Left = 0;
  for (const auto& E : fs::directory_iterator(Folder)) {
    if (E.path() == fs::path(Name))
      continue;
    ++Left;
    EXPECT_EQ(E.status().permissions() & fs::perms::all, fs::perms(0600)) << E.path();
  }
  // Exactly one leftover is expected: with none, the loop would have checked no mode at all.
  EXPECT_EQ(Left, 1u);
#endif
}

TEST(SaveFileSafely, ThroughALinkReplacesItsTarget)
{
#ifndef _WIN32
  const std::string Folder = MakeTempFolder("link");
  WriteFile(Folder + "/real.bin", Bytes({1}));
  fs::create_symlink(Folder + "/real.bin", Folder + "/link.bin");
  const auto New = Bytes({2, 2});
  ASSERT_TRUE(SaveFileSafely(Folder + "/link.bin", New.data(), New.size()));
  // Replacing the name as given would turn the link into a plain file and leave real.bin with its
  // old content.
  EXPECT_TRUE(fs::is_symlink(Folder + "/link.bin"));
  EXPECT_EQ(FileBytes(Folder + "/real.bin"), New);
#endif
}

TEST(SaveFileSafely, ALinkToAFileStillToBeMadeMakesItAndStays)
{
#ifndef _WIN32
  const std::string Folder = MakeTempFolder("dangling");
  const auto New = Bytes({3, 1, 4});
  struct
  {
    const char* Link;
    std::string To; // the link's own text
    // The name, inside Folder, of the file that has to appear.
    const char* Made;
  } Cases[] = {
      {"relative.bin", "made-relative.bin", "made-relative.bin"},
      {"absolute.bin", Folder + "/made-absolute.bin", "made-absolute.bin"},
      // A link to a link that dangles: the end of the chain is made.
      {"chain.bin", "relative2.bin", "made-chain.bin"},
  };
  // Has to exist before the loop, so that chain.bin leads over relative2.bin to made-chain.bin,
  // which is not there yet.
  fs::create_symlink("made-chain.bin", Folder + "/relative2.bin");
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Link);
    const std::string Link = Folder + "/" + C.Link;
    fs::create_symlink(C.To, Link);
    TSaveError Error;
    ASSERT_TRUE(SaveFileSafely(Link, New.data(), New.size(), &Error)) << Error.Detail;
    EXPECT_TRUE(fs::is_symlink(Link));
    // The text of the link must stay as written; a link made anew with the resolved path would
    // fail here.
    EXPECT_EQ(fs::read_symlink(Link), fs::path(C.To));
    EXPECT_EQ(FileBytes(Folder + "/" + C.Made), New);
    // Saved again, the file it made is replaced, through the link once more.
    const auto Newer = Bytes({2, 7});
    ASSERT_TRUE(SaveFileSafely(Link, Newer.data(), Newer.size()));
    EXPECT_TRUE(fs::is_symlink(Link));
    EXPECT_EQ(FileBytes(Folder + "/" + C.Made), Newer);
  }
  // A link into a folder that does not exist says so, and makes nothing.
  fs::create_symlink("nowhere/x.bin", Folder + "/astray.bin");
  TSaveError Error;
  EXPECT_FALSE(SaveFileSafely(Folder + "/astray.bin", New.data(), New.size(), &Error));
  EXPECT_EQ(Error.Failure, sfNoFolder);
  EXPECT_TRUE(fs::is_symlink(Folder + "/astray.bin"));
  EXPECT_FALSE(fs::exists(Folder + "/nowhere"));
#endif
}

TEST(SaveFileSafely, LinksInALoopAreRefusedAndWriteNothing)
{
#ifndef _WIN32
  const std::string Folder = MakeTempFolder("loop");
  fs::create_symlink("self.bin", Folder + "/self.bin");
  // These two point at each other, a loop of two steps next to the loop of one above.
  fs::create_symlink("b.bin", Folder + "/a.bin");
  fs::create_symlink("a.bin", Folder + "/b.bin");
  // A loop among the folders of the name, not the name itself.
  fs::create_symlink("dir", Folder + "/dir");
  const auto New = Bytes({1});
  for (const std::string Name : {"self.bin", "a.bin", "dir/x.bin"}) {
    SCOPED_TRACE(Name);
    TSaveError Error;
    EXPECT_FALSE(SaveFileSafely(Folder + "/" + Name, New.data(), New.size(), &Error));
    EXPECT_EQ(Error.Failure, sfLinkLoop);
    EXPECT_EQ(Error.SystemError, ELOOP);
  }
  // The links must still be links. With the four of them as the only entries, the count below also
  // rules out a leftover temporary file.
  for (const char* Link : {"self.bin", "a.bin", "b.bin", "dir"})
    EXPECT_TRUE(fs::is_symlink(Folder + "/" + Link)) << Link;
  EXPECT_EQ(FilesIn(Folder), 4u) << "nothing is written beside the links";
#endif
}

TEST(MemoryStream, FileRoundTrip)
{
  const std::string Name = MakeTempFolder("memfile") + "/m.bin";
  TMemoryStream Out(Bytes({5, 6, 7}));
  Out.SaveToFile(Name);
  // Starts with other content, so that a load which appends instead of replacing would show.
  TMemoryStream In(Bytes({1}));
  In.LoadFromFile(Name);
  EXPECT_EQ(In.Bytes(), Bytes({5, 6, 7}));
  EXPECT_EQ(In.GetPosition(), 0);
  EXPECT_THROW(In.LoadFromFile(Name + ".missing"), EFileError);
  EXPECT_EQ(In.Bytes(), Bytes({5, 6, 7})) << "a failed load changes nothing";
}
