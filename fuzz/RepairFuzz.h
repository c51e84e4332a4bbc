// Diagnosis and repair of arbitrary bytes, shared by the fuzz target and the test that replays
// its seeds: nothing may crash, and every output the repair writes must check with no kind of
// error the input did not already have (a repair may remove errors, never bring new ones).
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "repair/Diagnose.h"
#include "repair/Repair.h"

namespace quillet::fuzz {

// The kind of an error: its code, or while it has none its text up to the first digit or
// parenthesis (the numbers in a text are the file's values, not its kind).
inline std::set<std::string> ErrorKinds(const repair::CheckFacts& facts, const std::set<std::string>& skipTypes = {}) {
  std::set<std::string> kinds;
  for (const ReportChunk& c : facts.Chunks)
    for (const ReportMessage& m : c.Messages) {
      if (skipTypes.count(c.Type) != 0) continue;
      if (m.Sev != SevError) continue;
      if (!m.Code().empty()) {
        kinds.insert(std::string(m.Code()));
        continue;
      }
      std::string k;
      for (char ch : m.Text) {
        if ((ch >= '0' && ch <= '9') || ch == '(') break;
        k += ch;
      }
      kinds.insert(k);
    }
  return kinds;
}

// Returns the error kinds the output brought that the input did not have (empty when none).
inline std::set<std::string> RepairInput(const uint8_t* data, std::size_t size, uint8_t flags) {
  const repair::CheckFacts before = repair::CheckBytes(data, size);
  constexpr uint64_t kPictureMemory = uint64_t{16} << 20;
  const repair::Diagnosis diagnosis = repair::Diagnose(data, size, before, kPictureMemory);
  (void)repair::DiagnosisJson(diagnosis);
  repair::RepairOptions options;
  options.TrustData = (flags & 1) != 0;
  options.DropBroken = (flags & 2) != 0;
  options.Salvage = (flags & 4) != 0;
  options.PictureMemory = kPictureMemory;
  const repair::RepairResult r = repair::Repair(data, size, options);
  (void)repair::ReceiptJson(r, "in", "out");
  std::set<std::string> fresh;
  // A check that ended early never reached what follows, so the errors there are not new; the
  // property holds for inputs whose check ran to the end.
  if (!r.Written || before.Stop != StopKind::None) return fresh;
  // A CRC recomputed on request takes the chunk's data as it is: what its content then shows was
  // hidden behind the failing CRC, not brought by the repair. A chunk whose flipped bit or wrong
  // length was mended is its original again, with the original's findings. An IHDR size
  // recovered makes all of the image data read anew.
  std::set<std::string> trusted;
  for (const repair::RepairAction& a : r.Actions) {
    if (a.Kind == "crc-recomputed" || a.Kind == "bit-flip-corrected" || a.Kind == "length-corrected")
      trusted.insert(a.Type);
    if (a.Kind == "ihdr-size-recovered") return fresh;
  }
  std::set<std::string> had = ErrorKinds(before);
  // The checks a file gets at its IEND (the image data, the chunks it must have) never ran on an
  // input without one: what they find on the input with IEND added is not new either.
  if (!r.Actions.empty() && had.count("missing-iend") != 0) {
    std::vector<uint8_t> ended(data, data + size);
    const uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    ended.insert(ended.end(), iend, iend + 12);
    const std::set<std::string> more = ErrorKinds(repair::CheckBytes(ended.data(), ended.size()));
    had.insert(more.begin(), more.end());
  }
  for (const std::string& k : ErrorKinds(r.Recheck, trusted))
    if (had.count(k) == 0) fresh.insert(k);
  return fresh;
}

}  // namespace quillet::fuzz
