// The image data analysis: runs after an IDAT run has ended.
#pragma once

namespace quillet {

class CheckContext;

// Re-reads the IDAT data of the run that just ended, reports on its records and restores the
// file position.
void AnalyseImageData(CheckContext& ctx);

}  // namespace quillet
