// The inflate target with every dynamic block decoded through the step table, however short
// it is and whatever its code predicts: the same checks against the byte-wise reader and zlib,
// on a static build of the decoder with its test hooks.
#define KESTRANE_FUZZ_ENTRY InflateFuzzOne
#include "inflate_fuzz.cpp"

#include "inflate/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  kestrane::UseStepsAlways(true);
  return InflateFuzzOne(data, size);
}
