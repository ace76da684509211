// Little-endian integers in byte buffers. Every format of the library stores
// its numbers that way, whatever the host, so they are built and taken apart
// byte by byte here and nowhere else.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The four bytes at Raw as an unsigned number.
inline uint32_t LoadLE32(const uint8_t* Raw)
{
  return static_cast<uint32_t>(Raw[0]) | static_cast<uint32_t>(Raw[1]) << 8 |
         static_cast<uint32_t>(Raw[2]) << 16 | static_cast<uint32_t>(Raw[3]) << 24;
}

// Stores a little-endian word into four bytes already there.
inline void StoreLE32(uint8_t* At, uint32_t Value)
{
  At[0] = static_cast<uint8_t>(Value);
  At[1] = static_cast<uint8_t>(Value >> 8);
  At[2] = static_cast<uint8_t>(Value >> 16);
  At[3] = static_cast<uint8_t>(Value >> 24);
}

inline void AppendLE16(std::vector<uint8_t>& Out, uint16_t Value)
{
  const uint8_t Raw[2] = {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8)};
  Out.insert(Out.end(), Raw, Raw + 2);
}

inline void AppendLE32(std::vector<uint8_t>& Out, uint32_t Value)
{
  const uint8_t Raw[4] = {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8),
                          static_cast<uint8_t>(Value >> 16), static_cast<uint8_t>(Value >> 24)};
  Out.insert(Out.end(), Raw, Raw + 4);
}

// The signed word at Offset. Bytes outside the buffer read as 0xFF, as
// ReadInt reads a stream that ends early, so a damaged file reads the same
// from a buffer as from a stream.
inline int32_t LE32At(std::span<const uint8_t> Bytes, int64_t Offset)
{
  const int64_t Size = static_cast<int64_t>(Bytes.size());
  if (Offset >= 0 && Offset <= Size - 4)
    return static_cast<int32_t>(LoadLE32(Bytes.data() + Offset));
  uint8_t Raw[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  for (int64_t i = 0; i < 4; ++i)
    if (Offset + i >= 0 && Offset + i < Size)
      Raw[i] = Bytes[static_cast<size_t>(Offset + i)];
  return static_cast<int32_t>(LoadLE32(Raw));
}
