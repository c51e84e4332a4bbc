// The read-ahead of the file reader: any mix of small and large reads and seeks gives the file's
// bytes, short reads only at the end of the file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <random>

#include "engine/FileReader.h"
#include "tests/support/PngBuilder.h"

namespace quillet::test {
namespace {

TEST(FileReader, MixedReadsAndSeeksGiveTheFileBytes) {
  Bytes contents(300000);
  std::mt19937 gen(3);
  for (auto& b : contents) b = static_cast<uint8_t>(gen());
  TempFile file(contents, "data.bin");
  FileReader reader;
  std::vector<uint8_t> buf(70000);
  // The same reads from bytes in memory, then from the file.
  reader.OpenMemory(contents.data(), contents.size());
  for (int step = 0; step < 4000; ++step) {
    if (step == 2000) {
      ASSERT_TRUE(reader.Open(file.Path()));
    }
    if (gen() % 4 == 0) reader.Seek(static_cast<int64_t>(gen() % (contents.size() + 10)));
    const std::size_t sizes[] = {1, 4, 8, 100, 8192, 32767, 32768, 65528, 70000};
    const std::size_t want = sizes[gen() % 9];
    const int64_t at = reader.Position();
    const std::size_t got = reader.Read(buf.data(), want);
    const std::size_t avail = at >= static_cast<int64_t>(contents.size()) ? 0 : contents.size() - static_cast<std::size_t>(at);
    ASSERT_EQ(got, std::min(want, avail)) << "step " << step;
    ASSERT_EQ(reader.Position(), at + static_cast<int64_t>(got));
    ASSERT_TRUE(std::equal(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got),
                           contents.begin() + static_cast<std::ptrdiff_t>(std::min<int64_t>(at, static_cast<int64_t>(contents.size())))));
  }
  // A reopened file is read afresh.
  TempFile other(Bytes(10, 0x5A), "other.bin");
  ASSERT_TRUE(reader.Open(other.Path()));
  uint8_t first[4];
  EXPECT_EQ(reader.Read(first, 4), 4u);
  EXPECT_EQ(first[0], 0x5A);
}

// Size, time and kind come from the open; the file is still read to its real end, also when it
// has grown since.
TEST(FileReader, SizeAndTimeAreTheOpenedFilesAndReadsGoToTheRealEnd) {
  TempFile file(Bytes(1000, 0x11), "grow.bin");
  struct stat st {};
  ASSERT_EQ(::stat(file.Path().c_str(), &st), 0);
  FileReader reader;
  ASSERT_TRUE(reader.Open(file.Path()));
  EXPECT_EQ(reader.Size(), 1000);
  EXPECT_TRUE(reader.IsRegular());
  std::time_t when = 0;
  ASSERT_TRUE(reader.LastWriteTime(when));
  EXPECT_EQ(when, st.st_mtime);
  {
    std::ofstream grow(file.Path(), std::ios::binary | std::ios::app);
    grow << std::string(500, '\x22');
  }
  EXPECT_EQ(reader.Size(), 1000);
  uint8_t buf[600];
  reader.Seek(990);
  ASSERT_EQ(reader.Read(buf, 600), 510u);
  EXPECT_EQ(buf[9], 0x11);
  EXPECT_EQ(buf[10], 0x22);
  EXPECT_EQ(buf[509], 0x22);
  reader.Close();
  EXPECT_EQ(reader.Size(), -1);
  EXPECT_FALSE(reader.LastWriteTime(when));
  EXPECT_FALSE(reader.IsRegular());
}

}  // namespace
}  // namespace quillet::test
