// The whole check of arbitrary bytes with the PNG Third Edition mode on: the classic rules plus
// the validators of the newer chunk types and their inflate caps.
#include "fuzz/CheckFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  quillet::fuzz::CheckInput(data, size, true);
  if (!quillet::fuzz::StreamedRowsAgree(data, size, true)) __builtin_trap();
  return 0;
}
