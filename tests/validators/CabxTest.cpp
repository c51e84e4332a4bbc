// caBX (Content Credentials) in the PNG Third Edition mode, through whole checks of files made
// here: a C2PA manifest store as JUMBF boxes, its data hash assertion in CBOR, signed over the
// file outside the caBX chunk.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Sha256.h"
#include "tests/support/PngBuilder.h"
#include "tests/support/ZlibData.h"

namespace quillet::test {
namespace {

using Lines = std::vector<std::string>;

bool Has(const Lines& all, const std::string& text) { return std::find(all.begin(), all.end(), text) != all.end(); }

Bytes BoxOf(const std::string& type, const Bytes& payload) {
  return Cat({Be32(static_cast<uint32_t>(8 + payload.size())), Str(type), payload});
}
// A description box: content type (16 bytes), toggles (requestable, label), the label.
Bytes Jumd(const std::string& label, uint8_t toggles = 0x03) {
  return BoxOf("jumd", Cat({Bytes(16, 0x11), Bytes{toggles}, Str(label), Bytes{0}}));
}
Bytes Super(const std::string& label, const std::vector<Bytes>& children) {
  Bytes payload = Jumd(label);
  for (const Bytes& c : children) payload = Cat({payload, c});
  return BoxOf("jumb", payload);
}

Bytes Cbor(const nlohmann::json& value) { return nlohmann::json::to_cbor(value); }

// A manifest store whose active manifest binds the file through `hashCbor`.
Bytes Store(const Bytes& hashCbor) {
  const Bytes assertions = Super("c2pa.assertions", {Super("c2pa.hash.data", {BoxOf("cbor", hashCbor)})});
  const Bytes claim = Super("c2pa.claim", {BoxOf("cbor", Cbor({{"claim_generator", "test"}}))});
  const Bytes signature = Super("c2pa.signature", {BoxOf("cbor", Cbor({{"sig", "none"}}))});
  return Super("c2pa", {Super("urn:uuid:00000000-0000-4000-8000-000000000001", {assertions, claim, signature})});
}

Bytes HashMap(int64_t start, int64_t length, const Bytes& hash) {
  return Cbor({{"exclusions", nlohmann::json::array({{{"start", start}, {"length", length}}})},
               {"name", "jumbf manifest"},
               {"alg", "sha256"},
               {"hash", nlohmann::json::binary(std::vector<uint8_t>(hash.begin(), hash.end()))},
               {"pad", nlohmann::json::binary(std::vector<uint8_t>{})}});
}

// An image of four grey pixels in a stored deflate block, so that a changed pixel keeps its size.
Bytes Image(uint8_t pixel) { return ZlibData(Bytes{0, pixel, 0, pixel}, 0); }

PngBuilder Before() {
  PngBuilder b;
  b.Signature().Ihdr(1, 2, 8, 0).Chunk("gAMA", Be32(45455));
  return b;
}

// The signed file: the hash covers everything but the caBX chunk. `pixel` of the image may be
// changed after signing.
Bytes SignedFile(uint8_t pixelSigned, uint8_t pixelWritten) {
  const int64_t start = static_cast<int64_t>(Before().Get().size());
  // The exclusion is the whole caBX chunk, whose size does not change with the numbers in it
  // (CBOR writes 256 to 65535 in three bytes).
  const int64_t length = 12 + static_cast<int64_t>(Store(HashMap(start, 1000, Bytes(32, 0))).size());
  auto build = [&](const Bytes& hash, uint8_t pixel) {
    return Before().Chunk("caBX", Store(HashMap(start, length, hash))).Chunk("IDAT", Image(pixel)).Iend().Get();
  };
  const Bytes draft = build(Bytes(32, 0), pixelSigned);
  Bytes outside(draft.begin(), draft.begin() + start);
  outside.insert(outside.end(), draft.begin() + start + length, draft.end());
  const Sha256Digest digest = Sha256Of(outside.data(), outside.size());
  return build(Bytes(digest.begin(), digest.end()), pixelWritten);
}

TEST(Cabx, BoxesAndTheDataHash) {
  const std::string matches = "I:The data hash matches the file.";
  const std::string changed = "E:The data hash does not match the file: the image changed after it was signed.";
  const std::string unverified = "I:Claim signature and certificates: not verified (out of scope).";
  const Bytes noLabel = BoxOf("jumb", Cat({BoxOf("jumd", Cat({Bytes(16, 0), Bytes{0x01}})), BoxOf("cbor", {0xA0})}));
  struct Case {
    const char* Shows;
    Bytes File;
    Lines Expected;  // on the caBX record (chunk 3)
    bool Clean;      // no error in the file
  };
  const Case cases[] = {
      {"valid, the hash matches", SignedFile(7, 7),
       {"I:manifest store: \"c2pa\"", "I:manifests: 1", "I:active manifest: \"urn:uuid:00000000-0000-4000-8000-000000000001\"",
        "I:data hash: SHA-256 of the file outside 1 excluded range", matches, unverified},
       true},
      {"a pixel changed after signing", SignedFile(7, 8), {changed, unverified}, false},
      {"a box longer than the chunk",
       Before().Chunk("caBX", Cat({Be32(400), Str("jumb"), Jumd("c2pa")})).Chunk("IDAT", Image(0)).Iend().Get(),
       {"E:JUMBF box structure broken at byte 0 of the chunk data: box \"jumb\" of 400 bytes does not fit in the 38 bytes "
        "left.",
        unverified},
       false},
      {"a superbox without its description box",
       Before().Chunk("caBX", BoxOf("jumb", BoxOf("cbor", {0xA0}))).Chunk("IDAT", Image(0)).Iend().Get(),
       {"E:JUMBF box structure broken at byte 8 of the chunk data: a superbox must begin with its description box "
        "(jumd)."},
       false},
      {"a description box without a label", Before().Chunk("caBX", noLabel).Chunk("IDAT", Image(0)).Iend().Get(),
       {"E:JUMBF box structure broken at byte 16 of the chunk data: the description box has no label."}, false},
      {"a hash assertion that is not CBOR", Before().Chunk("caBX", Store({0xFF, 0x00})).Chunk("IDAT", Image(0)).Iend().Get(),
       {"E:The data hash assertion is not valid CBOR."}, false},
      {"a hash assertion nested a hundred arrays deep",
       Before().Chunk("caBX", Store(Cat({Bytes(100, 0x81), Bytes{0x00}}))).Chunk("IDAT", Image(0)).Iend().Get(),
       {"E:The data hash assertion is not valid CBOR."}, false},
      {"no data hash", Before().Chunk("caBX", Super("c2pa", {Super("urn:uuid:1", {})})).Chunk("IDAT", Image(0)).Iend().Get(),
       {"N:The active manifest has no data hash assertion: no binding to check."}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Shows);
    const CheckOutcome out = CheckBytes(c.File, {true, '.', true});
    ASSERT_TRUE(out.Result.Completed) << out.Result.FatalText;
    const Lines texts = Texts(out.Chunk(3));
    for (const std::string& line : c.Expected) EXPECT_TRUE(Has(texts, line)) << line << "\n" << ::testing::PrintToString(texts);
    EXPECT_EQ(out.Ctx->State.ErrorCount == 0, c.Clean) << ::testing::PrintToString(texts);
  }
}

TEST(Cabx, AtMostOneBeforeTheImageData) {
  const Bytes store = Super("c2pa", {Super("urn:uuid:1", {})});
  const CheckOutcome twice = CheckBytes(
      Before().Chunk("caBX", store).Chunk("caBX", store).Chunk("IDAT", Image(0)).Iend().Get(), {true, '.', true});
  EXPECT_TRUE(Has(Texts(twice.Chunk(4)), "E:This chunk type must not appear more than once."));
  const CheckOutcome after =
      CheckBytes(Before().Chunk("IDAT", Image(0)).Chunk("caBX", store).Iend().Get(), {true, '.', true});
  EXPECT_TRUE(Has(Texts(after.Chunk(4)), "E:caBX chunk must be before IDAT chunks."))
      << ::testing::PrintToString(Texts(after.Chunk(4)));
  // With the mode off it stays unknown.
  const CheckOutcome classic = CheckBytes(SignedFile(7, 7));
  EXPECT_TRUE(Has(Texts(classic.Chunk(3)), "N:Unknown ancillary chunk."));
}

}  // namespace
}  // namespace quillet::test
