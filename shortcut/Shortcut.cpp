#include "shortcut/Shortcut.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "engine/FileReader.h"

namespace quillet {

namespace {

constexpr std::size_t MaxTargetLength = 79;

// The whole file, or nothing when it cannot be read or its size is out of range.
bool ReadSmallFile(const std::string& name, std::vector<uint8_t>& bytes) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = false;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ShortcutSizeFits(st.st_size)) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ok = got == bytes.size();
  }
  ::close(fd);  // an error while closing changes nothing
  return ok;
}

// The target path of a shell link of the expected layout: the file ends with a series of
// counted strings (16-bit little-endian count, then the characters), before the first of them
// stand two zero bytes and right before those the target path, which is preceded by a control
// byte somewhere after the first 11 bytes. False when the layout does not fit.
bool ExtractTarget(const uint8_t* buf, std::size_t size, std::string& path) {
  if (size < 2 || buf[0] != 0x4C || buf[1] != 0) return false;
  // Every index below stays at 6 or more: the walk never goes on once it reaches 10. The
  // accessor keeps that promise checked anyway, since the file comes from outside.
  auto at = [buf, size](std::ptrdiff_t i) -> unsigned {
    return i >= 0 && static_cast<std::size_t>(i) < size ? buf[static_cast<std::size_t>(i)] : 0u;
  };
  std::ptrdiff_t i = static_cast<std::ptrdiff_t>(size) - 1;
  for (;;) {
    if (at(i) == 0 && at(i - 1) == 0) break;
    if (i <= 10) break;
    unsigned n = 0;
    while (at(i) >= 32 && i > 10) {
      --i;
      ++n;
    }
    const unsigned len = at(i) * 256 + at(i - 1);
    i -= 2;
    if (n != len) return false;
  }
  i -= 2;  // the two zero bytes
  if (i <= 10) return false;
  std::string reversed;
  while (at(i) >= 32 && i > 10) {
    reversed.push_back(static_cast<char>(at(i)));
    --i;
  }
  if (i <= 10) return false;
  // Built from its end, a path that outgrows its room keeps its first characters.
  path.assign(reversed.rbegin(), reversed.rend());
  if (path.size() > MaxTargetLength) path.resize(MaxTargetLength);
  return true;
}

}  // namespace

bool ShortcutTarget(const uint8_t* bytes, std::size_t size, std::string& target) {
  return ExtractTarget(bytes, size, target);
}

std::string ResolveShortcut(const std::string& name) {
  try {
    std::vector<uint8_t> bytes;
    std::string target;
    if (ReadSmallFile(name, bytes) && ExtractTarget(bytes.data(), bytes.size(), target)) return target;
  } catch (...) {  // out of memory: the name stays as it is
  }
  return name;
}

std::string ResolveShortcutOpened(const std::string& name, FileReader& file, uint8_t* buffer) {
  if (!file.Open(name)) return name;  // the check's own open fails the same way
  if (!file.IsRegular() || !ShortcutSizeFits(file.Size())) return name;
  try {
    const auto size = static_cast<std::size_t>(file.Size());
    std::string target;
    if (file.Read(buffer, size) == size && ExtractTarget(buffer, size, target)) {
      file.Close();
      return target;
    }
  } catch (...) {  // out of memory: the name stays as it is
  }
  return name;
}

}  // namespace quillet
