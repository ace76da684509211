#include "Class_Stream.h"

#include "Header_KovaErrors.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#define KOVA_FSYNC(fd) _commit(fd)
#define KOVA_FILENO(f) _fileno(f)
#define KOVA_FSEEK(f, o, w) _fseeki64((f), (o), (w))
#define KOVA_FTELL(f) _ftelli64(f)
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define KOVA_FSYNC(fd) ::fsync(fd)
#define KOVA_FILENO(f) ::fileno(f)
// off_t is 64 bits wide on every target we build for (glibc with
// _FILE_OFFSET_BITS=64 where needed, macOS, 64-bit Linux).
#define KOVA_FSEEK(f, o, w) ::fseeko((f), static_cast<off_t>(o), (w))
#define KOVA_FTELL(f) static_cast<int64_t>(::ftello(f))
#endif

namespace fs = std::filesystem;

// --- TStream ----------------------------------------------------------------

void TStream::ReadBuffer(void* Buffer, int64_t Count)
{
  if (Count > 0 && Read(Buffer, Count) != Count)
    throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count)
{
  if (Count > 0 && Write(Buffer, Count) != Count)
    throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count)
{
  if (Count < 0)
    return 0;
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.GetSize();
  }
  std::vector<uint8_t> Chunk(static_cast<size_t>(std::min<int64_t>(Count, 1 << 20)));
  int64_t Left = Count;
  while (Left > 0) {
    const int64_t N = std::min<int64_t>(Left, static_cast<int64_t>(Chunk.size()));
    Source.ReadBuffer(Chunk.data(), N);
    WriteBuffer(Chunk.data(), N);
    Left -= N;
  }
  return Count;
}

static size_t ClampedTarget(int64_t Offset, TSeekOrigin Origin, size_t Position, size_t Size)
{
  int64_t Base = 0;
  if (Origin == soCurrent)
    Base = static_cast<int64_t>(Position);
  else if (Origin == soEnd)
    Base = static_cast<int64_t>(Size);
  int64_t Target = Base + Offset;
  if ((Offset > 0 && Target < Base) || Target < 0)
    Target = Offset > 0 ? INT64_MAX : 0;
  return static_cast<size_t>(Target);
}

// --- TMemoryStream ------------------------------------------------------------

int64_t TMemoryStream::Read(void* Buffer, int64_t Count)
{
  if (Count <= 0 || FPosition >= FData.size())
    return 0;
  const size_t N = std::min(static_cast<size_t>(Count), FData.size() - FPosition);
  std::memcpy(Buffer, FData.data() + FPosition, N);
  FPosition += N;
  return static_cast<int64_t>(N);
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count)
{
  if (Count <= 0)
    return 0;
  const size_t N = static_cast<size_t>(Count);
  if (FPosition + N > FData.size()) {
    // Grow geometrically so writers that append field by field stay linear.
    if (FPosition + N > FData.capacity())
      FData.reserve(std::max(FPosition + N, FData.capacity() * 2));
    if (FPosition == FData.size()) {
      // Appended without filling the new room with zeros first.
      const auto* Bytes = static_cast<const uint8_t*>(Buffer);
      FData.insert(FData.end(), Bytes, Bytes + N);
      FPosition += N;
      return Count;
    }
    FData.resize(FPosition + N);
  }
  std::memcpy(FData.data() + FPosition, Buffer, N);
  FPosition += N;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
  FPosition = ClampedTarget(Offset, Origin, FPosition, FData.size());
  return static_cast<int64_t>(FPosition);
}

void TMemoryStream::SetSize(int64_t NewSize)
{
  FData.resize(static_cast<size_t>(std::max<int64_t>(NewSize, 0)));
  FPosition = std::min(FPosition, FData.size());
}

void TMemoryStream::Reserve(int64_t Size)
{
  if (Size > 0)
    FData.reserve(static_cast<size_t>(Size));
}

void TMemoryStream::Clear()
{
  FData.clear();
  FData.shrink_to_fit();
  FPosition = 0;
}

std::vector<uint8_t> TMemoryStream::Release()
{
  std::vector<uint8_t> Out;
  Out.swap(FData);
  FPosition = 0;
  return Out;
}

void TMemoryStream::SaveToFile(const std::string& FileName) const
{
  TSaveError Error;
  if (!SaveFileSafely(FileName, FData.data(), FData.size(), &Error))
    throw EFileError("Cannot create file \"" + FileName + "\". " + Error.Detail);
}

void TMemoryStream::LoadFromFile(const std::string& FileName)
{
  std::vector<uint8_t> Bytes;
  if (!ReadWholeFile(FileName, Bytes))
    throw EFileError("Cannot open file \"" + FileName + "\".");
  FData.swap(Bytes);
  FPosition = 0;
}

// --- TSpanStream --------------------------------------------------------------

int64_t TSpanStream::Read(void* Buffer, int64_t Count)
{
  if (Count <= 0 || FPosition >= FSize)
    return 0;
  const size_t N = std::min(static_cast<size_t>(Count), FSize - FPosition);
  std::memcpy(Buffer, FData + FPosition, N);
  FPosition += N;
  return static_cast<int64_t>(N);
}

int64_t TSpanStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
  FPosition = ClampedTarget(Offset, Origin, FPosition, FSize);
  return static_cast<int64_t>(FPosition);
}

// --- shared bytes ---------------------------------------------------------------

TSharedBytes TSharedBytes::Slice(size_t Offset, size_t Length) const
{
  if (Length == 0)
    return {};
  return TSharedBytes{std::shared_ptr<const uint8_t>(Owner, Owner.get() + Offset), Length};
}

TSharedBytes ReadShared(TStream& Stream)
{
  const int64_t Size = Stream.GetSize();
  if (Size <= 0)
    return {};
  if (static_cast<uint64_t>(Size) > SIZE_MAX)
    throw std::bad_alloc();
  // Not zeroed: the read fills every byte, and a big file would pay for the
  // zeros with a second pass over its memory.
  auto* Raw = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(Size)));
  if (!Raw)
    throw std::bad_alloc();
  std::shared_ptr<const uint8_t> Owner(Raw, [](const uint8_t* P) { std::free(const_cast<uint8_t*>(P)); });
  Stream.SetPosition(0);
  Stream.ReadBuffer(Raw, Size);
  return TSharedBytes{std::move(Owner), static_cast<size_t>(Size)};
}

// --- TSharedMemoryStream ------------------------------------------------------

std::span<const uint8_t> TSharedMemoryStream::Bytes() const
{
  if (FShared.Owner)
    return {FShared.Data(), FShared.Size};
  return {FOwn.data(), FOwn.size()};
}

void TSharedMemoryStream::MakeOwn()
{
  if (!FShared.Owner)
    return;
  FOwn.assign(FShared.Data(), FShared.Data() + FShared.Size);
  FShared = {};
}

int64_t TSharedMemoryStream::Read(void* Buffer, int64_t Count)
{
  const auto Held = Bytes();
  if (Count <= 0 || FPosition >= Held.size())
    return 0;
  const size_t N = std::min(static_cast<size_t>(Count), Held.size() - FPosition);
  std::memcpy(Buffer, Held.data() + FPosition, N);
  FPosition += N;
  return static_cast<int64_t>(N);
}

int64_t TSharedMemoryStream::Write(const void* Buffer, int64_t Count)
{
  if (Count <= 0)
    return 0;
  MakeOwn();
  const size_t N = static_cast<size_t>(Count);
  if (FPosition + N > FOwn.size()) {
    if (FPosition + N > FOwn.capacity())
      FOwn.reserve(std::max(FPosition + N, FOwn.capacity() * 2));
    FOwn.resize(FPosition + N);
  }
  std::memcpy(FOwn.data() + FPosition, Buffer, N);
  FPosition += N;
  return Count;
}

int64_t TSharedMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
  FPosition = ClampedTarget(Offset, Origin, FPosition, Bytes().size());
  return static_cast<int64_t>(FPosition);
}

void TSharedMemoryStream::SetSize(int64_t NewSize)
{
  MakeOwn();
  FOwn.resize(static_cast<size_t>(std::max<int64_t>(NewSize, 0)));
  FPosition = std::min(FPosition, FOwn.size());
}

// --- TFileStream ----------------------------------------------------------------

TFileStream::TFileStream(const std::string& FileName, TFileMode Mode) : FFileName(FileName)
{
  const char* How = Mode == fmCreate ? "w+b" : Mode == fmOpenReadWrite ? "r+b" : "rb";
  FFile = std::fopen(FileName.c_str(), How);
  if (!FFile)
    throw EFileError((Mode == fmCreate ? "Cannot create file \"" : "Cannot open file \"") + FileName +
                     "\". " + std::strerror(errno));
}

TFileStream::~TFileStream()
{
  if (FFile)
    std::fclose(FFile);
}

// C streams need a seek or flush between a write and a following read (and
// the other way round); the stream does it whenever the direction changes.
void TFileStream::Turn(TLastAccess Next)
{
  if (FLast != Next && FLast != laNone)
    KOVA_FSEEK(FFile, 0, SEEK_CUR);
  FLast = Next;
}

int64_t TFileStream::Read(void* Buffer, int64_t Count)
{
  if (Count <= 0)
    return 0;
  Turn(laRead);
  return static_cast<int64_t>(std::fread(Buffer, 1, static_cast<size_t>(Count), FFile));
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count)
{
  if (Count <= 0)
    return 0;
  Turn(laWrite);
  return static_cast<int64_t>(std::fwrite(Buffer, 1, static_cast<size_t>(Count), FFile));
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
  int64_t Base = 0;
  if (Origin == soCurrent)
    Base = KOVA_FTELL(FFile);
  else if (Origin == soEnd)
    Base = GetSize();
  int64_t Target = Base + Offset;
  if ((Offset > 0 && Target < Base) || Target < 0)
    Target = Offset > 0 ? INT64_MAX : 0;
  // Seeking discards the direction, so the next read or write needs no turn.
  if (KOVA_FSEEK(FFile, Target, SEEK_SET) == 0)
    FLast = laNone;
  return KOVA_FTELL(FFile);
}

int64_t TFileStream::GetSize() const
{
  std::fflush(FFile);
#ifdef _WIN32
  struct _stat64 Info;
  if (::_fstat64(KOVA_FILENO(FFile), &Info) != 0)
    return 0;
#else
  struct stat Info;
  if (::fstat(KOVA_FILENO(FFile), &Info) != 0)
    return 0;
#endif
  return static_cast<int64_t>(Info.st_size);
}

void TFileStream::SetSize(int64_t NewSize)
{
  std::fflush(FFile);
  const int64_t Position = KOVA_FTELL(FFile);
  const int64_t Size = std::max<int64_t>(NewSize, 0);
#ifdef _WIN32
  const bool Ok = ::_chsize_s(KOVA_FILENO(FFile), Size) == 0;
#else
  const bool Ok = ::ftruncate(KOVA_FILENO(FFile), static_cast<off_t>(Size)) == 0;
#endif
  if (!Ok)
    throw EWriteError("Cannot resize file \"" + FFileName + "\". " + std::strerror(errno));
  // Like the memory stream, a position past the new end moves to the end.
  Seek(std::min(Position, std::max<int64_t>(NewSize, 0)), soBeginning);
}

// --- whole files ------------------------------------------------------------------

bool ReadWholeFile(const std::string& FileName, std::vector<uint8_t>& Bytes)
{
  // A folder opens for reading on some systems and reports an absurd size.
  std::error_code Ec;
  if (!fs::is_regular_file(FileName, Ec))
    return false;
  std::FILE* F = std::fopen(FileName.c_str(), "rb");
  if (!F)
    return false;
  std::vector<uint8_t> Out;
  bool Ok = KOVA_FSEEK(F, 0, SEEK_END) == 0;
  const int64_t Size = Ok ? KOVA_FTELL(F) : -1;
  Ok = Ok && Size >= 0 && static_cast<uint64_t>(Size) <= SIZE_MAX && KOVA_FSEEK(F, 0, SEEK_SET) == 0;
  if (Ok) {
    Out.resize(static_cast<size_t>(Size));
    Ok = std::fread(Out.data(), 1, Out.size(), F) == Out.size();
  }
  std::fclose(F);
  if (Ok)
    Bytes.swap(Out);
  return Ok;
}

static std::string TemporaryNameBeside(const fs::path& Target)
{
  static std::mt19937_64 Random{std::random_device{}()};
  static const char Digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string Suffix = ".murmelo-";
  for (int i = 0; i < 10; ++i)
    Suffix += Digits[Random() % 36];
  return Target.string() + Suffix + ".tmp";
}

namespace {

// The kind of failure a system error number stands for.
TSaveFailure FailureOfError(int Errno)
{
  switch (Errno) {
  case EACCES:
  case EPERM:
    return sfPermissionDenied;
  case ENOSPC:
#ifdef EDQUOT
  case EDQUOT:
#endif
    return sfNoSpace;
  case ENOENT:
  case ENOTDIR:
    return sfNoFolder;
  case EISDIR:
    return sfIsFolder;
  case ELOOP:
    return sfLinkLoop;
  default:
    return sfSystem;
  }
}

// As many links in a row as the systems themselves follow before they call
// it a loop (Linux and the BSDs stop at 32 or 40).
constexpr int MaxLinkHops = 40;

// Follows Target through symbolic links to the name they end at, which need
// not exist yet: a link to a file still to be made is saved by making it.
// 0, or the system error that stopped the walk (ELOOP for a loop).
int FollowLinks(fs::path& Target)
{
  for (int Hop = 0;; ++Hop) {
    std::error_code Ec;
    // A name that cannot be looked at is written as it is, and the write
    // tells why it fails (a loop among its folders, for one).
    if (!fs::is_symlink(fs::symlink_status(Target, Ec)) || Ec)
      return 0;
    if (Hop == MaxLinkHops)
      return ELOOP;
    const fs::path To = fs::read_symlink(Target, Ec);
    if (Ec)
      return Ec.default_error_condition().value();
    Target = To.is_absolute() ? To : Target.parent_path() / To;
  }
}

} // namespace

bool SaveFileSafely(const std::string& FileName, const uint8_t* Data, size_t Size, TSaveError* Error)
{
  const std::span<const uint8_t> Whole(Data, Data ? Size : 0);
  return SaveFileSafely(FileName, std::span<const std::span<const uint8_t>>(&Whole, 1), Error);
}

bool SaveFileSafely(const std::string& FileName, std::span<const std::span<const uint8_t>> Pieces,
                    TSaveError* Error)
{
  auto Fail = [&](TSaveFailure Failure, int Errno) {
    if (Error)
      *Error = TSaveError{Failure, Errno, Errno ? std::strerror(Errno) : std::string()};
    return false;
  };
  auto FailWith = [&](int Errno) { return Fail(FailureOfError(Errno), Errno); };
  if (Error)
    *Error = {};
  if (FileName.empty())
    return Fail(sfNoFileName, 0);

  std::error_code Ec;
  fs::path Target(FileName);
  // Saving through a link replaces what it points to, never the link itself:
  // renaming over the link would cut it off from its file.
  if (const int Stopped = FollowLinks(Target))
    return FailWith(Stopped);
  if (fs::is_directory(Target, Ec))
    return Fail(sfIsFolder, EISDIR);

#ifndef _WIN32
  // Replacing a file needs the right to write it, not only the folder: the
  // rename alone would let anyone with a writable folder replace (and take
  // over) a file they may not change. Opening it for writing asks the system
  // the very question it answers for a write; nothing is changed by it.
  struct stat Old;
  const bool Replacing = ::stat(Target.c_str(), &Old) == 0;
  if (Replacing) {
    const int Probe = ::open(Target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Probe < 0)
      return FailWith(errno);
    ::close(Probe);
  }
  // The new file is born with the bits it will keep, so not even the moment
  // before the rename lets others read what the old file kept from them.
  const mode_t Mode = Replacing ? (Old.st_mode & 0777) : 0666;
#else
  if (fs::exists(Target, Ec) && ::_access(Target.string().c_str(), 2) != 0)
    return FailWith(errno);
#endif

  std::string TempName;
  std::FILE* F = nullptr;
  int CreateErrno = 0;
  for (int Attempt = 0; Attempt < 8 && !F; ++Attempt) {
    TempName = TemporaryNameBeside(Target);
#ifdef _WIN32
    F = std::fopen(TempName.c_str(), "wbx");
    if (!F)
      CreateErrno = errno;
#else
    const int Fd = ::open(TempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
    if (Fd >= 0) {
      F = ::fdopen(Fd, "wb");
      if (!F) {
        CreateErrno = errno;
        ::close(Fd);
        fs::remove(TempName, Ec);
      }
    } else {
      CreateErrno = errno;
      if (errno != EEXIST)
        break;
    }
#endif
  }
  if (!F)
    return FailWith(CreateErrno ? CreateErrno : EIO);

  int WriteErrno = 0;
  for (const auto& Piece : Pieces) {
    if (!Piece.empty() && std::fwrite(Piece.data(), 1, Piece.size(), F) != Piece.size()) {
      WriteErrno = errno ? errno : EIO;
      break;
    }
  }
  if (!WriteErrno && (std::fflush(F) != 0 || KOVA_FSYNC(KOVA_FILENO(F)) != 0))
    WriteErrno = errno ? errno : EIO;
#ifndef _WIN32
  if (!WriteErrno && Replacing) {
    // Best effort: whoever owned the old file owns the new one. Where the
    // group cannot be kept, its rights are not handed to another group.
    mode_t Keep = Old.st_mode & 07777;
    if (Old.st_uid != ::geteuid() || Old.st_gid != ::getegid()) {
      if (::fchown(KOVA_FILENO(F), Old.st_uid, Old.st_gid) != 0 &&
          ::fchown(KOVA_FILENO(F), static_cast<uid_t>(-1), Old.st_gid) != 0)
        Keep &= ~static_cast<mode_t>(070);
    }
    // The umask may have taken bits that the old file had.
    ::fchmod(KOVA_FILENO(F), Keep);
  }
#endif
  if (std::fclose(F) != 0 && !WriteErrno)
    WriteErrno = errno ? errno : EIO;
  if (WriteErrno) {
    fs::remove(TempName, Ec);
    return FailWith(WriteErrno);
  }

  fs::rename(TempName, Target, Ec);
  if (Ec) {
    std::error_code Ignored;
    fs::remove(TempName, Ignored);
    return FailWith(Ec.default_error_condition().value());
  }
#ifndef _WIN32
  // The rename itself lives in the folder; without this a power cut can bring
  // the old file back (never a partial one). Best effort: the save has succeeded.
  fs::path Folder = Target.parent_path();
  const int Dir = ::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_CLOEXEC);
  if (Dir >= 0) {
    ::fsync(Dir);
    ::close(Dir);
  }
#endif
  return true;
}
