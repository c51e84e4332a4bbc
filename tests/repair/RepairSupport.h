// Corpus files and the kinds of damage the repair tests apply to them.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/PngBuilder.h"

namespace quillet::test {

inline Bytes Corpus(const std::string& name) {
  std::ifstream in(std::string(QUILLET_CORPUS_DIR) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Offset of the length field of the n-th (1-based) chunk of type `type`, or -1.
inline int64_t ChunkOffset(const Bytes& png, const char* type, int n = 1) {
  std::size_t pos = 8;
  while (pos + 12 <= png.size()) {
    const uint32_t length = uint32_t{png[pos]} << 24 | uint32_t{png[pos + 1]} << 16 | uint32_t{png[pos + 2]} << 8 | png[pos + 3];
    if (std::equal(type, type + 4, png.begin() + static_cast<std::ptrdiff_t>(pos) + 4) && --n == 0)
      return static_cast<int64_t>(pos);
    pos += std::size_t{length} + 12;
  }
  return -1;
}

inline uint32_t LengthAt(const Bytes& png, int64_t offset) {
  const auto p = static_cast<std::size_t>(offset);
  return uint32_t{png[p]} << 24 | uint32_t{png[p + 1]} << 16 | uint32_t{png[p + 2]} << 8 | png[p + 3];
}

inline Bytes Replace(const Bytes& in, const Bytes& from, const Bytes& to) {
  Bytes out;
  for (std::size_t i = 0; i < in.size();) {
    if (i + from.size() <= in.size() && std::equal(from.begin(), from.end(), in.begin() + static_cast<std::ptrdiff_t>(i))) {
      out.insert(out.end(), to.begin(), to.end());
      i += from.size();
    } else {
      out.push_back(in[i++]);
    }
  }
  return out;
}

// unix2dos: an LF with no CR before it becomes CR LF.
inline Bytes LoneLfToCrLf(const Bytes& in) {
  Bytes out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == 0x0A && (i == 0 || in[i - 1] != 0x0D)) out.push_back(0x0D);
    out.push_back(in[i]);
  }
  return out;
}

}  // namespace quillet::test
