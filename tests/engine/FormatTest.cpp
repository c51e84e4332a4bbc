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
  const Case cases[] = {
      {49500 / 100000.0, 2, '.', "0.50"}, {0.494, 2, '.', "0.49"},  {-0.495, 2, ',', "-0,50"},
      {2.5, 0, '.', "3"},                 {9.9996, 3, '.', "10.000"}, {-0.0004, 3, '.', "0.000"},
      {1234567.0, 2, ',', "1234567,00"},  {0.0, 3, '.', "0.000"},   {45455 / 100000.0, 2, '.', "0.45"},
      {1.0 / 3.0, 3, '.', "0.333"},       {2835 * 2.54 / 100, 2, '.', "72.01"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fixed(c.Value, c.Decimals, c.Separator), c.Expected) << c.Value;
}

TEST(Format, DecimalAndHexadecimal) {
  EXPECT_EQ(Dec(-2147483648LL), "-2147483648");
  EXPECT_EQ(Dec(0), "0");
  EXPECT_EQ(Hex(0xAE426082u, 8), "AE426082");
  EXPECT_EQ(Hex(0x1Fu, 8), "0000001F");
  EXPECT_EQ(Hex(0x789C, 4), "789C");
}

}  // namespace
}  // namespace quillet
