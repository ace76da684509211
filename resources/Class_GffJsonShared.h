// What the reader and the writer of the JSON form share: the names of the
// field types, texts as Windows-1252 in UTF-8, base64, and the place of an
// offset in the text. Only Class_GffJson*.cpp include it.
#pragma once

#include "Class_GffJson.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace GffJsonDetail {

// --- the names of the types, by type id ---

inline constexpr std::string_view TypeNames[] = {"byte",  "char",       "word",   "short",         "dword", "int",
                                          "dword64", "int64",    "float",  "double",        "cexostring",
                                          "resref",  "cexolocstring", "void", "struct",      "list"};

inline TGffVarType TypeOfName(std::string_view Name)
{
  for (size_t i = 0; i < std::size(TypeNames); ++i)
    if (TypeNames[i] == Name)
      return static_cast<TGffVarType>(i);
  return gffINVALID;
}

// --- Windows-1252 ---

// The characters of bytes 0x80 to 0x9F; 0 where the page has none.
inline constexpr char16_t HighCharacters[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Whether B is one of the five bytes Windows-1252 has no character for.
inline bool IsUnmappedByte(uint32_t B)
{
  return B >= 0x80 && B < 0xA0 && HighCharacters[B - 0x80] == 0;
}

// The byte of a character; -1 when Windows-1252 has none. EveryByte takes
// the control character of the same value for each of the five free bytes.
inline int ByteOfCharacter(uint32_t C, bool EveryByte = false)
{
  if (C < 0x80 || (C >= 0xA0 && C <= 0xFF) || (EveryByte && IsUnmappedByte(C)))
    return static_cast<int>(C);
  for (int i = 0; i < 32; ++i)
    if (HighCharacters[i] != 0 && HighCharacters[i] == C)
      return 0x80 + i;
  return -1;
}

// Text (valid UTF-8, as the parser hands it over) as Windows-1252 bytes.
// False, with the first character that has no byte, otherwise.
inline bool Utf8ToBytes(std::string_view Text, std::string& Bytes, uint32_t& Unstorable, bool EveryByte = false)
{
  Bytes.clear();
  Bytes.reserve(Text.size());
  const auto* P = reinterpret_cast<const uint8_t*>(Text.data());
  const auto* End = P + Text.size();
  while (P < End) {
    const uint8_t* Run = P;
    while (P < End && *P < 0x80)
      ++P;
    Bytes.append(reinterpret_cast<const char*>(Run), static_cast<size_t>(P - Run));
    if (P == End)
      break;
    uint32_t C;
    if (*P < 0xE0 && P + 1 < End) {
      C = (uint32_t(P[0] & 0x1F) << 6) | (P[1] & 0x3F);
      P += 2;
    } else if (*P < 0xF0 && P + 2 < End) {
      C = (uint32_t(P[0] & 0x0F) << 12) | (uint32_t(P[1] & 0x3F) << 6) | (P[2] & 0x3F);
      P += 3;
    } else {
      C = 0x10000; // four bytes: beyond every byte of the page
      P += 4;
    }
    const int Byte = ByteOfCharacter(C, EveryByte);
    if (Byte < 0) {
      Unstorable = C;
      return false;
    }
    Bytes += static_cast<char>(Byte);
  }
  return true;
}

// --- base64 ---

inline constexpr char Base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

inline int Base64Value(char C)
{
  if (C >= 'A' && C <= 'Z')
    return C - 'A';
  if (C >= 'a' && C <= 'z')
    return C - 'a' + 26;
  if (C >= '0' && C <= '9')
    return C - '0' + 52;
  if (C == '+')
    return 62;
  if (C == '/')
    return 63;
  return -1;
}

// Strict: groups of four digits, "=" only to pad the last one.
inline bool DecodeBase64(std::string_view Text, std::vector<uint8_t>& Bytes)
{
  Bytes.clear();
  if (Text.size() % 4 != 0)
    return false;
  for (size_t i = 0; i < Text.size(); i += 4) {
    const bool Last = i + 4 == Text.size();
    int V[4];
    int Pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char C = Text[i + k];
      if (C == '=' && Last && k >= 2) {
        V[k] = 0;
        ++Pad;
        continue;
      }
      if (Pad > 0)
        return false;
      V[k] = Base64Value(C);
      if (V[k] < 0)
        return false;
    }
    const uint32_t W = (uint32_t(V[0]) << 18) | (uint32_t(V[1]) << 12) | (uint32_t(V[2]) << 6) | uint32_t(V[3]);
    Bytes.push_back(static_cast<uint8_t>(W >> 16));
    if (Pad < 2)
      Bytes.push_back(static_cast<uint8_t>(W >> 8));
    if (Pad < 1)
      Bytes.push_back(static_cast<uint8_t>(W));
  }
  return true;
}

// --- places ---

inline void PlaceOf(std::string_view Text, size_t Offset, int64_t& Line, int64_t& Column)
{
  Offset = std::min(Offset, Text.size());
  Line = 1;
  Column = 1;
  for (size_t i = 0; i < Offset; ++i) {
    const auto B = static_cast<uint8_t>(Text[i]);
    if (B == '\n') {
      ++Line;
      Column = 1;
    } else if ((B & 0xC0) != 0x80) {
      ++Column;
    }
  }
}

inline std::string Quoted(std::string_view Text)
{
  return "\"" + std::string(Text) + "\"";
}

} // namespace GffJsonDetail
