/*
 * Maps a four-character chunk name to its validator, repeat flag and description through two
 * constant tables that share one index range. A lookup scans the classic table first and the Third
 * Edition table second, returning an index that KnownChunkEntry turns back into the entry. Because
 * that index is simply the position in the tables, the order of the rows is part of the contract
 * between the functions.
 */
#include "engine/KnownChunks.h"

#include "engine/CheckState.h"
#include "validators/Validators.h"

namespace quillet {

namespace {
constexpr std::array<KnownChunk, 15> kTable{{
    {"IHDR", ValidateIHDR, false, "PNG file header"},
    {"PLTE", ValidatePLTE, false, "Image palette (color map)"},
    {"IDAT", ValidateIDAT, true, "Image data"},
    {"IEND", ValidateIEND, false, "End of PNG data stream"},
    {"gAMA", ValidategAMA, false, "Image gamma value"},
    {"sBIT", ValidatesBIT, false, "Significant bits per sample"},
    {"cHRM", ValidatecHRM, false, "Primary chromaticities and white point"},
    {"tRNS", ValidatetRNS, false, "Transparent color"},
    {"bKGD", ValidatebKGD, false, "Background color"},
    {"hIST", ValidatehIST, false, "Image color histogram"},
    {"tEXt", ValidatetEXt, true, "Textual data"},
    {"zTXt", ValidatezTXt, true, "Compressed textual data"},
    {"pHYs", ValidatepHYs, false, "Physical pixel dimensions"},
    {"oFFs", ValidateoFFs, false, "Image offset in surrounding context"},
    {"tIME", ValidatetIME, false, "Image last-modification time"},
}};

// The chunks of the PNG Third Edition and its registered extensions; with the mode off they stay
// unknown. mDCv and cLLi are the draft names that some encoders still write.
constexpr std::array<KnownChunk, Png3ChunkCount> kPng3Table{{
    {"iCCP", ValidateiCCP, false, "Embedded ICC profile"},
    {"sRGB", ValidatesRGB, false, "Standard RGB color space"},
    {"cICP", ValidatecICP, false, "Coding-independent code points for video signal type"},
    {"mDCV", ValidatemDCV, false, "Mastering display color volume"},
    {"mDCv", ValidatemDCV, false, "Mastering display color volume (draft name)"},
    {"cLLI", ValidatecLLI, false, "Content light level information"},
    {"cLLi", ValidatecLLI, false, "Content light level information (draft name)"},
    {"iTXt", ValidateiTXt, true, "International textual data"},
    {"eXIf", ValidateeXIf, false, "Exchangeable image file (Exif) data"},
    {"sPLT", ValidatesPLT, true, "Suggested palette"},
    {"sCAL", ValidatesCAL, false, "Physical scale of image subject"},
    {"pCAL", ValidatepCAL, false, "Calibration of pixel values"},
    {"sTER", ValidatesTER, false, "Indicator of stereo image"},
    {"gIFg", ValidategIFg, true, "GIF Graphic Control Extension"},
    {"gIFx", ValidategIFx, true, "GIF Application Extension"},
    {"gIFt", ValidategIFt, true, "GIF Plain Text Extension (deprecated)"},
    {"dSIG", ValidatedSIG, true, "Digital signature"},
    {"fRAc", ValidatefRAc, true, "Fractal image parameters"},
}};
// A new Third Edition row needs Png3ChunkCount and KnownChunkCount raised together. If a count
// exceeds the rows written, the array still compiles, with trailing entries that have an empty
// name and a null validator.
static_assert(KnownChunkCount == ClassicChunkCount + Png3ChunkCount, "one Seen flag per table entry");
}  // namespace

const std::array<KnownChunk, ClassicChunkCount>& KnownChunkTable() { return kTable; }
const std::array<KnownChunk, Png3ChunkCount>& Png3ChunkTable() { return kPng3Table; }

// The index must be 0 to 32, and nothing here checks it: the -1 of a failed lookup has to be
// filtered out before the call. Index 14 gives tIME, 15 gives iCCP, the first row of the second
// table.
const KnownChunk& KnownChunkEntry(int index) {
  return index < ClassicChunkCount ? kTable[static_cast<std::size_t>(index)]
                                   : kPng3Table[static_cast<std::size_t>(index - ClassicChunkCount)];
}

// Names compare case-sensitively, so mDCV (18) and mDCv (19) have separate indexes although they
// share a validator.
int FindKnownChunk(std::string_view name) {
  for (std::size_t i = 0; i < kTable.size(); ++i)
    if (kTable[i].Name == name) return static_cast<int>(i);
  for (std::size_t i = 0; i < kPng3Table.size(); ++i)
    if (kPng3Table[i].Name == name) return ClassicChunkCount + static_cast<int>(i);
  return -1;
}

int FindKnownChunk(const uint8_t type[4], bool png3) {
  // The type bytes carry no terminating zero, hence the explicit length of 4.
  const int index = FindKnownChunk(std::string_view(reinterpret_cast<const char*>(type), 4));
  // With png3 off, sRGB is found at 16 but reported as -1, while gAMA at 4 is returned in either
  // mode.
  return (index >= ClassicChunkCount && !png3) ? -1 : index;
}

}  // namespace quillet
