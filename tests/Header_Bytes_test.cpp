/*
 * Checks that 16- and 32-bit words are appended lowest byte first, and that a read reaching
 * outside the buffer finds 0xFF there.
 */
#include "Header_Bytes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Bytes, AppendedWordsReadBackLittleEndian)
{
  std::vector<uint8_t> Out;
  AppendLE16(Out, 0xBEEF);
  AppendLE32(Out, 0x12345678);
  EXPECT_EQ(Out, Bytes({0xEF, 0xBE, 0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(LoadLE32(Out.data() + 2), 0x12345678u);
  EXPECT_EQ(LE32At(Out, 2), 0x12345678);
}

TEST(Bytes, WordsOutsideTheBufferReadAsOnes)
{
  const std::vector<uint8_t> B = Bytes({0x01, 0x00, 0x02});
  EXPECT_EQ(static_cast<uint32_t>(LE32At(B, 0)), 0xFF020001u) << "the missing fourth byte";
  EXPECT_EQ(static_cast<uint32_t>(LE32At(B, 2)), 0xFFFFFF02u);
  EXPECT_EQ(LE32At(B, 3), -1);
  EXPECT_EQ(LE32At(B, 1000), -1);
  // The missing byte is the lowest one here, so 01 00 02 move up one place.
  EXPECT_EQ(static_cast<uint32_t>(LE32At(B, -1)), 0x020001FFu) << "a byte before the start";
  EXPECT_EQ(LE32At({}, 0), -1);
}
