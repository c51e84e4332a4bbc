#include "zlibcheck/PaletteScan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/PngFormat.h"

namespace quillet {

namespace {

// Rows longer than this are not scanned (two of them are held).
constexpr int64_t kMaxRow = int64_t{64} << 20;

int64_t RowBytes(int64_t width, uint8_t depth) { return (width * depth + 7) / 8; }

}  // namespace

PaletteScan::PaletteScan(uint8_t bitDepth, int32_t paletteEntries, uint8_t passCount,
                         const std::array<int64_t, 7>& widths)
    : bitDepth_(bitDepth), entries_(paletteEntries), passCount_(std::min<uint8_t>(passCount, 7)), widths_(widths) {
  if (paletteEntries <= 0 || (bitDepth != 1 && bitDepth != 2 && bitDepth != 4 && bitDepth != 8)) return;
  if (paletteEntries >= (1 << bitDepth)) return;
  int64_t longest = 0;
  for (unsigned p = 0; p < passCount_; ++p) longest = std::max(longest, RowBytes(widths_[p], bitDepth));
  if (longest <= 0 || longest > kMaxRow) return;
  for (unsigned byte = 0; byte < 256; ++byte)
    for (unsigned shift = 0; shift < 8; shift += bitDepth)
      if (((byte >> shift) & ((1u << bitDepth) - 1u)) >= static_cast<unsigned>(paletteEntries)) suspectByte_[byte] = true;
  current_.assign(static_cast<std::size_t>(longest), 0);
  prior_.assign(static_cast<std::size_t>(longest), 0);
  active_ = true;
}

void PaletteScan::Take(const uint8_t* data, int64_t count, int64_t at) {
  const auto size = static_cast<int64_t>(current_.size());
  if (!active_ || at >= size) return;
  count = std::min(count, size - at);
  std::memcpy(current_.data() + at, data, static_cast<std::size_t>(count));
}

void PaletteScan::EndRow(unsigned pass, int64_t passRow, uint8_t filter) {
  if (!active_ || pass == 0 || pass > passCount_) return;
  const int64_t width = widths_[pass - 1];
  const auto n = static_cast<std::size_t>(RowBytes(width, bitDepth_));
  // The first row of a pass has a row of zeros above it.
  if (pass != pass_ || passRow == 0) std::fill(prior_.begin(), prior_.end(), uint8_t{0});
  pass_ = pass;
  uint8_t* cur = current_.data();
  const uint8_t* up = prior_.data();
  // Palette pixels take a byte or less: the filters look one byte back.
  switch (filter) {
    case 0:
      break;
    case 1:
      for (std::size_t i = 1; i < n; ++i) cur[i] = static_cast<uint8_t>(cur[i] + cur[i - 1]);
      break;
    case 2:
      for (std::size_t i = 0; i < n; ++i) cur[i] = static_cast<uint8_t>(cur[i] + up[i]);
      break;
    case 3:
      for (std::size_t i = 0; i < n; ++i) cur[i] = static_cast<uint8_t>(cur[i] + ((i > 0 ? cur[i - 1] : 0) + up[i]) / 2);
      break;
    case 4:
      for (std::size_t i = 0; i < n; ++i)
        cur[i] = static_cast<uint8_t>(cur[i] + png::Paeth(i > 0 ? cur[i - 1] : 0, up[i], i > 0 ? up[i - 1] : 0));
      break;
    default:  // an illegal filter type (reported on its own): the row's pixels are unknown
      std::memcpy(prior_.data(), cur, n);
      return;
  }
  // Most rows hold no index beyond the palette: a byte-wise look through the table finds that
  // at memory speed, and only a row with a suspect byte (perhaps only its padding bits) is
  // walked pixel by pixel.
  bool suspect = false;
  for (std::size_t i = 0; i < n; ++i) suspect |= suspectByte_[cur[i]];
  if (!suspect) {
    std::memcpy(prior_.data(), cur, n);
    return;
  }
  const uint8_t mask = static_cast<uint8_t>((1u << bitDepth_) - 1u);
  for (int64_t x = 0; x < width; ++x) {
    const int64_t bit = x * bitDepth_;
    const auto index = static_cast<uint8_t>((cur[bit / 8] >> (8 - bitDepth_ - bit % 8)) & mask);
    if (index < entries_) continue;
    if (count_++ == 0) {
      const png::Adam7Pass step = passCount_ == 7 ? png::Adam7[pass - 1] : png::Adam7Pass{0, 0, 1, 1};
      index_ = index;
      row_ = step.YOrigin + passRow * step.YStep;
      column_ = step.XOrigin + x * step.XStep;
    }
  }
  std::memcpy(prior_.data(), cur, n);
}

}  // namespace quillet
