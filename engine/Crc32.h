// CRC-32 of the PNG format: reflected polynomial 0xEDB88320, preset 0xFFFFFFFF, final inversion.
#pragma once
#include <cstddef>
#include <cstdint>

namespace quillet {

constexpr uint32_t CrcPreset = 0xFFFFFFFFu;

// Updates a running (not inverted) CRC register with a block of bytes.
uint32_t CrcUpdate(uint32_t reg, const uint8_t* data, std::size_t length);
inline uint32_t CrcFinal(uint32_t reg) { return reg ^ 0xFFFFFFFFu; }

// The register after two runs one after the other, from the register after the first, the
// register the second leaves from 0, and the second's length: the register is linear in its
// start and the bytes, and the first's register only moves on by the second's length of zeros.
uint32_t CrcJoin(uint32_t first, uint32_t second, uint64_t secondLength);

// Plain forms, exposed for tests and benchmarks; CrcUpdate picks the fastest the CPU has.
uint32_t CrcUpdateBytewise(uint32_t reg, const uint8_t* data, std::size_t length);
uint32_t CrcUpdateSlicing8(uint32_t reg, const uint8_t* data, std::size_t length);
// Carry-less-multiply folding (PCLMULQDQ); call it only when CrcHasClmul() is true. Where the
// instruction does not exist it is the slicing-by-8 form. Blocks under 64 bytes go to slicing-by-8.
uint32_t CrcUpdateClmul(uint32_t reg, const uint8_t* data, std::size_t length);
bool CrcHasClmul();

// Blocks from this length on go to CrcUpdateClmul when the CPU has it; shorter ones are cheaper
// with the tables.
constexpr std::size_t CrcClmulMinLength = 64;

}  // namespace quillet
