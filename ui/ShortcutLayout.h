// The two tests of the shortcut resolution, for a caller that has the file open already (the
// command line reads the file once for the resolution and the check).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace quillet {

// True for the sizes a shortcut file may have (from 101 to 2048 bytes).
bool ShortcutSizeFits(int64_t size);

// The target path from the whole contents of a regular file whose size fits; false when the
// contents are not a shortcut of the expected layout (the name is then used unchanged).
bool ShortcutTarget(const uint8_t* bytes, std::size_t size, std::string& target);

}  // namespace quillet
