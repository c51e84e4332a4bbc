// -j on big files: the image data of a file being checked borrows the jobs no other file uses,
// and the output is the same whatever -j is, for one file and for many.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "tests/cli/CliHarness.h"
#include "tests/support/ZlibData.h"

namespace quillet::cli::test {
namespace {

using quillet::test::PngBuilder;
using quillet::test::TempFile;

// An RGB image of noisy gradients whose image data (over 8 MiB compressed) is big enough to be
// decoded on several threads.
Bytes BigImageData(uint32_t width, uint32_t height) {
  Bytes raw;
  raw.reserve(std::size_t{height} * (width * 3 + 1));
  uint32_t noise = 1;
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(static_cast<uint8_t>(y % 5));
    for (uint32_t x = 0; x < width * 3; ++x) {
      noise = noise * 1103515245u + 12345u;
      raw.push_back(static_cast<uint8_t>(x / 7 + y + (noise >> 24)));
    }
  }
  return quillet::test::ZlibData(raw, 1);
}

Bytes BigFile(const Bytes& stream, uint32_t width, uint32_t height) {
  PngBuilder b;
  b.Signature().Ihdr(width, height, 8, 2);
  for (std::size_t pos = 0; pos < stream.size(); pos += 1000003)
    b.Chunk("IDAT", Bytes(stream.begin() + static_cast<std::ptrdiff_t>(pos),
                          stream.begin() + static_cast<std::ptrdiff_t>(std::min(stream.size(), pos + 1000003))));
  return b.Iend().Get();
}

TEST(CliJobs, OutputIsTheSameWhateverTheJobs) {
  constexpr uint32_t kWidth = 2400, kHeight = 1300;
  const Bytes stream = BigImageData(kWidth, kHeight);
  ASSERT_GT(stream.size(), std::size_t{8} << 20);
  Bytes broken = stream;
  broken[broken.size() - 1] ^= 1;                     // the Adler-32
  broken.insert(broken.end(), {1, 2, 3, 4, 5, 6, 7});  // and bytes after it
  const TempFile good(BigFile(stream, kWidth, kHeight), "big.png");
  const TempFile bad(BigFile(broken, kWidth, kHeight), "broken.png");
  std::vector<std::string> many = {good.Path(), bad.Path()};
  for (const auto& entry : std::filesystem::directory_iterator(std::string(QUILLET_CORPUS_DIR) + "/pngsuite"))
    if (entry.path().extension() == ".png" && many.size() < 40) many.push_back(entry.path().string());

  const std::vector<std::vector<std::string>> runs = {{good.Path()}, {bad.Path()}, many};
  for (const auto& files : runs)
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{{}, {"--json"}, {"--png3"}, {"-q"}}) {
      auto with = [&](const char* jobs) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--color=never", "-j", jobs});
        args.insert(args.end(), files.begin(), files.end());
        return args;
      };
      const CliResult one = RunCli(with("1"));
      const CliResult eight = RunCli(with("8"));
      SCOPED_TRACE(files.size() == 1 ? files[0] : "many files");
      EXPECT_EQ(eight.Status, one.Status);
      EXPECT_TRUE(eight.Out == one.Out);  // long: not printed
      EXPECT_EQ(eight.Err, one.Err);
      if (options != std::vector<std::string>{"-q"}) {
        EXPECT_NE(one.Out.find(files.size() == 1 && files[0] == bad.Path() ? "Adler32 check fails" : "bytes decompressed"),
                  std::string::npos);
      }
    }
}

}  // namespace
}  // namespace quillet::cli::test
