// --oneline: one line per file, as pngcheck's users read it: the verdict, the image's size,
// color type, bit depth, interlace and compression, and for a broken file its first error with
// the chunk it is in.
#pragma once
#include <cstdint>
#include <string>

namespace quillet::cli {

struct FileRun;

// What the line needs of a check, gathered while it runs: rows stream past and are gone.
struct OneLineFacts {
  bool HeaderRead = false;  // the first chunk is IHDR
  uint32_t Width = 0, Height = 0;
  uint8_t BitDepth = 0, ColorType = 0, Interlace = 0;
  char DecimalSeparator = '.';
  // The first error message in file order, with its chunk; ErrorRow 0 when none.
  int ErrorRow = 0;
  std::string ErrorText;
  std::string ErrorType;
  int32_t ErrorNumber = 0;
  int64_t ErrorOffset = 0;
};

// Makes the run's view hand its rows to the facts, keeping none.
void StreamOneLine(FileRun& run);
// The line, with its line end; coloured for a terminal when `color`.
std::string RenderOneLine(const FileRun& run, bool color);

}  // namespace quillet::cli
