// The palette indices of a colour-mapped image, checked as the image data decompresses (PNG
// Third Edition mode): each row is unfiltered against the one before it in its pass, and the
// first index beyond the palette is kept with its place in the image. The Third Edition defines
// such pixels as opaque black, and encoders must not write them (P3 #11PLTE).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace quillet {

class PaletteScan {
 public:
  // `widths`: the pixels of a row of each pass (1 to `passCount`, which is 1 or 7; 0: empty). A
  // row longer than the scan keeps in memory turns it off, as does a palette that holds every
  // index of the bit depth.
  PaletteScan(uint8_t bitDepth, int32_t paletteEntries, uint8_t passCount, const std::array<int64_t, 7>& widths);

  bool Active() const { return active_; }
  // Bytes of the current row from offset `at` (0: the first byte after the filter byte).
  void Take(const uint8_t* data, int64_t count, int64_t at);
  // The current row is complete: row `passRow` of `pass` (1-based), filter type `filter`.
  void EndRow(unsigned pass, int64_t passRow, uint8_t filter);

  // The first index beyond the palette, at a place in the image counted from 0.
  bool Found() const { return count_ > 0; }
  uint8_t Index() const { return index_; }
  int64_t Row() const { return row_; }
  int64_t Column() const { return column_; }
  int64_t Count() const { return count_; }  // pixels with such an index in all

 private:
  bool active_ = false;
  uint8_t bitDepth_;
  int32_t entries_;
  uint8_t passCount_;
  std::array<int64_t, 7> widths_;
  unsigned pass_ = 0;  // pass of the prior row
  std::vector<uint8_t> current_, prior_;
  std::array<bool, 256> suspectByte_{};  // a byte holding an index beyond the palette
  uint8_t index_ = 0;
  int64_t row_ = 0, column_ = 0, count_ = 0;
};

}  // namespace quillet
