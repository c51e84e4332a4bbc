// One run of the inflate library over the deflate data of one zlib stream, for every check that
// decompresses: the image data, zTXt, and the chunks of the PNG Third Edition mode (fdAT
// frames, iCCP profiles, compressed iTXt).
//
// How to use it: derive from InflateRun, implement Read (the compressed bytes after the
// two-byte zlib header, as many as asked for or fewer at the end, 0 when there are none left),
// Write (the decompressed bytes, in order; false stops the decoder when the caller has seen
// enough) and Report (where a message of the run goes), then
// call Run once and the Report... functions in the order the chunk's log shows them:
//
//   ReportResult    "inflate successful", "Inflate: invalid data (errorcode N)." or
//                   "Inflate: invalid data (N bytes left)."; past the cap its own error
//   ReportSize      "N bytes decompressed"
//   (the caller's own findings on the output, e.g. the size the image needs)
//   ReportAdler     "Adler32 check ok (X)." or "Adler32 check fails (computed: X, stored: Y)."
//
// The run owns the control record set-up, the running Adler-32 and size of the output, the cap
// and the failure protocol of the callbacks: an exception thrown by Read or Write (no memory to
// store a message) must not cross the library, so it is held, the decoder is stopped, and Run
// throws it again once the library has returned. The check run then ends as it does whenever
// memory runs out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "engine/Chunk.h"
#include "zlibcheck/Adler32.h"

struct INFL_RECORD;

namespace quillet {

class CheckContext;

class InflateRun {
 public:
  explicit InflateRun(CheckContext& ctx) : ctx_(ctx) {}
  InflateRun(const InflateRun&) = delete;
  InflateRun& operator=(const InflateRun&) = delete;
  virtual ~InflateRun() = default;

  // Decompressed bytes this stream may have (0: no limit). Past it the decoder is stopped, the
  // bytes beyond are neither written nor summed, and ReportResult says so ("The ICC profile
  // decompresses to more than N bytes, ..." with What); a chunk that is a decompression bomb is
  // then one error, and the check goes on.
  int64_t Cap = 0;
  const char* What = "data";
  // In the PNG Third Edition mode, bytes after the end of the stream are a warning that counts
  // them ("N bytes after the end of the compressed data.") instead of "invalid data".
  bool TrailingIsWarning = false;

  // Runs the decoder over the whole stream (the record is zeroed and set up first).
  void Run();

  // The size of the reads Run asks Read for, the last one shorter.
  static constexpr uint16_t ReadSize = 65528;

  // The deflate data held in memory instead of read, decoded on up to Threads threads.
  struct Buffer {
    const uint8_t* Data = nullptr;
    uint64_t Size = 0;
    unsigned Threads = 1;  // the calling one included
    const uint64_t* Starts = nullptr;  // offsets in Data where a block is expected to begin
    uint32_t StartCount = 0;
    uint32_t Flags = 0;    // INFL_SPLIT_..., for tests
    uint64_t PieceSize = 0;
  };
  // Decodes `buffer` with exactly the results Run gives when Read delivers the same bytes: code,
  // size, Adler-32, LeftOver and LeftBytes. Write is called on this thread, in order, in runs of
  // any length. Returns the count of bytes Read would have delivered. Only for a run without a
  // cap whose Write never stops: the place where either ends the reading depends on the reads.
  uint64_t RunBuffer(const Buffer& buffer);

  // --- after Run ---
  uint16_t Code() const { return code_; }  // the library's result (INFL_OK ... INFL_INPUT_ENDED)
  bool CapReached() const { return capReached_; }
  bool Stopped() const { return stopped_; }  // Write asked to stop
  uint32_t Adler() const { return adler_; }
  int64_t Size() const { return size_; }
  // The size as the classic checks count it, in 32 bits that wrap (a stream of 4 GiB and more
  // counts from 0 again); the same as Size below the caps of the Third Edition checks.
  int32_t Size32() const { return static_cast<int32_t>(static_cast<uint32_t>(size_)); }
  // The library's InCount after the call: input bytes after the end of the deflate data that it
  // fetched but did not use (0 after INFL_INPUT_ENDED); a caller that holds unread input of its
  // own adds it here before ReportResult.
  int32_t LeftOver = 0;
  // The first min(LeftOver, 4) of them (only those the library fetched).
  uint8_t LeftBytes[4] = {0, 0, 0, 0};

  // The cap's error alone (ReportResult gives it too).
  void ReportCap();
  // `allowance`: left-over bytes that belong to the stream itself (its Adler-32 when the source
  // delivers it with the data); only more than that is "left".
  void ReportResult(int32_t allowance);
  void ReportSize();
  void ReportAdler(uint32_t stored);

 protected:
  virtual uint16_t Read(uint8_t* out, uint16_t wanted) = 0;
  virtual bool Write(const uint8_t* data, uint16_t count) = 0;
  virtual void Report(Severity severity, std::string_view text) = 0;

  CheckContext& ctx_;

 private:
  static uint16_t ReadProc(INFL_RECORD* record) noexcept;
  static uint16_t WriteProc(INFL_RECORD* record) noexcept;
  static uint16_t OutputProc(void* user, const uint8_t* data, std::size_t count) noexcept;
  void Begin();

  std::exception_ptr failure_;
  uint16_t code_ = 0;
  bool capReached_ = false;
  bool stopped_ = false;
  uint32_t adler_ = AdlerStart;
  int64_t size_ = 0;
};

}  // namespace quillet
