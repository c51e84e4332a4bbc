// --show=palette and --show=text: a palette's entries, or the text chunks' contents, alone (as
// pngcheck's -p and -t print them).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillet::cli {

struct FileRun;

enum class ShowKind : uint8_t { Palette, Text };

// What the output needs of a check, gathered while its rows stream past.
struct ShowFacts {
  int64_t PaletteAt = -1;    // file offset of the first PLTE chunk's data, -1 when none
  int32_t PaletteLength = 0;
  int32_t PaletteChunk = 0;  // its number
  std::vector<uint8_t> Palette;  // its bytes, read once the check is done
  // Each text chunk's heading and lines, by row (rows may come out of file order).
  std::vector<std::pair<int, std::vector<std::string>>> Texts;
};

// Makes the run's view hand its rows to the facts, keeping none.
void StreamShow(FileRun& run);
// Reads the palette's bytes of a run whose check found a PLTE chunk: from the file it checked, or
// from `bytes` when it checked bytes in memory.
void ReadShownPalette(FileRun& run, const std::vector<uint8_t>* bytes);
// The output of one file, with its line ends.
std::string RenderShow(const FileRun& run, ShowKind kind);

}  // namespace quillet::cli
