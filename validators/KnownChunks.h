// The known-chunk table: one entry per chunk type the checker knows, looked up in this order.
// An entry names the type's validator and carries the type's rules of count and order, which
// the walker checks in one place before it calls the validator.
//
// A new chunk type is one entry here and one validator. Entries marked Png3Only exist only in
// the PNG Third Edition mode: with the mode off their types stay unknown chunks.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "engine/CheckState.h"
#include "engine/Chunk.h"
#include "validators/Validators.h"
#include "zlibcheck/ImageData.h"

namespace quillet {

class CheckContext;
class tChunk;

// A validator reads the chunk data through ReadData, adds its messages, ends with CheckCrc and
// returns its verdict.
using Validator = Verdict (*)(CheckContext& ctx, tChunk& chunk);
// Runs once a run of chunks of one type has ended: when a known chunk of another type follows.
using RunEnd = void (*)(CheckContext& ctx);

// How a chunk must stand to another known type; each broken rule is an error on the chunk.
enum class Order : uint8_t {
  None,
  Before,            // "X chunk must be before Y chunk(s).": no Y chunk before it
  After,             // "X chunk must be after Y chunk(s).": a Y chunk before it
  AfterForPalette,   // as After, for colour type 3 only
  NotBetweenIdats,   // "X chunk must not be between IDAT chunks." (Other unused)
};

struct OrderRule {
  Order Kind = Order::None;
  std::string_view Other;  // the other type's name; resolved to its entry when compiling
};

constexpr std::size_t MaxOrderRules = 4;

struct KnownChunk {
  std::string_view Name;
  Validator Validate;
  bool Repeatable;
  std::string_view Description;
  // Checked in this order, after the count rule; an empty rule ends the list.
  std::array<OrderRule, MaxOrderRules> Rules{};
  // Bit n set: the chunk is allowed for colour type n ("X chunk is allowed for color types 2, 3
  // and 6 only."), checked before the order rules; 0: any colour type.
  uint8_t ColorTypes = 0;
  RunEnd EndOfRun = nullptr;
  // Runs once the walk has reached the end of the file, when a chunk of the type was checked.
  RunEnd EndOfWalk = nullptr;
  bool Png3Only = false;
};

namespace table_rows {
constexpr OrderRule BeforeIdat{Order::Before, "IDAT"};
constexpr OrderRule BeforePlte{Order::Before, "PLTE"};
constexpr OrderRule AfterPlte{Order::AfterForPalette, "PLTE"};
constexpr OrderRule AfterIdat{Order::After, "IDAT"};
constexpr OrderRule NotBetweenIdats{Order::NotBetweenIdats, {}};

// A row of the PNG Third Edition mode with no hooks and no colour-type rule.
constexpr KnownChunk Png3Row(std::string_view name, Validator validate, bool repeatable, std::string_view description,
                             std::array<OrderRule, MaxOrderRules> rules) {
  return KnownChunk{.Name = name,
                    .Validate = validate,
                    .Repeatable = repeatable,
                    .Description = description,
                    .Rules = rules,
                    .Png3Only = true};
}
}  // namespace table_rows

inline constexpr auto KnownChunkTable = [] {
  using namespace table_rows;
  return std::array{
      KnownChunk{.Name = "IHDR", .Validate = ValidateIHDR, .Repeatable = false, .Description = "PNG file header"},
      KnownChunk{.Name = "PLTE",
                 .Validate = ValidatePLTE,
                 .Repeatable = false,
                 .Description = "Image palette (color map)",
                 .Rules = {BeforeIdat, {Order::Before, "tRNS"}, {Order::Before, "bKGD"}, {Order::Before, "hIST"}},
                 .ColorTypes = (1u << 2) | (1u << 3) | (1u << 6)},
      KnownChunk{.Name = "IDAT",
                 .Validate = ValidateIDAT,
                 .Repeatable = true,
                 .Description = "Image data",
                 .EndOfRun = AnalyseImageData},
      KnownChunk{.Name = "IEND", .Validate = ValidateIEND, .Repeatable = false, .Description = "End of PNG data stream"},
      KnownChunk{.Name = "gAMA",
                 .Validate = ValidategAMA,
                 .Repeatable = false,
                 .Description = "Image gamma value",
                 .Rules = {BeforeIdat, BeforePlte}},
      KnownChunk{.Name = "sBIT",
                 .Validate = ValidatesBIT,
                 .Repeatable = false,
                 .Description = "Significant bits per sample",
                 .Rules = {BeforeIdat, BeforePlte}},
      KnownChunk{.Name = "cHRM",
                 .Validate = ValidatecHRM,
                 .Repeatable = false,
                 .Description = "Primary chromaticities and white point",
                 .Rules = {BeforeIdat, BeforePlte}},
      KnownChunk{.Name = "tRNS",
                 .Validate = ValidatetRNS,
                 .Repeatable = false,
                 .Description = "Transparent color",
                 .Rules = {BeforeIdat, AfterPlte}},
      KnownChunk{.Name = "bKGD",
                 .Validate = ValidatebKGD,
                 .Repeatable = false,
                 .Description = "Background color",
                 .Rules = {BeforeIdat, AfterPlte}},
      KnownChunk{.Name = "hIST",
                 .Validate = ValidatehIST,
                 .Repeatable = false,
                 .Description = "Image color histogram",
                 .Rules = {BeforeIdat, AfterPlte}},
      KnownChunk{.Name = "tEXt", .Validate = ValidatetEXt, .Repeatable = true, .Description = "Textual data"},
      KnownChunk{.Name = "zTXt", .Validate = ValidatezTXt, .Repeatable = true, .Description = "Compressed textual data"},
      KnownChunk{.Name = "pHYs",
                 .Validate = ValidatepHYs,
                 .Repeatable = false,
                 .Description = "Physical pixel dimensions",
                 .Rules = {BeforeIdat}},
      KnownChunk{.Name = "oFFs",
                 .Validate = ValidateoFFs,
                 .Repeatable = false,
                 .Description = "Image offset in surrounding context",
                 .Rules = {BeforeIdat}},
      KnownChunk{.Name = "tIME", .Validate = ValidatetIME, .Repeatable = false, .Description = "Image last-modification time"},
      // --- PNG Third Edition mode ---
      // mDCv and cLLi are the draft names that some encoders still write.
      Png3Row("iCCP", ValidateiCCP, false, "Embedded ICC profile", {BeforeIdat, BeforePlte}),
      Png3Row("sRGB", ValidatesRGB, false, "Standard RGB color space", {BeforeIdat, BeforePlte}),
      Png3Row("cICP", ValidatecICP, false, "Coding-independent code points for video signal type", {BeforeIdat, BeforePlte}),
      Png3Row("mDCV", ValidatemDCV, false, "Mastering display color volume", {BeforeIdat, BeforePlte}),
      Png3Row("mDCv", ValidatemDCV, false, "Mastering display color volume (draft name)", {BeforeIdat, BeforePlte}),
      Png3Row("cLLI", ValidatecLLI, false, "Content light level information", {BeforeIdat, BeforePlte}),
      Png3Row("cLLi", ValidatecLLI, false, "Content light level information (draft name)", {BeforeIdat, BeforePlte}),
      Png3Row("iTXt", ValidateiTXt, true, "International textual data", {NotBetweenIdats}),
      Png3Row("eXIf", ValidateeXIf, false, "Exchangeable image file (Exif) data", {BeforeIdat}),
      Png3Row("sPLT", ValidatesPLT, true, "Suggested palette", {BeforeIdat}),
      Png3Row("sCAL", ValidatesCAL, false, "Physical scale of image subject", {BeforeIdat}),
      Png3Row("pCAL", ValidatepCAL, false, "Calibration of pixel values", {BeforeIdat}),
      Png3Row("sTER", ValidatesTER, false, "Indicator of stereo image", {BeforeIdat}),
      Png3Row("gIFg", ValidategIFg, true, "GIF Graphic Control Extension", {NotBetweenIdats}),
      Png3Row("gIFx", ValidategIFx, true, "GIF Application Extension", {NotBetweenIdats}),
      Png3Row("gIFt", ValidategIFt, true, "GIF Plain Text Extension (deprecated)", {NotBetweenIdats}),
      KnownChunk{.Name = "acTL",
                 .Validate = ValidateacTL,
                 .Repeatable = false,
                 .Description = "Animation control",
                 .Rules = {BeforeIdat},
                 .EndOfWalk = FinishAnimation,
                 .Png3Only = true},
      KnownChunk{.Name = "fcTL",
                 .Validate = ValidatefcTL,
                 .Repeatable = true,
                 .Description = "Frame control",
                 .Rules = {NotBetweenIdats},
                 .EndOfWalk = FinishAnimation,
                 .Png3Only = true},
      Png3Row("fdAT", ValidatefdAT, true, "Frame data", {AfterIdat}),
      Png3Row("dSIG", ValidatedSIG, true, "Digital signature", {}),
      Png3Row("fRAc", ValidatefRAc, true, "Fractal image parameters", {NotBetweenIdats}),
      // Registered since the Third Edition.
      KnownChunk{.Name = "iDOT",
                 .Validate = ValidateiDOT,
                 .Repeatable = false,
                 .Description = "Image data segments (Apple)",
                 .Rules = {BeforeIdat},
                 .EndOfWalk = FinishIdot,
                 .Png3Only = true},
      // In the draft of the next edition.
      Png3Row("caBX", ValidatecaBX, false, "Content Credentials (C2PA manifest store)", {BeforeIdat}),
  };
}();

static_assert(KnownChunkTable.size() <= MaxKnownChunks, "CheckState::Seen has no room for every known type");

// The entry of a type by its name; evaluated when compiling, where an unknown name is an error.
constexpr KnownType KnownByName(std::string_view name) {
  for (std::size_t i = 0; i < KnownChunkTable.size(); ++i)
    if (KnownChunkTable[i].Name == name) return KnownType{static_cast<uint8_t>(i)};
  throw "not a known chunk type";
}
consteval KnownType Known(std::string_view name) { return KnownByName(name); }

// For each entry and rule, the entry of the rule's other type (resolved when compiling: a rule
// naming an unknown type does not compile).
inline constexpr auto RuleTargets = [] {
  std::array<std::array<KnownType, MaxOrderRules>, KnownChunkTable.size()> targets{};
  for (std::size_t i = 0; i < KnownChunkTable.size(); ++i)
    for (std::size_t r = 0; r < MaxOrderRules; ++r) {
      const OrderRule& rule = KnownChunkTable[i].Rules[r];
      if (rule.Kind != Order::None && rule.Kind != Order::NotBetweenIdats) targets[i][r] = KnownByName(rule.Other);
    }
  return targets;
}();

inline const KnownChunk& KnownEntry(KnownType type) { return KnownChunkTable[type.Index]; }

// Once the walk has reached the end of the file: in the Third Edition mode the end-of-run hook
// of a run still open, then the end-of-walk hooks of the types seen, each hook once, in table
// order.
void FinishWalk(CheckContext& ctx);

// Index of the entry whose name equals the four bytes exactly, or -1; an entry of the PNG Third
// Edition mode only when `png3` is set.
int FindKnownChunk(const uint8_t type[4], bool png3);

}  // namespace quillet
