/*
 * Checks which target path is read out of a shell link file, and that anything else gives back the
 * name passed in. Each table row is written to a temporary file, resolved by its path and compared
 * either with that path or with the expected target. Names with no regular file behind them are
 * tested apart, as they need no contents.
 */
#include <gtest/gtest.h>

#include "tests/support/PngBuilder.h"
#include "shortcut/Shortcut.h"

namespace quillet::test {
namespace {


// The control byte 5 is followed at once by the two zero bytes, so the target has no characters.
// This is a valid link: the result is "", not the given name.
Bytes EndsInEmptyTarget(std::size_t size) {
  Bytes file(size, 'x');
  file[0] = 0x4C;
  file[1] = 0;
  file[size - 3] = 0x05;
  file[size - 2] = 0;
  file[size - 1] = 0;
  return file;
}

struct ShortcutCase {
  const char* Name;
  Bytes File;
  bool Unchanged;      // the given name comes back
  std::string Target;  // otherwise this
};

class ShortcutCases : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(ShortcutCases, Resolve) {
  const ShortcutCase& c = GetParam();
  TempFile file(c.File, "link.lnk");
  EXPECT_EQ(ResolveShortcut(file.Path()), c.Unchanged ? file.Path() : c.Target);
}

const std::string Long90(90, 'p');

// Sizes 101 and 2048 are the accepted ends of the range, 100 and 2049 the first refused.
// WrongCount claims 4 characters for the 3 of "abc". NoControlByteAfterHeader has a tail of 114
// bytes in 120, so its control byte sits at offset 6.
INSTANTIATE_TEST_SUITE_P(
    Shortcut, ShortcutCases,
    ::testing::Values(
        ShortcutCase{"Target", ShortcutFile(300, "C:\\IMG\\A.PNG"), false, "C:\\IMG\\A.PNG"},
        ShortcutCase{"WrongCount", ShortcutFile(300, "C:\\IMG\\A.PNG", 4), true, ""},
        ShortcutCase{"SmallestSize", ShortcutFile(101, "C:\\A.PNG"), false, "C:\\A.PNG"},
        ShortcutCase{"LargestSize", ShortcutFile(2048, "C:\\A.PNG"), false, "C:\\A.PNG"},
        ShortcutCase{"TooSmall", ShortcutFile(100, "C:\\A.PNG"), true, ""},
        ShortcutCase{"TooLarge", ShortcutFile(2049, "C:\\A.PNG"), true, ""},
        ShortcutCase{"NoLinkMark", [] { Bytes b = ShortcutFile(300, "C:\\A.PNG"); b[1] = 1; return b; }(), true, ""},
        ShortcutCase{"PngFile", Cat({PngBuilder().Signature().Ihdr(1, 1, 8, 0).Iend().Get(), Bytes(60, 0)}), true, ""},
        ShortcutCase{"EmptyTarget", EndsInEmptyTarget(200), false, ""},
        ShortcutCase{"LongTargetKeepsFirst79", ShortcutFile(300, Long90 + "END"), false, std::string(79, 'p')},
        ShortcutCase{"HighBytesAreCharacters", ShortcutFile(300, "C:\\\xC4\xD6.PNG"), false, "C:\\\xC4\xD6.PNG"},
        // The walk reaches the first 11 bytes before the control byte: no target.
        ShortcutCase{"NoControlByteAfterHeader", [] { Bytes b = ShortcutFile(120, std::string(100, 'q')); return b; }(), true, ""},
        // Only printable bytes after "L" 0: the count walk runs into the header.
        ShortcutCase{"AllText", [] { Bytes b(500, 'z'); b[0] = 0x4C; b[1] = 0; return b; }(), true, ""}),
    [](const auto& p) { return std::string(p.param.Name); });

TEST(Shortcut, MissingFileAndDirectoryComeBackUnchanged) {
  EXPECT_EQ(ResolveShortcut("/nonexistent/quillet/none.lnk"), "/nonexistent/quillet/none.lnk");
  EXPECT_EQ(ResolveShortcut("/tmp"), "/tmp");
}

}  // namespace
}  // namespace quillet::test
