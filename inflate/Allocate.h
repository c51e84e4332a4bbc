// Memory for the window, the input buffer and the decoding tables. Never throws: a failed
// allocation gives a null pointer, which the decoder turns into result 3 or 4.
#pragma once
#include <cstddef>

namespace kestrane {

// Memory whose contents are undefined, or null. Whoever reads it writes it first.
void* AllocateUninitialised(std::size_t bytes) noexcept;
void Release(void* block) noexcept;

#ifdef KESTRANE_TEST_HOOKS
// Test builds only: the allocation with this 1-based number on the calling thread fails (0: none);
// the count starts again at every call. AllocationCount() tells how many were asked for so far.
void FailAllocation(unsigned number) noexcept;
unsigned AllocationCount() noexcept;
#endif

}  // namespace kestrane
