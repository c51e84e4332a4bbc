// The working state of one INFL_READDATA call and the operations on it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Words.h"
#include "kestrane.h"

namespace kestrane {

/* The bit buffer.
 *
 * BitBuf holds the next bits of the stream, the oldest in bit 0, as DEFLATE packs them. Its low
 * BitCount bits are valid (BitCount 0..63); bits above them are either zero or the next stream
 * bits again, so a lookup may see them but only the low BitCount bits are ever relied upon.
 *
 * Bytes enter in two ways. While at least FastInputMargin bytes are left in the input buffer,
 * the fast loops of code decoding and of a dynamic block's code lengths load a whole 64-bit
 * word at In and keep the whole bytes that fit, so that BitCount >= 56 afterwards (RefillWord);
 * this never calls back. Closer to the buffer's end, the careful variant of the code loop takes single
 * bytes up to the buffer's end, and decodes only while the bits at hand cover a whole match; it
 * never calls back either. Otherwise FetchByte() takes one byte, and only when a field or code
 * cannot be completed from the bits at hand; when the buffer is used up it asks the read
 * callback for a new one. (Stored blocks take whole bytes
 * from the bit buffer first and then copy straight from the input buffer.) Once the read callback has delivered nothing
 * (InputEnded), FetchByte() adds a zero filler byte instead and counts its bits in FillerBits;
 * the callback is not asked again. Filler bits are only fetched when a field or code needs
 * them, and consuming any of them means the stream reached past the end of the input: result 5.
 *
 * Whole bytes in BitBuf above the partly used one have been fetched but not used. Before a
 * callback, those that came from the current input buffer are given back (In moves back), so
 * that the record holds at most 31 bits in BitBuf and a resumed decode fetches them again.
 * When the call ends, the left-over input is the whole unused real bytes still in BitBuf
 * followed by the bytes from In to InEnd.
 *
 * The window.
 *
 * Output goes into the window, which is handed to the write callback whenever it is full and
 * once more at the end. The window moves through RoundSlots rounds of its size in one
 * allocation: each round is written right after the one before, so that the bytes a distance
 * reaches back to are always those at Out minus the distance, in one piece, whether or not they
 * lie before the window start. After the last slot the window starts again at the first, and
 * the room right before that holds a copy of the last slot's round. The bytes from Out on are
 * never read before they are written again, so the word copies may write past the end of what
 * they decode (WindowSlack bytes lie after the last slot). The copy is made (by CopyHistory)
 * only as far back as a match of a round in the first slot reaches, when one first does: most
 * streams reach back far less than a window, and the code loops, which read only from Oldest()
 * on, leave a match that reaches farther to the byte-wise copy, which makes more of the copy
 * first. Stored data never needs it.
 *
 * Layout: [copy of the last round | slot 0 | slot 1 | ... | slot RoundSlots-1 | slack]
 *
 * Stored data handed on straight from the input (HandStored).
 *
 * A long run of stored data that starts with the window empty is not copied into the window:
 * its pieces of the input buffer wait (Waiting) until they make a whole window, which then goes
 * to the write callback from the input buffer itself, in one write a piece. So the output is
 * handed on in the same whole windows as through the window, and no sooner. While that goes on
 * (Direct), Out stays at Window, and the last window handed on (the history) is the window's
 * bytes before TailEnd followed by Pieces, parts of the input buffer. The window is made from
 * them (MakeWindow), with the waiting bytes in it, before anything else writes it, before a read
 * could write over a piece, and at the end. The input buffer has two halves that the reads take
 * in turn, so that the pieces of one read are still there during the next: in a long stored
 * stretch the pieces of the newer half alone make the history, and the window is never made.
 */
struct Stream {
  INFL_RECORD* Record = nullptr;
  uint16_t BufferSize = 0;  // bytes of InBuf, fixed for the call

  uint8_t* InBuf = nullptr;    // the half of InHalves the last read went to
  uint8_t* InHalves = nullptr;  // the whole input buffer: two halves of BufferSize bytes
  const uint8_t* In = nullptr;
  const uint8_t* InEnd = nullptr;
  uint64_t BitBuf = 0;
  unsigned BitCount = 0;
  unsigned FillerBits = 0;
  bool InputEnded = false;

  uint8_t* Window = nullptr;
  uint8_t* Out = nullptr;
  uint8_t* WinEnd = nullptr;
  uint8_t* Slots = nullptr;     // the first slot
  uint8_t* SlotsEnd = nullptr;  // the end of the last one
  unsigned WinSize = 0;
  bool Wrapped = false;  // the window has been flushed whole at least once
  bool HistoryCopied = false;  // the whole previous round lies right before the window
  // Otherwise, once wrapped: where its copy before the window begins (Window: none of it yet).
  uint8_t* CopiedFrom = nullptr;
  uint64_t Flushed = 0;        // bytes handed on before Window
  uint64_t LastBlockBytes = 0;  // output of the last block decoded
  bool LastBlockStored = false;

  struct Piece {
    const uint8_t* Data;
    unsigned Size;
  };
  static constexpr unsigned MaxPieces = 64;
  bool Direct = false;
  const uint8_t* TailEnd = nullptr;  // the window's part of the last output ends here
  unsigned PieceCount = 0;
  unsigned PieceBytes = 0;  // at most WinSize
  Piece Pieces[MaxPieces];
  unsigned WaitingCount = 0;
  unsigned WaitingBytes = 0;  // fewer than WinSize between calls
  Piece Waiting[MaxPieces];
  // Decoding in pieces: called at the start of every block; a result other than 0 ends the
  // decoding with it.
  unsigned (*AtBlock)(Stream&) noexcept = nullptr;

  // Bytes decompressed so far.
  uint64_t Position() const { return Flushed + static_cast<uint64_t>(Out - Window) + WaitingBytes; }

  // Load the working state from the record, or write it back; before a write callback whole
  // unused bytes are given back first (not before a read, which replaces the buffer).
  void Load() noexcept;
  void Store(bool giveBack) noexcept;

  unsigned RealBits() const { return BitCount - FillerBits; }
  // Bytes already decompressed that a distance may reach back into.
  std::size_t History() const { return Wrapped ? WinSize : static_cast<std::size_t>(Out - Window); }

  // The oldest byte before Out that lies in memory as it was decoded: a distance up to Out
  // minus it may be copied from the window's memory as it stands.
  const uint8_t* Oldest() const { return !Wrapped ? Window : HistoryCopied ? Window - WinSize : CopiedFrom; }
  // Makes the copy of the previous round before the window reach `distance` bytes back from
  // Out (at most History()), if the round needs one and it does not yet.
  void CopyHistory(std::size_t distance) noexcept {
    if (Wrapped && !HistoryCopied && Out - distance < CopiedFrom) CopyPreviousRound(Out - distance);
  }
  // The whole copy, as far as a distance can reach from Out.
  void CopyHistory() noexcept { CopyHistory(WinSize); }
  void CopyPreviousRound(uint8_t* from) noexcept;
  // Offers n window bytes to the write callback; its result.
  unsigned Flush(unsigned n) noexcept;
  // Offers the full window to the write callback and moves the window on to the next slot;
  // the callback's result.
  unsigned FlushFull() noexcept;
  // Takes the next input byte into BitBuf (a filler byte once the input has ended).
  void FetchByte() noexcept;
  // When the input buffer is used up and the input has not ended, asks the read callback for
  // more, into the other half of the buffer.
  void ReadInput() noexcept;
  // Moves the whole unused bytes in BitBuf that came from this input buffer back to it.
  void GiveBack() noexcept;

  // Takes the next n bytes of the input buffer (stored data) to hand on from there, and hands on
  // the whole windows of them that are at hand; the write callback's result. The window must be
  // empty (Out at Window) unless Direct.
  unsigned HandStored(unsigned n) noexcept;
  // Whether a stretch of stored data handed on has no room for another piece.
  bool PiecesFull() const { return PieceCount == MaxPieces || WaitingCount == MaxPieces; }
  void KeepWritten(const uint8_t* data, unsigned n) noexcept;
  // Ends a stretch of stored data handed on: the window is made of the last window handed on, in
  // the next slot, with the bytes still waiting in it.
  void MakeWindow() noexcept;
};

constexpr unsigned FastInputMargin = 16;
// Bytes after the window's end that the word copies of a match may write over (at most 31 past
// the match's end), so that a match ending within the window needs no room after it.
constexpr unsigned WindowSlack = 32;
// Rounds of the window in one allocation: the history copy is made once in so many rounds.
constexpr unsigned RoundSlots = 8;

// The whole-word refill of the fast loops: the next 8 input bytes go in above the valid bits,
// and the whole bytes that fit are kept, so that afterwards 56..63 bits are valid and the bits
// above them are the next stream bits (which a later refill puts in again, unchanged). Reads 8
// bytes at `in`, and moves it on by at most 7.
inline void RefillWord(uint64_t& bitBuf, unsigned& bitCount, const uint8_t*& in) {
  bitBuf |= Load64(in) << bitCount;
  in += (bitCount ^ 63) >> 3;  // 63 - bitCount, as bitCount <= 63
  bitCount |= 56;
}

// Decodes blocks until the final one is done or one fails; the result of INFL_READDATA step 7
// before the last flush.
unsigned DecodeBlocks(Stream& s) noexcept;

// INFL_READDATA's frame with the working state set up by `prepare` (when given) before the
// first block, and `finish` (when given) called with DecodeBlocks' result before the last flush.
struct ReadDataHooks {
  void (*Prepare)(Stream&, void* context) noexcept = nullptr;
  void (*Finish)(Stream&, unsigned result, void* context) noexcept = nullptr;
  void* Context = nullptr;
};
unsigned ReadData(INFL_RECORD* record, const ReadDataHooks* hooks) noexcept;

#ifdef KESTRANE_TEST_HOOKS
// Test builds only: the code loops compiled without BMI2 run on the calling thread even where
// the processor has it, so that both compilations are tested on one machine.
void UsePlainLoops(bool plain) noexcept;
// Test builds only: how many step tables were built on the calling thread so far; and every
// dynamic block whose root fits takes one, however long it is and whatever its code predicts,
// with the step loop's two copies by turns (the branch-free one when the count is even).
unsigned StepTablesBuilt() noexcept;
void UseStepsAlways(bool always) noexcept;
// Test builds only: how many pair tables were built on the calling thread so far; and every
// dynamic block without a step table whose root fits takes one.
unsigned PairTablesBuilt() noexcept;
void UsePairsAlways(bool always) noexcept;
#endif

}  // namespace kestrane
