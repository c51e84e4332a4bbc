// The image data analysis: runs after an IDAT run has ended.
#pragma once
#include <cstdint>

struct INFL_RECORD;

namespace quillet {

class CheckContext;

// Re-reads the IDAT data of the file's first IDAT run, decompresses it and reports the zlib
// header, the decoder's result, the decompressed size, the Adler-32 and the filter statistics on
// the IDAT record where reading stopped. The file position is the same afterwards.
void AnalyseImageData(CheckContext& ctx);

// The two inflate callbacks of the analysis. The read callback delivers the data of consecutive
// IDAT chunks as one stream, starting at State.SourceChunk; the write callback sums, counts and
// scans the decompressed bytes without keeping them.
uint16_t ImageDataRead(INFL_RECORD* record);
uint16_t ImageDataWrite(INFL_RECORD* record);

}  // namespace quillet
