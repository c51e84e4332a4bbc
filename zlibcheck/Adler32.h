// Adler-32 of RFC 1950.
#pragma once
#include <cstddef>
#include <cstdint>

namespace quillet {

constexpr uint32_t AdlerStart = 1;

// Updates a running Adler-32 value with a block of bytes; picks the fastest form the CPU has
// (decided once, on first use).
uint32_t AdlerUpdate(uint32_t adler, const uint8_t* data, std::size_t length);
// The value of two runs one after the other, from the first's value, the second's (counted from
// AdlerStart) and the second's length: the runs' sums add up, and each of the second's second
// sums gains what the first run's bytes added to the first sum.
uint32_t AdlerJoin(uint32_t first, uint32_t second, uint64_t secondLength);
// The plain form (runs of at most 5552 bytes), for tests and benchmarks.
uint32_t AdlerUpdateScalar(uint32_t adler, const uint8_t* data, std::size_t length);
// The AVX2 form; only to be called when AdlerHasAvx2() is true. Same results as the plain form.
uint32_t AdlerUpdateAvx2(uint32_t adler, const uint8_t* data, std::size_t length);
bool AdlerHasAvx2();

}  // namespace quillet
