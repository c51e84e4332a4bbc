// Text kept for later comes back whole and in order, from the temporary file or, where none can
// be made, from memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cli/Spill.h"

namespace quillet::cli::test {
namespace {

TEST(CliSpill, KeptTextComesBackWholeFromFileOrMemory) {
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before != nullptr ? before : "";
  for (const char* dir : {"", "/nonexistent-quillet-dir"}) {
    SCOPED_TRACE(std::string("TMPDIR=") + dir);
    if (*dir != '\0')
      setenv("TMPDIR", dir, 1);
    else if (before != nullptr)
      setenv("TMPDIR", saved.c_str(), 1);
    for (std::size_t pieces : {std::size_t{3}, std::size_t{20000}}) {
      Spill spill;
      std::string expected;
      for (std::size_t i = 0; i < pieces; ++i) {
        const std::string piece = ",{\"number\":" + std::to_string(i) + "}";
        spill.Append(piece);
        expected += piece;
      }
      EXPECT_FALSE(spill.Empty());
      std::string drained;
      spill.Drain([&drained](std::string_view t) { drained += t; });
      EXPECT_EQ(drained, expected);
      EXPECT_TRUE(spill.Empty());
      spill.Append("again");  // usable after a drain
      drained.clear();
      spill.Drain([&drained](std::string_view t) { drained += t; });
      EXPECT_EQ(drained, "again");
    }
  }
  if (before != nullptr)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

// Beyond the budget of open temporary files, a spill keeps its text in memory, whole.
TEST(CliSpill, BeyondTheFileBudgetTheTextStaysInMemory) {
  Spill::SetFileBudget(1);
  Spill first, second;
  const std::string text(200000, 'x');
  first.Append(text);   // takes the one file
  second.Append(text);  // none left
  std::string a, b;
  second.Drain([&b](std::string_view t) { b += t; });
  first.Drain([&a](std::string_view t) { a += t; });
  EXPECT_EQ(a, text);
  EXPECT_EQ(b, text);
  Spill third;  // the file the first one gave back
  third.Append(text);
  std::string c;
  third.Drain([&c](std::string_view t) { c += t; });
  EXPECT_EQ(c, text);
  Spill::SetFileBudget(64);
}

}  // namespace
}  // namespace quillet::cli::test
