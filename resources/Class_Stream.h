// Byte streams: the one way every format of the library reads and writes.
//
// A read delivers what the stream has and reports how much; reading past the
// end delivers fewer bytes (or none) and is never undefined. Positions and
// sizes are 64-bit so containers above 2 GiB can be addressed at all, although
// the formats themselves use 32-bit offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

class TStream
{
public:
  virtual ~TStream() = default;

  // Copies up to Count bytes to Buffer; returns the number delivered.
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  // Writes Count bytes; returns the number written.
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  // Returns the new position. Positions below 0 are clamped to 0.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
  virtual int64_t GetSize() const = 0;
  virtual void SetSize(int64_t NewSize) = 0;
  // Makes room for a stream of Size bytes where the stream can do so ahead
  // of the writes; its size and content stay. Nothing by default.
  virtual void Reserve(int64_t /*Size*/) {}

  int64_t GetPosition() { return Seek(0, soCurrent); }
  void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }
  int64_t Remaining() { return GetSize() - GetPosition(); }

  // Like Read and Write, but a short transfer raises EReadError / EWriteError.
  void ReadBuffer(void* Buffer, int64_t Count);
  void WriteBuffer(const void* Buffer, int64_t Count);

  // Copies Count bytes from Source's position (Count 0: all of Source from its
  // beginning); returns the bytes copied. A short source raises EReadError.
  int64_t CopyFrom(TStream& Source, int64_t Count);
};

// A growable stream in memory. Owns its bytes.
class TMemoryStream : public TStream
{
public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> Bytes) : FData(std::move(Bytes)) {}

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t GetSize() const override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t NewSize) override;
  void Reserve(int64_t Size) override;

  void Clear();
  uint8_t* Memory() { return FData.data(); }
  const uint8_t* Memory() const { return FData.data(); }
  const std::vector<uint8_t>& Bytes() const { return FData; }
  // Hands the bytes over and leaves the stream empty.
  std::vector<uint8_t> Release();

  // Replaces the file crash-safely (see SaveFileSafely). Raises EFileError when
  // the file cannot be written.
  void SaveToFile(const std::string& FileName) const;
  // Replaces the content by the whole file. Raises EFileError when the file
  // cannot be read; the stream is then unchanged.
  void LoadFromFile(const std::string& FileName);

private:
  std::vector<uint8_t> FData;
  size_t FPosition = 0;
};

// A read-only stream over bytes that someone else owns; used to parse a part
// of a larger buffer without copying it. Writes deliver nothing.
class TSpanStream : public TStream
{
public:
  TSpanStream(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t GetSize() const override { return static_cast<int64_t>(FSize); }
  void SetSize(int64_t) override {}

  const uint8_t* Memory() const { return FData; }

private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPosition = 0;
};

// Bytes that several holders read and none changes; the buffer goes with
// its last holder. A slice shares the buffer of what it was cut from.
struct TSharedBytes
{
  std::shared_ptr<const uint8_t> Owner;
  size_t Size = 0;

  const uint8_t* Data() const { return Owner.get(); }
  // Length bytes from Offset on; both must lie inside.
  TSharedBytes Slice(size_t Offset, size_t Length) const;
};

// Reads the whole of Stream, from its start, into a new buffer that is not
// zeroed first. Raises std::bad_alloc when the memory is not there and
// EReadError when the stream delivers less than its size.
TSharedBytes ReadShared(TStream& Stream);

// A memory stream whose bytes may begin as a share of a bigger buffer (a
// resource inside the file it was read from); the first change takes a
// private copy, so a share is never written through.
class TSharedMemoryStream : public TStream
{
public:
  TSharedMemoryStream() = default;
  explicit TSharedMemoryStream(TSharedBytes Shared) : FShared(std::move(Shared)) {}
  explicit TSharedMemoryStream(std::vector<uint8_t> Own) : FOwn(std::move(Own)) {}

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t GetSize() const override { return static_cast<int64_t>(Bytes().size()); }
  void SetSize(int64_t NewSize) override;

  std::span<const uint8_t> Bytes() const;
  // Whether the bytes are still those of the buffer they were shared from.
  bool IsShared() const { return FShared.Owner != nullptr; }

private:
  void MakeOwn();

  TSharedBytes FShared;
  std::vector<uint8_t> FOwn;
  size_t FPosition = 0;
};

enum TFileMode : uint8_t { fmOpenRead, fmCreate, fmOpenReadWrite };

// A stream on a file on disk. The constructor raises EFileError when the file
// cannot be opened or created.
class TFileStream : public TStream
{
public:
  TFileStream(const std::string& FileName, TFileMode Mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t GetSize() const override;
  void SetSize(int64_t NewSize) override;

private:
  enum TLastAccess : uint8_t { laNone, laRead, laWrite };
  void Turn(TLastAccess Next);

  std::FILE* FFile = nullptr;
  std::string FFileName;
  TLastAccess FLast = laNone;
};

// Why a save failed, told apart so that each caller can word it for its
// own reader; the library itself says nothing to the user.
enum TSaveFailure : uint8_t {
  sfNone,             // nothing failed
  sfNoFileName,       // the name is empty
  sfIsFolder,         // the name (or where its links lead) is a folder
  sfNoFolder,         // the folder the file would go in does not exist
  sfPermissionDenied, // the file, or its folder, may not be written
  sfNoSpace,          // the disk (or the user's quota) is full
  sfLinkLoop,         // the name is a symbolic link that leads round in a loop
  sfTooLarge,         // the data do not fit the format's 32-bit offsets
  sfBadName,          // a name from a file that would reach another folder
  sfSystem            // any other refusal of the system; see Detail
};

// What a failed save hands back beside its result: the kind of failure, the
// system's error number (0 when the system did not refuse) and the
// system's own text for it ("Permission denied"; empty when there is none).
struct TSaveError
{
  TSaveFailure Failure = sfNone;
  int SystemError = 0;
  std::string Detail;
};

// The one place that decides how a file is replaced: the bytes go to a
// temporary file in the target's folder, are flushed to disk, and only then
// renamed over the target in one step. A failure at any point leaves the old
// file exactly as it was and removes the temporary file. A file that the
// caller may not write is refused, however open its folder; a replaced file
// keeps its permission bits (the temporary file has them from its creation)
// and, where the system allows, its owner. A symbolic link is followed to
// the file it ends at, which is written (and created when it does not exist
// yet) while the link stays; links that lead round in a loop are refused and
// nothing is written. Returns false on failure and, when Error is given,
// says why.
bool SaveFileSafely(const std::string& FileName, const uint8_t* Data, size_t Size,
                    TSaveError* Error = nullptr);
// The same for a file made of several pieces written back to back, so that a
// writer whose parts already lie in memory need not join them first.
bool SaveFileSafely(const std::string& FileName, std::span<const std::span<const uint8_t>> Pieces,
                    TSaveError* Error = nullptr);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& FileName, std::vector<uint8_t>& Bytes);
