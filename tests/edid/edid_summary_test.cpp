// The summary decoder: worked examples and the edge cases that matter.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/edid/edid_builder.h"
#include "vextrel/edid/edid_common.h"
#include "vextrel/edid/edid_parse.h"

namespace {

using edid::parse_edid;
using edid_test::base_block;
using edid_test::ByteVec;
using edid_test::cta_block;
using edid_test::fix_checksum;
using edid_test::with_extensions;
using testing::ElementsAre;
using testing::IsEmpty;

// The known block checked field by field. The maker bytes 0x46 0xCB hold three 5-bit letters, 17,
// 22 and 11, which are Q, V and K. Without an extension cksum_ext stays false, so it means
// "verified", not "no error found".
TEST(ParseEdid, DecodesTheKnownBaseBlock) {
  const auto e = parse_edid(base_block());
  EXPECT_EQ(e.raw, base_block());
  EXPECT_TRUE(e.cksum_base);
  EXPECT_EQ(e.manufacturer, "QVK");
  EXPECT_EQ(e.product, 0x0001);
  EXPECT_EQ(e.serial_num, 1U);
  EXPECT_EQ(e.week, 42);
  EXPECT_EQ(e.year, 2020);
  EXPECT_EQ(e.ver, "1.4");
  EXPECT_EQ(e.input, "数字 / 未定义 / 色深未定义");
  EXPECT_EQ(e.wcm, 53);
  EXPECT_EQ(e.hcm, 30);
  EXPECT_DOUBLE_EQ(e.gamma, 2.2);
  EXPECT_EQ(e.features, "sRGB 特性, 首选时序=原生");
  EXPECT_EQ(e.name, "HDMI");
  EXPECT_EQ(e.serial_text, "");
  EXPECT_EQ(e.range_text, "V 50~75Hz, H 30~83kHz, 像素时钟上限 150MHz");
  EXPECT_THAT(e.est, IsEmpty());
  EXPECT_THAT(e.std, IsEmpty());
  ASSERT_EQ(e.dtds.size(), 1U);
  EXPECT_FALSE(e.has_ext);
  EXPECT_FALSE(e.cksum_ext);
}

// Flipping one bit of the last byte breaks the sum of the 128 bytes. Parsing still returns a
// result and reports the mismatch only through cksum_base.
TEST(ParseEdid, BadBaseChecksumIsAResultNotAnError) {
  auto raw = base_block();
  raw[127] ^= 0x01;
  EXPECT_FALSE(parse_edid(raw).cksum_base);
}

// Totals are active plus blanking: 1920 + 280 = 2200 and 1080 + 45 = 1125. The refresh is
// 148500000 / (2200 * 1125) = 60.0. The back porches are derived too: 280 - 88 - 44 = 148 and 45 -
// 4 - 5 = 36.
TEST(ParseDtd, The1080pTiming) {
  const auto t = edid::parse_dtd(edid_test::dtd_1080p(), 0);
  EXPECT_EQ(t.clk_khz, 148500);
  EXPECT_EQ(t.hact, 1920);
  EXPECT_EQ(t.hblank, 280);
  EXPECT_EQ(t.vact, 1080);
  EXPECT_EQ(t.vblank, 45);
  EXPECT_EQ(t.hfront, 88);
  EXPECT_EQ(t.hsync, 44);
  EXPECT_EQ(t.vfront, 4);
  EXPECT_EQ(t.vsync, 5);
  EXPECT_EQ(t.him_mm, 0);
  EXPECT_EQ(t.vim_mm, 0);
  EXPECT_FALSE(t.interlaced);
  EXPECT_EQ(t.sync_type, "数字分离");
  EXPECT_EQ(t.polarity, "V+ H+");
  EXPECT_EQ(t.htotal, 2200);
  EXPECT_EQ(t.vtotal, 1125);
  EXPECT_DOUBLE_EQ(t.refresh, 60.0);
  EXPECT_EQ(t.hback(), 148);
  EXPECT_EQ(t.vback(), 36);
}

TEST(ParseDtd, HighBitsFlagsAndOffset) {
  // Every high-bit nibble set, placed at an offset inside a longer buffer.
  ByteVec raw(5, 0xEE);
  // The clock is stored low byte first in units of 10 kHz: 0x2710 is 10000, so 100000 kHz. With
  // all bits set, the 12-bit fields reach 4095, the 10-bit horizontal sync fields 1023 and the
  // 6-bit vertical ones 63.
  const ByteVec d = {0x10, 0x27, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80 | 0x08 | 0x02};
  // The five 0xEE bytes in front would show up in the clock and sizes if the parser ignored the
  // offset.
  raw.insert(raw.end(), d.begin(), d.end());
  const auto t = edid::parse_dtd(raw, 5);
  EXPECT_EQ(t.clk_khz, 100000);
  EXPECT_EQ(t.hact, 4095);
  EXPECT_EQ(t.hblank, 4095);
  EXPECT_EQ(t.vact, 4095);
  EXPECT_EQ(t.vblank, 4095);
  EXPECT_EQ(t.hfront, 1023);
  EXPECT_EQ(t.hsync, 1023);
  EXPECT_EQ(t.vfront, 63);
  EXPECT_EQ(t.vsync, 63);
  EXPECT_EQ(t.him_mm, 4095);
  EXPECT_EQ(t.vim_mm, 4095);
  EXPECT_TRUE(t.interlaced);
  // In the flags 0x8A, bit 7 means interlaced, bits 4 and 3 are 01 for bipolar composite, bit 2 is
  // clear for V- and bit 1 is set for H+.
  EXPECT_EQ(t.sync_type, "双极模拟合成");
  EXPECT_EQ(t.polarity, "V- H+");
}

TEST(ParseDtd, ZeroTotalsGiveZeroRefreshWithoutDividing) {
  // The clock is not zero here, so the zero refresh must come from the check on the totals.
  const ByteVec d = {0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const auto t = edid::parse_dtd(d, 0);
  EXPECT_EQ(t.htotal, 0);
  EXPECT_DOUBLE_EQ(t.refresh, 0.0);
}

TEST(ParseDtd, RefreshRoundsToOneDecimal) {
  struct Case {
    int clk_10khz, hact, hblank, vact, vblank;
    double refresh;
  };
  // The first row is 106500000 / (1904 * 934) = 59.887, which rounds to 59.9. The last is 59400000
  // / (4400 * 2250) = 6.0, with sizes that need the high nibbles.
  for (const Case c : {Case{10650, 1440, 464, 900, 34, 59.9},   // 59.887...
                       Case{2700, 720, 138, 480, 45, 59.9},     // 59.94
                       Case{14850, 1920, 280, 1080, 45, 60.0},  // exact
                       Case{5940, 3840, 560, 2160, 90, 6.0}}) {
    ByteVec d(18, 0);
    d[0] = static_cast<std::uint8_t>(c.clk_10khz & 0xFF);
    d[1] = static_cast<std::uint8_t>(c.clk_10khz >> 8);
    d[2] = static_cast<std::uint8_t>(c.hact & 0xFF);
    d[3] = static_cast<std::uint8_t>(c.hblank & 0xFF);
    // The active size puts its upper four bits in the high nibble and the blanking in the low one:
    // 1920 is 0x780 and 280 is 0x118, so this byte is 0x71.
    d[4] = static_cast<std::uint8_t>(((c.hact >> 8) << 4) | (c.hblank >> 8));
    d[5] = static_cast<std::uint8_t>(c.vact & 0xFF);
    d[6] = static_cast<std::uint8_t>(c.vblank & 0xFF);
    d[7] = static_cast<std::uint8_t>(((c.vact >> 8) << 4) | (c.vblank >> 8));
    EXPECT_DOUBLE_EQ(edid::parse_dtd(d, 0).refresh, c.refresh) << c.clk_10khz;
  }
}

// The refresh is decided in integers; it must equal what the one-decimal text
// of the double quotient shows, read back, which is how it is displayed.
TEST(RefreshTenths, EqualsTheOneDecimalTextOfTheQuotient) {
  const auto by_text = [](int clk_khz, int htotal, int vtotal) {
    const double hz = clk_khz * 1000.0 / (static_cast<double>(htotal) * vtotal);
    return std::strtod(edid::detail::refresh_text(hz).c_str(), nullptr);
  };
  struct Case {
    int clk_khz, htotal, vtotal;
    double refresh;
  };
  // Exact half-tenths: 59.75 and 0.25 are binary fractions and go to the even
  // tenth; 59.95 and 0.35 are not, and go the way their double lies.
  for (const Case c : {Case{239, 4000, 1, 59.8}, Case{5, 20000, 1, 0.2}, Case{1199, 20000, 1, 60.0},
                       Case{7, 20000, 1, 0.3}, Case{148500, 2200, 1125, 60.0},
                       Case{655350, 1, 1, 655350000.0}, Case{10, 8190, 8190, 0.0}}) {
    EXPECT_EQ(edid::detail::refresh_tenths(c.clk_khz, c.htotal, c.vtotal), c.refresh)
        << c.clk_khz << " / " << c.htotal << " x " << c.vtotal;
    EXPECT_EQ(edid::detail::refresh_tenths(c.clk_khz, c.htotal, c.vtotal),
              by_text(c.clk_khz, c.htotal, c.vtotal));
  }
  // A sweep over the clocks and totals a descriptor can hold (clocks in
  // steps of 10 kHz, each total up to 8190).
  std::uint32_t x = 2463534242U;  // xorshift32: the same cases on every run
  const auto next = [&x](std::uint32_t below) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<int>(x % below);
  };
  for (int i = 0; i < 200000; ++i) {
    const int clk = 10 * next(65536);
    const int htotal = 1 + next(8190);
    const int vtotal = 1 + next(i % 2 ? 8190 : 1200);
    ASSERT_EQ(edid::detail::refresh_tenths(clk, htotal, vtotal), by_text(clk, htotal, vtotal))
        << clk << " / " << htotal << " x " << vtotal;
  }
}

TEST(Ascii, TextRules) {
  struct Case {
    ByteVec bytes;
    std::size_t max_len;
    const char* text;
  };
  // The length limit counts input bytes, and 13 is the text space of one display descriptor.
  // Dropped bytes leave no gap, so "A", three unprintable bytes and "B" join up as "AB".
  const Case cases[] = {
      {{'H', 'D', 'M', 'I', 0x0A, 'X'}, 13, "HDMI"},  // text after 0x0A is never read
      {{'A', ' ', ' ', 0x0A}, 13, "A  "},             // spaces before 0x0A stay
      {{'A', 0x00, 'B'}, 13, "A"},                    // 0x00 ends the text
      {{'A', 0x7F, 0x1F, 0xC3, 'B'}, 13, "AB"},       // other bytes are dropped
      {{'0', '1', '2', '3', '4', '5'}, 4, "0123"},    // at most max_len bytes
      {{}, 13, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(edid::_ascii(c.bytes, 0, c.max_len), c.text);
}

TEST(ParseEdid, ManufacturerLetters) {
  struct Case {
    std::uint8_t b8, b9;
    const char* id;
  };
  // The two bytes are read high byte first as three 5-bit values, each added to 64. 0x0472 gives
  // 1, 3, 18, so "ACR". Values outside 1 to 26 are not rejected: 0 becomes "@", 27 becomes "[" and
  // 31 becomes "_". Bit 15 has no effect.
  for (const Case c : {Case{0x46, 0xCB, "QVK"}, Case{0x04, 0x72, "ACR"}, Case{0x00, 0x00, "@@@"},
                       Case{0xFF, 0xFF, "___"}, Case{0x6F, 0x7B, "[[["}}) {
    auto raw = base_block();
    raw[8] = c.b8;
    raw[9] = c.b9;
    EXPECT_EQ(parse_edid(raw).manufacturer, c.id);
  }
}

TEST(ParseEdid, InputGammaAndFeatures) {
  struct Case {
    std::uint8_t b20, b23, b24;
    const char* input;
    double gamma;
    const char* features;
  };
  // Input byte 0xA2 has bit 7 set for digital, 010 in bits 6 to 4 for 8 bpc and 2 in the low
  // nibble for HDMI-A. In 0x6A bit 7 is clear, so the rest of the byte is not shown. Gamma byte
  // 0xFF means undeclared and gives 0.0. Feature byte 0x19 sets only bits that have no text.
  const Case cases[] = {
      {0xA2, 0x78, 0x06, "数字 / HDMI-A / 8bpc", 2.2, "sRGB 特性, 首选时序=原生"},
      {0xB5, 0x7D, 0xE0, "数字 / DisplayPort / 10bpc", 2.25, "DPMS 待机, DPMS 挂起, DPMS 关闭"},
      {0xF7, 0x00, 0x19, "数字 / 保留 / 色深未定义", 1.0, ""},
      {0x6A, 0xFF, 0x00, "模拟 (VGA 输入)", 0.0, ""},
  };
  for (const Case& c : cases) {
    auto raw = base_block();
    raw[20] = c.b20;
    raw[23] = c.b23;
    raw[24] = c.b24;
    const auto e = parse_edid(raw);
    EXPECT_EQ(e.input, c.input);
    EXPECT_DOUBLE_EQ(e.gamma, c.gamma);
    EXPECT_EQ(e.features, c.features);
  }
}

TEST(ParseEdid, EstablishedTimingsInTableOrderWithoutReservedBits) {
  auto raw = base_block();
  // 0x21 sets bits 5 and 0, which are 640x480@60 and 800x600@60. Within a byte the list runs from
  // the high bit to the low one.
  raw[35] = 0x21;
  raw[36] = 0x01;
  raw[37] = 0xFF;  // bit 7 plus every reserved bit
  EXPECT_THAT(parse_edid(raw).est,
              ElementsAre("640x480@60", "800x600@60", "1280x1024@75", "1152x870@75"));
}

TEST(ParseEdid, StandardTimings) {
  auto raw = base_block();
  // Width is (first byte + 31) * 8. The top two bits of the second byte pick the aspect ratio, and
  // the low six bits plus 60 give the rate. 0x71 0x4F is 144 * 8 = 1152, 4:3, 15 + 60 = 75. The
  // pairs 01 01 and 00 00 are skipped, but 00 01 is a timing. For 0x02 0xC0 the height 264 * 9 /
  // 16 = 148.5 is cut to 148.
  const ByteVec slots = {0x81, 0x80, 0x00, 0x01, 0x01, 0x01, 0x02, 0xC0,
                         0x00, 0x00, 0xD1, 0xC0, 0xA9, 0x40, 0x71, 0x4F};
  edid_test::put(raw, 38, slots);
  EXPECT_THAT(parse_edid(raw).std, ElementsAre("1280x1024@60", "248x155@61", "264x148@60",
                                               "1920x1080@60", "1600x1200@60", "1152x864@75"));
}

TEST(ParseEdid, DescriptorsByTag) {
  auto raw = base_block();
  // Slot 1 a serial text, slot 2 unknown tag 0xFE, slot 3 a name, slot 4 a
  // second name that replaces the first.
  edid_test::put(raw, 54, edid_test::display_descriptor(0xFF, edid_test::name_bytes("SN 123")));
  edid_test::put(raw, 72, edid_test::display_descriptor(0xFE, edid_test::name_bytes("ignored")));
  edid_test::put(raw, 90, edid_test::display_descriptor(0xFC, edid_test::name_bytes("First")));
  edid_test::put(raw, 108, edid_test::display_descriptor(0xFC, edid_test::name_bytes("Second")));
  const auto e = parse_edid(raw);
  EXPECT_EQ(e.serial_text, "SN 123");
  EXPECT_EQ(e.name, "Second");
  EXPECT_EQ(e.range_text, "");
  EXPECT_THAT(e.dtds, IsEmpty());
}

TEST(ParseEdid, PreferredTimingComesFromTheFirstTimingSlot) {
  auto raw = base_block();
  edid_test::put(raw, 54, edid_test::display_descriptor(0xFC, edid_test::name_bytes("Front")));
  // Slots 54, 72 and 90 hold no timing now, so the one in slot 108 comes first in dtds. Clearing
  // the low byte of the width turns 0x780 into 0x700, which is 1792 and tells this timing from the
  // usual one.
  auto second = edid_test::dtd_1080p();
  second[2] = 0x00;  // 1792 wide
  edid_test::put(raw, 108, second);
  const auto e = parse_edid(raw);
  ASSERT_EQ(e.dtds.size(), 1U);
  EXPECT_EQ(e.dtds[0].hact, 1792);

  // With no base timing at all, the extension's first timing is preferred.
  auto none = base_block();
  edid_test::put(none, 54, edid_test::display_descriptor(0x10, {}));
  const auto ext = parse_edid(with_extensions(none, {cta_block({}, {edid_test::dtd_1080p()})}));
  ASSERT_EQ(ext.dtds.size(), 1U);
  EXPECT_EQ(ext.dtds[0].hact, 1920);
}

TEST(ParseEdid, AnnouncedButMissingExtension) {
  auto raw = base_block();
  raw[126] = 1;
  fix_checksum(raw, 0);
  // An extension counts only when all of its 128 bytes are present. At 255 bytes one is missing,
  // and the whole block is ignored rather than decoded in part.
  for (const std::size_t size : {128U, 200U, 255U}) {
    auto cut = with_extensions(base_block(), {cta_block({0x42, 0x90, 0x04})});
    cut.resize(size);
    const auto e = parse_edid(size == 128 ? raw : cut);
    EXPECT_FALSE(e.has_ext) << size;
    EXPECT_FALSE(e.cksum_ext);
    EXPECT_FALSE(e.has_cea);
    EXPECT_EQ(e.cea_rev, 0);
    EXPECT_THAT(e.cea_video, IsEmpty());
  }
}

// has_ext and cksum_ext describe any complete first extension. has_cea and the cea fields need a
// CTA block and keep their empty values for tag 0xF0.
TEST(ParseEdid, NonCtaFirstExtension) {
  ByteVec map(128, 0x00);
  map[0] = 0xF0;
  fix_checksum(map, 0);
  const auto e = parse_edid(with_extensions(base_block(), {map}));
  EXPECT_TRUE(e.has_ext);
  EXPECT_TRUE(e.cksum_ext);
  EXPECT_FALSE(e.has_cea);
  EXPECT_EQ(e.cea_rev, 0);
  EXPECT_EQ(e.cea_caps, "");
}

TEST(ParseEdid, OnlyTheFirstExtensionFeedsTheSummary) {
  auto second = cta_block({0x41, 0x10});
  second[127] ^= 0xFF;  // a bad checksum in block 2 does not matter
  // Code 4 in the first block is 1280x720@60. Code 16 in the second would add 1920x1080p@60 if
  // that block were read.
  const auto e = parse_edid(with_extensions(base_block(), {cta_block({0x41, 0x04}), second}));
  EXPECT_TRUE(e.cksum_ext);
  EXPECT_THAT(e.cea_video, ElementsAre("1280x720@60"));
}

TEST(ParseEdid, CtaHeaderFields) {
  // The high nibble of 0xF3 sets all four capability flags. The low nibble, 3, does not appear in
  // the text.
  auto block = cta_block({}, {}, 0xF3);
  block[127] ^= 0x01;
  const auto e = parse_edid(with_extensions(base_block(), {block}));
  EXPECT_TRUE(e.has_cea);
  EXPECT_EQ(e.cea_rev, 3);
  EXPECT_EQ(e.cea_caps, "欠扫描, 基本音频, YCbCr4:4:4, YCbCr4:2:2");
  EXPECT_FALSE(e.cksum_ext);
}

TEST(ParseEdid, DataBlocks) {
  // A header byte holds the tag in its top three bits and the payload length in the low five: 0x45
  // is tag 2 with 5 bytes. In a video entry bit 7 marks a native mode and the rest is the code, so
  // 0xE3 is 99, native. Audio descriptors take three bytes each, so 0x26 with 6 bytes holds two.
  const ByteVec blocks = {
      0x45, 0x90, 0x00, 0x80, 0x41, 0xE3,        // video: 16 native, 0, 0 native, 65, 99 native
      0x26, 0x09, 0x7F, 0x07, 0x15, 0x07, 0x50,  // audio, two descriptors
      0x83, 0x01, 0x00, 0x00,                    // speaker allocation
      0xA1, 0x00,                                // VESA DTC
      0xC1, 0x00,                                // video format block
      0x68, 0x03, 0x0C, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00,  // HDMI VSDB, 1.0.0.0
      0x67, 0xD8, 0x5D, 0xC4, 0x01, 0x78, 0x00, 0x00,        // HF-VSDB
      0x63, 0x1A, 0x2B, 0x3C,                                // another vendor
      0xE2, 0x06, 0x0D,                                      // extended: HDR static
      0xE1, 0x20,                                            // extended: unnamed code
      0x01, 0xAA,                                            // tag 0
      0x65, 0x03, 0x0C, 0x00, 0x21, 0x43,                    // a later HDMI VSDB wins
  };
  const auto e = parse_edid(with_extensions(base_block(), {cta_block(blocks)}));
  EXPECT_THAT(e.cea_video, ElementsAre("1920x1080p@60 (原生)", "VIC#0", "VIC#0 (原生)", "VIC#65",
                                       "VIC#99 (原生)"));
  // Video entries go to cea_video only. The other blocks are listed in input order and repeats are
  // kept, so the HDMI block appears twice although only the later address survives.
  EXPECT_THAT(e.cea_blocks,
              ElementsAre("音频数据块 x2", "扬声器分配块", "VESA DTC 块", "视频格式块(VFDB)",
                          "HDMI VSDB", "HDMI 2.0 HF-VSDB", "厂商块 OUI=1a 2b 3c",
                          "扩展块(HDR 静态元数据)", "扩展块(0x20)", "保留块 tag0", "HDMI VSDB"));
  EXPECT_EQ(e.cea_phys, "2.1.4.3");
}

TEST(ParseEdid, ShortHdmiBlockGivesNoPhysicalAddress) {
  // Four payload bytes are the identifier and half of the address. The block is still named, but
  // the address needs both of its bytes.
  const auto e =
      parse_edid(with_extensions(base_block(), {cta_block({0x64, 0x03, 0x0C, 0x00, 0x10})}));
  EXPECT_THAT(e.cea_blocks, ElementsAre("HDMI VSDB"));
  EXPECT_EQ(e.cea_phys, "");
}

TEST(ParseEdid, DataBlockCollectionBounds) {
  struct Case {
    int dtd_off;
    std::size_t video, timings;
  };
  // Data blocks need dtd_off > 4; timings need dtd_off >= 4.
  for (const Case c : {Case{0, 0, 0}, Case{1, 0, 0}, Case{3, 0, 0}, Case{4, 0, 1}, Case{7, 2, 1}}) {
    // The three data bytes occupy offsets 4 to 6, so offset 7 keeps both video entries. With
    // offset 4 the timing is written over them.
    auto block = cta_block({0x42, 0x10, 0x04}, {}, 0, c.dtd_off);
    // Below 4 the timing would overwrite the block's own header bytes.
    if (c.dtd_off >= 4)
      edid_test::put(block, static_cast<std::size_t>(c.dtd_off), edid_test::dtd_1080p());
    fix_checksum(block, 0);
    auto base = base_block();
    // Removing the base timing leaves only extension timings in the count.
    edid_test::put(base, 54, edid_test::display_descriptor(0x10, {}));
    const auto e = parse_edid(with_extensions(base, {block}));
    EXPECT_EQ(e.cea_video.size(), c.video) << c.dtd_off;
    EXPECT_EQ(e.dtds.size(), c.timings) << c.dtd_off;
  }
}

TEST(ParseEdid, ZeroLengthBlockEndsCollectionButNotTimings) {
  // 0x40 is a video header with length zero. It ends the walk, so the entry 0x04 behind it is
  // never listed. Timings are found through their own offset and do not depend on where that walk
  // stopped.
  const auto block = cta_block({0x41, 0x10, 0x40, 0x41, 0x04}, {edid_test::dtd_1080p()});
  const auto e = parse_edid(with_extensions(base_block(), {block}));
  EXPECT_THAT(e.cea_video, ElementsAre("1920x1080p@60"));
  EXPECT_THAT(e.cea_blocks, IsEmpty());
  EXPECT_EQ(e.dtds.size(), 2U);
}

TEST(ParseEdid, VideoBlockRunningPastTheInputIsCut) {
  // The last data block claims 31 bytes from offset 126 of a 256-byte EDID:
  // the one byte present is listed, nothing past the input is read.
  // Speaker blocks fill offsets 4 to 125 so that the video block's header
  // lands on offset 126.
  ByteVec filler;
  // Each header adds one byte to its payload: 3 * 32 + 26 = 122 bytes, which is exactly offsets 4
  // to 125.
  for (const std::uint8_t header : {0x9F, 0x9F, 0x9F, 0x99}) {
    filler.push_back(header);
    filler.resize(filler.size() + (header & 0x1F), 0x00);
  }
  // A timing offset of 127 keeps the header at offset 126 inside the data block area.
  auto block = cta_block(filler, {}, 0, 127);
  block[126] = 0x5F;
  block[127] = 0x90;  // the checksum byte doubles as the first payload byte
  const auto e = parse_edid(with_extensions(base_block(), {block}));
  EXPECT_THAT(e.cea_video, ElementsAre("1920x1080p@60 (原生)"));
  EXPECT_EQ(e.cea_blocks.size(), 4U);

  // With a second block present the payload goes on into its bytes.
  ByteVec next(128, 0x04);
  const auto longer = parse_edid(with_extensions(base_block(), {block, next}));
  EXPECT_EQ(longer.cea_video.size(), 31U);
  EXPECT_EQ(longer.cea_video.back(), "1280x720@60");
}

TEST(ParseEdid, ExtensionTimingsWalkTheWholeInput) {
  // Timings from offset 92 of block 1: two fit in the block, the third starts
  // at byte 128 + 128 and only exists when the input goes on.
  auto block = cta_block({}, {}, 0, 92);
  edid_test::put(block, 92, edid_test::dtd_1080p());
  // 0x3A02 is 14850, a clock that is not zero, which is enough for the slot to count as a timing.
  block[110] = 0x02;
  block[111] = 0x3A;  // a second timing whose bytes run to offset 127
  ByteVec more = edid_test::dtd_1080p();
  // The zero bytes after the timing have a zero clock and add no further timings, so the total
  // stays at four.
  more.resize(128, 0);
  auto base = base_block();
  const auto two = parse_edid(with_extensions(base, {block}));
  EXPECT_EQ(two.dtds.size(), 3U);  // the base timing plus two
  const auto three = parse_edid(with_extensions(base, {block, more}));
  EXPECT_EQ(three.dtds.size(), 4U);
}

}  // namespace
