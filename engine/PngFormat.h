// Facts of the PNG format written once: the color types with their bit depths, the Adam7
// passes, the Paeth predictor and the zlib header's fields. The check, the zlib stream analysis
// and the picture decoder all take them from here; nothing here depends on a check.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace quillet::png {

// A color type (PNG 6.1): its name in the log, samples per pixel and allowed bit depths.
struct ColorType {
  uint8_t Value;
  std::string_view Name;
  uint8_t Channels;
  uint32_t AllowedDepths;  // bit n set: bit depth n is allowed (PNG 11.2.1, table 11.1)
};

inline constexpr std::array<ColorType, 5> ColorTypes{{
    {0, "greyscale", 1, (1u << 1) | (1u << 2) | (1u << 4) | (1u << 8) | (1u << 16)},
    {2, "RGB", 3, (1u << 8) | (1u << 16)},
    {3, "color mapped", 1, (1u << 1) | (1u << 2) | (1u << 4) | (1u << 8)},
    {4, "greyscale+alpha", 2, (1u << 8) | (1u << 16)},
    {6, "RGB+alpha", 4, (1u << 8) | (1u << 16)},
}};

// The entry of a color type; nullptr for a value PNG does not define.
constexpr const ColorType* FindColorType(uint8_t value) {
  for (const ColorType& t : ColorTypes)
    if (t.Value == value) return &t;
  return nullptr;
}

// Samples per pixel; 0 for an unknown color type.
constexpr int Channels(uint8_t colorType) {
  const ColorType* t = FindColorType(colorType);
  return t != nullptr ? t->Channels : 0;
}

constexpr bool DepthAllowed(const ColorType& type, uint8_t depth) {
  return depth < 32 && (type.AllowedDepths & (1u << depth)) != 0;
}

// Whether the bit depth is allowed for the color type (false for an unknown type).
constexpr bool LegalColorTypeAndDepth(uint8_t colorType, uint8_t depth) {
  const ColorType* t = FindColorType(colorType);
  return t != nullptr && DepthAllowed(*t, depth);
}

// Adam7 (PNG 8.1): where pass 1 to 7 starts and how far it steps, in pixels.
struct Adam7Pass {
  uint8_t XOrigin, YOrigin, XStep, YStep;
};
inline constexpr std::array<Adam7Pass, 7> Adam7{{
    {0, 0, 8, 8},
    {4, 0, 8, 8},
    {0, 4, 4, 8},
    {2, 0, 4, 4},
    {0, 2, 2, 4},
    {1, 0, 2, 2},
    {0, 1, 1, 2},
}};

// The pass (0 to 6) a pixel belongs to.
constexpr int Adam7PassOf(uint32_t x, uint32_t y) {
  for (int p = 6; p > 0; --p) {
    const Adam7Pass& a = Adam7[static_cast<std::size_t>(p)];
    if (x % a.XStep == a.XOrigin % a.XStep && y % a.YStep == a.YOrigin) return p;
  }
  return 0;
}

// Pixels (or rows) of a pass along one axis of `size` pixels: 0 when the pass has none there.
constexpr uint64_t Adam7Extent(uint64_t size, uint8_t origin, uint8_t step) {
  return size > origin ? (size - origin + step - 1) / step : 0;
}

// The Paeth predictor of filter type 4 (PNG 9.2): of left, above and upper left, the one
// nearest to left + above - upper left, ties in that order.
constexpr uint8_t Paeth(uint8_t left, uint8_t above, uint8_t upperLeft) {
  const int p = int{left} + int{above} - int{upperLeft};
  const int pa = p > left ? p - left : left - p;
  const int pb = p > above ? p - above : above - p;
  const int pc = p > upperLeft ? p - upperLeft : upperLeft - p;
  if (pa <= pb && pa <= pc) return left;
  return pb <= pc ? above : upperLeft;
}

// The zlib header (RFC 1950 2.2), CMF in the high byte and FLG in the low one:
//   bits 15-12 CINFO (window 256 << CINFO), 11-8 CM (8 = deflate),
//   bits 7-6 FLEVEL, bit 5 FDICT, bits 4-0 FCHECK (the header is a multiple of 31).
struct ZlibHeader {
  unsigned WindowBits;  // CINFO
  unsigned Method;      // CM
  unsigned Level;       // FLEVEL
  bool PresetDictionary;
  bool CheckOk;  // the 16-bit header is a multiple of 31
};

constexpr ZlibHeader ReadZlibHeader(uint16_t header) {
  return ZlibHeader{(header >> 12) & 0xFu, (header >> 8) & 0xFu, (header >> 6) & 3u, (header & 0x20u) != 0,
                    header % 31 == 0};
}

inline constexpr unsigned ZlibDeflate = 8;
inline constexpr unsigned MaxWindowBits = 7;  // 32 KiB, the largest window DEFLATE has

// Whether a PNG decoder can inflate a stream with this header: deflate, a window of at most
// 32 KiB, the check bits right and no preset dictionary, which PNG has no way to supply
// (PNG 10.1).
constexpr bool ZlibHeaderUsable(uint16_t header) {
  const ZlibHeader h = ReadZlibHeader(header);
  return h.Method == ZlibDeflate && h.WindowBits <= MaxWindowBits && !h.PresetDictionary && h.CheckOk;
}

}  // namespace quillet::png
