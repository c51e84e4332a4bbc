// Memory that cannot be had: the window or the input buffer gives 4, a dynamic block's tables
// 3; the process goes on, nothing stays allocated (LeakSanitizer checks that in sanitizer
// builds), and InBuf and Window are null afterwards.
#include <gtest/gtest.h>

#include "inflate/Allocate.h"
#include "BitWriter.h"
#include "DynamicHeader.h"
#include "Harness.h"

namespace kestrane::test {
namespace {

TEST(InflateAllocation, EveryFailingAllocationGivesThreeOrFour) {
  Bytes data(60000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * i / 1000 + i % 7);
  const Bytes fixedPart = ZlibDeflate(data, 6, Z_FIXED);       // fixed blocks
  const Bytes dynamicPart = ZlibDeflate(data, 9);              // dynamic blocks
  for (const Bytes* s : {&fixedPart, &dynamicPart}) {
    SCOPED_TRACE(s == &fixedPart ? "fixed" : "dynamic");
    FailAllocation(0);
    const InflateRun good = Inflate(*s);
    ASSERT_EQ(good.Result, 0);
    const unsigned allocations = AllocationCount();
    // The window and the input buffer come first; fixed blocks decode through tables that are
    // part of the library, dynamic blocks take memory for theirs.
    ASSERT_GE(allocations, s == &fixedPart ? 2u : 3u);
    for (unsigned n = 1; n <= allocations; ++n) {
      SCOPED_TRACE("failing allocation " + std::to_string(n));
      FailAllocation(n);
      const InflateRun run = Inflate(*s);
      EXPECT_EQ(run.Result, n <= 2 ? INFL_NO_MEMORY : INFL_BAD_BUFSIZE);
      EXPECT_TRUE(run.Freed);
      if (n <= 2) {
        EXPECT_EQ(run.Reads, 0u);
      }
      EXPECT_TRUE(std::equal(run.Output.begin(), run.Output.end(), data.begin()));
    }
  }
  FailAllocation(0);
}

// A code set is built before the next one is checked, and an incomplete one is built all the
// same: with no memory for the tables, such blocks end with 3 before their code fault is seen.
TEST(InflateAllocation, TableMemoryComesBeforeTheCodeFaultsFoundAfterIt) {
  struct Fault {
    const char* Shows;
    std::vector<uint8_t> Lit, Dist;
    unsigned Result;
  };
  const auto lit = Lengths(258, {{'a', 1}, {256, 2}, {257, 2}});
  const Fault faults[] = {
      {"incomplete literal/length code", Lengths(257, {{'a', 2}, {256, 2}}), {1}, INFL_INVALID_DATA},
      {"over-subscribed distance code", lit, {1, 1, 1}, 2},
      {"incomplete distance code", lit, {2, 2}, INFL_INVALID_DATA},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.Shows);
    BitWriter w;
    DynamicHeader(w, true, f.Lit, f.Dist);
    w.Raw(Bytes(8, 0));
    FailAllocation(0);
    EXPECT_EQ(Inflate(w.Get()).Result, f.Result);
    FailAllocation(3);  // the first after the window and the input buffer: the tables
    const InflateRun run = Inflate(w.Get());
    EXPECT_EQ(run.Result, INFL_BAD_BUFSIZE);
    EXPECT_TRUE(run.Freed);
  }
  FailAllocation(0);
}

}  // namespace
}  // namespace kestrane::test
