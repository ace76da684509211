#include "Class_Stream.h"

#include "Header_KovaErrors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#ifdef _WIN32
#include <io.h>
#define KOVA_FSYNC(fd) _commit(fd)
#define KOVA_FILENO(f) _fileno(f)
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define KOVA_FSYNC(fd) ::fsync(fd)
#define KOVA_FILENO(f) ::fileno(f)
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
  std::string Error;
  if (!SaveFileSafely(FileName, FData.data(), FData.size(), &Error))
    throw EFileError("Cannot create file \"" + FileName + "\". " + Error);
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

// --- TFileStream ----------------------------------------------------------------

TFileStream::TFileStream(const std::string& FileName, TFileMode Mode) : FFileName(FileName)
{
  const char* How = Mode == fmCreate ? "w+b" : Mode == fmOpenReadWrite ? "r+b" : "rb";
  FFile = std::fopen(FileName.c_str(), How);
  if (!FFile)
    throw EFileError((Mode == fmCreate ? "Cannot create file \"" : "Cannot open file \"") + FileName + "\". " +
                     std::strerror(errno));
}

TFileStream::~TFileStream()
{
  if (FFile)
    std::fclose(FFile);
}

int64_t TFileStream::Read(void* Buffer, int64_t Count)
{
  if (Count <= 0)
    return 0;
  return static_cast<int64_t>(std::fread(Buffer, 1, static_cast<size_t>(Count), FFile));
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count)
{
  if (Count <= 0)
    return 0;
  return static_cast<int64_t>(std::fwrite(Buffer, 1, static_cast<size_t>(Count), FFile));
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
  const int Whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
  std::fseek(FFile, static_cast<long>(Offset), Whence);
  if (std::ftell(FFile) < 0)
    std::fseek(FFile, 0, SEEK_SET);
  return static_cast<int64_t>(std::ftell(FFile));
}

int64_t TFileStream::GetSize() const
{
  std::error_code Ec;
  std::fflush(FFile);
  const auto Size = fs::file_size(FFileName, Ec);
  return Ec ? 0 : static_cast<int64_t>(Size);
}

void TFileStream::SetSize(int64_t NewSize)
{
  std::fflush(FFile);
  std::error_code Ec;
  fs::resize_file(FFileName, static_cast<uintmax_t>(std::max<int64_t>(NewSize, 0)), Ec);
  if (Ec)
    throw EWriteError("Cannot resize file \"" + FFileName + "\". " + Ec.message());
}

// --- whole files ------------------------------------------------------------------

bool ReadWholeFile(const std::string& FileName, std::vector<uint8_t>& Bytes)
{
  std::FILE* F = std::fopen(FileName.c_str(), "rb");
  if (!F)
    return false;
  std::vector<uint8_t> Out;
  bool Ok = std::fseek(F, 0, SEEK_END) == 0;
  const long Size = Ok ? std::ftell(F) : -1;
  Ok = Ok && Size >= 0 && std::fseek(F, 0, SEEK_SET) == 0;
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

bool SaveFileSafely(const std::string& FileName, const uint8_t* Data, size_t Size, std::string* Error)
{
  auto Fail = [&](const std::string& Why) {
    if (Error)
      *Error = Why;
    return false;
  };
  if (FileName.empty())
    return Fail("No file name.");

  std::error_code Ec;
  fs::path Target(FileName);
  // Saving through a link replaces what it points to, not the link itself.
  if (fs::is_symlink(Target, Ec)) {
    fs::path Resolved = fs::canonical(Target, Ec);
    if (!Ec)
      Target = Resolved;
  }
  if (fs::is_directory(Target, Ec))
    return Fail("\"" + FileName + "\" is a folder.");

  std::string TempName;
  std::FILE* F = nullptr;
  for (int Attempt = 0; Attempt < 8 && !F; ++Attempt) {
    TempName = TemporaryNameBeside(Target);
#ifdef _WIN32
    F = std::fopen(TempName.c_str(), "wbx");
#else
    const int Fd = ::open(TempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Fd >= 0) {
      F = ::fdopen(Fd, "wb");
      if (!F)
        ::close(Fd);
    } else if (errno != EEXIST) {
      break;
    }
#endif
  }
  if (!F)
    return Fail(std::string("Cannot create a file in the folder of \"") + FileName + "\": " + std::strerror(errno));

  bool Ok = Size == 0 || std::fwrite(Data, 1, Size, F) == Size;
  const int WriteErrno = errno;
  Ok = std::fflush(F) == 0 && Ok;
  Ok = Ok && KOVA_FSYNC(KOVA_FILENO(F)) == 0;
#ifndef _WIN32
  // Keep the old file's permissions; a new file gets the usual ones (umask applied).
  struct stat Old;
  if (Ok && ::stat(Target.c_str(), &Old) == 0)
    ::fchmod(KOVA_FILENO(F), Old.st_mode & 07777);
#endif
  Ok = std::fclose(F) == 0 && Ok;
  if (!Ok) {
    fs::remove(TempName, Ec);
    return Fail(std::string("Cannot write \"") + FileName + "\": " + std::strerror(WriteErrno ? WriteErrno : EIO));
  }

  fs::rename(TempName, Target, Ec);
  if (Ec) {
    std::error_code Ignored;
    fs::remove(TempName, Ignored);
    return Fail("Cannot replace \"" + FileName + "\": " + Ec.message());
  }
  return true;
}
