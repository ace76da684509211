/*
 * Builds a table front to back in one buffer, which SaveTlkFile passes on to be written. Entries
 * have a fixed size, so the start of the text area is known before the first is appended. One pass
 * over the strings writes the entries with running text offsets, a second appends the texts; both
 * must keep the same order, or entries would point at the wrong text.
 */
#include "Class_TlkWriter.h"

#include "Class_TlkFile.h"
#include "Header_Bytes.h"
#include "Header_KovaTypes.h"

#include <algorithm>
#include <cstring>

std::vector<uint8_t> BuildTlk(uint32_t LanguageId, std::span<const TTlkString> Strings)
{
  const uint32_t Count = static_cast<uint32_t>(Strings.size());
  const uint32_t TextsAt = static_cast<uint32_t>(TlkHeaderSize + int64_t(Count) * TlkEntrySize);
  std::vector<uint8_t> Out;
  Out.reserve(TextsAt);
  for (const char C : std::string_view("TLK V3.0"))
    Out.push_back(static_cast<uint8_t>(C));
  AppendLE32(Out, LanguageId);
  AppendLE32(Out, Count);
  AppendLE32(Out, TextsAt);

  uint32_t TextOffset = 0;
  for (const TTlkString& S : Strings) {
    uint32_t Flags = 0;
    if (!S.Text.empty())
      Flags |= tfTextPresent;
    if (!S.SoundResRef.empty())
      Flags |= tfSoundPresent;
    if (S.SoundLength > 0)
      Flags |= tfSoundLengthPresent;
    AppendLE32(Out, Flags);
    uint8_t Name[ResRefLength] = {};
    // A shorter name keeps the zero padding that ends it for the reader; bytes past ResRefLength
    // are dropped.
    std::memcpy(Name, S.SoundResRef.data(), std::min(S.SoundResRef.size(), ResRefLength));
    Out.insert(Out.end(), Name, Name + ResRefLength);
    AppendLE32(Out, 0); // volume variance
    AppendLE32(Out, 0); // pitch variance
    // Relative to TextsAt: the texts "abc", "" and "de" get the offsets 0, 0 and 3.
    AppendLE32(Out, S.Text.empty() ? 0 : TextOffset);
    AppendLE32(Out, static_cast<uint32_t>(S.Text.size()));
    uint32_t LengthBits = 0;
    std::memcpy(&LengthBits, &S.SoundLength, sizeof LengthBits);
    AppendLE32(Out, LengthBits);
    TextOffset += static_cast<uint32_t>(S.Text.size());
  }
  for (const TTlkString& S : Strings)
    Out.insert(Out.end(), S.Text.begin(), S.Text.end());
  return Out;
}

bool SaveTlkFile(const std::string& FileName, uint32_t LanguageId, std::span<const TTlkString> Strings,
                 TSaveError* Error)
{
  const std::vector<uint8_t> Bytes = BuildTlk(LanguageId, Strings);
  return SaveFileSafely(FileName, Bytes.data(), Bytes.size(), Error);
}
