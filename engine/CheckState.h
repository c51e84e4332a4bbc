// The per-file state that the walker, the validators and the image data analysis share.
// Everything here is cleared at the start of each check run (ResetCheckState), so no report
// depends on a file checked before.
#pragma once
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Chunk.h"
#include "engine/ImageDataAhead.h"

namespace quillet {

class tChunk;
class InflateRun;

// Room for the known chunk types' Seen flags; the table of the known types (validators/
// KnownChunks.h) is checked against it when compiling.
constexpr int MaxKnownChunks = 48;

// A known chunk type by its place in the known-chunk table. Code names one with Known("IDAT"),
// which is resolved when compiling, so that a misspelt name cannot reach a run.
struct KnownType {
  uint8_t Index;
};

// The 13 data bytes of IHDR, decoded (Width and Height converted from big-endian).
struct ImageHeaderFields {
  int32_t Width = 0;
  int32_t Height = 0;
  uint8_t BitDepth = 0;
  uint8_t ColorType = 0;
  uint8_t CompressionMethod = 0;
  uint8_t FilterType = 0;
  uint8_t InterlaceType = 0;
};

// One interlace pass. FilterCounts of pass 1 count the rows by filter type over all passes
// (entries 0-4: filter types 0-4; entry 5: filter bytes above 4); those of other passes stay 0.
struct PassInfo {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BytesPerRow = 0;  // including the filter-type byte; 0 for an empty pass
  int64_t BytesPerRow64 = 0;  // the same in 64 bits, which never wrap (PNG Third Edition mode)
  std::array<int32_t, 6> FilterCounts{};
};

// The animation (APNG, PNG Third Edition mode).
struct ApngState {
  bool Animated = false;         // an acTL chunk came before the image data
  uint64_t NumFrames = 0;        // its num_frames
  int64_t FcTLCount = 0;         // fcTL chunks so far
  int64_t NextSequence = 0;      // the sequence number the next fcTL or fdAT chunk must have
  // The frame whose data are being collected: its fcTL chunk (null when none is open), size,
  // number and fdAT chunks so far.
  tChunk* FrameControl = nullptr;
  int32_t FrameWidth = 0;
  int32_t FrameHeight = 0;
  int64_t FrameNumber = 0;
  std::vector<std::pair<uint32_t, tChunk*>> FrameParts;  // sequence number and fdAT record
  bool Orphans = false;  // the last fcTL chunk gave no usable size: its fdAT chunks are not judged
  // An fcTL chunk before any acTL and image data: the acTL may still come before the image data,
  // so its verdict waits for the first IDAT chunk (or the end of the walk).
  tChunk* EarlyFrameControl = nullptr;
};

// One segment of an iDOT chunk: a run of rows whose image data starts a new part of the stream.
struct IdotSegment {
  uint32_t FirstRow = 0;
  uint32_t Rows = 0;
  uint32_t Offset = 0;         // from the start of the iDOT chunk (its length field) to its first IDAT chunk
  tChunk* FirstIdat = nullptr;  // that IDAT chunk, once the offsets have been checked
};

// The iDOT chunk (PNG Third Edition mode): its segments, judged once the walk has ended.
struct IdotState {
  tChunk* Chunk = nullptr;  // its record, kept open until then (RecordPinned)
  int64_t ChunkStart = 0;   // file offset of its length field
  std::vector<IdotSegment> Segments;
  bool RowsAddUp = false;
  // Every offset lands on its IDAT chunk and every segment decodes on its own: the segments may
  // be decoded in parallel.
  bool SegmentsUsable = false;
};

// The front of the file's first IDAT run once its records have gone. The image data analysis
// reads the run again whenever a later IDAT run ends, and a sink that streams must not hold a
// million records meanwhile:
// - a sink that wants only the totals has taken each row as soon as the walk was done with it;
//   the analysis needs of those chunks only where their data lie, and a record for a part that a
//   message lands on, made then (its row is gone: it starts empty);
// - a sink that writes the rows gets them at the end of the check; a chunk whose walk gave it
//   nothing but the lines every IDAT chunk gets (PlainTags, CRC ok) keeps its CRC, and its record
//   is written anew from that when a message lands on it or its row is handed out; any other
//   chunk's record is moved here whole.
// The data positions follow from the first one, as the chunks follow each other (each chunk's
// data starts 12 bytes after the end of the data before it).
struct RetiredIdatParts {
  int32_t FirstNumber = 0;   // the chunk number of part 0
  int64_t FirstDataPos = 0;  // its data position
  int64_t NextDataPos = 0;   // where the data of the next part to retire must start
  bool Closed = false;       // a part could not be retired: the rest of the run keeps its records
  bool KeepsRows = false;    // the rows wait for the end of the check
  std::array<uint8_t, MessageList::MaxTags> PlainTags{};  // KeepsRows: a plain chunk's messages
  std::size_t PlainTagCount = 0;
  std::deque<int32_t> Lengths;
  std::deque<uint32_t> Crcs;  // KeepsRows
  std::map<std::size_t, std::unique_ptr<tChunk>> Records;  // by part index

  std::size_t size() const { return Lengths.size(); }
  // The record of part `index` (< size()) for a message of the analysis; made when first asked.
  tChunk& Record(std::size_t index);
  // Writes a plain part's record, whose data start at `position`, into `record` (a new one).
  void WritePlainRecord(std::size_t index, int64_t position, tChunk& record) const;
};

struct CheckState {
  // --- engine ---
  int32_t ChunkCount = 0;
  int32_t ErrorCount = 0;
  int32_t WarningCount = 0;
  tChunk* FirstChunk = nullptr;  // chunk list in creation order; not owning
  tChunk* LastChunk = nullptr;
  std::string ContentsText;
  bool CurrentIsIdat = false;
  bool PreviousWasIdat = false;
  int OpenRun = -1;  // known-chunk entry of the run whose end-of-run hook is due, or -1
  std::array<bool, MaxKnownChunks> Seen{};  // by KnownType index: a chunk of that type was checked
  // The CRC register after the type bytes of the last chunk: a run of chunks of one type
  // computes it once.
  std::array<uint8_t, 4> CrcType{};
  uint32_t CrcAfterType = 0;
  bool CrcTypeKnown = false;

  // --- IHDR and image geometry ---
  ImageHeaderFields ImageHeader;
  uint8_t BytesPerPixel = 0;
  uint8_t PixelsPerByte = 0;
  uint8_t PassCount = 0;
  std::array<PassInfo, 7> Passes{};
  int32_t TotalRows = 0;
  int32_t ImageDataSize = 0;
  int64_t ImageDataSize64 = 0;  // the same in 64 bits (PNG Third Edition mode)

  bool MissingHeaderSaid = false;  // PNG Third Edition mode: "Missing IHDR chunk" was reported
  // Classic mode: the distinct chunk types of the file that only the PNG Third Edition mode
  // checks (sRGB, iCCP, acTL, ...), up to eight, in the order met; a front end may say so.
  std::vector<std::array<uint8_t, 4>> Png3OnlyTypes;

  // --- PLTE ---
  int32_t PaletteEntries = 0;

  // --- IDAT sequence ---
  tChunk* LastIdatChunk = nullptr;
  int32_t IdatCount = 0;
  RetiredIdatParts RetiredIdat;  // the first run's parts whose records have gone, in order

  // --- tRNS, bKGD ---
  std::array<uint16_t, 3> TransparentColor{};
  std::bitset<256> TransparentIndices;
  std::array<uint16_t, 3> BackgroundColor{};
  // The last tRNS / bKGD chunk held a whole grey level, RGB colour or (bKGD) palette index; a
  // short chunk names none, and the transparent-background check then has nothing to compare.
  bool TransparentColorKnown = false;
  bool BackgroundColorKnown = false;

  // --- tEXt, zTXt text state ---
  std::string TextLine;  // display line being built, up to 79 characters
  int32_t LineLength = 0;
  int32_t LongestLine = 0;
  bool TextHasZero = false;
  bool TextHasControl = false;
  bool TextEchoCut = false;  // the echo reached its memory budget: the rest is only counted

  // --- colour space (PNG Third Edition mode) ---
  // Which chunks giving the colour space were met (whatever their contents), for the rules
  // between them and for the gAMA warning of the image data. Set by their validators.
  bool SrgbSeen = false;
  bool IccpSeen = false;
  bool CicpSeen = false;
  bool MdcvSeen = false;
  bool ColourRulesDone = false;  // the presence rules, judged once at the first IDAT
  // The records those rules report on, kept open until they are judged: the second of iCCP and
  // sRGB, and the mDCV chunk.
  tChunk* SecondOfIccpSrgb = nullptr;
  tChunk* MdcvChunk = nullptr;
  // The stored gAMA value and cHRM values, when their chunk held them all: sRGB fixes both.
  int32_t StoredGamma = 0;
  bool StoredGammaKnown = false;
  std::array<int32_t, 8> StoredChromaticities{};
  bool StoredChromaticitiesKnown = false;

  // --- sPLT (PNG Third Edition mode) ---
  std::vector<std::string> PaletteNames;  // of the sPLT chunks so far, which must all differ

  // --- APNG (PNG Third Edition mode) ---
  ApngState Apng;

  // --- iDOT (PNG Third Edition mode) ---
  IdotState Idot;

  // --- decompression (image data and zTXt) ---
  tChunk* SourceChunk = nullptr;
  InflateRun* ActiveInflate = nullptr;  // the run whose callbacks the library is calling
  bool ImageDataReadWhole = false;  // the image stream was decoded from one buffer (ImageSplit)
  ImageDataAhead Ahead;             // the image data read ahead of the walk, if any
  bool ImageDataReadAhead = false;  // it was decoded where Ahead holds it
};

}  // namespace quillet
