// Shortcut file resolution: a Windows shortcut (.lnk) given in place of a file is replaced by
// the path of its target. Plain C++, shared by the desktop program and the command line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace quillet {

class FileReader;

// Never fails and never reports: a name that is not a resolvable shortcut comes back unchanged.
std::string ResolveShortcut(const std::string& name);

// The same resolution for a caller that checks the file next: `name` is opened in `file` and
// stays open there when it is no shortcut, so a small file is opened, examined and read once.
// When a target is returned (or the name cannot be opened) `file` is closed. `buffer` holds at
// least ShortcutMaxSize bytes. The result is ResolveShortcut's in every case.
std::string ResolveShortcutOpened(const std::string& name, FileReader& file, uint8_t* buffer);

// Sizes outside this range are never taken for a shortcut file.
constexpr int64_t ShortcutMinSize = 101;
constexpr int64_t ShortcutMaxSize = 2048;
inline bool ShortcutSizeFits(int64_t size) { return size >= ShortcutMinSize && size <= ShortcutMaxSize; }

// The target path from the whole contents of a regular file whose size fits; false when the
// contents are not a shortcut of the expected layout (the name is then used unchanged).
bool ShortcutTarget(const uint8_t* bytes, std::size_t size, std::string& target);

}  // namespace quillet
