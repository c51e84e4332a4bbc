/*
 * Compares number texts and joined pieces with literal strings, so a change in rounding, zero
 * padding or sign shows as a failed case.
 */
#include <gtest/gtest.h>

#include "engine/Format.h"

namespace quillet {
namespace {

TEST(Format, FixedRoundsTheDecimalFormHalfAwayFromZero) {
  struct Case {
    double Value;
    int Decimals;
    char Separator;
    const char* Expected;
  };
  // 0.495 is stored slightly below its decimal value, so rounding the binary value would give
  // 0.49, not 0.50. Rounding happens once: 0.45455 gives 0.45, where going digit by digit would
  // climb through 0.455 to 0.46. A result of zero drops the minus sign, as with -0.0004.
  const Case cases[] = {
      {49500 / 100000.0, 2, '.', "0.50"}, {0.494, 2, '.', "0.49"},  {-0.495, 2, ',', "-0,50"},
      {2.5, 0, '.', "3"},                 {9.9996, 3, '.', "10.000"}, {-0.0004, 3, '.', "0.000"},
      {1234567.0, 2, ',', "1234567,00"},  {0.0, 3, '.', "0.000"},   {45455 / 100000.0, 2, '.', "0.45"},
      {1.0 / 3.0, 3, '.', "0.333"},       {2835 * 2.54 / 100, 2, '.', "72.01"}, {-0.0, 2, '.', "0.00"},
      {100.0, 2, ',', "100,00"},          {-3.0, 1, '.', "-3.0"},     {7.0, 0, '.', "7"},
      {1e15, 1, '.', "1000000000000000.0"}, {-2.5e-320, 2, '.', "0.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fixed(c.Value, c.Decimals, c.Separator), c.Expected) << c.Value;
}

TEST(Format, DecimalAndHexadecimal) {
  EXPECT_EQ(Dec(-2147483648LL), "-2147483648");
  EXPECT_EQ(Dec(0), "0");
  EXPECT_EQ(Hex(0xAE426082u, 8), "AE426082");
  EXPECT_EQ(Hex(0x1Fu, 8), "0000001F");
  EXPECT_EQ(Hex(0x789C, 4), "789C");
  // Digits beyond the width are cut from the left.
  EXPECT_EQ(Hex(0x12345u, 4), "2345");
}

TEST(Format, JoinWritesPiecesAsDecAndHexWould) {
  const std::string name = "IHDR";
  EXPECT_EQ(Join("*** Chunk #", 1, ":").View(), "*** Chunk #1:");
  EXPECT_EQ(Join("CRC ok (", HexField{0xAE426082u, 8}, ").").View(), "CRC ok (AE426082).");
  EXPECT_EQ(Join(HexField{0x12345u, 4}, ' ', HexField{0x1Fu, 10}).View(), "2345 000000001F");
  // The 8-bit integers must come out as numbers, the plain char as a character.
  EXPECT_EQ(Join(name, std::string_view(", "), uint8_t{255}, ',', int8_t{-128}, ',', uint16_t{65535}).View(),
            "IHDR, 255,-128,65535");
  // 2147483648 does not fit a 32-bit int; the subtraction keeps the last piece an int.
  EXPECT_EQ(Join(INT64_MIN, ' ', UINT64_MAX, ' ', -2147483647 - 1).View(),
            "-9223372036854775808 18446744073709551615 -2147483648");
  EXPECT_EQ(Join().View(), "");
  // Past the room on the stack the text goes on in one piece.
  const std::string line(250, 'x');
  // The number comes last, so digits are also tried after 260 characters.
  EXPECT_EQ(Join(line, "0123456789", 42).View(), line + "012345678942");
  EXPECT_EQ(Join(line, line).String(), line + line);
}

}  // namespace
}  // namespace quillet
