// Streamed output is the buffered output: quiet, JSON and text (with or without its log) hand the
// rows out while the check runs (and keep none), and what comes out is byte for byte what a view
// that keeps every row gives, for files whose records get messages after their walk (IDAT hints,
// the image data analysis on the first IDAT run, the missing IEND) as for the rest.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/Output.h"
#include "cli/Stdout.h"
#include "engine/MessageCatalogue.h"
#include "report/Text.h"
#include "tests/cli/CliHarness.h"
#include "tests/support/ZlibData.h"

namespace quillet::cli::test {
namespace {

using quillet::test::Bytes;
using quillet::test::Cat;
using quillet::test::PngBuilder;
using quillet::test::Str;
using quillet::test::TempFile;
using quillet::test::ZlibData;

Bytes Zlib(const Bytes& raw) { return ZlibData(raw, 9); }

// A 4 x 4 grey image whose compressed data is cut into IDAT chunks of `piece` bytes.
PngBuilder& SplitIdat(PngBuilder& b, std::size_t piece) {
  const Bytes data = Zlib(Bytes(4 * 5, 0));
  for (std::size_t at = 0; at < data.size(); at += piece)
    b.Chunk("IDAT", Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                          data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + piece))));
  return b;
}

struct StreamCase {
  const char* Shows;
  Bytes File;
};

std::vector<StreamCase> Cases() {
  auto grey = [] { return PngBuilder().Signature().Ihdr(4, 4, 8, 0); };
  std::vector<StreamCase> cases;
  {
    PngBuilder b = grey();
    cases.push_back({"OneByteIdatChunks", SplitIdat(b, 1).Iend().Get()});
  }
  {
    PngBuilder b = grey();
    SplitIdat(b, 3).Chunk("tEXt", Str(std::string("A") + '\0' + "after")).Iend();
    cases.push_back({"TextAfterTheImageData", b.Get()});
  }
  {
    // IDAT, an unknown chunk, IDAT: one run for the walker, the reading stops at the unknown one.
    PngBuilder b = grey();
    const Bytes data = Zlib(Bytes(4 * 5, 0));
    b.Chunk("IDAT", Bytes(data.begin(), data.begin() + 4)).Chunk("quIx", Bytes(3, 1));
    b.Chunk("IDAT", Bytes(data.begin() + 4, data.end())).Iend();
    cases.push_back({"UnknownChunkInsideTheRun", b.Get()});
  }
  {
    // Two runs: the second analysis decodes the first run again and reports on it once more.
    PngBuilder b = grey();
    SplitIdat(b, 5).Chunk("tEXt", Str(std::string("B") + '\0' + "between"));
    SplitIdat(b, 7).Chunk("tIME", Bytes{7, 0xE6, 12, 24, 1, 2, 3}).Iend();
    cases.push_back({"TwoIdatRuns", b.Get()});
  }
  {
    PngBuilder b = grey();
    cases.push_back({"NoIend", SplitIdat(b, 4).Get()});
  }
  {
    PngBuilder b = grey();
    cases.push_back({"Truncated", SplitIdat(b, 2).Iend().Truncate(20).Get()});
  }
  {
    PngBuilder b = grey();
    for (int i = 0; i < 300; ++i) b.Chunk("abCd", Bytes(static_cast<std::size_t>(i % 5), 0x1B));
    cases.push_back({"ManyUnknownChunksAndControlBytes", SplitIdat(b, 9).Iend().Get()});
  }
  {
    // After the end: chunks, another IDAT run with its hints, a broken chunk, bytes that are
    // no chunk: rows handed out ahead of the first run's, put back in order.
    PngBuilder b = grey();
    SplitIdat(b, 3).Iend();
    for (int i = 0; i < 40; ++i) b.Chunk("tEXt", Str(std::string("C") + '\0' + std::to_string(i)));
    SplitIdat(b, 6).Chunk("tEXt", Bytes{0x41});
    Bytes file = b.Get();
    for (int i = 0; i < 300; ++i) file.push_back(static_cast<uint8_t>(i * 7));
    cases.push_back({"JunkAfterTheEnd", file});
  }
  {
    // An animation: the frame's records wait for its end (in the Third Edition mode).
    PngBuilder b = grey();
    b.Chunk("acTL", Bytes{0, 0, 0, 2, 0, 0, 0, 0});
    b.Chunk("fcTL", Bytes{0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0});
    SplitIdat(b, 5);
    const Bytes data = Zlib(Bytes(4 * 5, 0));
    Bytes fdat(4 + data.size(), 0);  // sequence number 2, then the frame's data
    fdat[3] = 2;
    std::copy(data.begin(), data.end(), fdat.begin() + 4);
    b.Chunk("fcTL", Bytes{0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0});
    b.Chunk("fdAT", fdat).Chunk("tEXt", Str(std::string("D") + '\0' + "after")).Iend();
    cases.push_back({"Animation", b.Get()});
  }
  {
    // A zlib header that fails its check, read over one-byte chunks: the header's findings land
    // on the run's second chunk, whose record a quiet check no longer keeps.
    PngBuilder b = grey();
    Bytes data = Zlib(Bytes(4 * 5, 0));
    data[1] ^= 0x1F;
    for (uint8_t byte : data) b.Chunk("IDAT", Bytes{byte});
    cases.push_back({"BadZlibHeaderInOneByteChunks", b.Iend().Get()});
  }
  {
    // The decoder stops at a broken stored block while the reader is inside a long chunk in the
    // middle of the run (it reads ahead in 64 KiB pieces): the findings land there, after chunks
    // of one byte and before more of them, so every part's data position must be right.
    PngBuilder b = PngBuilder().Signature().Ihdr(300, 300, 8, 0);
    Bytes data = ZlibData(Bytes(301 * 300, 0x5A), 0);
    data[5] ^= 0xFF;  // the first block's NLEN no longer complements LEN
    const std::size_t longFrom = 40, longTo = data.size() - 20;
    for (std::size_t at = 0; at < longFrom; ++at) b.Chunk("IDAT", Bytes{data[at]});
    b.Chunk("IDAT", Bytes(data.begin() + static_cast<std::ptrdiff_t>(longFrom), data.begin() + static_cast<std::ptrdiff_t>(longTo)));
    for (std::size_t at = longTo; at < data.size(); ++at) b.Chunk("IDAT", Bytes{data[at]});
    cases.push_back({"ReadingStopsInsideTheRun", b.Iend().Get()});
  }
  {
    // Chunks of the run that the walk has something to say about (a failed CRC, an empty chunk)
    // among plain ones, and a second run that has the first one read again.
    PngBuilder b = grey();
    const Bytes data = Zlib(Bytes(4 * 5, 0));
    for (std::size_t at = 0; at < data.size(); ++at) {
      if (at == 3) b.Chunk("IDAT");
      if (at == 5)
        b.ChunkBadCrc("IDAT", Bytes{data[at]});
      else
        b.Chunk("IDAT", Bytes{data[at]});
    }
    SplitIdat(b.Chunk("tEXt", Str(std::string("G") + '\0' + "between")), 2).Iend();
    cases.push_back({"OddChunksInsideTheRun", b.Get()});
  }
  cases.push_back({"SignatureOnly", PngBuilder().Signature().Get()});
  cases.push_back({"NotPng", Str("GIF89a")});
  return cases;
}

RegionalSettings FixedRegional() {
  RegionalSettings regional;
  regional.ShortDate = [](const LocalDateTime&) { return std::string("D"); };
  regional.LongTime = [](const LocalDateTime&) { return std::string("T"); };
  return regional;
}

// The check with a view that keeps its rows, or with one that streams them (to `direct` while
// the check runs, or into the run when `direct` is null).
std::unique_ptr<FileRun> CheckWith(const std::string& path, const OutputOptions& options, bool stream, std::string* direct,
                             CheckContext* reuse = nullptr) {
  RunSetUp setUp;
  if (stream)
    setUp = [&options, direct](FileRun& run) {
      StreamRows(run, options, direct != nullptr ? TextSink([direct](std::string_view t) { *direct += t; }) : TextSink());
    };
  return CheckOneFile(path, nullptr, FixedRegional(), reuse, setUp);
}

std::string Written(const FileRun& run, const OutputOptions& options) {
  std::string out;
  WriteFile(run, options, [&out](std::string_view t) { out += t; }, [](std::string_view) {});
  return out;
}

TEST(CliStreaming, StreamedOutputIsTheBufferedOutput) {
  OutputOptions json;
  json.Format = OutputFormat::Json;
  OutputOptions quiet;
  quiet.Format = OutputFormat::Quiet;
  OutputOptions noLog;
  noLog.ShowLog = false;
  OutputOptions log;  // the whole log
  OutputOptions errorsLog, warningsLog;
  errorsLog.LogMask = MaskErrorsOnly;
  warningsLog.LogMask = MaskWarningsOnly;
  for (bool png3 : {false, true}) {
    CheckContext reused, buffering, other;
    reused.Png3 = buffering.Png3 = other.Png3 = png3;
    for (const StreamCase& c : Cases()) {
      SCOPED_TRACE(std::string(c.Shows) + (png3 ? " in the Third Edition mode" : ""));
      TempFile file(c.File);
      for (const OutputOptions* options : {&json, &quiet, &noLog, &log, &errorsLog, &warningsLog}) {
        ASSERT_TRUE(StreamsRows(*options));
        const std::string buffered = Written(*CheckWith(file.Path(), *options, false, nullptr, &buffering), *options);
        std::string direct;
        auto run = CheckWith(file.Path(), *options, true, &direct, &reused);
        EXPECT_EQ(run->View.Record(1), nullptr);  // every row was handed out
        direct += Written(*run, *options);
        EXPECT_EQ(direct, buffered);
        EXPECT_EQ(Written(*CheckWith(file.Path(), *options, true, nullptr, &other), *options), buffered);
      }
    }
  }
}

// Rows that are written out go as soon as they are final: those after the first IDAT run (and
// the chunk that ends it) while the run waits for the end of the check, each once.
TEST(CliStreaming, RowsAfterTheFirstRunGoOutWhileItWaits) {
  PngBuilder b = PngBuilder().Signature().Ihdr(4, 4, 8, 0);
  SplitIdat(b, 4).Chunk("tEXt", Str(std::string("E") + '\0' + "ends the run"));
  for (int i = 0; i < 100; ++i) b.Chunk("tEXt", Str(std::string("F") + '\0' + std::to_string(i)));
  TempFile file(b.Iend().Get());
  std::vector<int> order;
  const RunSetUp setUp = [&order](FileRun& run) {
    run.View.SetRowSink([&order](int row, const tChunk&, std::string_view) { order.push_back(row); },
                        CheckSink::Streaming::WhenFinal);
  };
  const auto run = CheckOneFile(file.Path(), nullptr, FixedRegional(), nullptr, setUp);
  const int idats = static_cast<int>((Zlib(Bytes(4 * 5, 0)).size() + 3) / 4);
  const int closing = 2 + idats, last = closing + 101;
  ASSERT_EQ(static_cast<int>(run->View.RowCount()) - 1, last);
  // IHDR; the rows after the run's end up to the last, which waits for the end (a missing IEND
  // would go there); the run with its end, in order; the last.
  std::vector<int> expected{1};
  for (int row = closing + 1; row < last; ++row) expected.push_back(row);
  for (int row = 2; row <= closing; ++row) expected.push_back(row);
  expected.push_back(last);
  EXPECT_EQ(order, expected);
}

// The chunk objects are written without the JSON library; they are the library's bytes.
TEST(CliStreaming, ChunkObjectsAreWhatTheJsonLibraryWrites) {
  std::string everyByte;
  for (int b = 1; b < 256; ++b) everyByte += static_cast<char>(b);
  const Bytes file = PngBuilder().Signature().Chunk("t\x7F\xC9t", Str(std::string("K") + '\0' + everyByte)).Chunk("tEXt", Str(std::string("K") + '\0' + everyByte)).Iend().Get();
  TempFile tmp(file);
  auto run = CheckWith(tmp.Path(), OutputOptions{}, false, nullptr);
  using Json = nlohmann::ordered_json;
  Json chunks = Json::array();
  for (std::size_t row = 1; row < run->View.RowCount(); ++row) {
    const tChunk& c = *run->View.Record(row);
    Json messages = Json::array();
    bool anyError = false;
    for (const Message& m : c.Messages) {
      messages.push_back(Json{{"severity", m.Severity}, {"code", std::string(MessageCode(m))}, {"text", Latin1ToUtf8(m.Text)}});
      anyError = anyError || m.Severity == SevError;
    }
    Json chunk;
    chunk["number"] = c.Number;
    chunk["type"] = Latin1ToUtf8(TypeText(c));
    chunk["length"] = c.Length;
    chunk["offset"] = c.DataPos - 8;
    chunk["crc_ok"] = c.CrcMatched();
    chunk["worst"] = c.WorstSeverity();
    chunk["ok"] = c.CrcMatched() && !anyError;
    chunk["contents"] = Latin1ToUtf8(run->View.Contents(row));
    chunk["messages"] = std::move(messages);
    chunks.push_back(std::move(chunk));
  }
  const std::string expected = EscapeJsonControls(chunks.dump(-1, ' ', false, Json::error_handler_t::replace));
  const std::string line = RenderJson(*run);
  const std::size_t begin = line.find("\"chunks\":") + 9;
  const std::size_t end = line.find(",\"error_count\":");
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(line.substr(begin, end - begin), expected);
}

// The program itself, one file after another and eight at once, against the buffered output.
TEST(CliStreaming, ProgramOutputWithOneAndEightJobs) {
  std::vector<std::unique_ptr<TempFile>> files;
  std::vector<std::string> names;
  for (const StreamCase& c : Cases()) {
    files.push_back(std::make_unique<TempFile>(c.File, std::string(c.Shows) + ".png"));
    names.push_back(files.back()->Path());
  }
  const std::filesystem::path suite = std::filesystem::path(QUILLET_CORPUS_DIR) / "pngsuite";
  ASSERT_TRUE(std::filesystem::is_directory(suite)) << "no corpus at " << suite << " (set QUILLET_CORPUS_DIR)";
  std::vector<std::string> more;
  for (const auto& entry : std::filesystem::directory_iterator(suite))
    if (entry.path().extension() == ".png") more.push_back(entry.path().string());
  std::sort(more.begin(), more.end());
  names.insert(names.end(), more.begin(), more.end());
  OutputOptions json;
  json.Format = OutputFormat::Json;
  OutputOptions quiet;
  quiet.Format = OutputFormat::Quiet;
  std::string bufferedJson, bufferedQuiet;
  for (const std::string& name : names) {
    bufferedJson += Written(*CheckWith(name, json, false, nullptr), json);
    bufferedQuiet += Written(*CheckWith(name, quiet, false, nullptr), quiet);
  }
  std::string noLogOneByOne;
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(jobs);
    auto run = [&](const char* format) {
      std::vector<std::string> args = {format, "--jobs", jobs};
      args.insert(args.end(), names.begin(), names.end());
      return RunCli(args);
    };
    const CliResult j = run("--json");
    EXPECT_EQ(j.Out, bufferedJson);
    EXPECT_EQ(j.Status, 2);  // the truncated file
    EXPECT_EQ(run("-q").Out, bufferedQuiet);
    // Text without log: its dates follow the locale, so the two job counts are compared.
    const std::string noLog = run("--log=none").Out;
    if (noLogOneByOne.empty())
      noLogOneByOne = noLog;
    else
      EXPECT_EQ(noLog, noLogOneByOne);
  }
}

// The JSON line of a file of a million chunks is hundreds of megabytes: the whole-line output
// writes a line longer than its block as it comes instead of holding it (and searching it for
// its end) until the line is complete.
TEST(CliStreaming, ALineLongerThanTheBlockGoesOutAsItComes) {
  TempFile file(Bytes{});
  const int fd = ::open(file.Path().c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  {
    LineOutput out(fd, std::size_t{1} << 16);
    ASSERT_TRUE(out.Write("first line\n"));
    const std::string piece(1000, 'x');
    for (int i = 0; i < 4000; ++i) ASSERT_TRUE(out.Write(piece));
    EXPECT_GT(std::filesystem::file_size(file.Path()), std::size_t{3900000});  // before its end came
    ASSERT_TRUE(out.Write("\nlast"));
    ASSERT_TRUE(out.Flush(true));
  }
  ::close(fd);
  EXPECT_EQ(std::filesystem::file_size(file.Path()), 11u + 4000000u + 5u);
}

}  // namespace
}  // namespace quillet::cli::test
