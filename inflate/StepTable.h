// The step table of a dynamic block: one lookup decodes a whole literal or a whole match.
#pragma once
#include <cstdint>

#include "CodeTable.h"

namespace kestrane {

/* A step entry is 64 bits, looked up with the next StepWidth stream bits. It gives either a
 * literal, or a match whose length code, length extra bits and distance code all lie within
 * those bits (the distance's extra bits may go beyond them), so that both decode the same way
 * and a match costs one lookup instead of two:
 *   bits  0..5   Bits    all stream bits of the step, with the distance's extra bits
 *   bits  8..13  Before  the bits before the distance's extra bits (Bits for a literal)
 *   bit  15      NotStep none of the two: a longer code, the end of the block, an invalid
 *                        pattern, or a match whose codes do not fit; the high word is then the
 *                        root entry of the literal/length code set at this pattern
 *   bits 16..23  a literal's byte
 *   bits 32..40  the length (1 for a literal)
 *   bits 41..55  the distance base (0 for a literal, so that its distance works out to 0)
 *   bit  63      Literal: a sign test makes a mask of it
 * The distance of a step is its base plus the stream bits Before..Bits-1, worked out the way a
 * length or distance entry's extra bits are (EntryBase). */
using Step = uint64_t;

constexpr unsigned StepWidth = 11;
// A block's step table holds the 2^StepWidth patterns' steps and after them, at this index,
// which copy the step loop takes for the block: not 0 for the one that copies runs of one byte
// and 32 bytes of any match without a branch, 0 for the one that copies 16 bytes and branches
// on matches longer than that.
constexpr unsigned StepRunsAt = 1u << StepWidth;
constexpr Step StepNot = 0x8000;

constexpr unsigned StepBits(Step st) { return static_cast<unsigned>(st) & 0x3Fu; }
constexpr unsigned StepLength(Step st) { return static_cast<unsigned>(st >> 32) & 0x1FFu; }
constexpr unsigned StepByte(Step st) { return static_cast<unsigned>(st >> 16) & 0xFFu; }
constexpr Entry StepRootEntry(Step st) { return static_cast<Entry>(st >> 32); }
constexpr uint64_t StepDistance(Step st, uint64_t bits) {
  return ((st >> 41) & 0x7FFFu) + ((bits & ~(~uint64_t{0} << (st & 63))) >> ((st >> 8) & 63));
}

// Fills the 2^StepWidth entries at `steps` from a dynamic block's two code sets. `lit` has a
// root of at most StepWidth bits; `dist` may be a set without codes (every match is NotStep).
// With `avx2` (a processor that has it), eight entries at a time.
void BuildSteps(const CodeSet& lit, const CodeSet& dist, Step* steps, bool avx2) noexcept;

// The share of matches among the symbols of a block, in percent, as its literal/length code
// lengths predict it (a code of n bits stands for a symbol seen 2^-n of the time); `lengths`
// are the code lengths of `literals` literal/length symbols.
unsigned PredictedMatchShare(const uint8_t* lengths, unsigned literals) noexcept;

}  // namespace kestrane
