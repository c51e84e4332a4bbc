// What most likely damaged a PNG file, named from the check's facts and the bytes: each finding
// has its kind, the chunk and byte range it concerns, and whether the bytes prove it (a CRC that
// passes once the damage is undone) or only suggest it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "repair/CheckFacts.h"
#include "repair/CrcSyndrome.h"
#include "repair/LineEnds.h"

namespace quillet::repair {

enum class Cause : uint8_t {
  CutOff,         // the file ends inside a chunk
  MissingIend,    // the file ends after a whole chunk, without IEND
  LineEnds,       // line ends converted by a transfer in text mode
  BitFlip,        // one flipped bit, located from the CRC
  CrcMismatch,    // a CRC fails and no single flipped bit explains it
  ZeroedBlock,    // a run of zero bytes where chunks should be
  RepeatedBlock,  // a run of one repeated byte, or a block repeated from the one before it
  TrailingData,   // bytes after IEND
  WrongLength,    // another length lines the chunk's CRC and the next chunk's type up
  BrokenHeader,   // bytes where a chunk header should be, and nothing else explains them
  Signature,      // the signature is damaged in another way
};

enum class Trailing : uint8_t { None, EarlierVersion, Png, Zip, Zeros, Other };

struct Finding {
  Cause Kind = Cause::CutOff;
  int32_t Chunk = 0;  // 1-based chunk number in the file's walk; 0 for none
  std::string ChunkType;
  int64_t Begin = 0, End = 0;  // byte range [Begin, End)
  bool Proven = false;
  std::string Text;  // one line for people, ISO-8859-1

  // BitFlip: the byte and bit (0 = least significant) to flip.
  int64_t BitByte = -1;
  int BitInByte = -1;
  // WrongLength: the length that lines up.
  int64_t GoodLength = -1;
  // CutOff: image rows still decodable, of all (all passes' rows for an interlaced image).
  int64_t RowsDecodable = -1, RowsTotal = -1;
  // TrailingData: what the bytes are; for an earlier version, where its first whole chunk is.
  Trailing TrailingKind = Trailing::None;
  int64_t EarlierChunkAt = -1;
  std::string TrailingName;  // "ZIP archive", "JPEG image", ...
  // LineEnds: the change seen, and how the restoration went.
  LineEndChange LineEnd = LineEndChange::None;
  LineEndRestore::Outcome LineEndOutcome = LineEndRestore::Outcome::NotConfirmed;
};

struct Diagnosis {
  std::vector<Finding> Findings;
  bool Empty() const { return Findings.empty(); }
};

std::string CauseName(Cause cause);
std::string TrailingName(Trailing kind);

// Diagnoses `size` bytes whose check gave `facts`. A check that found nothing wrong, of bytes
// that end with its IEND, costs nothing more.
Diagnosis Diagnose(const uint8_t* data, std::size_t size, const CheckFacts& facts,
                   uint64_t pictureMemory = uint64_t{1} << 30);

// The diagnosis as a JSON array of objects (kind, chunk, type, begin, end, proven, text, and the
// kind's own fields).
std::string DiagnosisJson(const Diagnosis& diagnosis);
// One line per finding, for the text output.
std::string DiagnosisText(const Diagnosis& diagnosis);

// The single-bit flip that makes the chunk at `chunk` (its length field) pass its CRC, as an
// offset into the chunk's bytes and a bit, or none when no single bit does, or more than one.
struct BitFix {
  int64_t Byte = -1;
  int Bit = -1;
};
bool FindBitFlip(const CrcSyndromeSolver& solver, const uint8_t* chunk, uint32_t length, BitFix& fix);

// A length for the chunk at `offset` whose CRC then passes and after which the next chunk's
// type (or the end of the bytes) follows; -1 when none does or more than one does.
int64_t FindGoodLength(const uint8_t* data, std::size_t size, std::size_t offset);

}  // namespace quillet::repair
