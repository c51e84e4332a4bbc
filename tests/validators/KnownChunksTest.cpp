#include <gtest/gtest.h>

#include <string>

#include "validators/KnownChunks.h"

namespace quillet::test {
namespace {

int Find(std::string_view type, bool png3) { return FindKnownChunk(reinterpret_cast<const uint8_t*>(type.data()), png3); }

// Every entry is found by its own four bytes, in the mode that knows it, and by nothing else.
TEST(KnownChunks, EveryEntryIsFoundByItsNameOnly) {
  for (std::size_t i = 0; i < KnownChunkTable.size(); ++i) {
    const KnownChunk& entry = KnownChunkTable[i];
    SCOPED_TRACE(std::string(entry.Name));
    EXPECT_EQ(Find(entry.Name, true), static_cast<int>(i));
    EXPECT_EQ(Find(entry.Name, false), entry.Png3Only ? -1 : static_cast<int>(i));
    // One bit off in each byte: the case bit or bit 0.
    for (std::size_t at = 0; at < 4; ++at)
      for (uint8_t bit : {uint8_t{0x20}, uint8_t{0x01}}) {
        std::string other(entry.Name);
        other[at] = static_cast<char>(other[at] ^ bit);
        const int found = Find(other, true);
        if (found >= 0) {
          EXPECT_EQ(KnownChunkTable[static_cast<std::size_t>(found)].Name, other);
        }
      }
  }
  for (const char* unknown : {"abcd", "IDA\0", "\xFF\xFF\xFF\xFF", "\0\0\0\0", "    "})
    EXPECT_EQ(Find(std::string_view(unknown, 4), true), -1) << unknown;
}

}  // namespace
}  // namespace quillet::test
