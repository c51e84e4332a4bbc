/*
 * Wraps malloc and free so that a test build can make one chosen request fail, counting requests
 * per thread.
 */
#include "Allocate.h"

#include <cstdlib>

namespace kestrane {

#ifdef KESTRANE_TEST_HOOKS
namespace {
thread_local unsigned FailAt = 0;
thread_local unsigned Count = 0;
}  // namespace

void FailAllocation(unsigned number) noexcept {
  FailAt = number;
  Count = 0;
}

unsigned AllocationCount() noexcept { return Count; }
#endif

void* AllocateUninitialised(std::size_t bytes) noexcept {
#ifdef KESTRANE_TEST_HOOKS
  if (++Count == FailAt) return nullptr;
#endif
  // malloc(0) may return null, which would look like a failure.
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void Release(void* block) noexcept { std::free(block); }

}  // namespace kestrane
