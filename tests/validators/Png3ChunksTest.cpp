// The chunks of the PNG Third Edition mode through whole checks: each chunk's decoded fields and
// faults, the inflated iCCP and iTXt streams, and the rules between the colour chunks. With the
// mode off the same chunks stay unknown.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/PngBuilder.h"

namespace quillet::test {
namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

// Copies the full length of the string, zero bytes included; chunk data is written as "..."s
// literals for the same reason, since a plain literal would end at its first zero.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Compresses to a zlib stream at level 6, which zlib marks with the header bytes 78 9C; the
// expected CMF/FLG lines and the "default compression" line depend on this level.
std::string Zlib(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                      static_cast<uLong>(data.size()), 6),
            Z_OK);
  // compress2 has set size to the real length of the stream. Without the cut, the spare bytes up
  // to compressBound would follow it as data after its end.
  out.resize(size);
  return out;
}

std::string Be32s(uint32_t v) {
  const Bytes b = Be32(v);
  return std::string(b.begin(), b.end());
}
std::string Be16s(uint16_t v) {
  const Bytes b = Be16(v);
  return std::string(b.begin(), b.end());
}

// A one-row 1 × 1 image of the colour type: the IDAT data for it.
Bytes OnePixelIdat(uint8_t colorType) {
  // Samples per pixel by colour type, one byte for each at depth 8: 3 for RGB, 4 for RGB with
  // alpha, 2 for grey with alpha, else 1 (grey or palette index). The row adds its filter-type
  // byte in front, so an RGB pixel inflates to 4 bytes.
  const std::size_t samples = colorType == 2 ? 3 : colorType == 6 ? 4 : colorType == 4 ? 2 : 1;
  const std::string raw(1 + samples, '\0');
  return B(Zlib(raw));
}

// One chunk to check in a file of its own, with the full list of messages its validator must give.
// The defaults describe an RGB image one pixel wide with nothing before the chunk, so a row sets
// the later fields just when its rule depends on them.
struct Case {
  const char* Shows;
  std::string Type;
  std::string Data;
  Lines Expected;  // the validator's messages
  uint16_t Worst;
  uint8_t ColorType = 2;
  uint32_t Width = 1;
  Bytes Before = {};  // chunks between IHDR and the checked one
};

// Searches from the end because Case::Before may hold a chunk of the same type, as in the sPLT
// rows with two palettes, where the second one is meant. The record belongs to the outcome, so
// keep that alive while using the reference.
const tChunk& LastOfType(const CheckOutcome& out, const std::string& type) {
  for (int n = out.ChunkRows(); n >= 1; --n) {
    const tChunk* record = out.View->Record(static_cast<std::size_t>(n));
    if (record && TypeText(*record) == type) return *record;
  }
  ADD_FAILURE() << "no " << type << " chunk";
  return out.Chunk(1);
}

bool Has(const tChunk& chunk, const std::string& text) {
  const Lines all = Texts(chunk);
  return std::find(all.begin(), all.end(), text) != all.end();
}

// The Adler-32 of the uncompressed data, which a zlib stream stores at its end; 1 is the starting
// value of the sum. Eight hex digits and the closing zero need 9 characters.
std::string AdlerHex(const std::string& data) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X",
                static_cast<unsigned>(adler32(1, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()))));
  return buf;
}

// The third option switches the Third Edition mode on. The decimal separator is set to a point
// because expected lines such as 1000.0000 contain it.
CheckOutcome Png3(const Bytes& file) { return CheckBytes(file, {true, '.', true}); }

// Puts the chunk between IHDR and IEND and compares its messages as a whole list, so an extra,
// missing or reordered line fails too. Unless Before supplies one, the file has no IDAT; that
// fault is reported on IEND and leaves the checked record alone.
void Check(const Case& c) {
  SCOPED_TRACE(c.Shows);
  auto out = Png3(PngBuilder()
                      .Signature()
                      .Ihdr(c.Width, 1, 8, c.ColorType)
                      .Raw(c.Before)
                      .Chunk(c.Type, B(c.Data))
                      .Iend()
                      .Get());
  EXPECT_TRUE(out.Result.Completed);
  const tChunk& chunk = LastOfType(out, c.Type);
  EXPECT_EQ(BodyTexts(chunk), c.Expected);
  EXPECT_EQ(chunk.WorstSeverity(), c.Worst);
  // A validator that stops early at a fault must still leave the chunk's remaining bytes counted,
  // or the CRC would not match.
  EXPECT_TRUE(chunk.CrcMatched());
}

Bytes ChunkBytes(const std::string& type, const std::string& data) { return PngBuilder().Chunk(type, B(data)).Get(); }

TEST(Png3Chunks, ModeOffLeavesThemUnknown) {
  // Five zero bytes follow the iTXt keyword: its terminator, the compression flag 0, the method 0,
  // the end of an empty language tag and the end of an empty translated keyword. The text is abc.
  const Bytes file = PngBuilder()
                         .Signature()
                         .Ihdr(1, 1, 8, 2)
                         .Chunk("sRGB", {0})
                         .Chunk("cICP", {1, 13, 0, 1})
                         .Chunk("iTXt", B("Title\0\0\0\0\0abc"s))
                         .Iend()
                         .Get();
  auto off = CheckBytes(file);
  for (int n : {2, 3, 4}) {
    EXPECT_TRUE(Has(off.Chunk(n), "N:Unknown ancillary chunk.")) << n;
    EXPECT_EQ(off.Chunk(n).Messages.size(), 5u) << n;  // number, type, properties, the notice, CRC
  }
  auto on = Png3(file);
  for (int n : {2, 3, 4}) EXPECT_EQ(on.Chunk(n).WorstSeverity(), SevInfo) << n;
}

TEST(Png3Chunks, ColourChunks) {
  // Chromaticities are stored in steps of 0.00002 and luminances in steps of 0.0001 cd/m^2: 35400
  // gives 0.70800 and 10000000 gives 1000.0000. The mDCv row tries the edges: 60000 is 1.2, above
  // 1.0, and 80000000h is 2147483648, one more than the PNG limit. Minimum and maximum are equal
  // there, which already counts as not below. A MaxCLL of 0 means unknown, so the cLLi row gets no
  // MaxFALL warning although its MaxFALL is larger.
  const Case cases[] = {
      {"sRGB", "sRGB", "\x01"s, {"I:rendering intent: 1 (relative colorimetric)"}, SevInfo},
      {"sRGB bad intent", "sRGB", "\x04"s, {"E:Unknown rendering intent 4 (must be 0 to 3)."}, SevError},
      {"sRGB of 2 bytes", "sRGB", "\x00\x00"s,
       {"E:Illegal chunk length (should be 1 bytes).", "I:rendering intent: 0 (perceptual)"}, SevError},
      {"sRGB empty", "sRGB", "", {"E:Illegal chunk length (should be 1 bytes)."}, SevError},
      {"sRGB after PLTE", "sRGB", "\x00"s, {"E:sRGB chunk must be before PLTE chunk.", "I:rendering intent: 0 (perceptual)"},
       SevError, 3, 1, ChunkBytes("PLTE", "\0\0\0"s)},
      {"cICP for sRGB", "cICP", "\x01\x0D\x00\x01"s,
       {"I:color primaries: 1 (BT.709, sRGB)", "I:transfer function: 13 (IEC 61966-2-1, sRGB)",
        "I:matrix coefficients: 0", "I:video full range flag: 1 (full range)"},
       SevInfo},
      {"cICP BT.2100 PQ narrow, on a grey image", "cICP", "\x09\x10\x00\x00"s,
       {"I:color primaries: 9 (BT.2020, BT.2100)", "I:transfer function: 16 (SMPTE ST 2084, PQ)",
        "I:matrix coefficients: 0", "I:video full range flag: 0 (narrow range)"},
       SevInfo, 0},
      {"cICP reserved and unspecified", "cICP", "\x03\x02\x01\x02"s,
       {"I:color primaries: 3 (reserved)", "W:Color primaries 3 are reserved.",
        "I:transfer function: 2 (unspecified)", "N:Transfer function is unspecified; decoders cannot use it.",
        "I:matrix coefficients: 1", "E:Matrix coefficients must be 0 (PNG samples are RGB, not YCbCr).",
        "E:Illegal video full range flag 2 (must be 0 or 1)."},
       SevError},
      {"cICP short", "cICP", "\x01\x0D"s, {"E:Illegal chunk length (should be 4 bytes)."}, SevError},
      {"mDCV BT.2020 at 1000 cd/m2", "mDCV",
       Be16s(35400) + Be16s(14600) + Be16s(8500) + Be16s(39850) + Be16s(6550) + Be16s(2300) + Be16s(15635) +
           Be16s(16450) + Be32s(10000000) + Be32s(50),
       {"I:  Red: x = 0.70800, y = 0.29200", "I:Green: x = 0.17000, y = 0.79700", "I: Blue: x = 0.13100, y = 0.04600",
        "I:White point: x = 0.31270, y = 0.32900", "I:maximum luminance: 1000.0000 cd/m^2",
        "I:minimum luminance: 0.0050 cd/m^2"},
       SevInfo, 2, 1, ChunkBytes("cICP", "\x09\x10\x00\x01"s)},
      {"mDCV odd values, draft name", "mDCv",
       Be16s(60000) + Be16s(0) + std::string(12, '\0') + Be32s(0x80000000u) + Be32s(0x80000000u),
       {"W:Outdated chunk name mDCv (a draft name); the registered name is mDCV.",
        "I:  Red: x = 1.20000, y = 0.00000", "W:  Red chromaticity above 1.0, probably an error.",
        "I:Green: x = 0.00000, y = 0.00000", "I: Blue: x = 0.00000, y = 0.00000",
        "I:White point: x = 0.00000, y = 0.00000", "I:maximum luminance: 214748.3648 cd/m^2",
        "I:minimum luminance: 214748.3648 cd/m^2", "E:Luminance exceeds the PNG limit of 2^31-1.",
        "W:Minimum luminance is not below maximum luminance."},
       SevError},
      {"cLLI", "cLLI", Be32s(10000000) + Be32s(4000000),
       {"I:maximum content light level (MaxCLL): 1000.0000 cd/m^2",
        "I:maximum frame-average light level (MaxFALL): 400.0000 cd/m^2"},
       SevInfo},
      {"cLLi: draft name, unknown MaxCLL", "cLLi", Be32s(0) + Be32s(4000000),
       {"W:Outdated chunk name cLLi (a draft name); the registered name is cLLI.",
        "I:maximum content light level (MaxCLL): 0 (unknown)",
        "I:maximum frame-average light level (MaxFALL): 400.0000 cd/m^2"},
       SevWarning},
      {"cLLI MaxFALL above MaxCLL", "cLLI", Be32s(100) + Be32s(200),
       {"I:maximum content light level (MaxCLL): 0.0100 cd/m^2",
        "I:maximum frame-average light level (MaxFALL): 0.0200 cd/m^2",
        "W:MaxFALL exceeds MaxCLL: an average cannot exceed the maximum."},
       SevWarning},
  };
  for (const Case& c : cases) Check(c);
}

// The stored gAMA and cHRM values of sRGB, and other ones.
const std::string kSrgbChrm = Be32s(31270) + Be32s(32900) + Be32s(64000) + Be32s(33000) + Be32s(30000) +
                              Be32s(60000) + Be32s(15000) + Be32s(6000);

TEST(Png3Chunks, ColourRules) {
  // "Only the following values shall be used" and "must accompany": errors; "should not": a
  // warning. Each on the chunk the rule is about, the second of its pair.
  const std::string kGammaWarning = "E:gAMA value 45000 does not match the sRGB chunk (must be 45455).";
  const std::string kChrmWarning =
      "E:cHRM values do not match the sRGB chunk (must be 31270 32900 64000 33000 30000 60000 15000 6000).";
  const std::string kBoth = "W:Both iCCP and sRGB chunks are present; sRGB should not appear with iCCP.";
  const std::string kMdcv = "E:mDCV chunk without a cICP chunk; mastering display data needs cICP.";
  // Name, zero terminator, method 0 and the stream. The 200 zero bytes are no valid profile, which
  // has no effect here because each rule looks for a single message.
  const std::string iccp = "name\0\0"s + Zlib(std::string(200, '\0'));
  std::string badChrm = kSrgbChrm;
  // Clears the low byte of the first value, the white point x: 31270 is 7A26h and becomes 7A00h =
  // 31232. One differing value of the eight must be enough for the message.
  badChrm[3] = 0;
  struct Rule {
    const char* Shows;
    std::vector<std::pair<std::string, std::string>> Chunks;  // before IDAT
    int Where;          // chunk number that carries the message (IDAT: chunks + 2)
    std::string Text;
    bool Expected;
  };
  // IHDR is chunk 1, so the entries count from 2. The sRGB rules are tried in both orders, and the
  // message belongs on the later chunk, where both values are first known. mDCV is different: it
  // may come before cICP, so its fault cannot be settled when the chunk is read. The row with mDCV
  // alone expects the message on chunk 2, the one with a later cICP expects none there.
  const Rule rules[] = {
      {"sRGB after a wrong gAMA", {{"gAMA", Be32s(45000)}, {"sRGB", "\0"s}}, 3, kGammaWarning, true},
      {"gAMA after sRGB", {{"sRGB", "\0"s}, {"gAMA", Be32s(45000)}}, 3, kGammaWarning, true},
      {"gAMA 45455 with sRGB", {{"sRGB", "\0"s}, {"gAMA", Be32s(45455)}}, 3, kGammaWarning, false},
      {"cHRM after sRGB", {{"sRGB", "\0"s}, {"cHRM", badChrm}}, 3, kChrmWarning, true},
      {"sRGB after a wrong cHRM", {{"cHRM", badChrm}, {"sRGB", "\0"s}}, 3, kChrmWarning, true},
      {"cHRM of sRGB", {{"cHRM", kSrgbChrm}, {"sRGB", "\0"s}}, 3, kChrmWarning, false},
      {"iCCP and sRGB", {{"iCCP", iccp}, {"sRGB", "\0"s}}, 3, kBoth, true},
      {"sRGB and iCCP", {{"sRGB", "\0"s}, {"iCCP", iccp}}, 3, kBoth, true},
      {"iCCP and sRGB: not on the image data", {{"iCCP", iccp}, {"sRGB", "\0"s}}, 4, kBoth, false},
      {"iCCP and sRGB with cICP after them", {{"iCCP", iccp}, {"sRGB", "\0"s}, {"cICP", "\x01\x0D\x00\x01"s}}, 5, kBoth,
       false},
      {"mDCV alone", {{"mDCV", std::string(24, '\x01')}}, 2, kMdcv, true},
      {"mDCV after cICP", {{"cICP", "\x01\x0D\x00\x01"s}, {"mDCV", std::string(24, '\x01')}}, 3, kMdcv, false},
      {"mDCV before cICP", {{"mDCV", std::string(24, '\x01')}, {"cICP", "\x01\x0D\x00\x01"s}}, 2, kMdcv, false},
      {"sRGB after cICP", {{"cICP", "\x01\x0D\x00\x01"s}, {"sRGB", "\0"s}}, 3,
       "I:The cICP chunk before takes precedence over this one.", true},
      {"iCCP after sRGB and gAMA", {{"sRGB", "\0"s}, {"gAMA", Be32s(45455)}, {"iCCP", iccp}}, 4,
       "I:This chunk takes precedence over the earlier sRGB, gAMA.", true},
  };
  for (const Rule& r : rules) {
    SCOPED_TRACE(r.Shows);
    PngBuilder b;
    b.Signature().Ihdr(1, 1, 8, 2);
    for (const auto& [type, data] : r.Chunks) b.Chunk(type, B(data));
    auto out = Png3(b.Chunk("IDAT", OnePixelIdat(2)).Iend().Get());
    EXPECT_EQ(Has(out.Chunk(r.Where), r.Text), r.Expected) << ::testing::PrintToString(Texts(out.Chunk(r.Where)));
  }
}

// A minimal ICC profile: header, one 'desc' tag (v2 ASCII or v4 multiLocalizedUnicode).
struct Icc {
  std::string Class = "mntr", Space = "RGB ", Pcs = "XYZ ";
  std::string Desc = "sRGB test";
  bool Mluc = false;
  // Added to the size field alone, while the data keeps its length: 4 makes the field say 170 for
  // 166 bytes.
  int SizeDelta = 0;
  bool Acsp = true;
  // The number written before the tag table, which holds one entry whatever this says. With 1000
  // the table would need 12000 bytes, far more than the profile has.
  uint32_t TagCount = 1;

  // Assembles the profile as 128 bytes of header, 4 of tag count, one table entry of 12 and the
  // tag itself, which therefore starts at 144. With the default description the tag has 4 + 4 + 4
  // + 10 = 22 bytes and the profile 166, the size that the expected lines name.
  std::string Build() const {
    std::string tag;
    if (Mluc) {
      std::string utf16;
      // Widens ASCII to big-endian UTF-16 by putting a zero byte before each character; this holds
      // for ASCII descriptions alone.
      for (char c : Desc) utf16 += "\0"s + c;
      utf16 += "\x26\x3A"s;  // U+263A
      // The 28 is the offset of the string from the start of the tag: 16 bytes of type, reserved
      // field, record count and record size, then a 12-byte record with language, country, length
      // and offset.
      tag = "mluc" + Be32s(0) + Be32s(1) + Be32s(12) + "enUS" + Be32s(static_cast<uint32_t>(utf16.size())) + Be32s(28) +
            utf16;
    } else {
      tag = "desc" + Be32s(0) + Be32s(static_cast<uint32_t>(Desc.size() + 1)) + Desc + "\0"s;
    }
    const uint32_t size = static_cast<uint32_t>(132 + 12 + tag.size());
    // The six fields of 4 bytes and the 12 zero bytes make 36, so the signature lands at offset
    // 36, where the check looks for it. The version bytes 04 30 read as 4.3.0.
    std::string p = Be32s(size + static_cast<uint32_t>(SizeDelta)) + "none" + "\x04\x30\x00\x00"s + Class + Space + Pcs +
                    std::string(12, '\0') + (Acsp ? "acsp" : "xxxx");
    p.resize(128, '\0');
    p += Be32s(TagCount) + "desc" + Be32s(144) + Be32s(static_cast<uint32_t>(tag.size())) + tag;
    return p;
  }
};

std::string IccpData(const std::string& profile, const std::string& name = "ICC profile") {
  return name + "\0\0"s + Zlib(profile);
}

TEST(Png3Chunks, Iccp) {
  const std::string good = Icc{}.Build();
  const std::string z = Zlib(good);
  Lines head = {"I:profile name: \"ICC profile\"", "I:compression method 0 (deflate/32K)", "I:CMF/FLG: 789C (hex)",
                "I:CMF: Sliding window size: 32768 bytes", "I:FLG: default compression (2, 3=max.)"};
  auto with = [&](Lines tail) {
    Lines all = head;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  const Lines inflated = {"I:inflate successful", "I:" + std::to_string(good.size()) + " bytes decompressed"};
  // Reads the checksum from the stream's last four bytes. They are stored high byte first, so
  // writing them out in order gives the usual hex number. The casts keep a byte from 80h up from
  // being shifted as a negative char.
  auto adler = [](const std::string& zs) {
    std::string hex;
    for (std::size_t i = zs.size() - 4; i < zs.size(); ++i) {
      static const char* d = "0123456789ABCDEF";
      hex += d[static_cast<uint8_t>(zs[i]) >> 4];
      hex += d[static_cast<uint8_t>(zs[i]) & 15];
    }
    return hex;
  };
  const std::string adlerOk = "I:Adler32 check ok (" + adler(z) + ").";
  const Lines header = {"I:ICC profile: 166 bytes, version 4.3.0", "I:device class: mntr (display device)",
                        "I:color space: RGB ", "I:profile connection space: XYZ ", "I:tags: 1"};
  Lines goodLines = with(inflated);
  goodLines.push_back(adlerOk);
  goodLines.insert(goodLines.end(), header.begin(), header.end());
  goodLines.push_back("I:description: \"sRGB test\"");

  Icc mluc;
  mluc.Mluc = true;
  Icc grey;
  grey.Space = "GRAY";
  Icc abst;
  abst.Class = "abst";
  Icc sized;
  sized.SizeDelta = 4;
  Icc noAcsp;
  noAcsp.Acsp = false;
  Icc manyTags;
  manyTags.TagCount = 1000;

  // The last lines of each check, after the inflate result, given the profile.
  struct Tail {
    const char* Shows;
    Icc Profile;
    Lines Expected;  // from the ICC header on
    uint16_t Worst;
    uint8_t ColorType = 2;
  };
  const Tail tails[] = {
      {"v4 description", mluc, {"I:description: \"sRGB test\\u{263A}\""}, SevInfo},
      {"grey profile on an RGB image", grey, {"E:ICC color space GRAY does not match color type 2 (needs RGB)."}, SevError},
      {"grey profile on a grey image", grey, {}, SevInfo, 0},
      {"abstract profile", abst, {"E:A profile of class abst cannot describe an image's colors."}, SevError},
      {"size field", sized, {"E:ICC profile size field says 170 bytes, but it has 166."}, SevError},
      {"no acsp", noAcsp, {"E:ICC profile lacks the \"acsp\" signature at offset 36."}, SevError},
      {"tag table too long", manyTags, {"E:ICC tag table (1000 tags) runs past the end of the profile."}, SevError},
  };
  for (const Tail& t : tails) {
    SCOPED_TRACE(t.Shows);
    auto out = Png3(PngBuilder().Signature().Ihdr(1, 1, 8, t.ColorType).Chunk("iCCP", B(IccpData(t.Profile.Build()))).Iend().Get());
    const Lines body = BodyTexts(out.Chunk(2));
    for (const std::string& line : t.Expected)
      EXPECT_NE(std::find(body.begin(), body.end(), line), body.end()) << line << "\n" << ::testing::PrintToString(body);
    // Without expected lines the loop above has checked nothing, so here the body must be free of
    // errors.
    if (t.Expected.empty()) {
      for (const std::string& line : body) EXPECT_NE(line[0], 'E') << line;
    }
    EXPECT_EQ(out.Chunk(2).WorstSeverity(), t.Worst);
  }

  // Flips the lowest bit of the stored checksum. The deflate data stays intact, so the profile is
  // still inflated and examined after the error.
  std::string badAdler = IccpData(good);
  badAdler.back() ^= 1;
  std::string leftOver = IccpData(good);
  // Puts two bytes between the end of the deflate data and the Adler-32. The check is expected to
  // take the checksum from the chunk's last four bytes, so it still matches and the two bytes
  // bring a warning.
  leftOver.insert(leftOver.size() - 4, "\0\0"s);
  // In the broken stream FFh begins a block of the reserved type 3, so inflate fails with no
  // output. The last four bytes, 00 00 00 01, are the Adler-32 of empty data, which is why the
  // checksum line still says ok. The short stream has 2 bytes after its header, too few to hold
  // the 4-byte checksum. An unknown method or a missing method byte ends the check after the name,
  // as there is nothing that could be inflated.
  const Case cases[] = {
      {"a good profile", "iCCP", IccpData(good), goodLines, SevInfo},
      {"name with a leading space", "iCCP", " x\0\0"s + z,
       [&] {
         Lines l = goodLines;
         l[0] = "I:profile name: \" x\"";
         l.insert(l.begin() + 1, "E:Profile name must not begin with a space.");
         return l;
       }(),
       SevError},
      {"method 1", "iCCP", "n\0\x01"s + z, {"I:profile name: \"n\"", "E:Unknown compression method 1."}, SevError},
      {"no name end", "iCCP", "name",
       {"I:profile name: \"name\"", "E:Profile name not terminated by a zero byte."}, SevError},
      {"no method", "iCCP", "name\0"s, {"I:profile name: \"name\"", "E:Missing compression method byte."}, SevError},
      {"bad Adler-32", "iCCP", badAdler,
       with({inflated[0], inflated[1],
             "E:Adler32 check fails (computed: " + adler(z) + ", stored: " +
                 adler(badAdler.substr(badAdler.size() - 4)) + ").",
             header[0], header[1], header[2], header[3], header[4], "I:description: \"sRGB test\""}),
       SevError},
      {"bytes after the stream", "iCCP", leftOver,
       with({"I:inflate successful", "W:2 bytes after the end of the compressed data.", inflated[1], adlerOk, header[0],
             header[1], header[2], header[3], header[4], "I:description: \"sRGB test\""}),
       SevWarning},
      {"broken stream", "iCCP", "n\0\0\x78\x9C\xFF\xFF\xFF\xFF\x00\x00\x00\x01"s,
       {"I:profile name: \"n\"", "I:compression method 0 (deflate/32K)", "I:CMF/FLG: 789C (hex)",
        "I:CMF: Sliding window size: 32768 bytes", "I:FLG: default compression (2, 3=max.)",
        "E:Inflate: invalid data (errorcode 2).", "I:0 bytes decompressed", "I:Adler32 check ok (00000001).",
        "I:The ICC profile is not examined: its data is incomplete."},
       SevError},
      {"stream too short", "iCCP", "n\0\0\x78\x9C\x00\x00"s,
       {"I:profile name: \"n\"", "I:compression method 0 (deflate/32K)", "I:CMF/FLG: 789C (hex)",
        "I:CMF: Sliding window size: 32768 bytes", "I:FLG: default compression (2, 3=max.)",
        "E:Too few bytes left (invalid compressed data)."},
       SevError},
  };
  for (const Case& c : cases) Check(c);
}

TEST(Png3Chunks, IccpInflateCap) {
  // 17 MiB of zeros deflate to a few kilobytes: a bomb in miniature. The check stops at the cap
  // and goes on with the next chunk.
  const std::string huge(std::size_t{17} << 20, '\0');
  auto out = Png3(PngBuilder()
                      .Signature()
                      .Ihdr(1, 1, 8, 2)
                      .Chunk("iCCP", B(IccpData(huge)))
                      .Chunk("sRGB", {0})
                      .Iend()
                      .Get());
  EXPECT_TRUE(out.Result.Completed);
  EXPECT_TRUE(Has(out.Chunk(2),
                  "E:The ICC profile decompresses to more than 16777216 bytes, the limit of this check; the rest is not "
                  "examined."));
  // After giving up on the inflation the check must still run over the remaining compressed bytes
  // for the CRC, or this and the position of the next chunk would be wrong.
  EXPECT_TRUE(out.Chunk(2).CrcMatched());
  EXPECT_EQ(TypeText(out.Chunk(3)), "sRGB");
}

// Joins the fields in the order iTXt stores them, without checking: the flag and the method are
// ints so that rows can pass illegal values such as 2. The text has no terminator, and for a
// compressed row the caller passes the zlib stream.
std::string Itxt(const std::string& keyword, int flag, int method, const std::string& language,
                 const std::string& translated, const std::string& text) {
  return keyword + "\0"s + static_cast<char>(flag) + static_cast<char>(method) + language + "\0"s + translated + "\0"s +
         text;
}

TEST(Png3Chunks, Itxt) {
  const Lines plainHead = {"I:keyword: \"Title\"", "I:uncompressed text", "I:language tag: \"en\"",
                           "I:translated keyword: \"Title\""};
  auto plain = [&](Lines tail) {
    Lines all = plainHead;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // Eleven bytes in UTF-8: 2 for Gr, 2 each for the two letters beyond ASCII, e, the line feed and
  // 3 for the symbol. The literal is cut before the e because that is a hex digit and would join
  // the escape.
  const std::string text = "Gr\xC3\xBC\xC3\x9F" "e\n\xE2\x98\xBA";  // Grüße, a line feed, U+263A
  const std::string z = Zlib(text);
  // A faulty flag, method or missing terminator ends the check at that field, while faults in the
  // content are reported and reading goes on. In the row with invalid UTF-8 the first fault is
  // given with its offset and then the count 2, for ED A0 80 and FF. A language tag with an
  // illegal character is an error, one with its subtags in the wrong order a warning. The endless
  // keyword is cut at 79 characters for display and the search for its end stops after 1024 bytes.
  const Case cases[] = {
      {"Latin-1 and beyond, two lines", "iTXt", Itxt("Title", 0, 0, "en", "Title", text),
       plain({"I:contents:", "I:\"Gr\xFC\xDF" "e\"", "I:\"\\u{263A}\"", "I:11 bytes of text"}), SevInfo},
      {"no text, no tag", "iTXt", Itxt("Title", 0, 0, "", "", ""),
       {"I:keyword: \"Title\"", "I:uncompressed text", "I:language tag: (none)", "I:translated keyword: (none)",
        "I:0 bytes of text"},
       SevInfo},
      {"compressed", "iTXt", Itxt("Title", 1, 0, "de-CH", "Titel", z),
       {"I:keyword: \"Title\"", "I:compression method 0 (deflate/32K)", "I:language tag: \"de-CH\"",
        "I:translated keyword: \"Titel\"", "I:CMF/FLG: 789C (hex)", "I:CMF: Sliding window size: 32768 bytes",
        "I:FLG: default compression (2, 3=max.)", "I:contents:", "I:\"Gr\xFC\xDF" "e\"", "I:\"\\u{263A}\"",
        "I:inflate successful", "I:11 bytes decompressed",
        "I:Adler32 check ok (" + AdlerHex(text) + ").",
        "I:11 bytes of text"},
       SevInfo},
      {"invalid UTF-8 in text and translated keyword", "iTXt",
       Itxt("Title", 0, 0, "en", "T\xC0\xAF", "a\xED\xA0\x80" "b\xFF"),
       {"I:keyword: \"Title\"", "I:uncompressed text", "I:language tag: \"en\"",
        "I:translated keyword: \"T\\x{C0}\\x{AF}\"",
        "E:Translated keyword is not valid UTF-8: overlong form (C0 AF) at offset 1.", "I:contents:",
        "I:\"a\\x{ED}\\x{A0}\\x{80}b\\x{FF}\"", "E:Text is not valid UTF-8: surrogate code point (ED A0 80) at offset 1.",
        "I:2 invalid UTF-8 sequences in all", "I:6 bytes of text"},
       SevError},
      {"zero byte and control characters", "iTXt", Itxt("Title", 0, 0, "en", "Title", "a\0b\tc"s),
       plain({"I:contents:", "I:\"a*b*c\"", "E:Text contains one or more zero byte(s).",
              "W:Text contains control character(s).", "I:5 bytes of text"}),
       SevError},
      {"language tags", "iTXt", Itxt("Title", 0, 0, "en_US", "", ""),
       {"I:keyword: \"Title\"", "I:uncompressed text", "I:language tag: \"en_US\"",
        "E:Language tag \"en_US\" is not well-formed: a character other than a letter, digit or hyphen at offset 2.",
        "I:translated keyword: (none)", "I:0 bytes of text"},
       SevError},
      {"language tag out of BCP 47 order", "iTXt", Itxt("Title", 0, 0, "en-US-a", "", ""),
       {"I:keyword: \"Title\"", "I:uncompressed text", "I:language tag: \"en-US-a\"",
        "W:Language tag \"en-US-a\" is not well-formed: subtags not in the form of BCP 47 at offset 6.",
        "I:translated keyword: (none)", "I:0 bytes of text"},
       SevWarning},
      {"keyword faults", "iTXt", Itxt("Two  spaces", 0, 0, "", "", ""),
       {"I:keyword: \"Two  spaces\"", "E:Keyword must not contain consecutive spaces (at offset 3).",
        "I:uncompressed text", "I:language tag: (none)", "I:translated keyword: (none)", "I:0 bytes of text"},
       SevError},
      {"XMP compressed with a tag", "iTXt", Itxt("XML:com.adobe.xmp", 1, 0, "en", "", Zlib("<x/>")),
       {"I:keyword: \"XML:com.adobe.xmp\"", "I:XMP metadata packet", "I:compression method 0 (deflate/32K)",
        "I:language tag: \"en\"", "I:translated keyword: (none)",
        "W:XMP packets should be stored uncompressed, without language tag and translated keyword.",
        "I:CMF/FLG: 789C (hex)", "I:CMF: Sliding window size: 32768 bytes", "I:FLG: default compression (2, 3=max.)",
        "I:contents:", "I:\"<x/>\"", "I:inflate successful", "I:4 bytes decompressed", "I:Adler32 check ok (" + AdlerHex("<x/>") + ").",
        "I:4 bytes of text"},
       SevWarning},
      {"bad flag", "iTXt", Itxt("Title", 2, 0, "", "", ""),
       {"I:keyword: \"Title\"", "E:Illegal compression flag 2 (must be 0 or 1)."}, SevError},
      {"compressed with method 1", "iTXt", Itxt("Title", 1, 1, "", "", ""),
       {"I:keyword: \"Title\"", "E:Unknown compression method 1."}, SevError},
      {"ends after the flags", "iTXt", "Title\0\0\0en"s,
       {"I:keyword: \"Title\"", "I:uncompressed text", "E:Language tag not terminated by a zero byte."}, SevError},
      {"ends after the keyword", "iTXt", "Title\0"s,
       {"I:keyword: \"Title\"", "E:Missing compression flag and method bytes."}, SevError},
      {"a keyword that never ends", "iTXt", std::string(1100, 'k'),
       {"I:keyword: \"" + std::string(79, 'k') + "...\"", "E:Keyword must be less than 80 characters long.",
        "E:Keyword not terminated within its first 1024 bytes."},
       SevError},
      {"empty", "iTXt", "",
       {"I:keyword: \"\"", "E:Keyword must contain at least one character.", "E:Keyword not terminated by a zero byte."},
       SevError},
  };
  for (const Case& c : cases) Check(c);
}

TEST(Png3Chunks, Exif) {
  // Big-endian: IFD0 at 8 with one entry (orientation), next IFD 0.
  const std::string mm = "MM\0\x2A"s + Be32s(8) + Be16s(1) + Be16s(0x0112) + Be16s(3) + Be32s(1) + Be32s(0x00010000) +
                         Be32s(0);
  // Little-endian: IFD0 at 8 with no entries, next IFD 14 whose next is 8 again: a loop.
  const std::string loop = "II\x2A\0"s + "\x08\0\0\0"s + "\0\0"s + "\x0E\0\0\0"s + "\0\0"s + "\x08\0\0\0"s;
  // The loop data is 20 bytes: IFD0 at 8 has no entries and its next pointer at 10 says 14; IFD1
  // at 14 has a pointer at 16 that says 8 again, so the third visit must be refused. In the row
  // with a value outside, 20 bytes of text do not fit the 4-byte field, which therefore holds an
  // offset, and 500 is beyond the 26 bytes of data. In the cut table 5 entries need 60 bytes and
  // 12 are there.
  const Case cases[] = {
      {"big-endian, one entry", "eXIf", mm,
       {"I:byte order: MM (big-endian)", "I:IFD0: 1 entries at offset 8"}, SevInfo},
      {"the JPEG prefix", "eXIf", "Exif\0\0"s + mm,
       {"E:Exif data begins with the JPEG \"Exif\\0\\0\" prefix, which PNG leaves out.",
        "I:byte order: MM (big-endian)", "I:IFD0: 1 entries at offset 8"},
       SevError},
      {"byte order XX", "eXIf", "XX\0\x2A"s + Be32s(8),
       {"E:Unknown byte order \"XX\" (must be II or MM)."}, SevError},
      {"magic", "eXIf", "MM\0\x2B"s + Be32s(8), {"I:byte order: MM (big-endian)", "E:TIFF magic number is 43, not 42."},
       SevError},
      {"IFD0 outside", "eXIf", "MM\0\x2A"s + Be32s(100),
       {"I:byte order: MM (big-endian)", "E:IFD0 offset 100 lies outside the Exif data."}, SevError},
      {"entry table cut", "eXIf", "MM\0\x2A"s + Be32s(8) + Be16s(5) + std::string(12, '\0'),
       {"I:byte order: MM (big-endian)", "I:IFD0: 5 entries at offset 8",
        "E:IFD0: the entry table runs past the end of the data."},
       SevError},
      {"next-IFD loop", "eXIf", loop,
       {"I:byte order: II (little-endian)", "I:IFD0: 0 entries at offset 8", "I:IFD1: 0 entries at offset 14",
        "E:IFD2 at offset 8 was already read: the IFDs form a loop."},
       SevError},
      {"value outside", "eXIf",
       "MM\0\x2A"s + Be32s(8) + Be16s(1) + Be16s(0x010F) + Be16s(2) + Be32s(20) + Be32s(500) + Be32s(0),
       {"I:byte order: MM (big-endian)", "I:IFD0: 1 entries at offset 8",
        "E:IFD0: the value of tag 010Fh lies outside the Exif data."},
       SevError},
      {"too short", "eXIf", "MM\0"s, {"E:Exif data too short for a TIFF header (8 bytes)."}, SevError},
      {"after IDAT", "eXIf", mm,
       {"E:eXIf chunk must be before IDAT chunks.", "I:byte order: MM (big-endian)", "I:IFD0: 1 entries at offset 8"},
       SevError, 2, 1, PngBuilder().Chunk("IDAT", OnePixelIdat(2)).Get()},
  };
  for (const Case& c : cases) Check(c);
}

TEST(Png3Chunks, Splt) {
  // Four samples of one byte and a 2-byte frequency make 6 bytes an entry. The frequencies 10, 10,
  // 0 show that equal neighbours are allowed.
  const std::string entries8 = "\x01\x02\x03\xFF"s + Be16s(10) + "\x04\x05\x06\xFF"s + Be16s(10) + "\0\0\0\0"s + Be16s(0);
  // At depth 16 an entry has 4 times 2 + 2 = 10 bytes, so 15 bytes hold one entry and leave 5
  // over. Names clash by name alone, whatever the depth: the earlier palette has depth 16 and the
  // later one 8. Web2 beside Web shows that the whole name is compared and not a prefix.
  const Case cases[] = {
      {"depth 8, three entries", "sPLT", "Web\0\x08"s + entries8,
       {"I:palette name: \"Web\"", "I:sample depth: 8", "I:entries: 3"}, SevInfo},
      {"depth 16, no entries", "sPLT", "Empty\0\x10"s, {"I:palette name: \"Empty\"", "I:sample depth: 16", "I:entries: 0"},
       SevInfo},
      {"frequency rises", "sPLT", "Up\0\x08"s + "\0\0\0\0"s + Be16s(1) + "\0\0\0\0"s + Be16s(2),
       {"I:palette name: \"Up\"", "I:sample depth: 8", "I:entries: 2",
        "E:Frequencies must not increase (entry 1 has 2, entry 0 has 1)."},
       SevError},
      {"partial entry", "sPLT", "P\0\x10"s + std::string(15, '\0'),
       {"I:palette name: \"P\"", "I:sample depth: 16", "I:entries: 1",
        "E:Palette data (15 bytes) is not a whole number of 10-byte entries."},
       SevError},
      {"depth 4", "sPLT", "P\0\x04"s, {"I:palette name: \"P\"", "I:sample depth: 4", "E:Sample depth must be 8 or 16."},
       SevError},
      {"name with NBSP", "sPLT", "a\xA0z\0\x08"s,
       {"I:palette name: \"a\xA0z\"", "E:Palette name contains a no-break space (A0h at offset 1).", "I:sample depth: 8",
        "I:entries: 0"},
       SevError},
      {"same name twice", "sPLT", "Web\0\x08"s,
       {"I:palette name: \"Web\"", "E:Palette name \"Web\" is used by an earlier sPLT chunk.", "I:sample depth: 8",
        "I:entries: 0"},
       SevError, 2, 1, ChunkBytes("sPLT", "Web\0\x10"s)},
      {"other names are fine", "sPLT", "Web2\0\x08"s, {"I:palette name: \"Web2\"", "I:sample depth: 8", "I:entries: 0"},
       SevInfo, 2, 1, ChunkBytes("sPLT", "Web\0\x10"s)},
  };
  for (const Case& c : cases) Check(c);
}

TEST(Png3Chunks, ScalPcalSter) {
  // Name, x0, x1, equation type 0, parameter count 2, unit, then the parameters with zero bytes
  // between them and none after the last. The literal is cut after each \0 because a digit behind
  // it would be read as part of an octal escape.
  const std::string pcal = "Height\0"s + Be32s(0) + Be32s(65535) + "\x00\x02"s + "m\0" "0\0" "1.5e3"s;
  // sTER pads the left sub-image to a multiple of 8 columns: width 42 is 18 + 6 + 18, since 18 + 6
  // = 24. Width 40 cannot be split: two of 16 take 32 columns and two of 17 already need 17 + 7 +
  // 17 = 41. For sCAL, -0 is a valid number but not greater than 0, and a zero byte after the
  // height counts as part of it, shown as an asterisk. pCAL type 3 takes 4 parameters, so a count
  // of 3 is an error; the parameters present are still checked one by one.
  const Case cases[] = {
      {"sCAL metres", "sCAL", "\x01" "0.0254\0" "2.5E-2"s,
       {"I:unit: 1 (metre)", "I:pixel width: 0.0254", "I:pixel height: 2.5E-2"}, SevInfo},
      {"sCAL 1e and zero", "sCAL", "\x02" "1e\0" "-0"s,
       {"I:unit: 2 (radian)", "I:pixel width: 1e", "E:Pixel width is not a valid number (\"1e\" ends too soon).",
        "I:pixel height: -0", "E:Value must be greater than 0 (pixel height)."},
       SevError},
      {"sCAL unit 3, no height", "sCAL", "\x03" "1"s,
       {"E:Unknown unit specifier 3.", "I:pixel width: 1", "E:Missing zero byte between width and height."}, SevError},
      {"sCAL trailing zero byte", "sCAL", "\x01" "1\0" "2\0"s,
       {"I:unit: 1 (metre)", "I:pixel width: 1", "I:pixel height: 2*",
        "E:Pixel height is not a valid number (\"2*\", unexpected character at offset 1)."},
       SevError},
      {"pCAL linear", "pCAL", pcal,
       {"I:calibration name: \"Height\"", "I:original range: x0 = 0, x1 = 65535", "I:equation type: 0 (linear)",
        "I:parameters: 2", "I:unit name: \"m\"", "I:parameter 0: 0", "I:parameter 1: 1.5e3"},
       SevInfo},
      {"pCAL x0 = x1, wrong count, bad number", "pCAL",
       "H\0"s + Be32s(5) + Be32s(5) + "\x03\x03"s + "\0" "1\0" "x\0" "."s,
       {"I:calibration name: \"H\"", "I:original range: x0 = 5, x1 = 5", "E:x0 and x1 must differ.",
        "I:equation type: 3 (hyperbolic)", "E:Equation type 3 takes 4 parameters, not 3.", "I:parameters: 3",
        "I:unit name: \"\"", "I:parameter 0: 1", "I:parameter 1: x",
        "E:Parameter 1 is not a valid number (\"x\", unexpected character at offset 0).", "I:parameter 2: .",
        "E:Parameter 2 is not a valid number (\".\" ends too soon)."},
       SevError},
      {"pCAL type 4, parameters missing", "pCAL", "H\0"s + Be32s(0) + Be32s(1) + "\x04\x01"s + "u\t",
       {"I:calibration name: \"H\"", "I:original range: x0 = 0, x1 = 1", "E:Unknown equation type 4.", "I:parameters: 1",
        "I:unit name: \"u*\"", "W:Unit name contains control characters.",
        "E:The chunk holds 0 parameters; the parameter count says 1."},
       SevError},
      {"pCAL short", "pCAL", "H\0\0"s,
       {"I:calibration name: \"H\"", "E:Chunk too short for x0, x1, equation type and parameter count."}, SevError},
      {"sTER width 42", "sTER", "\x00"s, {"I:mode: 0 (cross-fuse layout)", "I:sub-images: 18 pixels wide each, 6 columns of padding"}, SevInfo, 2, 42},
      {"sTER width 40", "sTER", "\x01"s,
       {"I:mode: 1 (diverging-fuse layout)",
        "E:Image width 40 does not split into two sub-images (it would need 8 columns of padding, at most 7)."},
       SevError, 2, 40},
      {"sTER mode 2", "sTER", "\x02"s, {"E:Unknown stereo mode 2 (must be 0 or 1).", "I:sub-images: 8 pixels wide each, 0 columns of padding"}, SevError, 2, 16},
  };
  for (const Case& c : cases) Check(c);
}

TEST(Png3Chunks, GifSignatureFractal) {
  // The delay counts hundredths of a second, so 150 is 1.50 s. gIFx begins with 8 bytes of
  // identifier and 3 of code, which makes 11 the least length; the four bytes behind them are the
  // application data. gIFt has 24 bytes before its text: four numbers of 4 bytes, the cell width 8
  // and height 16, and six bytes that bring no message here.
  const Case cases[] = {
      {"gIFg", "gIFg", "\x02\x01"s + Be16s(150),
       {"I:disposal method: 2", "I:user input flag: 1", "I:delay time: 150 (1.50 s)"}, SevInfo},
      {"gIFg bad fields", "gIFg", "\x09\x02\0\0"s,
       {"I:disposal method: 9", "E:Disposal method must be 0 to 7.", "I:user input flag: 2",
        "E:User input flag must be 0 or 1.", "I:delay time: 0 (0.00 s)"},
       SevError},
      {"gIFx", "gIFx", "NETSCAPE2.0\x03\x01\0\0"s,
       {"I:application identifier: \"NETSCAPE\"", "I:authentication code: 32 2E 30", "I:application data: 4 bytes"},
       SevInfo},
      {"gIFx short", "gIFx", "NETSCAPE"s, {"E:Chunk too short (at least 11 bytes: application identifier and code)."},
       SevError},
      {"gIFt", "gIFt", std::string(16, '\0') + "\x08\x10" + std::string(6, '\0') + "hi",
       {"W:gIFt is deprecated; GIF plain text should be converted to a text chunk.",
        "I:text grid: left 0, top 0, width 0, height 0", "I:character cell: 8 x 16", "I:text: 2 bytes"},
       SevWarning},
      {"dSIG", "dSIG", "sig", {"I:digital signature: 3 bytes (not verified)"}, SevInfo},
      {"fRAc", "fRAc", "", {"I:fractal image parameters: 0 bytes (format never specified)"}, SevInfo},
  };
  for (const Case& c : cases) Check(c);
}

TEST(Png3Chunks, SignaturePairs) {
  const std::string kNote =
      "N:The file has 1 dSIG chunks; they belong in pairs, one right after IHDR and one right before IEND.";
  const Bytes idat = OnePixelIdat(2);
  // IEND is chunk 5 here, 4 in the file with one signature and 3 in the one with none; the note is
  // expected or excluded on that chunk, since the count is not final before it.
  auto paired = Png3(PngBuilder().Signature().Ihdr(1, 1, 8, 2).Chunk("dSIG", {1}).Chunk("IDAT", idat).Chunk("dSIG", {2}).Iend().Get());
  for (const std::string& line : Texts(paired.Chunk(5))) EXPECT_EQ(line.find("dSIG"), std::string::npos) << line;
  auto lone = Png3(PngBuilder().Signature().Ihdr(1, 1, 8, 2).Chunk("IDAT", idat).Chunk("dSIG", {2}).Iend().Get());
  EXPECT_TRUE(Has(lone.Chunk(4), kNote));
  auto none = Png3(PngBuilder().Signature().Ihdr(1, 1, 8, 2).Chunk("IDAT", idat).Iend().Get());
  for (const std::string& line : Texts(none.Chunk(3))) EXPECT_EQ(line.find("dSIG"), std::string::npos) << line;
}

// No chunk, however broken, ends the run: each type with its data cut short at every length
// where a field ends, and a few beyond.
TEST(Png3Chunks, TruncatedDataNeverEndsTheRun) {
  // The data is made for iCCP; the other types get the same bytes, which for them are arbitrary
  // contents. Cut at 4 the name lacks its zero byte, at 5 the method byte is missing, at 6 the
  // stream is.
  const std::string full = "Name\0\0"s + Zlib(Icc{}.Build());
  for (const char* type : {"iCCP", "iTXt", "eXIf", "sPLT", "sCAL", "pCAL", "sTER", "sRGB", "cICP", "mDCV", "cLLI",
                           "gIFg", "gIFx", "gIFt"}) {
    for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 16u, 24u, 32u, 40u}) {
      // The builder writes a length and CRC that fit the shortened data, so the chunk frame is
      // sound and just the contents end early.
      auto out = Png3(PngBuilder()
                          .Signature()
                          .Ihdr(1, 1, 8, 2)
                          .Chunk(type, B(full.substr(0, n)))
                          .Chunk("IDAT", OnePixelIdat(2))
                          .Iend()
                          .Get());
      ASSERT_TRUE(out.Result.Completed) << type << " " << n;
      // IHDR, the cut chunk, IDAT and IEND: a count of 4 shows that the validator did not read
      // past its chunk into the next.
      EXPECT_EQ(out.ChunkRows(), 4) << type << " " << n;
    }
  }
}

}  // namespace
}  // namespace quillet::test
