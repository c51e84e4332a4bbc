#include "engine/KnownChunks.h"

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
}  // namespace

const std::array<KnownChunk, 15>& KnownChunkTable() { return kTable; }

int FindKnownChunk(std::string_view name) {
  for (std::size_t i = 0; i < kTable.size(); ++i)
    if (kTable[i].Name == name) return static_cast<int>(i);
  return -1;
}

int FindKnownChunk(const uint8_t type[4]) {
  return FindKnownChunk(std::string_view(reinterpret_cast<const char*>(type), 4));
}

}  // namespace quillet
