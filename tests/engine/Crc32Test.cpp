// The chunk CRC in all its forms, against known values and against zlib's crc32.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "engine/Crc32.h"

namespace quillet::test {
namespace {

using UpdateFn = uint32_t (*)(uint32_t, const uint8_t*, std::size_t);

struct Form {
  const char* Name;
  UpdateFn Update;
};

// The folding form is only tried where the CPU can run it.
std::vector<Form> Forms() {
  std::vector<Form> forms = {{"bytewise", CrcUpdateBytewise},
                             {"slicing8", CrcUpdateSlicing8},
                             {"dispatch", CrcUpdate}};
  if (CrcHasClmul()) forms.push_back({"clmul", CrcUpdateClmul});
  return forms;
}

uint32_t Crc(UpdateFn update, const uint8_t* data, std::size_t length) {
  return CrcFinal(update(CrcPreset, data, length));
}

uint32_t ZlibCrc(const uint8_t* data, std::size_t length) {
  return static_cast<uint32_t>(crc32_z(0, data, length));
}

std::vector<uint8_t> RandomBytes(std::size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(gen());
  return v;
}

TEST(Crc32, KnownValues) {
  const std::string check = "123456789";
  const std::string iend = "IEND";
  const std::vector<uint8_t> zeros(4096, 0);
  const std::vector<uint8_t> ones(4096, 0xFF);
  for (const Form& f : Forms()) {
    SCOPED_TRACE(f.Name);
    EXPECT_EQ(Crc(f.Update, reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    EXPECT_EQ(Crc(f.Update, reinterpret_cast<const uint8_t*>(iend.data()), iend.size()), 0xAE426082u);
    EXPECT_EQ(f.Update(CrcPreset, nullptr, 0), CrcPreset);  // an empty block changes nothing
    EXPECT_EQ(f.Update(0x12345678u, zeros.data(), 0), 0x12345678u);
    // Long runs of one value: a folding constant that is off shows here even where random data
    // might hide it behind a lucky cancellation.
    EXPECT_EQ(Crc(f.Update, zeros.data(), zeros.size()), ZlibCrc(zeros.data(), zeros.size()));
    EXPECT_EQ(Crc(f.Update, ones.data(), ones.size()), ZlibCrc(ones.data(), ones.size()));
  }
}

// Every length up to a few thousand, at every offset within a 16-byte line, and a few large
// blocks; the folding form changes path at 16, 64 and every multiple of them.
TEST(Crc32, AllFormsMatchZlibForEveryLengthAndAlignment) {
  const std::vector<uint8_t> data = RandomBytes((3u << 20) + 64, 1);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 3000; ++n) lengths.push_back(n);
  for (std::size_t n : {4095u, 4096u, 65528u, 65536u, 1000003u, 3u << 20}) lengths.push_back(n);
  for (const Form& f : Forms()) {
    SCOPED_TRACE(f.Name);
    for (std::size_t n : lengths) {
      for (std::size_t offset = 0; offset < 16; ++offset) {
        if (n > 3000 && offset % 5 != 0) continue;  // large blocks at a few offsets are enough
        if (std::string(f.Name) == "bytewise" && n > 65536) continue;
        const uint8_t* p = data.data() + offset;
        ASSERT_EQ(Crc(f.Update, p, n), ZlibCrc(p, n)) << "length " << n << " offset " << offset;
      }
    }
  }
}

// A running register carried across blocks: every split point of a block, with register values
// other than the preset going into the second piece.
TEST(Crc32, SplitUpdatesEqualOneUpdate) {
  const std::vector<uint8_t> data = RandomBytes(1500, 2);
  for (const Form& f : Forms()) {
    SCOPED_TRACE(f.Name);
    for (std::size_t total : {0u, 7u, 64u, 200u, 1500u}) {
      const uint32_t whole = f.Update(CrcPreset, data.data(), total);
      for (std::size_t cut = 0; cut <= total; ++cut) {
        const uint32_t first = f.Update(CrcPreset, data.data(), cut);
        ASSERT_EQ(f.Update(first, data.data() + cut, total - cut), whole) << total << " cut at " << cut;
      }
    }
    // A register that is not the preset also goes straight into a long block.
    const uint32_t reg = 0x0BADF00Du;
    EXPECT_EQ(CrcFinal(f.Update(reg, data.data(), data.size())),
              static_cast<uint32_t>(crc32_z(CrcFinal(reg), data.data(), data.size())));
  }
}

// Registers of two runs joined equal the register of both, at every kind of cut, and zlib's own
// combination agrees at lengths the data here cannot reach.
TEST(Crc32, JoinedRegistersEqualTheWhole) {
  const std::vector<uint8_t> data = RandomBytes(70000, 3);
  for (std::size_t cut : {0u, 1u, 63u, 4096u, 65536u, 69999u, 70000u}) {
    const uint32_t first = CrcUpdate(CrcPreset, data.data(), cut);
    const uint32_t second = CrcUpdate(0, data.data() + cut, data.size() - cut);
    EXPECT_EQ(CrcJoin(first, second, data.size() - cut), CrcUpdate(CrcPreset, data.data(), data.size())) << cut;
  }
  // zlib joins its final values the same way as registers.
  for (uint64_t length : {uint64_t{1} << 31, (uint64_t{1} << 40) + 7})
    EXPECT_EQ(CrcJoin(0x12345678u, 0x9ABCDEF0u, length),
              static_cast<uint32_t>(crc32_combine64(0x12345678u, 0x9ABCDEF0u, static_cast<z_off64_t>(length))));
}

}  // namespace
}  // namespace quillet::test
