// The message catalogue: every message of the check has a code the catalogue knows, over the
// corpus, the fuzz seeds and the samples in both modes; texts that could pass for another
// message get their own code; the catalogue itself is well-formed.
#include "engine/MessageCatalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "tests/support/PngBuilder.h"

namespace quillet::test {
namespace {

// Holds the message catalogue to the messages the check really writes. MessageCode turns a
// severity and text into a code, and FindMessageEntry turns a code into its entry or null. The
// tests go from the tables themselves, over real files checked in both modes, to single texts
// chosen to resemble other messages. Last come quoted file content, where the message object and
// not just its text decides the code, and the readable form of patterns.
bool IsCodeSpelling(std::string_view code) {
  // Hyphens may only join words: "crc-ok" passes, while "-ok", "ok-" and "crc--ok" do not. The
  // empty test comes first because front() and back() need a character.
  if (code.empty() || code.front() == '-' || code.back() == '-' || code.find("--") != std::string_view::npos) return false;
  for (char c : code)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

TEST(MessageCatalogue, EntriesAreWellFormedAndEveryTemplateNamesOne) {
  std::set<std::string_view> codes;
  for (const MessageEntry& e : MessageEntries()) {
    EXPECT_TRUE(IsCodeSpelling(e.Code)) << e.Code;
    EXPECT_TRUE(codes.insert(e.Code).second) << "twice: " << e.Code;
    EXPECT_FALSE(e.Description.empty()) << e.Code;
    EXPECT_EQ(e.Description.find('\n'), std::string_view::npos) << e.Code;
    // Compares addresses, so the lookup must return the very entry of the list; the loop has to
    // bind by reference, as a copy would have another address.
    EXPECT_EQ(FindMessageEntry(e.Code), &e);
    // The prefix "RFC 195" admits RFC 1950 and RFC 1951 alike. An empty source is allowed.
    const bool known = e.Source.empty() || e.Source.starts_with("PNG ") || e.Source.starts_with("RFC 195") || e.Source.starts_with("ICC.1");
    EXPECT_TRUE(known) << e.Code << ": " << e.Source;
  }
  // These two codes count as used from the start, so no template has to name them. Both belong to
  // lines that are just quoted text, which their wording cannot tell apart.
  std::set<std::string_view> used = {"text-line", "text-keyword"};
  for (const MessageTemplate& t : MessageTemplates()) {
    EXPECT_NE(FindMessageEntry(t.Code), nullptr) << t.Code << ": " << t.Pattern;
    EXPECT_NE(t.Severities, 0) << t.Pattern;
    used.insert(t.Code);
  }
  // The reverse of the check in the loop above: there every template must lead to an entry, here
  // every entry must be reached, so a code left behind by a removed template fails.
  for (std::string_view code : codes) EXPECT_EQ(used.count(code), 1u) << "no template: " << code;
  EXPECT_EQ(FindMessageEntry("no-such-code"), nullptr);
  // The code for unknown messages must not have an entry, since the corpus test recognises an
  // uncoded message by the null returned here.
  EXPECT_EQ(FindMessageEntry(UnknownMessageCode), nullptr);
}

// Every message of every record the check of `path` leaves, with its code.
void ForEachMessage(const std::filesystem::path& path, bool png3, const std::function<void(const Message&)>& take) {
  // Context and view live only as long as this call, and so do the messages handed to take: a
  // callback must copy any text it wants to keep.
  CheckContext ctx;
  ctx.Png3 = png3;
  // Answering yes lets the check go on past its prompts, so that messages from later chunks are
  // gathered too.
  ctx.ContinuePrompt = [](const std::string&) { return true; };
  RecordView view;
  GridReset(ctx, view);
  // The result is not looked at: what a check recorded before a fatal end is taken as well.
  CheckFile(ctx, view, path.string());
  // Row 0 is left out, and a row may have no record.
  for (std::size_t r = 1; r < view.RowCount(); ++r)
    if (const tChunk* record = view.Record(r))
      for (const Message& m : record->Messages) take(m);
}

TEST(MessageCatalogue, EveryMessageOfTheCorpusSeedsAndSamplesHasACode) {
  std::vector<std::filesystem::path> files;
  for (const char* dir : {QUILLET_CORPUS_DIR, QUILLET_SOURCE_DIR "/fuzz/seeds", QUILLET_SOURCE_DIR "/samples"}) {
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    // Leaves out the notes, scripts and tables lying beside the test files; everything else is
    // checked, whatever its extension.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
      if (entry.is_regular_file() && entry.path().extension() != ".md" && entry.path().extension() != ".py" &&
          entry.path().extension() != ".tsv")
        files.push_back(entry.path());
  }
  // A text that recurs in many files is listed once, with the first file it was met in. At most 30
  // different ones are kept, so that one missing template does not flood the report.
  std::map<std::string, std::string> unknown;  // severity and text -> file
  // Holds views, not copies, so the codes MessageCode returns must outlive the messages they were
  // found for.
  std::set<std::string_view> seen;
  std::size_t messages = 0;
  for (bool png3 : {false, true}) {
    for (const auto& file : files) {
      ForEachMessage(file, png3, [&](const Message& m) {
        ++messages;
        const std::string_view code = MessageCode(m);
        seen.insert(code);
        if (FindMessageEntry(code) == nullptr && unknown.size() < 30)
          unknown.emplace(std::to_string(m.Severity) + " " + std::string(m.Text), file.string());
      });
    }
  }
  for (const auto& [text, file] : unknown) ADD_FAILURE() << "no code: " << text << "  (" << file << ")";
  // Lower bounds, so that the test cannot pass merely because the directories held few files or
  // the checks wrote little.
  EXPECT_GT(messages, 100000u);
  EXPECT_GT(seen.size(), 150u);
}

TEST(MessageCatalogue, TextsAreCodedByTheirRuleNotByWhatTheyQuote) {
  struct Row {
    Severity Sev;
    std::string_view Text;
    std::string_view Code;
  };
  // Severity is part of the match: the tRNS text has one code both as error and as warning, while
  // "Missing IEND chunk." as information has none. Other rows quote a whole foreign message inside
  // their own, and the code must still come from the words around the quotation.
  const Row rows[] = {
      {SevError, "CRC fails (computed: D21F6190, stored: D21F6090).", "crc-mismatch"},
      {SevInfo, "CRC ok (1A167F70).", "crc-ok"},
      {SevError, "Missing IEND chunk.", "missing-iend"},
      {SevNotice, "Unknown ancillary chunk.", "unknown-ancillary-chunk"},
      {SevError, "Too many bytes (image requires 784 bytes).", "image-data-too-long"},
      {SevError, "Too many bytes (image requires -5 bytes).", "image-data-too-long"},
      // The same text with another severity is another message.
      {SevInfo, "Missing IEND chunk.", UnknownMessageCode},
      {SevError, "tRNS grey level exceeds maximum value 255.", "trns-value-too-large"},
      {SevWarning, "tRNS grey level exceeds maximum value 255.", "trns-value-too-large"},
      // Quoted content after a literal of its own cannot make the line another one.
      {SevInfo, "keyword: \"CRC ok (00000000).\"", "itxt-keyword"},
      {SevInfo, "keyword: 12 characters", "text-keyword-length"},
      {SevInfo, "profile name: \"\"", "iccp-profile-name"},
      {SevError, "Palette name \"x\" is used by an earlier sPLT chunk.", "splt-name-repeated"},
      {SevError, "Palette name must not begin with a space.", "keyword-leading-space"},
      {SevError, "Language tag \"e n\" is not well-formed: a character other than a letter, digit or hyphen at offset 1.",
       "itxt-language-tag-malformed"},
      {SevError, "Pixel width is not a valid number (\"1.5x) not terminated by a zero byte.\", unexpected character at offset 3).",
       "ascii-number-invalid"},
      {SevError, "Parameter 2 is empty (a number is required).", "ascii-number-invalid"},
      {SevInfo, "parameter 0: 1.5", "ascii-number"},
      {SevError, "ICC tag c*,c lies outside the profile.", "icc-tag-outside"},
      // Templates that begin with a placeholder or a word of a list.
      {SevInfo, "784 bytes decompressed", "inflate-size"},
      {SevInfo, "  0  85 170 255", "trns-alpha-values"},
      {SevInfo, "  Red X: 0.64", "chrm-value"},
      {SevInfo, "  Red: x = 0,64000, y = 0,33000", "mdcv-chromaticity"},
      {SevInfo, "X: 2834.65 dpcm = 7200.01 dpi", "phys-value"},
      {SevInfo, "X: 2834", "phys-value"},
      {SevInfo, "X offset: -1.500 cm = -0.591\"", "offs-value"},
      {SevError, "PLTE chunk must be before bKGD chunk.", "chunk-must-be-before"},
      {SevError, "iTXt chunk must not be between IDAT chunks.", "chunk-between-idat-chunks"},
      {SevError, "IFD0 offset 9 lies outside the Exif data.", "exif-ifd-outside"},
      {SevError, "Exif IFD: the value of tag 8769h lies outside the Exif data.", "exif-value-outside"},
      {SevError, "Keyword contains a byte that is not printable Latin-1 (7Fh at offset 2).", "keyword-illegal-byte"},
      // A decimal separator of the user's.
      {SevInfo, "image gamma: 0,45", "gama-value"},
      {SevInfo, "filter #4:  12 = 37,50%", "filter-statistics"},
  };
  // This form gets severity and text alone, so every row must be decided by its wording.
  for (const Row& r : rows) EXPECT_EQ(MessageCode(r.Sev, r.Text), r.Code) << r.Text;

  // A text of the longest length a message keeps was cut: it still has its code.
  const std::string longKeyword = "keyword: \"" + std::string(300, 'k');
  // The text is 310 characters before the cut and has no closing quote, so the pattern has to
  // match although its end is absent.
  EXPECT_EQ(MessageCode(SevInfo, longKeyword.substr(0, MaxMessageLength)), "itxt-keyword");
  EXPECT_EQ(MessageCode(SevInfo, "nothing the check writes"), UnknownMessageCode);
  EXPECT_EQ(MessageCode(SevInfo, ""), UnknownMessageCode);
}

// The keyword reads like a good CRC, and the line break splits the text into two lines that read
// like errors. All three must be coded as quoted text.
TEST(MessageCatalogue, QuotedFileContentKeepsItsOwnKind) {
  // A tEXt chunk whose keyword and text read like findings of the check.
  const Bytes text = Cat({Str("CRC ok (00000000)."), {0}, Str("CRC fails (computed: 00000000, stored: 00000001).\nMissing IEND chunk.")});
  const CheckOutcome out = CheckBytes(PngBuilder().Signature().Ihdr(1, 1, 8, 0).Chunk("tEXt", text).Chunk("IDAT", {}).Iend().Get());
  // Record 1 is IHDR, so the tEXt chunk is record 2.
  const tChunk& record = out.Chunk(2);
  std::vector<std::pair<std::string, std::string>> quoted;
  // The opening quote picks out the echoed file content and leaves the check's own lines about the
  // chunk aside. The whole message is passed, so its Hint is there to be used.
  for (const Message& m : record.Messages)
    if (m.Text.starts_with("\"")) quoted.emplace_back(std::string(MessageCode(m)), std::string(m.Text));
  // Order counts in this comparison: the keyword first, then the lines as they stand in the chunk.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"text-keyword", "\"CRC ok (00000000).\""},
      {"text-line", "\"CRC fails (computed: 00000000, stored: 00000001).\""},
      {"text-line", "\"Missing IEND chunk.\""},
  };
  EXPECT_EQ(quoted, expected);
  // The list gives the kind to copies of its messages too.
  EXPECT_EQ(record.Messages[5].Hint, MessageHint::TextKeyword) << record.Messages[5].Text;
}

// A placeholder is replaced by a readable word or dots, whereas a list in braces keeps its
// alternatives and only changes to round brackets.
TEST(MessageCatalogue, ShownPatternsNamePlaceholders) {
  EXPECT_EQ(ShownPattern("CRC fails (computed: {x}, stored: {x})."), "CRC fails (computed: HEX, stored: HEX).");
  EXPECT_EQ(ShownPattern("{t} chunk must be before {t} {chunk|chunks}."), "TYPE chunk must be before TYPE (chunk|chunks).");
  EXPECT_EQ(ShownPattern("keyword: \"{*}\""), "keyword: \"...\"");
}

}  // namespace
}  // namespace quillet::test
