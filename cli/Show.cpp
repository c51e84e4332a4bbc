/*
 * Picks out of a check's streamed rows what a palette or text listing needs, and prints that
 * alone. The row sink fills the run's ShowFacts: for a palette only its place and length, for text
 * chunks the finished lines. The palette's bytes are fetched in a second step, which needs the
 * place the sink noted, and the rendering then works from the facts without touching the file.
 */
#include "cli/Show.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/CheckOneFile.h"
#include "engine/Format.h"
#include "engine/MessageCatalogue.h"
#include "report/Text.h"

namespace quillet::cli {

void StreamShow(FileRun& run) {
  // The sink keeps this pointer, so the run must stay at its address for as long as rows can
  // arrive.
  FileRun* r = &run;
  run.View.SetRowSink([r](int row, const tChunk& record, std::string_view) {
    ShowFacts& f = r->Show;
    const std::string type = TypeText(record);
    // The first PLTE row to arrive wins; a later one finds PaletteAt set and changes nothing.
    if (type == "PLTE" && f.PaletteAt < 0 && record.Length >= 0) {
      f.PaletteAt = record.DataPos;
      f.PaletteLength = record.Length;
      f.PaletteChunk = record.Number;
    }
    if (type != "tEXt" && type != "zTXt" && type != "iTXt") return;
    // The keyword and the lines as the log shows them, told apart by their codes.
    std::string keyword;
    std::vector<std::string> lines;
    for (const Message& m : record.Messages) {
      const std::string_view code = MessageCode(m);
      if (code == "text-keyword") keyword = std::string(m.Text);
      if (code == "itxt-keyword") keyword = std::string(m.Text.substr(std::strlen("keyword: ")));
      if (code == "text-line") lines.push_back("  " + DisplayText(m.Text));
    }
    // The classic rules do not read iTXt: it is listed, its text is not.
    const bool unread = type == "iTXt" && keyword.empty() && lines.empty();
    // The heading goes in front only now, because the keyword is known only after all messages
    // were walked.
    lines.insert(lines.begin(), type + " chunk #" + Dec(record.Number) + (keyword.empty() ? "" : " " + DisplayText(keyword)) +
                                    (unread ? " (its text is read in the PNG Third Edition mode)" : ":"));
    f.Texts.emplace_back(row, std::move(lines));
  }, CheckSink::Streaming::WhenFinal);
}

void ReadShownPalette(FileRun& run, const std::vector<uint8_t>* bytes) {
  ShowFacts& f = run.Show;
  if (f.PaletteAt < 0) return;
  // At most 256 entries are shown; the length may be anything a file says.
  const std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(std::max(f.PaletteLength, 0)), 768) / 3 * 3;
  const auto at = static_cast<std::size_t>(f.PaletteAt);
  if (bytes != nullptr) {
    // An offset at or past the end leaves the palette empty, and a chunk cut short gives the bytes
    // that are there.
    if (at < bytes->size()) f.Palette.assign(bytes->begin() + static_cast<std::ptrdiff_t>(at),
                                             bytes->begin() + static_cast<std::ptrdiff_t>(std::min(bytes->size(), at + want)));
  } else if (std::FILE* file = std::fopen(run.View.Name.c_str(), "rb")) {
    f.Palette.resize(want);
    const bool placed = std::fseek(file, static_cast<long>(f.PaletteAt), SEEK_SET) == 0;
    // Shrinks to what was really read, so no zero bytes left by the first resize pass for colours.
    f.Palette.resize(placed ? std::fread(f.Palette.data(), 1, want, file) : 0);
    std::fclose(file);
  }
  // A short read can end inside an entry: 8 bytes become 6, two whole colours.
  f.Palette.resize(f.Palette.size() / 3 * 3);
}

std::string RenderShow(const FileRun& run, ShowKind kind) {
  const ShowFacts& f = run.Show;
  std::string out = DisplayName(run.View.Name) + ":";
  // The fatal text stands alone only when nothing was gathered; a check that stopped after a PLTE
  // or text chunk still shows it.
  if (!run.Result.Completed && f.PaletteAt < 0 && f.Texts.empty()) return out + " " + DisplayText(run.Result.FatalText) + "\n";
  if (kind == ShowKind::Palette) {
    if (f.PaletteAt < 0) return out + " no PLTE chunk\n";
    const std::size_t entries = f.Palette.size() / 3;
    out += " PLTE chunk #" + Dec(f.PaletteChunk) + ", " + Dec(static_cast<int64_t>(entries)) + (entries == 1 ? " entry\n" : " entries\n");
    for (std::size_t i = 0; i < entries; ++i) {
      const uint8_t* c = &f.Palette[3 * i];
      char line[64];
      std::snprintf(line, sizeof line, "  %3zu: (%3u,%3u,%3u) = #%02X%02X%02X\n", i, c[0], c[1], c[2], c[0], c[1], c[2]);
      out += line;
    }
    if (f.Palette.size() < static_cast<std::size_t>(std::max(f.PaletteLength, 0))) out += "  (the rest of the chunk could not be read)\n";
    return out;
  }
  if (f.Texts.empty()) return out + " no text chunks\n";
  out += "\n";
  std::vector<std::pair<int, std::vector<std::string>>> texts = f.Texts;
  // Sorts a copy, as the run is const; lists with the same row number keep their order of arrival.
  std::stable_sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [row, lines] : texts)
    for (const std::string& line : lines) out += line + "\n";
  return out;
}

}  // namespace quillet::cli
