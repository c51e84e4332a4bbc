// Decoding one buffer in pieces on several threads (INFL_DECODEBUFFER).
//
// A piece begins at a guessed block start and is decoded without the 32 KiB that came before
// it: first into 16-bit symbols, where a value of MarkerBase + k stands for byte k of those
// unknown 32 KiB, and, once the last 32 KiB of its output hold no such marker, by the decoder
// itself with that output as its history. Both stop at the first block boundary at or past the
// next piece's nominal start, or before a stored block. A piece counts only when the one before it ended exactly at its
// start; the markers are then filled in from the bytes before it. Everything else, and the
// stream's last block, is decoded by the decoder itself in order, from the last boundary
// reached in order, with the window and input buffer as a run from the start would have them.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "CodeTable.h"
#include "kestrane.h"

namespace kestrane {

// Whether the library computes the output's check value (INFL_BUFFER_SUM). Until the call ends,
// job.Sum keeps the value of no bytes, the start of every piece's.
inline bool Summing(const INFL_BUFFER& job) {
  return (job.Flags & INFL_BUFFER_SUM) != 0 && job.SumProc != nullptr && job.JoinProc != nullptr;
}

// The decoding in order of the whole buffer on the calling thread; bytes of the output before
// `skip` are not handed to Output (they were, by an earlier attempt), and with `refusal` not 0
// the run that ends at `skip` is refused with it instead. The check value covers them all.
unsigned DecodeBufferInOrder(INFL_BUFFER& job, uint64_t skip = 0, unsigned refusal = 0) noexcept;

// The decoding in pieces; exactly the results of DecodeBufferInOrder.
unsigned DecodeBufferSplit(INFL_BUFFER& job) noexcept;

// Data from this size on goes in pieces when more than one thread may decode it.
constexpr uint64_t SplitThreshold = uint64_t{4} << 20;

// The allocator of the pieces' output: elements are not cleared (whoever reads one writes it
// first), and large blocks go in whole huge pages where the system has them, as a piece's
// megabytes are written once and the page faults of small pages cost about a fifth of the work.
template <typename T>
struct PieceAllocator {
  using value_type = T;
  PieceAllocator() = default;
  template <typename U>
  PieceAllocator(const PieceAllocator<U>&) noexcept {}
  T* allocate(std::size_t n);
  void deallocate(T* p, std::size_t) noexcept { std::free(p); }
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(static_cast<A&&>(a)...);
  }
  template <typename U>
  bool operator==(const PieceAllocator<U>&) const noexcept { return true; }
};
void* AllocatePieceMemory(std::size_t bytes);
template <typename T>
T* PieceAllocator<T>::allocate(std::size_t n) {
  void* p = AllocatePieceMemory(n * sizeof(T));
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<T*>(p);
}
template <typename T>
using PieceBuffer = std::vector<T, PieceAllocator<T>>;

constexpr unsigned HistoryBytes = 32768;
constexpr uint16_t MarkerBase = 256;

// How a piece's decoding ended: at a block boundary at or past its stop; with its output
// free of markers (the marked decoding only); at a boundary after more output than it may
// keep; before the stream's final block (or after it) or a stored block, which the decoding in
// order takes on; or on data it does not take.
enum class Ending : uint8_t { Stopped, Clean, Full, Final, Fault };

// The marked decoding's state. Out begins with the HistoryBytes markers of the unknown bytes.
struct MarkedRun {
  PieceBuffer<uint16_t> Out;
  std::size_t Count = 0;  // symbols in Out, the markers included
  uint64_t LastBit = 0;   // the last block boundary reached with everything before it valid
  std::size_t LastCount = 0;  // Count there
  bool LastStored = false;    // the block before LastBit was stored (or not known)
  Ending End = Ending::Fault;
  std::vector<Entry> Tables;  // the decoding tables' room, kept from block to block
};

// Decodes from `startBit` until a block boundary at or past `stopBit`, a boundary whose last
// HistoryBytes symbols are all bytes, a boundary after `cap` symbols, the final block's
// header, or a fault (Ending::Fault, with LastBit the last boundary).
void DecodeMarked(const uint8_t* data, uint64_t size, uint64_t startBit, uint64_t stopBit, std::size_t cap,
                  MarkedRun& run);

// The first bit from `fromBit` on, before `toBit`, where a non-final dynamic block's header
// holds complete codes with an end-of-block code; UINT64_MAX when there is none.
uint64_t FindDynamicHeader(const uint8_t* data, uint64_t size, uint64_t fromBit, uint64_t toBit,
                           std::vector<Entry>& tables);

}  // namespace kestrane
