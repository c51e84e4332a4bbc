// The text, JSON and summary output of one checked file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "report/Text.h"
#include "engine/Format.h"
#include "tests/cli/CliHarness.h"

namespace quillet::cli::test {
namespace {

using json = nlohmann::ordered_json;
using quillet::test::Be32;
using quillet::test::ChunkCrc;
using quillet::test::PngBuilder;
using quillet::test::Str;

// The expected CRC is computed from type and data, as PNG defines it, so the cases need no CRC
// written by hand.
std::string CrcOk(std::string_view type, const Bytes& data) { return "CRC ok (" + Hex(ChunkCrc(type, data), 8) + ")."; }
// The stored value is the right CRC with its lowest bit flipped. This has to stay the same damage
// that ChunkBadCrc does, or the expected text no longer fits the file.
std::string CrcFails(std::string_view type, const Bytes& data) {
  const uint32_t crc = ChunkCrc(type, data);
  return "CRC fails (computed: " + Hex(crc, 8) + ", stored: " + Hex(crc ^ 1u, 8) + ").";
}
// The properties line is fixed, because PNG reads it from the case of the type's letters: small a
// is ancillary, small b private, and a small last letter safe to copy. Use it only with types that
// share the pattern of abCd.
std::vector<std::string> UnknownLines(int n, std::string_view type, const Bytes& data) {
  return {"*** Chunk #" + std::to_string(n) + ":",
          "chunk type \"" + std::string(type) + "\", length: " + std::to_string(data.size()) + " bytes",
          "properties: ancillary, private, safe to copy", "Unknown ancillary chunk."};
}
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kData = {1, 2, 3};

// Signature, a good unknown chunk, one with a bad CRC, a good one again; no IEND, which the last
// chunk reports.
Bytes ThreeChunks() {
  // A chunk takes 12 bytes beside its data, so these start at 8, 8 + 15 = 23 and 23 + 15 = 38, and
  // the file ends at 38 + 12 = 50. The sizes and offsets expected below rest on this; a change to
  // kData moves them.
  return PngBuilder().Signature().Chunk("abCd", kData).ChunkBadCrc("abCe", kData).Chunk("abCf", {}).Get();
}

// One row of the text test. Path and date differ from run to run, so they are not stored here but
// taken from the run itself. Name becomes part of the test's name, so it must be unique and made
// of letters, digits or underscores.
struct TextCase {
  const char* Name;
  Bytes File;
  OutputOptions Options;
  std::vector<std::string> Labels;  // Size, Errors, Warnings
  std::vector<std::string> Log;     // after the blank line; empty: no blank line either
};

OutputOptions LogMask(uint16_t mask) {
  OutputOptions o;
  o.LogMask = mask;
  return o;
}
OutputOptions Details(int n) {
  OutputOptions o;
  o.DetailsChunk = n;
  return o;
}
OutputOptions NoLog() {
  OutputOptions o;
  o.ShowLog = false;
  return o;
}

// The fixture is empty and only carries the parameter. GoogleTest lists its cases under
// Cli/CliTextOutput, while the plain TESTs below stand under CliTextOutput, so a filter for one of
// them does not select the other.
class CliTextOutput : public ::testing::TestWithParam<TextCase> {};

TEST_P(CliTextOutput, LabelsThenTheLogView) {
  const TextCase& c = GetParam();
  CheckedBytes checked = CheckCliBytes(c.File);
  const std::vector<std::string> lines = Lines(RenderText(*checked.Run, c.Options));
  std::vector<std::string> expected = {"File: " + checked.File->Path(), "Size: " + c.Labels[0], "",
                                       "Errors: " + c.Labels[1], "Warnings: " + c.Labels[2]};
  // The blank line belongs to the log: when the mask, the chunk number or ShowLog leaves nothing
  // to show, the output ends with the Warnings label.
  if (!c.Log.empty()) expected.emplace_back();
  expected.insert(expected.end(), c.Log.begin(), c.Log.end());
  // This has to stop the test on a difference, since lines[2] is read next and may not exist in a
  // shorter output.
  ASSERT_EQ(lines.size(), expected.size());
  EXPECT_TRUE(lines[2] == "Date: D" || lines[2] == "Date: D T") << lines[2];
  // The date is that of the temporary file, so only its form is checked, and the real line is then
  // copied into the expectation. The form without T is needed for a file written at midnight,
  // whose label has no time.
  expected[2] = lines[2];
  EXPECT_EQ(lines, expected);
}

// In ErrorsOnly chunk 1 vanishes with its heading, as it has no error, while chunks 2 and 3 keep
// the heading but lose their descriptive lines. WarningsOnly shows nothing because "Unknown
// ancillary chunk." is a notice, not a warning. WalkerStop is 8 + 15 + 12 = 35 bytes: its last
// chunk claims 100 bytes of data and has none. One error is counted there, and the fatal stop
// makes the label 2.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliTextOutput,
    ::testing::Values(
        TextCase{"SignatureOnly", PngBuilder().Signature().Get(), {}, {"8", "1", "0"},
                 {"*** Chunk #1:", "Error: Missing IEND chunk."}},
        // after a fatal stop the errors label is one more than the count and warnings is empty
        TextCase{"ThreeBytes", {0x89, 'P', 'N'}, {}, {"3", "1", ""}, {}},
        TextCase{"CompleteLog", ThreeChunks(), {}, {"50", "2", "0"},
                 Join({UnknownLines(1, "abCd", kData), {CrcOk("abCd", kData), "------------------"},
                       UnknownLines(2, "abCe", kData), {"Error: " + CrcFails("abCe", kData), "------------------"},
                       UnknownLines(3, "abCf", {}), {CrcOk("abCf", {}), "Error: Missing IEND chunk."}})},
        TextCase{"ErrorsOnly", ThreeChunks(), LogMask(MaskErrorsOnly), {"50", "2", "0"},
                 {"*** Chunk #2:", "Error: " + CrcFails("abCe", kData), "------------------", "*** Chunk #3:",
                  "Error: Missing IEND chunk."}},
        TextCase{"WarningsOnlyWithoutWarnings", ThreeChunks(), LogMask(MaskWarningsOnly), {"50", "2", "0"}, {}},
        TextCase{"ChunkDetails", ThreeChunks(), Details(3), {"50", "2", "0"},
                 Join({UnknownLines(3, "abCf", {}), {CrcOk("abCf", {}), "Error: Missing IEND chunk."}})},
        TextCase{"NoSuchChunk", ThreeChunks(), Details(4), {"50", "2", "0"}, {}},
        TextCase{"LogNone", ThreeChunks(), NoLog(), {"50", "2", "0"}, {}},
        // the walker stops at the second chunk: its row and messages are kept
        TextCase{"WalkerStop", PngBuilder().Signature().Chunk("abCd", kData).RawChunk(100, Str("efGh"), {}, 0).Get(),
                 LogMask(MaskErrorsWarnings), {"35", "2", ""},
                 {"*** Chunk #2:", "Error: Chunk length exceeds file size."}}),
    [](const auto& p) { return std::string(p.param.Name); });

TEST(CliTextOutput, GridTableDrawsCrcAndWorstAsWords) {
  CheckedBytes checked =
      CheckCliBytes(PngBuilder().Signature().Chunk("abCd", kData).ChunkBadCrc("abCe", {}).RawChunk(100, Str("efGh"), {}, 0).Get());
  // The last row has no contents and no spaces after "error", so it ends before the Contents
  // column begins. The alignment loop below has to allow for such short rows.
  const std::vector<std::string> expected = {
      " #   Type   Length  CRC  Ok      Contents",
      " 1   abCd   3       ok   notice  Unknown ancillary chunk",
      " 2   abCe   0       bad  notice  Unknown ancillary chunk",  // the CRC error lowers no worst value
      " 3   efGh   100     bad  error",                            // cut short: Status 0
  };
  // The loop that follows looks at the expected table and not at the output, so it says something
  // about the program only because the two are compared here.
  EXPECT_EQ(GridLines(checked.Run->View), expected);
  // Every header stands over its column: where the header's text starts, the text of every
  // row's cell starts too.
  const std::string& header = expected[0];
  for (std::size_t start = 0; start < header.size(); ++start) {
    // Only the first character of a header word goes on, for example 5 for Type and 12 for Length.
    // The header begins with a space, so start is at least 1 below and start - 1 stays inside the
    // row.
    if (header[start] == ' ' || (start > 0 && header[start - 1] != ' ')) continue;
    for (std::size_t r = 1; r < expected.size(); ++r)
      if (start < expected[r].size()) {
        EXPECT_NE(expected[r][start], ' ') << "row " << r << " at " << start;
        EXPECT_EQ(expected[r][start - 1], ' ') << "row " << r << " at " << start;
      }
  }
  OutputOptions options = NoLog();
  options.Grid = true;
  const std::vector<std::string> lines = Lines(RenderText(*checked.Run, options));
  // Five labels, a blank line and four table lines make 10. The test must stop here if they do
  // not, because the lines are then taken by index.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()), expected);
}

TEST(CliTextOutput, MissingFileShowsNoSizeAndDate) {
  auto run = CheckOneFile("/nonexistent/dir/x.png", nullptr, RegionalSettings{});
  // No error message was counted, but a fatal stop adds one to the Errors label and empties
  // Warnings. The JSON below gives the plain count, 0.
  EXPECT_EQ(Lines(RenderText(*run, {})),
            (std::vector<std::string>{"File: /nonexistent/dir/x.png", "Size: ", "Date: ", "Errors: 1", "Warnings: "}));
  std::string out, err;
  // WriteFile sends the report and the message about the stop to separate callbacks, so a caller
  // can keep stdout free of diagnostics.
  EXPECT_EQ(WriteFile(*run, {}, [&](std::string_view t) { out += t; }, [&](std::string_view t) { err += t; }), ExitStatus::EndedEarly);
  EXPECT_EQ(out, RenderText(*run, {}));
  // The system's reason beside the text, on stderr and in the JSON.
  EXPECT_EQ(err, "quillet-cli: /nonexistent/dir/x.png: Can't access file! (No such file or directory)\n");
  const json j = json::parse(RenderJson(*run));
  EXPECT_EQ(j["reason"], "No such file or directory");
  // Values that could not be read are null in JSON, where the text output leaves the label empty.
  // A size of 0 would look like an empty file.
  EXPECT_TRUE(j["size"].is_null());
  EXPECT_TRUE(j["date"].is_null());
  EXPECT_EQ(j["fatal"], "Can't access file!");
  EXPECT_EQ(j["error_count"], 0);

  // A directory gets a hint in every output form.
  const std::string dir = ::testing::TempDir();
  auto dirRun = CheckOneFile(dir, nullptr, RegionalSettings{});
  // Quiet is the telling case: after other stops it can leave stderr empty, as OneSummaryLine
  // shows, yet the hint for a directory still has to appear there.
  for (OutputFormat format : {OutputFormat::Text, OutputFormat::Json, OutputFormat::Quiet}) {
    OutputOptions dirOptions;
    dirOptions.Format = format;
    std::string dirErr;
    WriteFile(*dirRun, dirOptions, [](std::string_view) {}, [&](std::string_view t) { dirErr += t; });
    EXPECT_NE(dirErr.find(": is a directory (-r checks the PNG files under it)\n"), std::string::npos) << dirErr;
  }
}

// No byte of the file reaches the output raw: controls are escaped in text, Latin-1 becomes UTF-8.
TEST(CliTextOutput, TypeBytesAreEscapedAndConverted) {
  // One byte of each kind: 0x1B is an ASCII control, 0xE9 the Latin-1 letter é, 0x9B a control
  // from the upper range, and 'a' plain ASCII.
  const Bytes type = {0x1B, 0xE9, 0x9B, 'a'};
  // The literal is split before "a" because a hex escape takes as many hex digits as follow:
  // "\x9Ba" would be read as one number too large for a char.
  CheckedBytes checked = CheckCliBytes(PngBuilder().Signature().RawChunk(0, type, {}, ChunkCrc("\x1B\xE9\x9B" "a", {})).Get());
  OutputOptions options;
  options.Grid = true;
  const std::string text = RenderText(*checked.Run, options);
  EXPECT_NE(text.find(" \\x1B\xC3\xA9\\x9Ba  "), std::string::npos) << text;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    EXPECT_TRUE(b == '\n' || (b >= 0x20 && b != 0x7F)) << "byte " << int{b} << " at " << i;
    // In UTF-8, 0xC2 followed by 0x80 to 0x9F is a control from the upper range. The byte check
    // above lets it pass, as both bytes are above 0x7F, so the pair is tested here.
    if (b == 0xC2) {
      EXPECT_GE(static_cast<uint8_t>(text[i + 1]), 0xA0);
    }
  }

  const std::string line = RenderJson(*checked.Run);
  EXPECT_NE(line.find("\"type\":\"\\u001b\xC3\xA9\\u009ba\""), std::string::npos) << line;
  const json j = json::parse(line);
  EXPECT_EQ(j["chunks"][0]["type"], "\x1B\xC3\xA9\xC2\x9B" "a");
  EXPECT_EQ(j["prompts"][0]["text"],
            "Chunk name contains illegal characters!\r\nNote that a standard PNG decoder\r\nis recommended to give up now.");
}

// A file name is bytes: in text its controls and the bytes that are not UTF-8 are escaped, in
// JSON the controls are \u escapes and the bytes that are not UTF-8 become U+FFFD.
TEST(CliTextOutput, FileNameBytesInTextAndJson) {
  // 0xE9 would open a sequence of three bytes in UTF-8, but 0x1B cannot continue it, so it is
  // invalid alone; C3 A9 is a valid é. In a chunk type the same 0xE9 is a Latin-1 letter: names
  // and types need different conversions.
  quillet::test::TempFile file(PngBuilder().Signature().SmallImage().Get(), "b\xE9\x1B\xC3\xA9.png");
  auto run = CheckOneFile(file.Path(), nullptr, RegionalSettings{});
  // Cutting off the known name leaves the folder, whatever place the temporary file was given.
  const std::string dir = file.Path().substr(0, file.Path().size() - std::string("b\xE9\x1B\xC3\xA9.png").size());
  EXPECT_EQ(Lines(RenderText(*run, NoLog()))[0], "File: " + dir + "b\\xE9\\x1B\xC3\xA9.png");
  const std::string line = RenderJson(*run);
  // The replacement loses the byte: from this JSON the real file name cannot be restored, while
  // the text form still shows which byte it was.
  EXPECT_NE(line.find("b\xEF\xBF\xBD\\u001b\xC3\xA9.png\""), std::string::npos) << line;
}

// The order means something only because json is ordered_json here. The default nlohmann::json
// sorts its keys, and the checks for key order would then say nothing about the output.
std::vector<std::string> Keys(const json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

// One row of the JSON test. Expected must have "chunks", even if empty, because reading a missing
// key from a const json is undefined; other fields that a row omits are not compared.
struct JsonCase {
  const char* Name;
  Bytes File;
  // The reply given to the prompts of the check. It decides whether the run goes on after an
  // unknown critical chunk.
  bool Answer;
  json Expected;  // top-level fields to compare, "chunks" compared without "messages"
  std::vector<std::vector<std::string>> Messages;  // per chunk, as "severity:text"
};

class CliJsonOutput : public ::testing::TestWithParam<JsonCase> {};

TEST_P(CliJsonOutput, OneLineWithAllKeys) {
  const JsonCase& c = GetParam();
  CheckedBytes checked = CheckCliBytes(c.File, c.Answer);
  const std::string line = RenderJson(*checked.Run);
  // The first newline must be the last byte, so a line break inside a text has to be escaped, and
  // a reader can take one file per line.
  ASSERT_EQ(line.find('\n'), line.size() - 1);
  const json j = json::parse(line);
  // The totals, the fatal text and the prompts come after the chunks: they are known at the end.
  EXPECT_EQ(Keys(j), (std::vector<std::string>{"file", "size", "date", "chunks", "error_count", "warning_count", "fatal",
                                               "prompts"}));
  EXPECT_EQ(j["file"], checked.File->Path());
  // not the label ("D T" here) but the ISO form
  EXPECT_EQ(j["date"].get<std::string>().size(), std::string("2026-12-22T11:05:00+01:00").size()) << j["date"];
  for (auto it = c.Expected.begin(); it != c.Expected.end(); ++it) {
    if (it.key() != "chunks") {
      EXPECT_EQ(j[it.key()], it.value()) << it.key();
    }
  }
  const json& chunks = j["chunks"];
  // Stops on a different count, since the loop below uses the same index for both arrays.
  ASSERT_EQ(chunks.size(), c.Expected["chunks"].size());
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_EQ(Keys(chunks[i]), (std::vector<std::string>{"number", "type", "length", "offset", "crc_ok", "worst", "ok",
                                                        "contents", "messages"}));
    // Works on a copy, so that the messages can be compared on their own and a failure prints
    // either the fields or the texts.
    json without = chunks[i];
    without.erase("messages");
    EXPECT_EQ(without, c.Expected["chunks"][i]) << i;
    std::vector<std::string> messages;
    for (const json& m : chunks[i]["messages"]) messages.push_back(std::to_string(m["severity"].get<int>()) + ":" + m["text"].get<std::string>());
    // Rows with an empty Messages list, such as the two prompt cases, check the chunk's fields and
    // leave its messages open.
    if (i < c.Messages.size()) {
      EXPECT_EQ(messages, c.Messages[i]) << i;
    }
  }
}

// `ok`: the CRC matches and no message is an error, whatever `worst` says.
json Chunk(int n, const char* type, int length, int offset, bool crcOk, int worst, bool ok, const char* contents) {
  // Keep the keys in the order in which the program writes them: ordered_json compares objects as
  // sequences, so the same fields in another order are unequal.
  return json{{"number", n}, {"type", type},   {"length", length}, {"offset", offset},
              {"crc_ok", crcOk}, {"worst", worst}, {"ok", ok},   {"contents", contents}};
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliJsonOutput,
    ::testing::Values(
        JsonCase{"SignatureOnly", PngBuilder().Signature().Get(), true,
                 {{"size", 8}, {"error_count", 1}, {"warning_count", 0}, {"fatal", nullptr}, {"prompts", json::array()},
                  {"chunks", json::array({Chunk(1, "????", -1, 8, false, 0, false, "")})}},
                 {{"3:*** Chunk #1:", "0:Missing IEND chunk."}}},
        JsonCase{"ThreeBytes", {0x89, 'P', 'N'}, true,
                 {{"size", 3}, {"error_count", 0}, {"fatal", "Premature EOF, or read error!"}, {"chunks", json::array()}},
                 {}},
        JsonCase{"CrcAndWorst", ThreeChunks(), true,
                 {{"size", 50},
                  {"error_count", 2},
                  {"warning_count", 0},
                  {"fatal", nullptr},
                  {"chunks", json::array({Chunk(1, "abCd", 3, 8, true, 2, true, "Unknown ancillary chunk"),
                                          Chunk(2, "abCe", 3, 23, false, 2, false, "Unknown ancillary chunk"),
                                          Chunk(3, "abCf", 0, 38, true, 0, false, "Unknown ancillary chunk")})}},
                 {{"3:*** Chunk #1:", "3:chunk type \"abCd\", length: 3 bytes", "3:properties: ancillary, private, safe to copy",
                   "2:Unknown ancillary chunk.", "3:" + CrcOk("abCd", kData)},
                  {"3:*** Chunk #2:", "3:chunk type \"abCe\", length: 3 bytes", "3:properties: ancillary, private, safe to copy",
                   "2:Unknown ancillary chunk.", "0:" + CrcFails("abCe", kData)},
                  {"3:*** Chunk #3:", "3:chunk type \"abCf\", length: 0 bytes", "3:properties: ancillary, private, safe to copy",
                   "2:Unknown ancillary chunk.", "3:" + CrcOk("abCf", {}), "0:Missing IEND chunk."}}},
        // the header is cut: type and length stay unread
        JsonCase{"HeaderNotRead", PngBuilder().Signature().Raw({0, 0, 0}).Get(), true,
                 {{"size", 11},
                  {"error_count", 1},
                  {"fatal", "Premature EOF, or read error!"},
                  {"chunks", json::array({Chunk(1, "????", -1, 8, false, 0, false, "")})}},
                 {{"3:*** Chunk #1:", "0:Premature end of file, or read error."}}},
        JsonCase{"PromptAnsweredNo", PngBuilder().Signature().Chunk("ABCD", kData).Get(), false,
                 {{"error_count", 1},
                  {"fatal", "Premature EOF, or read error!"},
                  {"prompts", json::array({{{"text", "Unknown critical chunk!\r\nNote that a standard PNG decoder\r\nwould give up now."},
                                            {"answer", false}}})},
                  {"chunks", json::array({Chunk(1, "ABCD", 3, 8, false, 0, false, "Unknown critical chunk")})}},
                 {}},
        JsonCase{"PromptAnsweredYes", PngBuilder().Signature().Chunk("ABCD", kData).Get(), true,
                 {{"error_count", 2},  // the unknown critical chunk and the missing IEND
                  {"fatal", nullptr},
                  {"prompts", json::array({{{"text", "Unknown critical chunk!\r\nNote that a standard PNG decoder\r\nwould give up now."},
                                            {"answer", true}}})},
                  {"chunks", json::array({Chunk(1, "ABCD", 3, 8, true, 0, false, "Unknown critical chunk")})}},
                 {}}),
    [](const auto& p) { return std::string(p.param.Name); });

TEST(CliQuietOutput, OneSummaryLine) {
  CheckedBytes good = CheckCliBytes(ThreeChunks());
  // The two errors are the bad CRC of chunk 2 and the missing IEND reported on chunk 3.
  EXPECT_EQ(RenderQuiet(*good.Run), good.File->Path() + ": chunks=3 errors=2 warnings=0\n");
  CheckedBytes stopped = CheckCliBytes(PngBuilder().Signature().Chunk("ABCD", kData).Get(), false);
  // The count here is the plain one: the fatal stop is told by its own field and does not raise
  // errors to 2, as it would in the Errors label of the text output.
  EXPECT_EQ(RenderQuiet(*stopped.Run),
            stopped.File->Path() + ": chunks=1 errors=1 warnings=0 fatal=\"Premature EOF, or read error!\"\n");
  OutputOptions quiet;
  quiet.Format = OutputFormat::Quiet;
  std::string out, err;
  // This run has both an error message and a fatal stop, and the stop decides the status.
  EXPECT_EQ(WriteFile(*stopped.Run, quiet, [&](std::string_view t) { out += t; }, [&](std::string_view t) { err += t; }), ExitStatus::EndedEarly);
  EXPECT_EQ(out, RenderQuiet(*stopped.Run));
  EXPECT_EQ(err, "");  // the fatal text is in the line already
}

TEST(CliStatus, FatalBeatsErrorBeatsClean) {
  // The temporary that CheckCliBytes returns lives until the end of the full expression, so the
  // run is still there while RunStatus reads it.
  EXPECT_EQ(RunStatus(*CheckCliBytes(PngBuilder().Signature().SmallImage().Get()).Run), ExitStatus::Clean);
  EXPECT_EQ(RunStatus(*CheckCliBytes(PngBuilder().Signature().Chunk("abCd", kData).Get()).Run), ExitStatus::ErrorMessages);  // no IEND
  EXPECT_EQ(RunStatus(*CheckCliBytes(ThreeChunks()).Run), ExitStatus::ErrorMessages);
  // Three bytes end the run before any chunk, with no error message counted, so the status has to
  // come from the fatal stop and not from the count.
  EXPECT_EQ(RunStatus(*CheckCliBytes({0x89, 'P', 'N'}).Run), ExitStatus::EndedEarly);
}

}  // namespace
}  // namespace quillet::cli::test
