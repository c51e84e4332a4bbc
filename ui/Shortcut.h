// Shortcut file resolution: a Windows shortcut (.lnk) given in place of a file is replaced by
// the path of its target. Plain C++, shared by the desktop program and the command line.
#pragma once
#include <string>

namespace quillet {

// Never fails and never reports: a name that is not a resolvable shortcut comes back unchanged.
std::string ResolveShortcut(const std::string& name);

}  // namespace quillet
