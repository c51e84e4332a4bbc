// The zlib header check on its own: every message in its order, and the caller's worst value.
#include <gtest/gtest.h>

#include "engine/Format.h"
#include "tests/support/PngBuilder.h"
#include "zlibcheck/ZlibHeader.h"

namespace quillet::test {
namespace {

// One header and what the check must make of it. CMF is the high byte of Header and FLG the low
// byte, so 0x789C means CMF 78 and FLG 9C.
struct HeaderCase {
  uint16_t Header;
  // The leading letter is the severity, so the right words at the wrong severity do not match.
  std::vector<std::string> Expected;
  uint16_t Worst;
};

// The high four bits of CMF give the window as 2 to the power of their value plus 8: 7 gives
// 32768, 4 gives 4096.
const char* const kWindow32K = "I:CMF: Sliding window size: 32768 bytes";
// The level is the top two bits of FLG: 0x9C shifted right by 6 is 2.
const char* const kDefault = "I:FLG: default compression (2, 3=max.)";

class ZlibHeaderCases : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ZlibHeaderCases, MessagesInOrder) {
  const HeaderCase& c = GetParam();
  CheckContext ctx;
  tChunk chunk;
  Verdict worst;
  CheckZlibHeader(ctx, chunk, c.Header, worst);
  // Whole lists are compared, so an extra, absent or swapped message fails the case.
  EXPECT_EQ(Texts(chunk), c.Expected);
  EXPECT_EQ(worst.Worst, c.Worst);
}

// The mod 31 check passes when the 16 bits divide evenly: 0x789C is 30876, which is 31 * 996,
// while 0x789D leaves 1. With a method other than 8 neither window nor level is reported, but the
// reserved bit still is, as 0x7728 shows. Header also makes the test's name, and names must be
// unique, so list a value only once.
INSTANTIATE_TEST_SUITE_P(
    Headers, ZlibHeaderCases,
    ::testing::Values(
        HeaderCase{0x789C, {"I:CMF/FLG: 789C (hex)", kWindow32K, kDefault}, SevInfo},
        HeaderCase{0x7801, {"I:CMF/FLG: 7801 (hex)", kWindow32K, "I:FLG: fastest compression (0, 3=max.)"}, SevInfo},
        HeaderCase{0x785E, {"I:CMF/FLG: 785E (hex)", kWindow32K, "I:FLG: fast compression (1, 3=max.)"}, SevInfo},
        HeaderCase{0x78DA, {"I:CMF/FLG: 78DA (hex)", kWindow32K, "I:FLG: maximum compression (3)"}, SevInfo},
        HeaderCase{0x789D, {"I:CMF/FLG: 789D (hex)", "E:CMF/FLG mod 31 check fails.", kWindow32K, kDefault}, SevError},
        HeaderCase{0x4889,
                   {"I:CMF/FLG: 4889 (hex)", "I:CMF: Sliding window size: 4096 bytes",
                    "I:Hint: Compression can be improved by enlarging the sliding window to 32 Kb.", kDefault},
                   SevInfo},
        HeaderCase{0x881C,
                   {"I:CMF/FLG: 881C (hex)", "I:CMF: Sliding window size: 65536 bytes",
                    "E:CMF: sliding window too large, must be <= 32 Kb.", "I:FLG: fastest compression (0, 3=max.)"},
                   SevError},
        // The largest CINFO: the window size is computed in 32 bits.
        HeaderCase{0xF80F,
                   {"I:CMF/FLG: F80F (hex)", "E:CMF/FLG mod 31 check fails.", "I:CMF: Sliding window size: 8388608 bytes",
                    "E:CMF: sliding window too large, must be <= 32 Kb.", "I:FLG: fastest compression (0, 3=max.)"},
                   SevError},
        HeaderCase{0x7709, {"I:CMF/FLG: 7709 (hex)", "E:CMF: invalid compression method 7, must be 8 (deflate)."},
                   SevError},
        HeaderCase{0x7728,
                   {"I:CMF/FLG: 7728 (hex)", "E:CMF: invalid compression method 7, must be 8 (deflate).",
                    "E:FLG: bit 5 (reserved) is 1."},
                   SevError},
        HeaderCase{0x0000, {"I:CMF/FLG: 0000 (hex)", "E:CMF: invalid compression method 0, must be 8 (deflate)."},
                   SevError},
        // FDICT with a valid method: the reserved-bit error comes after the level.
        HeaderCase{0x78BB, {"I:CMF/FLG: 78BB (hex)", kWindow32K, kDefault, "E:FLG: bit 5 (reserved) is 1."},
                   SevError}),
    [](const ::testing::TestParamInfo<HeaderCase>& param) { return "H" + Hex(param.param.Header, 4); });

TEST(ZlibHeader, KeepsAWorseCallerValueAndCountsErrors) {
  CheckContext ctx;
  tChunk chunk;
  Verdict worst = Verdict::Of(SevWarning);
  CheckZlibHeader(ctx, chunk, 0x789C, worst);
  // The first header yields only info messages, which must not replace the warning passed in.
  EXPECT_EQ(worst.Worst, SevWarning);
  CheckZlibHeader(ctx, chunk, 0x7728, worst);
  EXPECT_EQ(worst.Worst, SevError);
  // Both errors come from 0x7728, its method and its reserved bit; 0x789C adds none to the shared
  // context.
  EXPECT_EQ(ctx.State.ErrorCount, 2);
}

}  // namespace
}  // namespace quillet::test
