// Tests of the image data analysis need a working inflate library; the placeholder refuses
// every stream. They skip until it can decode an empty stored block.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kestrane.h"

namespace quillet::test {

inline uint16_t ProbeDeliverEmptyStoredBlock(INFL_RECORD* record) {
  static const uint8_t kBlock[] = {0x01, 0x00, 0x00, 0xFF, 0xFF};
  if (record->Reserved != 0) return 0;  // the library never touches Reserved
  record->Reserved = 1;
  std::memcpy(record->InData, kBlock, sizeof kBlock);
  return sizeof kBlock;
}
inline uint16_t ProbeDiscard(INFL_RECORD*) { return 0; }

inline bool DecoderWorks() {
  std::vector<std::max_align_t> storage(INFL_GETRECORDSIZE() / sizeof(std::max_align_t) + 1);
  auto* record = reinterpret_cast<INFL_RECORD*>(storage.data());
  std::memset(record, 0, INFL_GETRECORDSIZE());
  record->ReadProc = ProbeDeliverEmptyStoredBlock;
  record->WriteProc = ProbeDiscard;
  record->InBufSize = 65528;
  record->WindowSize = 32768;
  return INFL_READDATA(record) == 0;
}

}  // namespace quillet::test

#define REQUIRE_DECODER() \
  if (!::quillet::test::DecoderWorks()) GTEST_SKIP() << "the inflate library cannot decode yet"
