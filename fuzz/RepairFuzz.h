// Diagnosis and repair of arbitrary bytes, shared by the fuzz target and the test that replays
// its seeds: nothing may crash, and every output the repair writes must check with no kind of
// error the input did not already have (a repair may remove errors, never bring new ones).
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "repair/Diagnose.h"
#include "repair/Repair.h"

namespace quillet::fuzz {

// The kind of an error: its code, or its text up to the first digit while it has no code (the
// numbers in a text are the file's values, not its kind).
inline std::set<std::string> ErrorKinds(const repair::CheckFacts& facts) {
  std::set<std::string> kinds;
  for (const ReportChunk& c : facts.Chunks)
    for (const ReportMessage& m : c.Messages) {
      if (m.Sev != SevError) continue;
      if (!m.Code.empty()) {
        kinds.insert(m.Code);
        continue;
      }
      std::string k;
      for (char ch : m.Text) {
        if (ch >= '0' && ch <= '9') break;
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
  if (!r.Written) return fresh;
  const std::set<std::string> had = ErrorKinds(before);
  for (const std::string& k : ErrorKinds(r.Recheck))
    if (had.count(k) == 0) fresh.insert(k);
  return fresh;
}

}  // namespace quillet::fuzz
