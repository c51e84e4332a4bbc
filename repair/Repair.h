// A repaired copy of a damaged PNG file and its receipt. By default only fixes the bytes prove
// are made: a flipped bit that exactly one position explains, line ends whose restoration makes
// every CRC pass, an IHDR size that its CRC and the image data agree on, a length that lines the
// CRC and the next chunk up, a missing IEND, data after IEND taken off, a copy of a chunk that
// may occur once dropped where it repeats the first byte for byte, and a chunk moved where the
// order rules leave one place for it. Fixes that prove nothing, or change pixels, only when asked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "repair/CheckFacts.h"

namespace quillet::repair {

struct RepairOptions {
  bool TrustData = false;   // recompute the CRCs that no fix makes pass (unproven)
  bool DropBroken = false;  // drop broken ancillary chunks (unproven)
  bool Salvage = false;     // re-encode image data that is cut off or broken from its rows (changes pixels)
  bool Png3 = false;        // the order rules and the re-check of the PNG Third Edition mode
  uint64_t PictureMemory = uint64_t{1} << 30;  // for decoding the pixels before and after
};

struct RepairAction {
  std::string Kind;   // "bit-flip-corrected", "line-ends-restored", ...
  int32_t Chunk = 0;  // 1-based chunk number in the input's walk; 0 for none
  std::string Type;
  int64_t Begin = 0, End = 0;  // bytes of the input (of the restored bytes after "line-ends-restored")
  bool Proven = true;
  bool ChangesPixels = false;
  std::string Proof;  // why the change is right, or why it is made without proof
};

struct RepairResult {
  bool Written = false;     // there is an output
  std::string Refusal;      // when not written: why
  std::vector<std::string> Unresolved;  // damage no fix was made for (with the flag that would)
  std::vector<uint8_t> Output;
  std::vector<uint8_t> Trailing;  // the bytes after IEND that were taken off
  std::vector<RepairAction> Actions;
  int64_t InputSize = 0;
  std::string InputSha256, OutputSha256;
  std::optional<std::string> PixelsBefore, PixelsAfter;
  CheckFacts Recheck;
  bool PixelsUnchanged() const { return PixelsBefore && PixelsAfter && *PixelsBefore == *PixelsAfter; }
};

RepairResult Repair(const uint8_t* data, std::size_t size, const RepairOptions& options = {});

// The receipt as one JSON object: input and output (name, size, SHA-256), the actions, the pixel
// checksums and "pixels_unchanged", what was left unresolved, and the re-check of the output.
std::string ReceiptJson(const RepairResult& result, const std::string& inputName, const std::string& outputName);

}  // namespace quillet::repair
