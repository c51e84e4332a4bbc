// Diagnosis and repair on any bytes, each of the flag sets taken from the last input byte: no
// crash, and no output that checks with a kind of error the input did not have.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz/RepairFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[size - 1];
  const auto fresh = quillet::fuzz::RepairInput(data, size - 1, flags);
  if (!fresh.empty()) {
    for (const auto& k : fresh) std::fprintf(stderr, "new kind of error after repair: %s\n", k.c_str());
    __builtin_trap();
  }
  return 0;
}
