// Building the step table of a dynamic block (see StepTable.h).
#include "StepTable.h"

namespace kestrane {
// One pass over the patterns, without branches on the kind of entry: the pattern order is the
// bit-reversed code order, so the kinds come in no order a branch could learn.
void BuildSteps(const CodeSet& lit, const CodeSet& dist, Step* steps) noexcept {
  const Entry* const litTable = lit.Table;
  const uint32_t litMask = (uint32_t{1} << lit.Width) - 1;
  const Entry* const distTable = dist.Table != nullptr ? dist.Table : NoCodes;
  const uint32_t distMask = dist.Table != nullptr ? (uint32_t{1} << dist.Width) - 1 : 0;
  for (uint32_t i = 0; i < (1u << StepWidth); ++i) {
    const Entry e = litTable[i & litMask];
    const unsigned lengthBits = EntryDrop(e);
    const Entry d = distTable[(i >> lengthBits) & distMask];
    const unsigned before = lengthBits + EntryCode(d), all = lengthBits + EntryDrop(d);

    const Step literal = lengthBits | lengthBits << 8 | (e & 0xFF0000u) | (Step{1} | Step{1} << 31) << 32;
    const Step match = all | before << 8 | (Step{EntryBase(e, i)} | Step{EntryValue(d)} << 9) << 32;
    const Step other = StepNot | Step{e} << 32;
    // A length whose own bits and the distance code fit (the distance code is at least one bit,
    // so the length's bits then fit too), with a distance entry of the root.
    uint64_t isMatch = -static_cast<uint64_t>(((e | d) & (FlagLiteral | FlagExceptional)) == 0 && before <= StepWidth);
    uint64_t isLiteral = -static_cast<uint64_t>(e >> 31);
    asm("" : "+r"(isMatch), "+r"(isLiteral));  // masks to compute with, not conditions to branch on
    steps[i] = (literal & isLiteral) | (match & isMatch) | (other & ~(isLiteral | isMatch));
  }
}

unsigned PredictedMatchShare(const uint8_t* lengths, unsigned literals) noexcept {
  uint32_t literalWeight = 0, matchWeight = 0;
  for (unsigned i = 0; i < 256; ++i) literalWeight += (uint32_t{1} << 15) >> lengths[i] & -uint32_t{lengths[i] != 0};
  for (unsigned i = 257; i < literals; ++i) matchWeight += (uint32_t{1} << 15) >> lengths[i] & -uint32_t{lengths[i] != 0};
  const uint32_t total = literalWeight + matchWeight;
  return total == 0 ? 0 : static_cast<unsigned>(uint64_t{matchWeight} * 100 / total);
}

}  // namespace kestrane
