// zlib data for the files the tests build: zlib's own compression of the bytes given.
#pragma once
#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/support/PngBuilder.h"

namespace quillet::test {

// The zlib stream of `raw` at `level` (0 makes stored blocks, whose bytes are `raw` itself).
inline Bytes ZlibData(const Bytes& raw, int level) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level), Z_OK);
  out.resize(size);
  return out;
}

}  // namespace quillet::test
