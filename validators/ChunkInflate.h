// One zlib stream that fills the rest of a chunk (iCCP, compressed iTXt): the zlib header
// check, the inflate run through kestrane with a cap on what it may give, the left-over count
// and the Adler-32 behind the stream, with the messages of the zTXt check.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/Chunk.h"
#include "zlibcheck/InflateRun.h"

namespace quillet {

class CheckContext;
class tChunk;

// Takes each piece of decompressed data; false stops the inflation (the sink has had enough).
using InflateSink = std::function<bool(const uint8_t* data, uint16_t count)>;

// The inflate run of a stream that fills the rest of a chunk less its last four bytes (the
// Adler-32), read through ReadData so that it passes the CRC; its messages go on the chunk.
class ChunkRestRun final : public InflateRun {
 public:
  ChunkRestRun(CheckContext& ctx, tChunk& chunk, Verdict& result, const InflateSink& sink)
      : InflateRun(ctx), chunk_(chunk), result_(result), sink_(sink) {
    TrailingIsWarning = Png3Mode();
  }

 protected:
  uint16_t Read(uint8_t* out, uint16_t wanted) override;
  bool Png3Mode() const;
  bool Write(const uint8_t* data, uint16_t count) override { return sink_(data, count); }
  void Report(Severity severity, std::string_view text) override;

 private:
  tChunk& chunk_;
  Verdict& result_;
  const InflateSink& sink_;
};

// Skips what the decoder did not read and takes the stored Adler-32, the chunk's last four
// bytes; false when a read failed.
bool ReadStoredAdler(CheckContext& ctx, tChunk& chunk, uint32_t& stored);

// The stored Adler-32 of a run over the chunk's rest. In the PNG Third Edition mode, where bytes
// after a complete stream are only a warning, it is the four bytes where the stream ends, or the
// chunk's last four when those match and these do not (spare bytes before the Adler-32);
// `fetched` is the library's left-over count, before the caller added the input it never asked
// for. Otherwise the chunk's last four. False when a read failed.
bool ReadStreamAdler(CheckContext& ctx, tChunk& chunk, const InflateRun& run, int32_t fetched, uint32_t& stored);

enum class InflateEnd {
  Done,     // the stream was inflated (well or not) and its Adler-32 compared
  Capped,   // more than `cap` bytes came out: inflation stopped, reported
  Stopped,  // the sink asked to stop
  Broken,   // too little data for a stream: reported, nothing inflated
  Stop,     // a read of the file failed: the check run must end
};

struct InflateOutcome {
  InflateEnd End = InflateEnd::Broken;
  int64_t Inflated = 0;  // bytes the sink was given
  bool Decoded = false;  // the stream decoded to its end (inflate result 0)
  bool Clean = false;    // ... and nothing left over, Adler-32 right
};

// Starts at the zlib header (CMF) of the chunk's remaining data; the stream's last four bytes
// are the chunk's last four. `what` names the data in the cap message ("ICC profile").
// `streamEnded`, when given, runs as soon as the decoder has returned, before the result
// messages: a text echo closes its last line there, as the zTXt echo does.
InflateOutcome InflateChunkRest(CheckContext& ctx, tChunk& chunk, Verdict& result, int64_t cap,
                                const char* what, const InflateSink& sink,
                                const std::function<void()>& streamEnded = {});

}  // namespace quillet
