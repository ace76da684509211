// The game's talk tables: TLK files, version "V3.0".
//
// A talk table holds the texts that GFF loc strings refer to by number (their
// StrRef), one table per language: the game's own "dialog.tlk" and a module's
// custom table. The layout is plain:
//
//   header         20 bytes: "TLK ", "V3.0", LanguageID, StringCount,
//                  StringEntriesOffset (where the texts begin)
//   string entries StringCount entries of 40 bytes, right after the header
//   texts          from StringEntriesOffset on; each entry names its text by
//                  an offset into this area and a length
//
// An entry says by its flags what it holds: a text (0x1), a sound (0x2) and
// the sound's length (0x4). Entries without the text flag are empty slots,
// which real tables have by the thousand; their offsets are often garbage and
// are never followed. Texts are bytes in the code page of the table's
// language, without a NUL.
//
// The game's table has some 300,000 entries, so nothing is read in advance:
// opening reads the header and checks that the entries and the text area lie
// inside the file; an entry is read when it is asked for, and its text with
// it. A damaged entry is refused by itself, the rest of the table stays
// usable. Reading goes through a stream held open for the table's lifetime,
// so a file that shrinks underneath gives short reads (rcTruncated), never a
// fault.
#pragma once

#include "Class_Stream.h"
#include "Header_KovaTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The bits of a string entry's Flags.
enum TTlkFlag : uint32_t {
  tfTextPresent = 0x1,
  tfSoundPresent = 0x2,
  tfSoundLengthPresent = 0x4,
};

inline constexpr int64_t TlkHeaderSize = 20;
inline constexpr int64_t TlkEntrySize = 40;

// The header as it is in the file.
struct TTlkHeader
{
  std::string FileType;             // "TLK "
  std::string Version;              // "V3.0"
  uint32_t LanguageID = 0;          // the game's language id of every text
  uint32_t StringCount = 0;         // number of string entries
  uint32_t StringEntriesOffset = 0; // where the text area begins
};

// One string data entry as it is in the file.
struct TTlkEntry
{
  uint32_t Flags = 0;          // TTlkFlag bits
  std::string SoundResRef;     // up to 16 bytes, cut at the first NUL
  uint32_t VolumeVariance = 0; // unused by the game
  uint32_t PitchVariance = 0;  // unused by the game
  uint32_t OffsetToString = 0; // from StringEntriesOffset
  uint32_t StringSize = 0;     // bytes of the text
  float SoundLength = 0;       // seconds; meaningful with tfSoundLengthPresent

  bool HasText() const;
  bool HasSound() const;
  bool HasSoundLength() const;
};

inline bool TTlkEntry::HasText() const
{
  return (Flags & tfTextPresent) != 0;
}

inline bool TTlkEntry::HasSound() const
{
  return (Flags & tfSoundPresent) != 0;
}

inline bool TTlkEntry::HasSoundLength() const
{
  return (Flags & tfSoundLengthPresent) != 0;
}

class TTlkFile
{
public:
  TTlkFile() = default;
  TTlkFile(const TTlkFile&) = delete;
  TTlkFile& operator=(const TTlkFile&) = delete;
  TTlkFile(TTlkFile&&) = default;
  TTlkFile& operator=(TTlkFile&&) = default;

  // Opens the table FileName: rcOK; rcNoFile when it cannot be opened; or
  // the code of its damaged header (see LoadFromStream).
  TResultCode Open(const std::string& FileName);
  // The table whose bytes Stream holds; the table keeps the stream. rcOK,
  // rcNoStream for none, rcNotTlk for another kind of file, rcTruncated for
  // a header cut short, rcBadStringCount when the entries would reach past
  // the end or into the text area, rcBadDataOffset when the text area
  // begins past the end. A failed load leaves the table closed.
  TResultCode LoadFromStream(std::unique_ptr<TStream> Stream);
  TResultCode LoadFromBytes(std::vector<uint8_t> Bytes);

  bool IsOpen() const;
  const TTlkHeader& Header() const;
  uint32_t Count() const;
  // The game's language id of the table's texts (their code page's).
  int LanguageId() const;

  // The entry at Index: rcOK; rcNotFound for an index beyond the table (and
  // for a closed one); rcTruncated when the file ends inside it;
  // rcBadStringEntry when its text reaches outside the text area. Entry
  // holds what was read even on rcBadStringEntry.
  TResultCode GetEntry(uint32_t Index, TTlkEntry& Entry) const;
  // The text at Index: the codes of GetEntry, and rcTruncated when the file
  // ends inside the text. An entry without the text flag has the empty text.
  TResultCode GetText(uint32_t Index, std::string& Text) const;
  // The same without the reason: empty for any failure.
  std::string Text(uint32_t Index) const;

private:
  // Exactly Count bytes at Offset; false when the stream has fewer.
  bool ReadAt(int64_t Offset, void* Buffer, int64_t Count) const;

  // Reading moves the stream's position; the table is used from one thread.
  mutable std::unique_ptr<TStream> FStream;
  TTlkHeader FHeader;
  int64_t FSize = 0;
};

inline bool TTlkFile::IsOpen() const
{
  return FStream != nullptr;
}

inline const TTlkHeader& TTlkFile::Header() const
{
  return FHeader;
}

inline uint32_t TTlkFile::Count() const
{
  return FHeader.StringCount;
}

inline int TTlkFile::LanguageId() const
{
  return static_cast<int>(FHeader.LanguageID);
}
