// Damage applied to corpus files: the diagnosis names it, and where a proven fix exists the
// repair gives back the original bytes (or at least the original pixels) and a clean re-check.
// Then the damage that must be refused, and the flags that make unproven or pixel-changing fixes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "repair/Diagnose.h"
#include "repair/Pixels.h"
#include "repair/Repair.h"
#include "tests/repair/RepairSupport.h"

namespace quillet::test {
namespace {

using repair::Cause;

// SameBytes rows must pass the SamePixels checks as well, because only Refused leaves the table
// test early.
enum class Expect {
  SameBytes,   // the repair restores the original file exactly
  SamePixels,  // the repair restores the original pixels, and the re-check is clean
  Refused,     // no proven fix: nothing written
};

// One row of the damage table. Damage receives the intact corpus file and returns a changed copy.
// Diagnosed has to be among the findings but need not be the only one.
struct DamageCase {
  const char* Name;
  const char* File;
  std::function<Bytes(const Bytes&)> Damage;
  Cause Diagnosed;
  Expect Repair;
};

// Works on its own copy, so calls can be nested to flip several bits. Bit 0 is the lowest:
// flipping bits 0 and 1 of a byte holding 32 gives 35. The offset is not checked and must lie
// inside the file.
Bytes FlipBit(Bytes b, int64_t at, int bit) {
  b[static_cast<std::size_t>(at)] = static_cast<uint8_t>(b[static_cast<std::size_t>(at)] ^ (1u << bit));
  return b;
}

// Overwrites the four big-endian length bytes at offset and nothing else. A PNG chunk's CRC covers
// its type and data but not its length, so the stored CRC still matches the real data.
Bytes SetLength(Bytes b, int64_t offset, uint32_t length) {
  const Bytes v = Be32(length);
  std::copy(v.begin(), v.end(), b.begin() + offset);
  return b;
}

// Asks only whether the cause is present; further findings do not make it fail.
bool HasCause(const repair::Diagnosis& d, Cause cause) {
  for (const repair::Finding& f : d.Findings)
    if (f.Kind == cause) return true;
  return false;
}

// One line per finding, for failure messages.
std::string Causes(const repair::Diagnosis& d) {
  std::string s;
  for (const repair::Finding& f : d.Findings) s += repair::CauseName(f.Kind) + ": " + f.Text + "\n";
  return s;
}

const char* kRgb = "pngsuite/basn2c08.png";       // 32x32 RGB, gAMA
const char* kManyLf = "pngsuite/bgai4a16.png";     // 16-bit grey+alpha, interlaced, LF bytes in its chunks
const char* kPalette = "pngsuite/basn3p08.png";    // palette, gAMA, PLTE
const char* kTwoIdat = "pngsuite/oi2n2c16.png";    // image data in two IDAT chunks

// ChunkOffset points at a chunk's length field, so the type starts at +4 and the data at +8. In
// gAMA, with four data bytes, +5 is the first A (bit 5 makes it a), +6 is the M (bit 6 turns 0x4D
// into 0x0D, no letter), +10 is in the data and +13 is in the CRC. IEND takes 12 bytes in all:
// cutting 12 removes it whole, cutting 5 leaves its length and three type letters, and cutting 2
// leaves half its CRC. The width's low byte is at 8 + 8 + 3 = 19, where two flips turn 32 into 35.
const DamageCase kCases[] = {
    {"cut at the IEND boundary", kRgb,
     [](const Bytes& b) { return Bytes(b.begin(), b.end() - 12); }, Cause::MissingIend, Expect::SameBytes},
    {"cut inside the CRC of IEND", kRgb, [](const Bytes& b) { return Bytes(b.begin(), b.end() - 2); },
     Cause::CutOff, Expect::SameBytes},
    {"cut inside IEND", kRgb, [](const Bytes& b) { return Bytes(b.begin(), b.end() - 5); }, Cause::CutOff,
     Expect::SameBytes},
    {"CR LF made LF", kManyLf, [](const Bytes& b) { return Replace(b, {0x0D, 0x0A}, {0x0A}); }, Cause::LineEnds,
     Expect::SameBytes},
    {"every LF made CR LF", kManyLf, [](const Bytes& b) { return Replace(b, {0x0A}, {0x0D, 0x0A}); },
     Cause::LineEnds, Expect::SameBytes},
    {"lone LF made CR LF", kManyLf, [](const Bytes& b) { return LoneLfToCrLf(b); }, Cause::LineEnds,
     Expect::SameBytes},
    {"bit flipped in a type", kRgb, [](const Bytes& b) { return FlipBit(b, ChunkOffset(b, "gAMA") + 5, 5); },
     Cause::BitFlip, Expect::SameBytes},
    {"bit flipped in a type, no letter left", kRgb,
     [](const Bytes& b) { return FlipBit(b, ChunkOffset(b, "gAMA") + 6, 6); }, Cause::BitFlip, Expect::SameBytes},
    {"bit flipped in data", kRgb, [](const Bytes& b) { return FlipBit(b, ChunkOffset(b, "gAMA") + 10, 3); },
     Cause::BitFlip, Expect::SameBytes},
    {"bit flipped in a CRC", kRgb, [](const Bytes& b) { return FlipBit(b, ChunkOffset(b, "gAMA") + 13, 0); },
     Cause::BitFlip, Expect::SameBytes},
    {"bit flipped in IDAT", kRgb,
     [](const Bytes& b) { return FlipBit(b, ChunkOffset(b, "IDAT") + 8 + 40, 6); }, Cause::BitFlip,
     Expect::SameBytes},
    {"bit flipped in the signature", kRgb, [](const Bytes& b) { return FlipBit(b, 1, 2); }, Cause::BitFlip,
     Expect::SameBytes},
    {"IHDR width off by two bits", kRgb,
     [](const Bytes& b) { return FlipBit(FlipBit(b, 8 + 8 + 3, 0), 8 + 8 + 3, 1); }, Cause::CrcMismatch,
     Expect::SameBytes},
    {"zeroed sector", kPalette,
     [](const Bytes& b) {
       Bytes z = b;
       // Clears bytes 512 to 1023. The file has to be at least 1024 bytes long, or the fill would
       // run past its end.
       std::fill(z.begin() + 512, z.begin() + 1024, 0);
       return z;
     },
     Cause::ZeroedBlock, Expect::Refused},
    {"another PNG appended", kRgb,
     [](const Bytes& b) {
       Bytes z = b;
       const Bytes other = Corpus(kPalette);
       // The second file is complete in itself, yet the repair must return the first one alone.
       z.insert(z.end(), other.begin(), other.end());
       return z;
     },
     Cause::TrailingData, Expect::SameBytes},
    {"ZIP appended", kRgb,
     [](const Bytes& b) { return Cat({b, Str("PK\x03\x04"), Bytes(100, 7)}); }, Cause::TrailingData,
     Expect::SameBytes},
    {"the tail of an earlier, longer version", kRgb,
     [](const Bytes& b) {
       const Bytes longer = Corpus(kPalette);
       Bytes z = b;
       // What remains when a shorter file is written over a longer one without truncating it: the
       // longer file's bytes from b.size() on, at their old offsets. This needs kPalette's file to
       // be the longer of the two.
       z.insert(z.end(), longer.begin() + static_cast<std::ptrdiff_t>(b.size()), longer.end());
       return z;
     },
     Cause::TrailingData, Expect::SameBytes},
    {"length too long", kTwoIdat,
     [](const Bytes& b) {
       const int64_t at = ChunkOffset(b, "IDAT");
       // The chunk now claims to end 17 bytes into whatever follows it, so a reader trusting the
       // length looks for both the CRC and the next chunk in the wrong place.
       return SetLength(b, at, LengthAt(b, at) + 17);
     },
     Cause::WrongLength, Expect::SameBytes},
    {"length too short", kTwoIdat,
     [](const Bytes& b) {
       const int64_t at = ChunkOffset(b, "IDAT");
       // The opposite case: the last three data bytes are read as the start of the CRC, and the
       // next chunk is expected three bytes too early.
       return SetLength(b, at, LengthAt(b, at) - 3);
     },
     Cause::WrongLength, Expect::SameBytes},
    {"length past the end of the file", kRgb,
     [](const Bytes& b) {
       const int64_t at = ChunkOffset(b, "IDAT");
       // 16,777,215 is still below the PNG limit of 2^31 - 1, so the length is impossible only
       // because the file ends long before it.
       return SetLength(b, at, 0x00FFFFFF);
     },
     Cause::WrongLength, Expect::SameBytes},
    {"cut inside the image data", kRgb,
     [](const Bytes& b) { return Bytes(b.begin(), b.begin() + ChunkOffset(b, "IDAT") + 8 + 60); }, Cause::CutOff,
     Expect::Refused},
    {"a repeated gAMA", kRgb,
     [](const Bytes& b) {
       const int64_t at = ChunkOffset(b, "gAMA");
       Bytes z = b;
       // A gAMA chunk is 16 bytes: length, type, four data bytes and CRC. The copy goes in right
       // behind the first. The source range comes from b because a vector may not insert a range
       // of its own elements.
       z.insert(z.begin() + at + 16, b.begin() + at, b.begin() + at + 16);
       return z;
     },
     Cause::CrcMismatch /* not diagnosed: the check names it */, Expect::SameBytes},
};

class DamageTable : public testing::TestWithParam<DamageCase> {};

// Each row is damaged, checked, diagnosed and then repaired. Repair is given only the damaged
// bytes, not the diagnosis made here, so the two results are tested separately.
TEST_P(DamageTable, DiagnosedAndRepaired) {
  const DamageCase& c = GetParam();
  const Bytes original = Corpus(c.File);
  ASSERT_FALSE(original.empty()) << c.File;
  const Bytes damaged = c.Damage(original);
  // Guards the row itself: Replace returns its input unchanged when the pattern does not occur,
  // and such a row would test nothing.
  ASSERT_NE(damaged, original);
  const repair::CheckFacts facts = repair::CheckBytes(damaged.data(), damaged.size());
  const repair::Diagnosis diagnosis = repair::Diagnose(damaged.data(), damaged.size(), facts);
  // The exception goes by the row's name, so renaming that row in the table means changing this
  // string too.
  if (std::string(c.Name) != "a repeated gAMA") {
    EXPECT_TRUE(HasCause(diagnosis, c.Diagnosed)) << Causes(diagnosis);
  }

  // No options are passed, so every fix the table expects has to come without the flags tested
  // further down.
  const repair::RepairResult r = repair::Repair(damaged.data(), damaged.size());
  const std::string receipt = repair::ReceiptJson(r, "in.png", "out.png");
  if (c.Repair == Expect::Refused) {
    EXPECT_FALSE(r.Written) << receipt;
    EXPECT_FALSE(r.Refusal.empty());
    return;
  }
  ASSERT_TRUE(r.Written) << r.Refusal << "\n" << Causes(diagnosis);
  for (const repair::RepairAction& a : r.Actions) EXPECT_TRUE(a.Proven) << a.Kind;
  // Comparing inside EXPECT_TRUE keeps a failure from printing both files byte by byte; the
  // receipt is shown instead.
  if (c.Repair == Expect::SameBytes) {
    EXPECT_TRUE(r.Output == original) << receipt;
  }
  const auto originalPixels = repair::PixelDigest(repair::DecodeBytes(original.data(), original.size()));
  // Without this, two missing digests would compare equal below and a file that failed to decode
  // would pass.
  ASSERT_TRUE(originalPixels.has_value());
  EXPECT_EQ(r.PixelsAfter, originalPixels) << receipt;
  EXPECT_TRUE(r.Recheck.Ok()) << receipt;
  // A SHA-256 is 32 bytes, written here as 64 hex digits.
  EXPECT_EQ(r.OutputSha256.size(), 64u);
}

// GoogleTest allows only letters, digits and underscores in these names, so every other character
// becomes an underscore. Row names must still differ after that. The cast matters because isalnum
// is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Corpus, DamageTable, testing::ValuesIn(kCases), [](const auto& row) {
  std::string name;
  for (const char* p = row.param.Name; *p != 0; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

// A file without damage: no findings, and nothing to repair.
TEST(Diagnosis, CleanFileHasNone) {
  const Bytes png = Corpus(kRgb);
  const repair::CheckFacts facts = repair::CheckBytes(png.data(), png.size());
  EXPECT_TRUE(repair::Diagnose(png.data(), png.size(), facts).Empty());
  // With nothing to repair, Written stays false, so false alone does not mean the file is damaged.
  const repair::RepairResult r = repair::Repair(png.data(), png.size());
  EXPECT_FALSE(r.Written);
}

TEST(Diagnosis, CutOffCountsTheRowsLeft) {
  const Bytes png = Corpus(kRgb);
  const int64_t idat = ChunkOffset(png, "IDAT");
  // Keeps the signature, the chunks before IDAT, IDAT's length and type (8 bytes) and half of its
  // data. The length is read from the intact file and still stands in the cut one, promising more
  // than is there.
  const Bytes cut(png.begin(), png.begin() + idat + 8 + LengthAt(png, idat) / 2);
  const repair::Diagnosis d = repair::Diagnose(cut.data(), cut.size(), repair::CheckBytes(cut.data(), cut.size()));
  ASSERT_FALSE(d.Findings.empty());
  const repair::Finding& f = d.Findings.back();
  EXPECT_EQ(f.Kind, Cause::CutOff);
  EXPECT_EQ(f.ChunkType, "IDAT");
  EXPECT_EQ(f.End, static_cast<int64_t>(cut.size()));
  EXPECT_EQ(f.RowsTotal, 32);
  // Half the compressed data should yield some rows but not all 32, so both ends are excluded
  // without fixing an exact count.
  EXPECT_GT(f.RowsDecodable, 0);
  EXPECT_LT(f.RowsDecodable, 32);
}

TEST(Diagnosis, TrailingKinds) {
  const Bytes png = Corpus(kRgb);
  struct Row {
    Bytes Tail;
    repair::Trailing Kind;
  };
  const Bytes longer = Corpus(kPalette);
  const Row rows[] = {
      {Corpus(kPalette), repair::Trailing::Png},
      {Cat({Str("PK\x03\x04"), Bytes(30, 1)}), repair::Trailing::Zip},
      {Bytes(longer.begin() + static_cast<std::ptrdiff_t>(png.size()), longer.end()), repair::Trailing::EarlierVersion},
      {Bytes(40, 0), repair::Trailing::Zeros},
      {Str("%PDF-1.4 and more"), repair::Trailing::Other},
  };
  // Each tail must give exactly one finding, which begins at the first byte after the PNG's own
  // end.
  for (const Row& row : rows) {
    const Bytes file = Cat({png, row.Tail});
    const repair::Diagnosis d = repair::Diagnose(file.data(), file.size(), repair::CheckBytes(file.data(), file.size()));
    ASSERT_EQ(d.Findings.size(), 1u) << Causes(d);
    EXPECT_EQ(d.Findings[0].TrailingKind, row.Kind) << d.Findings[0].Text;
    EXPECT_EQ(d.Findings[0].Begin, static_cast<int64_t>(png.size()));
  }
}

// The bytes taken off come back whole, for --keep-trailing.
TEST(Repair, TrailingBytesAreKept) {
  const Bytes png = Corpus(kRgb);
  const Bytes tail = Cat({Str("PK\x03\x04"), Bytes(30, 1)});
  const Bytes file = Cat({png, tail});
  const repair::RepairResult r = repair::Repair(file.data(), file.size());
  ASSERT_TRUE(r.Written);
  // Output and Trailing together make up the whole input, so no byte is lost.
  EXPECT_EQ(r.Output, png);
  EXPECT_EQ(r.Trailing, tail);
  EXPECT_TRUE(r.PixelsUnchanged());
}

// CR LF inside a chunk's data, collapsed with the signature's: the CRC decides which LF was one.
TEST(Repair, LineEndsInsideTextRestoredByTheCrc) {
  PngBuilder b;
  b.Signature().Ihdr(1, 1, 8, 0).Chunk("tEXt", Str("Comment\0line one\r\nline two\nline three\r\n\n"));
  const Bytes idat = Corpus(kRgb);  // only for its shape: a small image of our own follows
  (void)idat;
  b.Chunk("IDAT", {0x78, 0x01, 0x01, 0x02, 0x00, 0xFD, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01}).Iend();
  const Bytes original = b.Get();
  // Replace runs over the whole file, so the signature loses its CR too. Lengths and CRCs are not
  // rewritten and still describe the original bytes, which is what the repair has to work from.
  const Bytes damaged = Replace(original, {0x0D, 0x0A}, {0x0A});
  const repair::RepairResult r = repair::Repair(damaged.data(), damaged.size());
  ASSERT_TRUE(r.Written) << r.Refusal;
  EXPECT_EQ(r.Output, original);
}

// Damage that must be refused: nothing written, and the reason given.
TEST(Repair, Refusals) {
  const Bytes png = Corpus(kRgb);
  const int64_t idat = ChunkOffset(png, "IDAT");
  struct Row {
    const char* Name;
    Bytes Damaged;
  };
  // A text with many LFs of which some were CR LF: more ways to restore than are tried.
  std::string text = "Comment";
  // Appending the literal "\0" would add nothing, since a C string ends at its first zero byte.
  text.push_back('\0');
  // Twenty lines end in CR LF and twenty in LF. Once collapsed, all 40 ends look alike, and
  // choosing which 20 had a CR gives about 138 billion arrangements.
  for (int i = 0; i < 40; ++i) text += i % 2 == 0 ? "x\r\n" : "y\n";
  PngBuilder many;
  many.Signature().Ihdr(1, 1, 8, 0).Chunk("tEXt", Str(text)).Iend();
  // The IHDR size changed and its CRC written to match: no CRC is left to say which is right.
  Bytes wrongSize = png;
  wrongSize[8 + 8 + 3] = 40;
  // IHDR's 13 data bytes are at offsets 16 to 28 and its CRC starts at 29. Only the width changed,
  // from 32 to 40, while the image data still holds the old rows.
  const Bytes fixedCrc = Be32(ChunkCrc("IHDR", Bytes(wrongSize.begin() + 16, wrongSize.begin() + 29)));
  std::copy(fixedCrc.begin(), fixedCrc.end(), wrongSize.begin() + 29);
  const Row rows[] = {
      {"two bits flipped in one chunk", FlipBit(FlipBit(png, idat + 20, 1), idat + 33, 4)},
      {"line ends with too many readings", Replace(many.Get(), {0x0D, 0x0A}, {0x0A})},
      {"a size with no CRC to guide", wrongSize},
      {"cut off inside the image data", Bytes(png.begin(), png.begin() + idat + 30)},
      {"not a PNG file", Str("GIF89a and something else entirely")},
  };
  for (const Row& row : rows) {
    const repair::RepairResult r = repair::Repair(row.Damaged.data(), row.Damaged.size());
    EXPECT_FALSE(r.Written) << row.Name;
    EXPECT_FALSE(r.Refusal.empty()) << row.Name;
  }
}

// The flags that make unproven fixes or change pixels, and what the receipt says of them.
TEST(Repair, FlagsThatProveNothingAreMarked) {
  const Bytes png = Corpus(kRgb);
  const int64_t idat = ChunkOffset(png, "IDAT");
  // The same damage as the first row of the refusals; here TrustData alone makes the difference.
  const Bytes twoBits = FlipBit(FlipBit(png, idat + 20, 1), idat + 33, 4);

  repair::RepairOptions trust;
  trust.TrustData = true;
  const repair::RepairResult t = repair::Repair(twoBits.data(), twoBits.size(), trust);
  ASSERT_TRUE(t.Written);
  ASSERT_EQ(t.Actions.size(), 1u);
  EXPECT_EQ(t.Actions[0].Kind, "crc-recomputed");
  EXPECT_FALSE(t.Actions[0].Proven);
  EXPECT_NE(repair::ReceiptJson(t, "a", "b").find("\"all_proven\":false"), std::string::npos);

  // A broken ancillary chunk dropped: the pixels stay as they were.
  const int64_t gama = ChunkOffset(png, "gAMA");
  // Two bits in different data bytes, so that flipping one bit back cannot satisfy the CRC and the
  // chunk has to be dropped.
  const Bytes badGama = FlipBit(FlipBit(png, gama + 8, 1), gama + 9, 4);
  repair::RepairOptions drop;
  drop.DropBroken = true;
  const repair::RepairResult d = repair::Repair(badGama.data(), badGama.size(), drop);
  ASSERT_TRUE(d.Written) << d.Refusal;
  EXPECT_EQ(d.Actions[0].Kind, "broken-dropped");
  EXPECT_FALSE(d.Actions[0].Proven);
  EXPECT_TRUE(d.PixelsUnchanged());

  // Cut-off image data salvaged: new pixels, never called unchanged, and a file that checks.
  const Bytes cut(png.begin(), png.begin() + idat + 8 + LengthAt(png, idat) / 2);
  repair::RepairOptions salvage;
  salvage.Salvage = true;
  const repair::RepairResult s = repair::Repair(cut.data(), cut.size(), salvage);
  ASSERT_TRUE(s.Written) << s.Refusal;
  bool reencoded = false;
  // Salvage may take several actions, so the re-encoding is looked for by its kind and not by
  // position.
  for (const repair::RepairAction& a : s.Actions)
    if (a.Kind == "image-data-reencoded") reencoded = a.ChangesPixels && !a.Proven;
  EXPECT_TRUE(reencoded);
  EXPECT_FALSE(s.PixelsUnchanged());
  EXPECT_TRUE(s.PixelsAfter.has_value());
  EXPECT_EQ(s.Recheck.ErrorCount, 0) << repair::ReceiptJson(s, "a", "b");
  // Checked beside the error count because a check that stops early reports its stop separately.
  EXPECT_EQ(s.Recheck.Stop, StopKind::None);
  EXPECT_NE(repair::ReceiptJson(s, "a", "b").find("\"pixels_unchanged\":false"), std::string::npos);
}

TEST(Repair, ReceiptNamesHashesAndActions) {
  const Bytes png = Corpus(kRgb);
  const Bytes damaged = FlipBit(png, ChunkOffset(png, "IDAT") + 8 + 40, 6);
  const repair::RepairResult r = repair::Repair(damaged.data(), damaged.size());
  ASSERT_TRUE(r.Written);
  const std::string json = repair::ReceiptJson(r, "in.png", "out.png");
  // The keys are matched as literal text, so the order of the members and the absence of spaces in
  // the receipt are part of what is tested.
  for (const char* key : {"\"input\":{\"file\":\"in.png\",\"size\":", "\"kind\":\"bit-flip-corrected\"",
                          "\"proof\":", "\"pixels_after\":\"", "\"recheck\":{\"ok\":true", "\"pixels_unchanged\":"})
    EXPECT_NE(json.find(key), std::string::npos) << key << "\n" << json;
}

}  // namespace
}  // namespace quillet::test
