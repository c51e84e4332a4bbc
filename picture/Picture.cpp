/*
 * Turns the chunks of a PNG into 8-bit RGBA pixels, keeps the unfiltered rows for exact sample
 * values, and marks the pixels it could not decode. DecodePicture runs a Decoder in a fixed order:
 * ReadHeaderChunks collects the header values and the IDAT spans, Plan lays out the passes and
 * allocates, Run inflates. While inflating, the library pulls input through ReadProc and
 * ReadStream and pushes output through WriteProc into Consume, which passes each complete row to
 * FinishRow and ConvertRow. These share one row cursor; the rows it has not passed when the stream
 * stops are marked as damaged.
 */
#include "picture/Picture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/PngFormat.h"
#include "kestrane.h"

namespace quillet::picture {

namespace {

constexpr uint32_t MaxDimension = 0x7FFFFFFFu;
// A write callback result that no library result code uses: the decode was cancelled.
constexpr uint16_t CancelResult = 100;

// Adam7 pass `p` (0 to 6).
const png::Adam7Pass& Pass(int p) { return png::Adam7[static_cast<std::size_t>(p)]; }

// Exactly four bytes are compared, case included, so `name` must hold at least four characters.
bool TypeIs(const ChunkSpan& span, const char* name) { return std::memcmp(span.Type.data(), name, 4) == 0; }

// PNG stores its integers high byte first: 00 00 01 2C gives 300. Widening before the shift keeps
// a first byte of 0x80 or more out of the sign bit of an int.
uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// 16-bit samples to 8 bits: the high byte, as libpng's strip (and so Qt's reader) makes them.
uint8_t To8(uint16_t v) { return static_cast<uint8_t>(v >> 8); }


std::string Dec(int64_t v) { return std::to_string(v); }

// Reads all of `count` bytes at `position`; false when the source has fewer.
bool ReadAll(const ReadAtFn& read, int64_t position, uint8_t* out, std::size_t count) {
  return read(position, out, count) == count;
}

// Keeps references to the picture, the reader and the progress function, so all three must outlive
// it. The cursor and the IDAT list are not reset, so one object decodes one picture.
class Decoder {
 public:
  Decoder(Picture& pic, const ReadAtFn& read, const ProgressFn& progress) : pic_(pic), read_(read), progress_(progress) {}

  bool ReadHeaderChunks(const std::vector<ChunkSpan>& chunks);
  bool Plan(const DecodeLimits& limits);
  void Run();

 private:
  static uint16_t ReadProc(INFL_RECORD* record);
  static uint16_t WriteProc(INFL_RECORD* record);
  // Finds the Decoder behind a callback's record. Run stores its address HeaderSize bytes before
  // the record, so this works only for a record that Run laid out.
  static Decoder& From(INFL_RECORD* record) {
    Decoder* self = nullptr;
    std::memcpy(&self, reinterpret_cast<unsigned char*>(record) - HeaderSize, sizeof self);
    return *self;
  }
  // Room for the pointer in front of the record. It is at least the strictest fundamental
  // alignment, so that the record behind it stays aligned: with an alignment of 16 and 8-byte
  // pointers it is 16.
  static constexpr std::size_t HeaderSize = alignof(std::max_align_t) > sizeof(void*) ? alignof(std::max_align_t) : sizeof(void*);

  std::size_t ReadStream(uint8_t* out, std::size_t count);
  // Takes decompressed bytes into the rows; false when the decode was cancelled.
  bool Consume(const uint8_t* data, std::size_t count);
  void FinishRow();
  void ConvertRow(int pass, uint64_t row);
  void MarkDamaged(int pass, uint64_t row, Damage why);
  void NextPass();

  Picture& pic_;
  const ReadAtFn& read_;
  const ProgressFn& progress_;

  // Header values.
  uint32_t width_ = 0, height_ = 0;
  uint8_t depth_ = 0, colorType_ = 0, interlace_ = 0;
  int channels_ = 0;
  unsigned bitsPerPixel_ = 0;
  std::size_t filterUnit_ = 1;  // bytes back to the corresponding byte of the pixel before
  std::array<std::array<uint8_t, 3>, 256> palette_{};
  int paletteEntries_ = 0;
  std::array<uint8_t, 256> paletteAlpha_{};
  // Set only for the single transparent colour of grey and RGB images. A palette's tRNS goes into
  // paletteAlpha_ and leaves this false.
  bool hasTrns_ = false;
  // Kept at the image's own depth and compared before samples are reduced to 8 bits: with the key
  // 0x1234, a grey sample 0x1235 stays opaque although both are shown as 0x12.
  std::array<uint16_t, 3> trnsKey_{};  // grey, or R, G, B

  std::vector<ChunkSpan> idat_;  // the first run of IDAT chunks
  std::size_t span_ = 0;         // the chunk being read
  uint32_t spanDone_ = 0;        // its bytes delivered
  // Once set, ReadStream delivers nothing more, even if later chunks exist: bytes from beyond a
  // gap would not continue the compressed stream.
  bool sourceEnded_ = false;

  // Row cursor.
  int pass_ = 0;            // current pass, index 0..6; PassCount when all rows are done
  uint64_t passRow_ = 0;    // rows of the pass completed
  // Runs from 0 to RowBytes + 1. The filter byte counts as one, so a value of n above 0 means that
  // n - 1 data bytes are stored.
  uint64_t rowPos_ = 0;     // bytes of the current row seen; 0: the filter byte is next
  uint8_t filter_ = 0;
  int64_t rowsDone_ = 0;
  bool cancelled_ = false;

  // Decoded bytes of the window not yet written when the library last asked for input: the
  // library drops its window after an error, so these are the last bytes known.
  std::vector<uint8_t> pending_;
};

// Picks the spans in one walk over the list, then reads their contents. On false, Problem holds
// the reason and the later steps must not run.
bool Decoder::ReadHeaderChunks(const std::vector<ChunkSpan>& chunks) {
  const ChunkSpan* ihdr = nullptr;
  const ChunkSpan* plte = nullptr;
  const ChunkSpan* trns = nullptr;
  bool inRun = false, runDone = false;
  for (const ChunkSpan& span : chunks) {
    if (TypeIs(span, "IDAT")) {
      // The data is one unbroken run of IDAT chunks. In IHDR, IDAT, IDAT, tEXT, IDAT the first two
      // are used and the last is ignored, since tEXT closed the run.
      if (!runDone) {
        idat_.push_back(span);
        inRun = true;
      }
      continue;
    }
    if (inRun) runDone = true;
    if (idat_.empty()) {  // the image's own header chunks come before its data
      if (TypeIs(span, "IHDR") && ihdr == nullptr) ihdr = &span;
      if (TypeIs(span, "PLTE") && plte == nullptr) plte = &span;
      if (TypeIs(span, "tRNS") && trns == nullptr) trns = &span;
    }
  }
  if (ihdr == nullptr) {
    pic_.Problem = "There is no IHDR chunk, so there is no image to show.";
    return false;
  }
  uint8_t h[13] = {};
  if (ihdr->Length < 13 || !ReadAll(read_, ihdr->DataPos, h, 13)) {
    pic_.Problem = "The IHDR chunk is too short or cannot be read, so the image cannot be shown.";
    return false;
  }
  width_ = Be32(h);
  height_ = Be32(h + 4);
  depth_ = h[8];
  colorType_ = h[9];
  interlace_ = h[12];
  // Filled in before the checks below, so a picture that is refused still reports its size and
  // type.
  pic_.Width = width_;
  pic_.Height = height_;
  pic_.BitDepth = depth_;
  pic_.ColorType = colorType_;
  pic_.Interlaced = interlace_ == 1;
  if (width_ == 0 || height_ == 0 || width_ > MaxDimension || height_ > MaxDimension) {
    pic_.Problem = "The image size " + Dec(width_) + " x " + Dec(height_) + " is illegal, so the image cannot be shown.";
    return false;
  }
  // ConvertRow depends on this check: it divides by a value made from the depth, and its last case
  // takes any colour type other than 0, 2, 3 and 4 to be RGBA.
  if (!png::LegalColorTypeAndDepth(colorType_, depth_)) {
    pic_.Problem = "Colour type " + Dec(colorType_) + " with bit depth " + Dec(depth_) +
                   " is not a legal combination, so the image cannot be shown.";
    return false;
  }
  if (h[10] != 0 || h[11] != 0) {
    pic_.Problem = "Unknown compression or filter method, so the image cannot be shown.";
    return false;
  }
  if (interlace_ > 1) {
    pic_.Problem = "Unknown interlace method " + Dec(interlace_) + ", so the image cannot be shown.";
    return false;
  }
  channels_ = png::Channels(colorType_);
  bitsPerPixel_ = static_cast<unsigned>(channels_) * depth_;
  // 16-bit RGB has 48 bits per pixel, so its unit is 6 bytes. Below 8 bits per pixel the division
  // gives 0, and the filters then work with the byte directly before.
  filterUnit_ = std::max<std::size_t>(1, bitsPerPixel_ / 8);

  if (plte != nullptr) {
    uint8_t bytes[768];
    // Only whole entries count, and no more than 256: a length of 10 gives 3 entries and the odd
    // byte is ignored. If the read fails, the palette stays empty, which is fatal only for colour
    // type 3.
    const uint32_t n = std::min<uint32_t>(plte->Length / 3, 256);
    if (n > 0 && ReadAll(read_, plte->DataPos, bytes, std::size_t{n} * 3)) {
      paletteEntries_ = static_cast<int>(n);
      pic_.PaletteEntries = paletteEntries_;
      for (uint32_t i = 0; i < n; ++i) palette_[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    }
  }
  if (colorType_ == 3 && paletteEntries_ == 0) {
    pic_.Problem = "The image is colour-mapped but has no usable PLTE chunk before its data, so it cannot be shown.";
    return false;
  }
  // Entries that tRNS does not cover stay opaque: a chunk of 3 bytes sets the alpha of entries 0
  // to 2 and leaves 3 to 255 at 255.
  paletteAlpha_.fill(255);
  if (trns != nullptr) {
    uint8_t bytes[256];
    if (colorType_ == 3) {
      const uint32_t n = std::min<uint32_t>(trns->Length, 256);
      if (n > 0 && ReadAll(read_, trns->DataPos, bytes, n)) std::copy(bytes, bytes + n, paletteAlpha_.begin());
    } else if (colorType_ == 0 && trns->Length >= 2 && ReadAll(read_, trns->DataPos, bytes, 2)) {
      hasTrns_ = pic_.HasColourKey = true;
      trnsKey_[0] = Be16(bytes);
    } else if (colorType_ == 2 && trns->Length >= 6 && ReadAll(read_, trns->DataPos, bytes, 6)) {
      hasTrns_ = pic_.HasColourKey = true;
      trnsKey_ = {Be16(bytes), Be16(bytes + 2), Be16(bytes + 4)};
    }
  }
  return true;
}

// Places the passes one after another in Raw, checks the memory limit before allocating anything,
// and sets the cursor to the first row.
bool Decoder::Plan(const DecodeLimits& limits) {
  pic_.PassCount = interlace_ == 1 ? 7 : 1;
  uint64_t raw = 0;
  for (int p = 0; p < pic_.PassCount; ++p) {
    Picture::PassLayout& layout = pic_.Passes[static_cast<std::size_t>(p)];
    if (interlace_ == 1) {
      layout.Width = static_cast<uint32_t>(png::Adam7Extent(width_, Pass(p).XOrigin, Pass(p).XStep));
      layout.Height = static_cast<uint32_t>(png::Adam7Extent(height_, Pass(p).YOrigin, Pass(p).YStep));
    } else {
      layout.Width = width_;
      layout.Height = height_;
    }
    // Rounded up to whole bytes, without the filter byte: 10 pixels of 1 bit take (10 + 7) / 8 = 2
    // bytes.
    layout.RowBytes = (uint64_t{layout.Width} * bitsPerPixel_ + 7) / 8;
    layout.Offset = raw;
    // A pass without columns has no bytes in the stream, not even filter bytes, so its rows must
    // not be counted. An interlaced image 4 pixels wide has no second pass, which starts at column
    // 4.
    if (layout.Width != 0) {
      raw += layout.RowBytes * layout.Height;
      pic_.TotalRows += layout.Height;
    }
  }
  const uint64_t pixels = uint64_t{width_} * height_;
  // The marks are counted although MarkDamaged allocates them only when needed. For 1000 x 1000
  // pixels of 8-bit RGB this is 4,000,000 + 3,000,000 + 1,000,000 bytes.
  const uint64_t need = pixels * 4 + raw + pixels;  // the pixels, the rows, the damage marks
  if (need > limits.MaxBytes) {
    // The need is rounded up and the limit down, so the message cannot show the same number for
    // both when the need is only slightly larger.
    const uint64_t mb = 1024 * 1024;
    pic_.Problem = "The image is too large to show: " + Dec(width_) + " x " + Dec(height_) + " pixels need " +
                   Dec(static_cast<int64_t>((need + mb - 1) / mb)) + " MB, more than the " +
                   Dec(static_cast<int64_t>(limits.MaxBytes / mb)) + " MB allowed.";
    return false;
  }
  try {
    // Zeroed, so pixels of rows that are never converted stay transparent black.
    pic_.Rgba.assign(static_cast<std::size_t>(pixels * 4), 0);
    pic_.Raw.assign(static_cast<std::size_t>(raw), 0);
  } catch (const std::bad_alloc&) {
    pic_.Rgba = {};
    pic_.Raw = {};
    pic_.Problem = "There is not enough memory to show the image (" + Dec(width_) + " x " + Dec(height_) + " pixels).";
    return false;
  }
  // NextPass increments before it tests, so starting at -1 lets it choose the first pass too.
  pass_ = -1;
  NextPass();
  return true;
}

// Moves the cursor to the start of the next pass that has pixels, or leaves pass_ at PassCount.
// Stopping at an empty pass would make Consume take the next pass's bytes for rows that do not
// exist. For a 1 x 1 interlaced image the index goes from 0 straight to 7.
void Decoder::NextPass() {
  passRow_ = 0;
  rowPos_ = 0;
  do {
    ++pass_;
  } while (pass_ < pic_.PassCount &&
           (pic_.Passes[static_cast<std::size_t>(pass_)].Width == 0 || pic_.Passes[static_cast<std::size_t>(pass_)].Height == 0));
}

// Joins the IDAT chunks into one stream, wherever their borders fall. With chunks of 10 and 5
// bytes, a request for 12 takes 10 from the first and 2 from the second, leaving spanDone_ at 2. A
// short result means that the data or the source has ended.
std::size_t Decoder::ReadStream(uint8_t* out, std::size_t count) {
  std::size_t total = 0;
  while (total < count && !sourceEnded_ && span_ < idat_.size()) {
    const ChunkSpan& span = idat_[span_];
    if (spanDone_ >= span.Length) {
      ++span_;
      spanDone_ = 0;
      continue;
    }
    const std::size_t want = std::min<std::size_t>(count - total, span.Length - spanDone_);
    const std::size_t got = read_(span.DataPos + spanDone_, out + total, want);
    total += got;
    spanDone_ += static_cast<uint32_t>(got);
    if (got < want) sourceEnded_ = true;  // the file ends inside the chunk, or cannot be read
  }
  return total;
}

uint16_t Decoder::ReadProc(INFL_RECORD* record) {
  Decoder& self = From(record);
  // Each request for input replaces the earlier copy, so after an error Run still has the decoded
  // bytes that no write callback delivered.
  if (record->Window != nullptr) self.pending_.assign(record->Window, record->Window + record->WinPos);
  return static_cast<uint16_t>(self.ReadStream(record->InData, record->InCount));
}

uint16_t Decoder::WriteProc(INFL_RECORD* record) {
  Decoder& self = From(record);
  // Without this, Run could pass the same bytes to Consume a second time after an error.
  self.pending_.clear();  // the window is written whole now
  return self.Consume(record->OutData, record->OutCount) ? 0 : CancelResult;
}

// Accepts the data in pieces of any size, since rowPos_ remembers the place between calls. With 3
// bytes per row, a piece of 6 gives a filter byte, 3 data bytes and a finished row, then a filter
// byte and 1 data byte, leaving rowPos_ at 2. Bytes after the last row are dropped without an
// error.
bool Decoder::Consume(const uint8_t* data, std::size_t count) {
  while (count > 0 && pass_ < pic_.PassCount) {
    const Picture::PassLayout& layout = pic_.Passes[static_cast<std::size_t>(pass_)];
    if (rowPos_ == 0) {
      filter_ = *data++;
      --count;
      rowPos_ = 1;
    } else {
      const uint64_t want = std::min<uint64_t>(count, layout.RowBytes + 1 - rowPos_);
      std::memcpy(pic_.Raw.data() + layout.Offset + passRow_ * layout.RowBytes + (rowPos_ - 1), data, static_cast<std::size_t>(want));
      data += want;
      count -= static_cast<std::size_t>(want);
      rowPos_ += want;
    }
    if (rowPos_ == layout.RowBytes + 1) {
      FinishRow();
      // Reports after every 256th finished row, counted over all passes: 1000 rows give calls at
      // 256, 512 and 768, and none at the end.
      if (progress_ && (rowsDone_ & 255) == 0 && !progress_(static_cast<double>(rowsDone_) / static_cast<double>(pic_.TotalRows))) {
        cancelled_ = true;
        return false;
      }
    }
  }
  return true;
}

// Undoes the filter in place. The row above must already be unfiltered, which holds because rows
// are finished from top to bottom.
void Decoder::FinishRow() {
  const Picture::PassLayout& layout = pic_.Passes[static_cast<std::size_t>(pass_)];
  uint8_t* row = pic_.Raw.data() + layout.Offset + passRow_ * layout.RowBytes;
  // The first row of each pass has no row above, because PNG filters every pass as an image of its
  // own. The filters then count the missing bytes as 0.
  const uint8_t* prior = passRow_ == 0 ? nullptr : row - layout.RowBytes;
  const std::size_t n = static_cast<std::size_t>(layout.RowBytes);
  const std::size_t unit = filterUnit_;
  switch (filter_) {
    case 0: break;
    case 1:
      // Must go from left to right, since each byte needs its restored left neighbour: with a unit
      // of 1, the bytes 5, 2, 3 become 5, 7, 10. The first pixel has no neighbour and stays as it
      // is.
      for (std::size_t i = unit; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - unit]);
      break;
    case 2:
      if (prior != nullptr)
        for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
      break;
    case 3:
      for (std::size_t i = 0; i < n; ++i) {
        const unsigned left = i >= unit ? row[i - unit] : 0u;
        const unsigned up = prior != nullptr ? prior[i] : 0u;
        // The sum needs more than 8 bits: left 200 and up 100 average to 150, while a sum cut to a
        // byte would be 44 and give 22.
        row[i] = static_cast<uint8_t>(row[i] + ((left + up) >> 1));
      }
      break;
    case 4:
      for (std::size_t i = 0; i < n; ++i) {
        const uint8_t left = i >= unit ? row[i - unit] : 0;
        const uint8_t up = prior != nullptr ? prior[i] : 0;
        const uint8_t corner = i >= unit && prior != nullptr ? prior[i - unit] : 0;
        row[i] = static_cast<uint8_t>(row[i] + png::Paeth(left, up, corner));
      }
      break;
    default:
      // Shown as if unfiltered, but marked: the row's true values are unknown.
      if (pic_.FirstDamage == Damage::None) pic_.IllegalFilterType = filter_;
      // This sets FirstDamage, so the test for None has to come before it; IllegalFilterType thus
      // belongs to the first damaged row.
      MarkDamaged(pass_, passRow_, Damage::IllegalFilter);
      break;
  }
  ConvertRow(pass_, passRow_);
  ++rowsDone_;
  rowPos_ = 0;
  // Comes last because the calls above still need this row's pass_ and passRow_, which NextPass
  // changes.
  if (++passRow_ == layout.Height) NextPass();
}

// Writes one unfiltered row to its final places in Rgba. For an Adam7 pass the pixels are spread
// out: row 1 of pass index 3 (origin 2, 0 and steps of 4) lands in image row 4 at columns 2, 6, 10
// and so on.
void Decoder::ConvertRow(int pass, uint64_t r) {
  const Picture::PassLayout& layout = pic_.Passes[static_cast<std::size_t>(pass)];
  const uint8_t* row = pic_.Raw.data() + layout.Offset + r * layout.RowBytes;
  const bool adam7 = pic_.PassCount == 7;
  const uint64_t y = adam7 ? Pass(pass).YOrigin + r * Pass(pass).YStep : r;
  const uint32_t x0 = adam7 ? Pass(pass).XOrigin : 0, dx = adam7 ? Pass(pass).XStep : 1;
  uint8_t* out = pic_.Rgba.data() + (y * width_ + x0) * 4;
  const std::size_t outStep = std::size_t{dx} * 4;
  if (depth_ < 8) {
    const unsigned max = (1u << depth_) - 1;
    // 255, 85 or 17 for 1, 2 or 4 bits, so the largest sample becomes exactly 255.
    const unsigned scale = 255 / max;
    for (uint32_t i = 0; i < layout.Width; ++i, out += outStep) {
      const uint64_t bit = uint64_t{i} * depth_;
      // The leftmost pixel sits in the highest bits. For pixel 5 at 2 bits, bit is 10: byte 1,
      // shifted right by 8 - 2 - 2 = 4.
      const unsigned v = (row[bit / 8] >> (8 - depth_ - bit % 8)) & max;
      if (colorType_ == 3) {
        const auto& c = palette_[v];
        // An index beyond the palette is shown as black instead of failing the image.
        const bool known = static_cast<int>(v) < paletteEntries_;
        out[0] = known ? c[0] : 0;
        out[1] = known ? c[1] : 0;
        out[2] = known ? c[2] : 0;
        out[3] = paletteAlpha_[v];
      } else {
        const auto g = static_cast<uint8_t>(v * scale);
        out[0] = out[1] = out[2] = g;
        out[3] = hasTrns_ && trnsKey_[0] == v ? 0 : 255;
      }
    }
    return;
  }
  const std::size_t sampleBytes = depth_ / 8;
  for (uint32_t i = 0; i < layout.Width; ++i, out += outStep) {
    const uint8_t* px = row + std::size_t{i} * static_cast<std::size_t>(channels_) * sampleBytes;
    uint16_t s[4] = {};
    for (int c = 0; c < channels_; ++c) s[c] = sampleBytes == 2 ? Be16(px + 2 * c) : px[c];
    auto eight = [&](uint16_t v) { return sampleBytes == 2 ? To8(v) : static_cast<uint8_t>(v); };
    switch (colorType_) {
      case 0:
        out[0] = out[1] = out[2] = eight(s[0]);
        out[3] = hasTrns_ && trnsKey_[0] == s[0] ? 0 : 255;
        break;
      case 2:
        out[0] = eight(s[0]);
        out[1] = eight(s[1]);
        out[2] = eight(s[2]);
        out[3] = hasTrns_ && trnsKey_[0] == s[0] && trnsKey_[1] == s[1] && trnsKey_[2] == s[2] ? 0 : 255;
        break;
      case 3: {
        const bool known = s[0] < paletteEntries_;
        const auto& c = palette_[s[0] & 255];
        out[0] = known ? c[0] : 0;
        out[1] = known ? c[1] : 0;
        out[2] = known ? c[2] : 0;
        out[3] = paletteAlpha_[s[0] & 255];
        break;
      }
      case 4:
        out[0] = out[1] = out[2] = eight(s[0]);
        out[3] = eight(s[1]);
        break;
      default:
        out[0] = eight(s[0]);
        out[1] = eight(s[1]);
        out[2] = eight(s[2]);
        out[3] = eight(s[3]);
        break;
    }
  }
}

// Marks only the pixels that belong to this row of this pass. Rows are reported in stream order,
// so the first call describes the earliest damage. The recorded pass counts from 1, the rows from
// 0.
void Decoder::MarkDamaged(int pass, uint64_t r, Damage why) {
  // Allocated at the first damage, one byte per pixel, so an intact picture has no mask.
  if (pic_.DamageMask.empty()) pic_.DamageMask.assign(pic_.Rgba.size() / 4, 0);
  const Picture::PassLayout& layout = pic_.Passes[static_cast<std::size_t>(pass)];
  const bool adam7 = pic_.PassCount == 7;
  const uint64_t y = adam7 ? Pass(pass).YOrigin + r * Pass(pass).YStep : r;
  const uint32_t x0 = adam7 ? Pass(pass).XOrigin : 0, dx = adam7 ? Pass(pass).XStep : 1;
  uint8_t* mark = pic_.DamageMask.data() + y * width_ + x0;
  for (uint32_t i = 0; i < layout.Width; ++i, mark += dx) *mark = 1;
  ++pic_.DamagedRows;
  if (pic_.FirstDamage == Damage::None) {
    pic_.FirstDamage = why;
    pic_.FirstDamagedPass = pass + 1;
    pic_.FirstDamagedPassRow = static_cast<int64_t>(r);
    pic_.FirstDamagedImageRow = static_cast<int64_t>(y);
  }
}

void Decoder::Run() {
  // The zlib header: two bytes before the DEFLATE data.
  uint8_t header[2];
  // Stays in force if even the two header bytes are missing, so the rows are then reported as
  // missing data.
  unsigned result = INFL_INPUT_ENDED;
  if (ReadStream(header, 2) == 2) {
    if (!png::ZlibHeaderUsable(Be16(header))) {
      // Not deflate with a window that fits, or a preset dictionary that no PNG can supply.
      pic_.BadZlibHeader = true;
      result = INFL_INVALID_DATA;
    } else {
      const std::size_t recordSize = INFL_GETRECORDSIZE();
      // An array of max_align_t gives the block the alignment the record needs; the + 1 makes up
      // for the division rounding down.
      auto block = std::make_unique<std::max_align_t[]>((HeaderSize + recordSize) / sizeof(std::max_align_t) + 1);
      auto* base = reinterpret_cast<unsigned char*>(block.get());
      std::memset(base, 0, HeaderSize + recordSize);
      Decoder* self = this;
      std::memcpy(base, &self, sizeof self);
      auto* record = reinterpret_cast<INFL_RECORD*>(base + HeaderSize);
      record->ReadProc = &Decoder::ReadProc;
      record->WriteProc = &Decoder::WriteProc;
      record->InBufSize = INFL_MAX_INBUFSIZE;
      // The largest distance DEFLATE can refer back to, and a power of two, as INFL_READDATA
      // requires.
      record->WindowSize = 32768;
      result = INFL_READDATA(record);
      // Saves the rows that were decoded before the error. The return value can be ignored,
      // because a cancellation here sets cancelled_, which is tested below along with the result.
      if (result != INFL_OK && result != CancelResult && !pending_.empty()) Consume(pending_.data(), pending_.size());
    }
  }
  pic_.InflateResult = result;
  if (cancelled_ || result == CancelResult) {
    pic_.Problem = "The decoding was cancelled.";
    pic_.Rgba = {};
    pic_.Raw = {};
    pic_.DamageMask = {};
    return;
  }
  // Every row not completed could not be decoded.
  const Damage why = result == INFL_OK ? Damage::StreamEnded
                     : result == INFL_INPUT_ENDED ? Damage::DataMissing
                                                  : Damage::InvalidStream;
  // Starts at the cursor, so a row that arrived only in part is marked whole. If the error came
  // after the last row, the cursor is already at the end and nothing is marked.
  while (pass_ < pic_.PassCount) {
    MarkDamaged(pass_, passRow_, why);
    if (++passRow_ == pic_.Passes[static_cast<std::size_t>(pass_)].Height) NextPass();
  }
}

}  // namespace

int Adam7Pass(uint32_t x, uint32_t y) { return png::Adam7PassOf(x, y); }

// Lists the chunks from their headers alone, starting after the 8-byte signature; neither the
// signature nor any CRC is checked.
std::vector<ChunkSpan> WalkChunkSpans(const ReadAtFn& read, int64_t size) {
  std::vector<ChunkSpan> spans;
  int64_t pos = 8;
  uint8_t header[8];
  // 12 bytes are the smallest chunk: length, type and CRC without data.
  while (pos + 12 <= size && ReadAll(read, pos, header, 8)) {
    ChunkSpan span;
    span.Length = Be32(header);
    std::copy(header + 4, header + 8, span.Type.begin());
    span.DataPos = pos + 8;
    if (span.Length > 0x7FFFFFFFu) break;
    spans.push_back(span);
    if (TypeIs(span, "IEND")) break;
    // A chunk at 33 with 100 data bytes has its data at 41 and its successor at 145. A chunk that
    // runs past the end of the file is already listed by now, so the part of its data that exists
    // can still be decoded.
    pos = span.DataPos + span.Length + 4;
  }
  return spans;
}

Picture DecodePicture(const std::vector<ChunkSpan>& chunks, const ReadAtFn& read, const DecodeLimits& limits,
                      const ProgressFn& progress) {
  Picture pic;
  Decoder decoder(pic, read, progress);
  if (!decoder.ReadHeaderChunks(chunks) || !decoder.Plan(limits)) return pic;
  try {
    decoder.Run();
  } catch (const std::bad_alloc&) {
    // Starts afresh, so that no half-filled buffers or counts remain beside the message.
    pic = Picture{};
    pic.Problem = "There is not enough memory to show the image.";
  }
  return pic;
}

// Reads the unfiltered rows, not Rgba, so 16-bit samples keep their low byte and a colour-mapped
// pixel gives its palette index. The result is empty outside the image and for damaged pixels.
std::vector<uint16_t> Picture::Samples(uint32_t x, uint32_t y) const {
  if (!HasPixels() || x >= Width || y >= Height || Damaged(x, y)) return {};
  const int pass = PassCount == 7 ? Adam7Pass(x, y) : 0;
  const PassLayout& layout = Passes[static_cast<std::size_t>(pass)];
  // The reverse of the placing in ConvertRow: pixel (6, 4) belongs to pass index 3 and is found in
  // its row 4 / 4 = 1 at position (6 - 2) / 4 = 1.
  const uint64_t r = PassCount == 7 ? (y - Pass(pass).YOrigin) / Pass(pass).YStep : y;
  const uint64_t i = PassCount == 7 ? (x - Pass(pass).XOrigin) / Pass(pass).XStep : x;
  const uint8_t* row = Raw.data() + layout.Offset + r * layout.RowBytes;
  const int channels = png::Channels(ColorType);
  std::vector<uint16_t> out;
  if (BitDepth < 8) {
    const uint64_t bit = i * BitDepth;
    out.push_back(static_cast<uint16_t>((row[bit / 8] >> (8 - BitDepth - bit % 8)) & ((1u << BitDepth) - 1)));
    return out;
  }
  const std::size_t sampleBytes = BitDepth / 8;
  const uint8_t* px = row + i * static_cast<uint64_t>(channels) * sampleBytes;
  for (int c = 0; c < channels; ++c) out.push_back(sampleBytes == 2 ? Be16(px + 2 * c) : px[c]);
  return out;
}

// Rows are counted per pass, so an interlaced 8 x 8 image has 15 rows, not 8. Only the first
// damaged row is explained; later ones may have other causes.
std::string Picture::DamageText() const {
  if (!HasPixels()) return Problem;
  if (!IsDamaged())
    return "All " + Dec(TotalRows) + " rows" + (Interlaced ? " of the 7 passes" : std::string()) + " decoded.";
  std::string why;
  switch (FirstDamage) {
    case Damage::DataMissing: why = "the image data ends before it"; break;
    case Damage::InvalidStream:
      why = BadZlibHeader ? "the zlib header of the image data is invalid"
                          : "the compressed data is invalid before its end (inflate error " + Dec(InflateResult) + ")";
      break;
    case Damage::StreamEnded: why = "the compressed stream ends before it"; break;
    case Damage::IllegalFilter: why = "illegal filter type " + Dec(IllegalFilterType); break;
    case Damage::None: break;
  }
  std::string where = Interlaced ? "row " + Dec(FirstDamagedPassRow) + " of pass " + Dec(FirstDamagedPass) + " (image row " +
                                       Dec(FirstDamagedImageRow) + ")"
                                 : "row " + Dec(FirstDamagedPassRow) + " (pass 1)";
  return "First damaged row: " + where + ": " + why + ". " + Dec(DamagedRows) + " of " + Dec(TotalRows) +
         " rows could not be decoded.";
}

}  // namespace quillet::picture
