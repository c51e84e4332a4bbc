// One zlib stream that fills the rest of a chunk (iCCP, compressed iTXt): the zlib header
// check, the inflate run through kestrane with a cap on what it may give, the left-over count
// and the Adler-32 behind the stream, with the messages of the zTXt check.
#pragma once
#include <cstdint>
#include <functional>

namespace quillet {

class CheckContext;
class tChunk;

// Takes each piece of decompressed data; false stops the inflation (the sink has had enough).
using InflateSink = std::function<bool(const uint8_t* data, uint16_t count)>;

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
InflateOutcome InflateChunkRest(CheckContext& ctx, tChunk& chunk, uint16_t& result, int64_t cap,
                                const char* what, const InflateSink& sink,
                                const std::function<void()>& streamEnded = {});

}  // namespace quillet
