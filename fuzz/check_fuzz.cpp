// The whole check of arbitrary bytes by the classic rules (the PNG Third Edition mode off).
#include "fuzz/CheckFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  quillet::fuzz::CheckInput(data, size, false);
  if (!quillet::fuzz::StreamedRowsAgree(data, size, false)) __builtin_trap();
  return 0;
}
