#include "cli/OneLine.h"

#include <cstring>

#include "cli/CheckOneFile.h"
#include "cli/Color.h"
#include "engine/Format.h"
#include "engine/PngFormat.h"
#include "report/Text.h"

namespace quillet::cli {

namespace {

// "16x16, 24-bit RGB, non-interlaced, 22.7%": bits per pixel as pngcheck counts them, and how
// much smaller the file is than the image's pixels (negative when it is larger).
std::string ImageFacts(const FileRun& run) {
  const OneLineFacts& f = run.OneLine;
  if (!f.HeaderRead) return "no image header";
  std::string text = Dec(f.Width) + "x" + Dec(f.Height);
  const png::ColorType* type = png::FindColorType(f.ColorType);
  if (type == nullptr) {
    text += ", color type " + Dec(f.ColorType) + ", bit depth " + Dec(f.BitDepth);
  } else {
    text += ", " + Dec(int{f.BitDepth} * type->Channels) + "-bit " + std::string(type->Name);
  }
  text += f.Interlace == 0 ? ", non-interlaced" : f.Interlace == 1 ? ", interlaced" : ", interlace method " + Dec(f.Interlace);
  const uint64_t bitsPerPixel = uint64_t{f.BitDepth} * (type != nullptr ? type->Channels : 1);
  const double pixels = static_cast<double>(f.Height) * static_cast<double>((uint64_t{f.Width} * bitsPerPixel + 7) / 8);
  if (pixels > 0 && run.FileSize > 0)
    text += ", " + Fixed(100.0 * (1.0 - static_cast<double>(run.FileSize) / pixels), 1, f.DecimalSeparator) + "%";
  return text;
}

std::string Count(int64_t n, const char* one, const char* many) { return Dec(n) + " " + (n == 1 ? one : many); }

}  // namespace

void StreamOneLine(FileRun& run) {
  FileRun* r = &run;
  // Rows come in file order, except that those after the first IDAT run come before the run's
  // own: the first error is the one of the lowest row.
  run.View.SetRowSink([r](int row, const tChunk& record, std::string_view) {
    OneLineFacts& f = r->OneLine;
    if (row == 1 && std::memcmp(record.ChunkType.data(), "IHDR", 4) == 0) f.HeaderRead = true;
    if (f.ErrorRow != 0 && row > f.ErrorRow) return;
    for (const Message& m : record.Messages) {
      if (m.Severity != SevError) continue;
      f.ErrorRow = row;
      f.ErrorText = std::string(m.Text);
      f.ErrorType = TypeText(record);
      f.ErrorNumber = record.Number;
      f.ErrorOffset = record.DataPos - 8;
      break;
    }
  }, CheckSink::Streaming::WhenFinal);
}

std::string RenderOneLine(const FileRun& run, bool color) {
  const OneLineFacts& f = run.OneLine;
  const bool ok = run.Result.Completed && run.ErrorCount == 0;
  std::string line;
  if (ok)
    line = "OK";
  else
    AppendPainted(line, Paint::Error, "ERROR", color);
  line += ": " + DisplayName(run.View.Name);
  if (run.Result.Stop == StopKind::CannotAccess || run.Result.Stop == StopKind::NotPng) {
    line += ": " + DisplayText(run.Result.FatalText);
    if (run.Result.Errno != 0) line += std::string(" (") + std::strerror(run.Result.Errno) + ")";
    return line + "\n";
  }
  std::string facts = ImageFacts(run);
  if (ok && run.WarningCount > 0) facts += ", " + Count(run.WarningCount, "warning", "warnings");
  line += " (" + facts + ")";
  if (f.ErrorRow != 0) {
    line += ": " + DisplayText(f.ErrorType) + " chunk #" + Dec(f.ErrorNumber) + " at offset " + Dec(f.ErrorOffset) + ": " +
            DisplayText(f.ErrorText);
    if (run.ErrorCount > 1) line += " (and " + Count(run.ErrorCount - 1, "more error", "more errors") + ")";
  }
  // The stop after the error that caused it, as a sentence of its own.
  if (!run.Result.Completed) line += (f.ErrorRow != 0 ? " " : ": ") + DisplayText(run.Result.FatalText);
  return line + "\n";
}

}  // namespace quillet::cli
