/*
 * Hands each name back as given, without opening any file.
 */
#include "ui/Shortcut.h"

namespace quillet {

// Returns a copy, so the result may outlive `name`.
std::string ResolveShortcut(const std::string& name) { return name; }

}  // namespace quillet
