// SHA-256 against the FIPS 180-4 / NIST example vectors, and the same digest however the input
// is cut into pieces.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/Sha256.h"

namespace quillet::test {
namespace {

std::string HexOf(const std::string& s) {
  return Sha256Hex(Sha256Of(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

TEST(Sha256, KnownVectors) {
  struct Row {
    std::string Input;
    const char* Digest;
  };
  const Row rows[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      // 55, 56 and 64 bytes: the padding fits, just does not fit, and takes a block of its own.
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Row& row : rows) EXPECT_EQ(HexOf(row.Input), row.Digest) << row.Input.size() << " bytes";
}

TEST(Sha256, PiecesGiveTheSameDigest) {
  std::mt19937 gen(7);
  std::vector<uint8_t> data(5000);
  for (auto& b : data) b = static_cast<uint8_t>(gen());
  const Sha256Digest whole = Sha256Of(data.data(), data.size());
  Sha256 h;
  for (int round = 0; round < 3; ++round) {  // Final leaves it ready for the next message
    std::size_t at = 0;
    while (at < data.size()) {
      std::size_t n = std::min<std::size_t>(gen() % 130, data.size() - at);
      h.Update(data.data() + at, n);
      at += n;
    }
    EXPECT_EQ(h.Final(), whole);
  }
}

}  // namespace
}  // namespace quillet::test
