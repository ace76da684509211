/*
 * Loading checks a table once; lookups then read from the kept stream on demand. Open and
 * LoadFromBytes only wrap their source in a stream for LoadFromStream, which sets header, size and
 * stream together once its checks have passed. Text builds on GetText and GetText on GetEntry,
 * whose closed-table and index checks must come before ReadAt, since that uses the stream
 * unchecked. Lookups share one stream position, so ReadAt seeks before it reads.
 */
#include "Class_TlkFile.h"

#include "Header_Bytes.h"
#include "Header_KovaErrors.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

std::string FixedText(const uint8_t* Raw, size_t Length)
{
  return std::string(reinterpret_cast<const char*>(Raw), Length);
}

} // namespace

TResultCode TTlkFile::Open(const std::string& FileName)
{
  FStream.reset();
  FHeader = {};
  std::error_code Ec;
  // A folder opens as a file on some systems and reads as nothing.
  if (FileName.empty() || !std::filesystem::is_regular_file(FileName, Ec))
    return rcNoFile;
  std::unique_ptr<TStream> Stream;
  try {
    Stream = std::make_unique<TFileStream>(FileName, fmOpenRead);
  } catch (const EFileError&) {
    return rcNoFile;
  }
  return LoadFromStream(std::move(Stream));
}

TResultCode TTlkFile::LoadFromBytes(std::vector<uint8_t> Bytes)
{
  return LoadFromStream(std::make_unique<TMemoryStream>(std::move(Bytes)));
}

TResultCode TTlkFile::LoadFromStream(std::unique_ptr<TStream> Stream)
{
  FStream.reset();
  FHeader = {};
  FSize = 0;
  if (!Stream)
    return rcNoStream;
  const int64_t Size = Stream->GetSize();
  uint8_t Raw[TlkHeaderSize] = {};
  Stream->SetPosition(0);
  const int64_t Got = Stream->Read(Raw, TlkHeaderSize);
  // A file too short for its header is a talk table cut short only when what
  // there is of it says so.
  static constexpr char Signature[] = "TLK V3.0";
  // Only the bytes that arrived are compared: a file of just "TLK V" matches so far and ends as
  // rcTruncated, while "GFF V" gives rcNotTlk. The clamp to 0 keeps a negative count from becoming
  // a huge size_t.
  const size_t Known = static_cast<size_t>(std::max<int64_t>(0, std::min<int64_t>(Got, 8)));
  if (std::memcmp(Raw, Signature, Known) != 0 || Got <= 0)
    return Got <= 0 ? rcTruncated : rcNotTlk;
  if (Got < TlkHeaderSize)
    return rcTruncated;

  TTlkHeader Header;
  Header.FileType = FixedText(Raw, 4);
  Header.Version = FixedText(Raw + 4, 4);
  Header.LanguageID = LoadLE32(Raw + 8);
  Header.StringCount = LoadLE32(Raw + 12);
  Header.StringEntriesOffset = LoadLE32(Raw + 16);

  // 64-bit sums: a count of four billion entries must not wrap round into a
  // small table.
  const int64_t EntriesEnd = TlkHeaderSize + int64_t(Header.StringCount) * TlkEntrySize;
  if (int64_t(Header.StringEntriesOffset) > Size)
    return rcBadDataOffset;
  // With 3 entries EntriesEnd is 20 + 3 * 40 = 140, so the text area must begin at 140 or later; a
  // gap before it is accepted.
  if (EntriesEnd > Size || EntriesEnd > int64_t(Header.StringEntriesOffset))
    return rcBadStringCount;

  FHeader = std::move(Header);
  FSize = Size;
  FStream = std::move(Stream);
  return rcOK;
}

bool TTlkFile::ReadAt(int64_t Offset, void* Buffer, int64_t Count) const
{
  if (Count == 0)
    return true;
  if (FStream->Seek(Offset, soBeginning) != Offset)
    return false;
  return FStream->Read(Buffer, Count) == Count;
}

TResultCode TTlkFile::GetEntry(uint32_t Index, TTlkEntry& Entry) const
{
  Entry = {};
  if (!FStream || Index >= FHeader.StringCount)
    return rcNotFound;
  uint8_t Raw[TlkEntrySize];
  if (!ReadAt(TlkHeaderSize + int64_t(Index) * TlkEntrySize, Raw, TlkEntrySize))
    return rcTruncated;
  Entry.Flags = LoadLE32(Raw);
  size_t NameLength = 0;
  // A name that fills its whole field has no NUL, so the length bound ends the scan.
  while (NameLength < ResRefLength && Raw[4 + NameLength] != 0)
    ++NameLength;
  Entry.SoundResRef = FixedText(Raw + 4, NameLength);
  Entry.VolumeVariance = LoadLE32(Raw + 20);
  Entry.PitchVariance = LoadLE32(Raw + 24);
  Entry.OffsetToString = LoadLE32(Raw + 28);
  Entry.StringSize = LoadLE32(Raw + 32);
  const uint32_t LengthBits = LoadLE32(Raw + 36);
  // Copies the bits, because the four bytes hold a float; a numeric conversion would turn a stored
  // 1.0 into 1065353216.
  std::memcpy(&Entry.SoundLength, &LengthBits, sizeof LengthBits);
  if (Entry.HasText()) {
    const int64_t TextEnd =
        int64_t(FHeader.StringEntriesOffset) + int64_t(Entry.OffsetToString) + int64_t(Entry.StringSize);
    // FSize was taken at load. The check also bounds StringSize before GetText allocates that many
    // bytes.
    if (TextEnd > FSize)
      return rcBadStringEntry;
  }
  return rcOK;
}

TResultCode TTlkFile::GetText(uint32_t Index, std::string& Text) const
{
  Text.clear();
  TTlkEntry Entry;
  if (const TResultCode Result = GetEntry(Index, Entry); Result != rcOK)
    return Result;
  if (!Entry.HasText() || Entry.StringSize == 0)
    return rcOK;
  std::string Bytes(Entry.StringSize, '\0');
  if (!ReadAt(int64_t(FHeader.StringEntriesOffset) + Entry.OffsetToString, Bytes.data(), Entry.StringSize))
    return rcTruncated;
  // Text is set only after a full read, so a short one leaves it empty.
  Text = std::move(Bytes);
  return rcOK;
}

std::string TTlkFile::Text(uint32_t Index) const
{
  std::string Result;
  if (GetText(Index, Result) != rcOK)
    Result.clear();
  return Result;
}
