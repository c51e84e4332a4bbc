// quillet-cli's diagnosis, search and repair: what the options write, and the rules between them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "tests/cli/CliHarness.h"

namespace quillet::cli::test {
namespace {

using quillet::test::PngBuilder;
using quillet::test::TempFile;

// Reads in binary so the bytes compare exactly. A file that can't be opened gives an empty result
// rather than an exception, so a missing output shows up as a failed comparison with the expected
// bytes.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A folder of its own for the files a repair or an extraction writes.
struct Folder {
  // The process id keeps test programs running at the same time apart. Within one process each
  // Folder has the same path, so two must not be alive together: the first destroyed would remove
  // the other's files.
  std::filesystem::path Path = std::filesystem::temp_directory_path() / ("quillet-repair-cli-" + std::to_string(getpid()));
  Folder() { std::filesystem::create_directories(Path); }
  ~Folder() { std::filesystem::remove_all(Path); }
  std::string operator/(const std::string& name) const { return (Path / name).string(); }
};

Bytes Good() {
  PngBuilder b;
  b.Signature().SmallImage();
  return b.Get();
}

Bytes FlippedCrc() {
  Bytes b = Good();
  // The index is 8 signature bytes, 8 for the chunk's length and type, 13 of IHDR data, then 2
  // into the CRC: byte 31, the CRC's third. 0x10 has a single bit set, so the chunk data stays
  // intact and one flip restores the file.
  b[8 + 8 + 13 + 2] ^= 0x10;  // a bit of the IHDR CRC
  return b;
}

TEST(CliRepair, WritesTheCopyAndItsReceipt) {
  Folder dir;
  const TempFile in(FlippedCrc(), "flipped.png");
  const std::string out = dir / "fixed.png";
  const CliResult r = RunCli({"--repair=" + out, in.Path()});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(ReadFile(out), Good());
  EXPECT_NE(r.Out.find("bit-flip-corrected"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("Pixels: unchanged"), std::string::npos) << r.Out;
  // Without --receipt the receipt lands beside the copy, under the output's name plus
  // ".receipt.json".
  const auto receipt = nlohmann::json::parse(ReadFile(out + ".receipt.json"));
  EXPECT_EQ(receipt["actions"][0]["kind"], "bit-flip-corrected");
  EXPECT_EQ(receipt["pixels_unchanged"], true);
  EXPECT_EQ(receipt["recheck"]["ok"], true);
  EXPECT_EQ(receipt["output"]["sha256"].get<std::string>().size(), 64u);

  // --json prints the receipt, and --receipt puts it where it is asked.
  const CliResult j = RunCli({"--json", "--repair=" + out, "--receipt=" + (dir / "r.json"), in.Path()});
  EXPECT_EQ(j.Status, 0);
  // Both sides are parsed first, so the comparison is of content and not of spacing or key order.
  EXPECT_EQ(nlohmann::json::parse(j.Out), nlohmann::json::parse(ReadFile(dir / "r.json")));
}

TEST(CliRepair, KeepsTheTrailingBytesWhenAsked) {
  Folder dir;
  const Bytes tail = {'P', 'K', 3, 4, 9, 9, 9};
  Bytes file = Good();
  file.insert(file.end(), tail.begin(), tail.end());
  const TempFile in(file, "tail.png");
  const CliResult r = RunCli({"--repair=" + (dir / "o.png"), "--keep-trailing=" + (dir / "t.bin"), in.Path()});
  EXPECT_EQ(r.Status, 0) << r.Err;
  // The copy ends where the image does; the seven appended bytes go only to the --keep-trailing
  // file.
  EXPECT_EQ(ReadFile(dir / "o.png"), Good());
  EXPECT_EQ(ReadFile(dir / "t.bin"), tail);
}

TEST(CliRepair, RefusesAndWritesNothing) {
  Folder dir;
  Bytes twoBits = Good();
  // Three bits change in all: one each in CRC bytes 31 and 32, and one in byte 21, inside the IHDR
  // data. Undoing any one of them leaves the other two.
  twoBits[8 + 8 + 13 + 2] ^= 0x10;
  twoBits[8 + 8 + 13 + 3] ^= 0x01;
  twoBits[8 + 8 + 5] ^= 0x40;
  const TempFile in(twoBits, "two.png");
  const CliResult r = RunCli({"--repair=" + (dir / "o.png"), in.Path()});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("no repair written"), std::string::npos) << r.Err;
  EXPECT_FALSE(std::filesystem::exists(dir / "o.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "o.png.receipt.json"));
}

TEST(CliRepair, NeverWritesOverTheInput) {
  Folder dir;
  const TempFile in(FlippedCrc(), "in.png");
  // The link gives the input a second name, so comparing the path strings alone would not catch
  // this case.
  std::filesystem::create_symlink(in.Path(), dir / "link.png");
  EXPECT_EQ(RunCli({"--repair=" + in.Path(), in.Path()}).Status, 64);
  EXPECT_EQ(RunCli({"--repair=" + (dir / "link.png"), in.Path()}).Status, 64);
  EXPECT_EQ(ReadFile(in.Path()), FlippedCrc());
}

TEST(CliRepair, RulesBetweenOptions) {
  const TempFile in(Good(), "good.png");
  // Each row breaks one rule: an option without the mode it belongs to, two inputs for one output,
  // two modes at once, or a repair from standard input. The image itself is good, so status 64 has
  // to come from the arguments.
  const std::vector<std::string> rows[] = {
      {"--salvage", in.Path()},
      {"--receipt=r.json", in.Path()},
      {"--extract=x", in.Path()},
      {"--repair=o.png", in.Path(), in.Path()},
      {"--repair=o.png", "--search", in.Path()},
      {"--diagnose", "--search", in.Path()},
      {"--repair=o.png", "-"},
  };
  for (const auto& args : rows) EXPECT_EQ(RunCli(args).Status, 64) << args[0];
}

TEST(CliSearch, FindsAndExtracts) {
  Folder dir;
  Bytes blob(1000, 0x55);
  const Bytes png = Good();
  blob.insert(blob.end(), png.begin(), png.end());
  blob.insert(blob.end(), 333, 0xAA);
  blob.insert(blob.end(), png.begin(), png.end());
  const TempFile in(blob, "blob.bin");
  const CliResult r = RunCli({"--search", "--json", "--extract=" + (dir / "out"), in.Path()});
  EXPECT_EQ(r.Status, 0) << r.Err;
  const auto lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), 2u) << r.Out;
  // The first image follows 1000 filler bytes; the second comes after that image and 333 more.
  const int64_t offsets[] = {1000, static_cast<int64_t>(1000 + png.size() + 333)};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto j = nlohmann::json::parse(lines[i]);
    EXPECT_EQ(j["offset"], offsets[i]);
    EXPECT_EQ(j["size"], static_cast<int64_t>(png.size()));
    EXPECT_EQ(j["verdict"], "ok");
    EXPECT_EQ(ReadFile(j["extracted"].get<std::string>()), png);
  }
  // The summary goes to the error stream, which leaves standard output with one JSON object per
  // line.
  EXPECT_NE(r.Err.find("2 PNG files found"), std::string::npos) << r.Err;
}

TEST(CliDiagnose, JsonAndText) {
  const TempFile bad(FlippedCrc(), "flipped.png");
  const TempFile good(Good(), "good.png");
  const CliResult j = RunCli({"--json", "--diagnose", bad.Path(), good.Path()});
  const auto lines = Lines(j.Out);
  ASSERT_EQ(lines.size(), 2u);
  const auto first = nlohmann::json::parse(lines[0]);
  ASSERT_EQ(first["diagnosis"].size(), 1u);
  EXPECT_EQ(first["diagnosis"][0]["kind"], "bit-flip");
  EXPECT_EQ(first["diagnosis"][0]["proven"], true);
  // A file with nothing to diagnose still gets the key, with an empty array.
  EXPECT_EQ(nlohmann::json::parse(lines[1])["diagnosis"], nlohmann::json::array());
  // Without the option the key is absent.
  EXPECT_FALSE(nlohmann::json::parse(RunCli({"--json", bad.Path()}).Out).contains("diagnosis"));

  const CliResult t = RunCli({"--diagnose", "--log=none", bad.Path()});
  // The leading newline in the search text requires the diagnosis to start its own line.
  EXPECT_NE(t.Out.find("\nDiagnosis: One bit flipped in the CRC of chunk 1 (IHDR)"), std::string::npos) << t.Out;
}

}  // namespace
}  // namespace quillet::cli::test
