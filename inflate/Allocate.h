// Memory for the window, the input buffer and the decoding tables. Never throws: a failed
// allocation gives a null pointer, which the decoder turns into result 3 or 4.
#pragma once
#include <cstddef>

namespace kestrane {

// Zero-filled memory of the given size, or null.
void* Allocate(std::size_t bytes) noexcept;
// Memory whose contents are undefined (the input buffer, which is only read where a read
// callback has written), or null.
void* AllocateUninitialised(std::size_t bytes) noexcept;
void Release(void* block) noexcept;

#ifdef KESTRANE_TEST_HOOKS
// Test builds only: the allocation with this 1-based number on the calling thread fails (0: none);
// the count starts again at every call. AllocationCount() tells how many were asked for so far.
void FailAllocation(unsigned number) noexcept;
unsigned AllocationCount() noexcept;
#endif

}  // namespace kestrane
