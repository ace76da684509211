// The pieces the JSON writer (Class_GffJson.cpp) emits text with: the order
// of labels, the output buffer, and the escapes of strings and bytes.
#pragma once

#include "Class_GffJsonShared.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace GffJsonDetail {

// Label order: ASCII letters compared as lower case, everything else byte
// for byte.
inline bool LessIgnoringCase(std::string_view A, std::string_view B)
{
  const size_t N = std::min(A.size(), B.size());
  for (size_t i = 0; i < N; ++i) {
    unsigned char X = static_cast<unsigned char>(A[i]);
    unsigned char Y = static_cast<unsigned char>(B[i]);
    if (X >= 'A' && X <= 'Z')
      X = static_cast<unsigned char>(X + 32);
    if (Y >= 'A' && Y <= 'Z')
      Y = static_cast<unsigned char>(Y + 32);
    if (X != Y)
      return X < Y;
  }
  return A.size() < B.size();
}

// The first eight bytes of Text with ASCII letters as lower case, the first
// byte the highest, zeros past the end: where two of them differ, they are
// ordered as LessIgnoringCase orders their texts.
inline uint64_t FoldedPrefix(std::string_view Text)
{
  uint64_t Prefix = 0;
  const size_t N = std::min<size_t>(Text.size(), 8);
  for (size_t i = 0; i < N; ++i) {
    uint8_t C = static_cast<uint8_t>(Text[i]);
    if (C >= 'A' && C <= 'Z')
      C = static_cast<uint8_t>(C + 32);
    Prefix |= uint64_t{C} << (56 - 8 * i);
  }
  return Prefix;
}

// Stable and without a buffer: a struct has a few dozen fields at most,
// mostly in order already.
template <class T, class TLess> void InsertionSort(std::vector<T>& Items, TLess Less)
{
  for (size_t i = 1; i < Items.size(); ++i) {
    if (!Less(Items[i], Items[i - 1]))
      continue;
    T Item = Items[i];
    size_t j = i;
    for (; j > 0 && Less(Item, Items[j - 1]); --j)
      Items[j] = Items[j - 1];
    Items[j] = Item;
  }
}

// The text being written. The many small pieces of a file go into a small
// buffer that stays in the cache, and that buffer into the text, which is
// reserved once for the whole file, so that nothing is copied twice or
// filled before it is written.
class TJsonOut
{
public:
  TJsonOut(std::string& Text, size_t Expected) : FText(Text), FBuffer(std::make_unique<char[]>(ChunkSize))
  {
    FText.clear();
    FText.reserve(Expected);
    FBufferSize = ChunkSize;
    FAt = FBuffer.get();
    FEnd = FAt + FBufferSize;
  }
  void Finish() { Flush(); }

  // Room for Count more bytes; the pointer to them.
  char* Room(size_t Count)
  {
    if (static_cast<size_t>(FEnd - FAt) < Count)
      MakeRoom(Count);
    return FAt;
  }
  void Advance(size_t Count) { FAt += Count; }
  void Append(const char* Bytes, size_t Count)
  {
    if (Count == 0)
      return;
    std::memcpy(Room(Count), Bytes, Count);
    FAt += Count;
  }
  void Append(std::string_view Text) { Append(Text.data(), Text.size()); }
  // Count bytes, at most ShortPiece, from a source that can be read
  // ShortPiece bytes far: one fixed copy instead of a call.
  static constexpr size_t ShortPiece = 64;
  void AppendShort(const char* Bytes, size_t Count)
  {
    std::memcpy(Room(ShortPiece), Bytes, ShortPiece);
    FAt += Count;
  }
  void Append(char C)
  {
    *Room(1) = C;
    ++FAt;
  }
  template <class T> void Number(T Value)
  {
    char* At = Room(24);
    FAt = std::to_chars(At, At + 24, Value).ptr;
  }

private:
  static constexpr size_t ChunkSize = 64 << 10;

  void Flush()
  {
    FText.append(FBuffer.get(), static_cast<size_t>(FAt - FBuffer.get()));
    FAt = FBuffer.get();
  }
  void MakeRoom(size_t Count)
  {
    Flush();
    if (Count > FBufferSize) {
      // One long text: a buffer of its size, for this once.
      FBuffer = std::make_unique<char[]>(Count);
      FBufferSize = Count;
      FAt = FBuffer.get();
    }
    FEnd = FAt + FBufferSize;
  }

  std::string& FText;
  std::unique_ptr<char[]> FBuffer;
  size_t FBufferSize;
  char* FAt;
  char* FEnd;
};

// What each byte of a text becomes in a JSON string: 0 for itself, 1 for a
// two-character escape, 2 for a \u00XX escape, 3 for its UTF-8 form, 4 for
// a byte Windows-1252 has no character for.
inline constexpr std::array<uint8_t, 256> EscapeKinds = [] {
  std::array<uint8_t, 256> Kinds{};
  for (int B = 0; B < 0x20; ++B)
    Kinds[static_cast<size_t>(B)] = 2;
  for (const int B : {'"', '\\', '\n', '\r', '\t', '\b', '\f'})
    Kinds[static_cast<size_t>(B)] = 1;
  for (int B = 0x80; B < 0x100; ++B)
    Kinds[static_cast<size_t>(B)] = (B >= 0xA0 || HighCharacters[B - 0x80] != 0) ? 3 : 4;
  return Kinds;
}();

// Appends Bytes as a JSON string: quoted, escaped, the bytes as Windows-1252
// characters in UTF-8. False, with the first byte that has no character,
// when there is one; the output then holds part of the string. EveryByte
// writes each of the five free bytes as the control character of its value.
inline bool AppendString(TJsonOut& Out, std::string_view Bytes, uint8_t& Unstorable, bool EveryByte = false)
{
  static constexpr char Hex[] = "0123456789ABCDEF";
  // At most six bytes of output for each byte of the text, and the quotes.
  char* const Start = Out.Room(Bytes.size() * 6 + 2);
  char* At = Start;
  *At++ = '"';
  const auto* P = reinterpret_cast<const uint8_t*>(Bytes.data());
  const auto* End = P + Bytes.size();
  while (P < End) {
    const uint8_t* Run = P;
    while (P < End && EscapeKinds[*P] == 0)
      ++P;
    std::memcpy(At, Run, static_cast<size_t>(P - Run));
    At += P - Run;
    if (P == End)
      break;
    const uint8_t B = *P++;
    switch (EscapeKinds[B]) {
    case 1:
      *At++ = '\\';
      *At++ = B == '"' ? '"' : B == '\\' ? '\\' : B == '\n' ? 'n' : B == '\r' ? 'r' : B == '\t' ? 't' : B == '\b' ? 'b' : 'f';
      break;
    case 2:
      std::memcpy(At, "\\u00", 4);
      At[4] = Hex[B >> 4];
      At[5] = Hex[B & 15];
      At += 6;
      break;
    case 3: {
      const uint32_t C = B >= 0xA0 ? B : HighCharacters[B - 0x80];
      if (C < 0x800) {
        *At++ = static_cast<char>(0xC0 | (C >> 6));
        *At++ = static_cast<char>(0x80 | (C & 0x3F));
      } else {
        *At++ = static_cast<char>(0xE0 | (C >> 12));
        *At++ = static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        *At++ = static_cast<char>(0x80 | (C & 0x3F));
      }
      break;
    }
    default:
      if (EveryByte) {
        *At++ = static_cast<char>(0xC0 | (B >> 6));
        *At++ = static_cast<char>(0x80 | (B & 0x3F));
        break;
      }
      Out.Advance(static_cast<size_t>(At - Start));
      Unstorable = B;
      return false;
    }
  }
  *At++ = '"';
  Out.Advance(static_cast<size_t>(At - Start));
  return true;
}

inline void AppendBase64(TJsonOut& Out, std::span<const uint8_t> Bytes)
{
  char* const Start = Out.Room((Bytes.size() + 2) / 3 * 4);
  char* At = Start;
  size_t i = 0;
  for (; i + 3 <= Bytes.size(); i += 3) {
    const uint32_t W = (uint32_t(Bytes[i]) << 16) | (uint32_t(Bytes[i + 1]) << 8) | Bytes[i + 2];
    *At++ = Base64Digits[W >> 18];
    *At++ = Base64Digits[(W >> 12) & 63];
    *At++ = Base64Digits[(W >> 6) & 63];
    *At++ = Base64Digits[W & 63];
  }
  const size_t Rest = Bytes.size() - i;
  if (Rest > 0) {
    uint32_t W = uint32_t(Bytes[i]) << 16;
    if (Rest == 2)
      W |= uint32_t(Bytes[i + 1]) << 8;
    *At++ = Base64Digits[W >> 18];
    *At++ = Base64Digits[(W >> 12) & 63];
    *At++ = Rest == 2 ? Base64Digits[(W >> 6) & 63] : '=';
    *At++ = '=';
  }
  Out.Advance(static_cast<size_t>(At - Start));
}

} // namespace GffJsonDetail
