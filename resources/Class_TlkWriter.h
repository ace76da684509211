// Writes talk tables (TLK "V3.0", layout in Class_TlkFile.h): the example
// module's custom table, and the tables the tests and fuzz seeds build.
//
// Each string's flags follow from what it holds: a text, a sound, a sound
// length. The texts are stored back to back in the order of their entries;
// an entry without a text points at offset 0 with size 0, as the game's own
// tables do.
#pragma once

#include "Class_Stream.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One string of a table to write.
struct TTlkString
{
  std::string Text;        // bytes in the table's code page; empty: no text
  std::string SoundResRef; // at most 16 bytes; empty: no sound
  float SoundLength = 0;   // seconds; 0: no length
};

// The whole table in memory.
std::vector<uint8_t> BuildTlk(uint32_t LanguageId, std::span<const TTlkString> Strings);
// Writes it over FileName crash-safely (SaveFileSafely); false with Error
// saying why when it cannot be written.
bool SaveTlkFile(const std::string& FileName, uint32_t LanguageId, std::span<const TTlkString> Strings,
                 TSaveError* Error = nullptr);
