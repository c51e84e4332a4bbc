// gAMA: the shown value, the four grading bands at their inclusive bounds, short and long
// chunks, the order rules. sBIT: channel letters per colour type and the three value errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ChunkCase.h"

namespace quillet::test {
namespace {

using Lines = std::vector<std::string>;
using Case = ChunkCase;

// Runs gAMA and sBIT chunks through CheckChunkCase, which is given the colour type, bit depth,
// preceding chunks, chunk data, expected messages and worst severity. The gamma bands are tested
// with values on both sides of each bound, and their cases are put together in a loop from a
// compact table. The other two tests list complete cases for odd lengths, chunk order and the
// values of each channel.
Bytes PlteThenIdat() { return Cat({Plte(1), Idat()}); }

TEST(GamaSbit, GammaBands) {
  // A smaller record than ChunkCase, since the cases differ in the stored value and its grading
  // alone.
  struct Band {
    uint32_t Stored;
    const char* Shown;
    const char* Grade;  // the grading message, or nullptr
    uint16_t Worst;
  };
  const char* kHint = "I:Hint: Gamma values between 0.45 and 1.0 are most common.";
  const char* kNotice = "N:Gamma value seems unreasonable, maybe an error.";
  const char* kWrong = "E:Gamma value is most probably wrong.";
  // Pairs of neighbours fix the bounds: silent from 45000 to 100000, hint from 30000 to 200000
  // outside that, notice from 5000 to 1000000 outside the hint band, error beyond. The stored
  // integer decides, not the text: 44999 and 45000 are both shown as 0.45, but the first one gets
  // the hint.
  const Band bands[] = {
      {45455, "0.45", nullptr, SevInfo},   {45000, "0.45", nullptr, SevInfo},  {44999, "0.45", kHint, SevInfo},
      {100000, "1.00", nullptr, SevInfo},  {100001, "1.00", kHint, SevInfo},   {30000, "0.30", kHint, SevInfo},
      {29999, "0.30", kNotice, SevNotice}, {200000, "2.00", kHint, SevInfo},   {200001, "2.00", kNotice, SevNotice},
      {220000, "2.20", kNotice, SevNotice}, {5000, "0.05", kNotice, SevNotice}, {4999, "0.05", kWrong, SevError},
      {1000000, "10.00", kNotice, SevNotice}, {1000001, "10.00", kWrong, SevError}, {0, "0.00", kWrong, SevError},
      // 2^31 and above count as negative
      {0x80000000u, "-21474.84", kWrong, SevError},
  };
  for (const Band& b : bands) {
    Lines expected = {std::string("I:image gamma: ") + b.Shown};
    // The silent band expects the value line alone, so an unwanted grade there would fail the
    // comparison.
    if (b.Grade != nullptr) expected.push_back(b.Grade);
    // Kept in a named string because the case receives a bare pointer to its characters, which
    // must stay valid during the call.
    const std::string stored = "stored " + std::to_string(b.Stored);
    CheckChunkCase({stored.c_str(), 2, 8, {}, "gAMA", Be32(b.Stored), expected, b.Worst});
  }
}

TEST(GamaSbit, Gamma) {
  // Missing bytes count as zeros at the low end: 00 01 becomes 0x00010000 = 65536, shown as 0.66
  // and inside the silent band. An empty chunk therefore reads as 0 and gets the grading error on
  // top of the length error. Surplus bytes leave the value alone.
  const Case cases[] = {
      {"regional decimal comma", 2, 8, {}, "gAMA", Be32(45455), {"I:image gamma: 0,45"}, SevInfo, ','},
      {"2 bytes are the high-order bytes of 65536", 2, 8, {}, "gAMA", {0x00, 0x01},
       {"E:Illegal chunk length (should be 4 bytes).", "I:image gamma: 0.66"}, SevError},
      {"empty chunk reads as 0", 2, 8, {}, "gAMA", {},
       {"E:Illegal chunk length (should be 4 bytes).", "I:image gamma: 0.00", "E:Gamma value is most probably wrong."},
       SevError},
      {"long chunk decodes its first 4 bytes", 2, 8, {}, "gAMA", Cat({Be32(100000), {0xAA, 0xBB}}),
       {"E:Illegal chunk length (should be 4 bytes).", "I:image gamma: 1.00"}, SevError},
      {"after PLTE and IDAT, the IDAT error first", 2, 8, PlteThenIdat(), "gAMA", Be32(45455),
       {"E:gAMA chunk must be before IDAT chunks.", "E:gAMA chunk must be before PLTE chunk.",
        "I:image gamma: 0.45"},
       SevError},
  };
  for (const Case& c : cases) CheckChunkCase(c);
}

TEST(GamaSbit, SignificantBits) {
  // The letter G stands for grey in types 0 and 4 and for green in the others. Each error follows
  // the line of its own channel, so one bad value does not stop the rest from being reported. The
  // limit is the bit depth, except for palette images: there 8 passes at depth 1 and 9 fails. The
  // palette case also draws the order error, because its Plte(2) comes before the chunk. With a
  // wrong length, as many channels are shown as there are bytes, up to the channel count of the
  // colour type.
  const Case cases[] = {
      {"RGB 5-6-5", 2, 8, {}, "sBIT", {5, 6, 5},
       {"I:significant bits (R): 5", "I:significant bits (G): 6", "I:significant bits (B): 5"}, SevInfo},
      {"grey above the bit depth", 0, 4, {}, "sBIT", {5},
       {"I:significant bits (G): 5", "E:value exceeds number of bits per sample."}, SevError},
      {"grey+alpha: letters G and A", 4, 8, {}, "sBIT", {8, 9},
       {"I:significant bits (G): 8", "I:significant bits (A): 9", "E:value exceeds number of bits per sample."},
       SevError},
      {"palette: 8 is the limit whatever the bit depth", 3, 1, Plte(2), "sBIT", {8, 9, 1},
       {"E:sBIT chunk must be before PLTE chunk.", "I:significant bits (R): 8", "I:significant bits (G): 9",
        "E:value must not exceed 8 for color type 3.", "I:significant bits (B): 1"},
       SevError},
      {"zero is an error of its own", 6, 16, {}, "sBIT", {16, 0, 16, 17},
       {"I:significant bits (R): 16", "I:significant bits (G): 0", "E:Value must be greater than 0.",
        "I:significant bits (B): 16", "I:significant bits (A): 17", "E:value exceeds number of bits per sample."},
       SevError},
      {"RGBA with 3 bytes: no alpha reported", 6, 8, {}, "sBIT", {1, 2, 3},
       {"E:Illegal chunk length (should be 4 bytes).", "I:significant bits (R): 1", "I:significant bits (G): 2",
        "I:significant bits (B): 3"},
       SevError},
      {"RGB with 5 bytes: the extra two skipped", 2, 8, {}, "sBIT", {1, 2, 3, 4, 5},
       {"E:Illegal chunk length (should be 3 bytes).", "I:significant bits (R): 1", "I:significant bits (G): 2",
        "I:significant bits (B): 3"},
       SevError},
      {"unknown colour type: nothing decoded, length not judged", 5, 8, {}, "sBIT", {1, 2}, {}, SevInfo},
      {"after PLTE and IDAT, the IDAT error first", 2, 8, PlteThenIdat(), "sBIT", {8, 8, 8},
       {"E:sBIT chunk must be before IDAT chunks.", "E:sBIT chunk must be before PLTE chunk.",
        "I:significant bits (R): 8", "I:significant bits (G): 8", "I:significant bits (B): 8"},
       SevError},
  };
  for (const Case& c : cases) CheckChunkCase(c);
}

}  // namespace
}  // namespace quillet::test
