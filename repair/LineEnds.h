// Line ends converted by a transfer in text mode, recognised by the signature (whose CR LF and
// LF bytes are there to show it) and reversed chunk by chunk, each chunk confirmed by its CRC.
//
// CR LF made LF: every LF of the file may have been CR LF, so a chunk is restored by inserting a
// CR before some of its LFs. LF made CR LF: where every LF was converted the reversal is
// unique (each CR LF was LF); where only lone LFs were (unix2dos), each CR LF may have been
// either. A chunk's restoration is the one with the fewest changes from the likelier reading
// whose CRC passes; two at that count make it ambiguous, and the search is bounded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillet::repair {

enum class LineEndChange : uint8_t {
  None,
  CrLfToLf,       // 89 50 4E 47 0A 1A 0A
  LoneLfToCrLf,   // 89 50 4E 47 0D 0A 1A 0D 0A
  EveryLfToCrLf,  // 89 50 4E 47 0D 0D 0A 1A 0D 0A
};

// What the first bytes show.
LineEndChange DetectLineEnds(const uint8_t* data, std::size_t size);
std::string LineEndChangeText(LineEndChange change);
// The length of the signature as the change left it.
std::size_t ConvertedSignatureLength(LineEndChange change);

struct LineEndRestore {
  enum class Outcome : uint8_t { Confirmed, NotConfirmed, Ambiguous, TooManyWays };
  Outcome Result = Outcome::NotConfirmed;
  std::vector<uint8_t> Bytes;  // the restored file, when confirmed
  int64_t LineEnds = 0;        // line ends restored, the signature's included
  int32_t Chunks = 0;          // chunks confirmed by their CRC
  int64_t StopOffset = -1;     // where in the input restoring stopped, when not confirmed
};

// `budget` bounds the bytes the search may run through the CRC.
LineEndRestore RestoreLineEnds(const uint8_t* data, std::size_t size, LineEndChange change,
                               uint64_t budget = uint64_t{256} << 20);

}  // namespace quillet::repair
