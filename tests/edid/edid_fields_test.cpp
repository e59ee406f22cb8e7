// The byte-by-byte field table and its text layout.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/edid/edid_builder.h"
#include "vextrel/edid/edid_parse.h"

namespace edid {
// Readable failure messages for rows.
void PrintTo(const FieldRow& r, std::ostream* os) {
  *os << "{" << r.offset << " | " << r.raw << " | " << r.meaning << " | " << r.value << " | "
      << r.note << "}";
}
}  // namespace edid

namespace {

using edid::edid_field_rows;
using edid::edid_field_text;
using edid::FieldRow;
using edid_test::base_block;
using edid_test::ByteVec;
using edid_test::cta_block;
using edid_test::fix_checksum;
using edid_test::with_extensions;

// Returns a reference into `rows`, so the vector must outlive the result. The first row with an
// equal meaning wins.
const FieldRow& row_named(const std::vector<FieldRow>& rows, const std::string& meaning) {
  for (const FieldRow& r : rows) {
    if (r.meaning == meaning) return r;
  }
  // Static because it is returned by reference. The "<absent>" strings make a missing row fail a
  // comparison instead of indexing past the end, and let a test assert that a row is not there.
  static const FieldRow kNone{"", "", "<absent>", "<absent>", ""};
  return kNone;
}

// Fixes the position of each base block row, 0 to 20. The later tests index by these numbers: 11
// is the feature byte, 16 is descriptor 2, 20 is the checksum, and extension rows start at 21.
TEST(FieldRows, BaseBlockRows) {
  auto raw = base_block();
  // Two different bytes, so a swapped byte order would show: 34 12 must read as 0x1234, not
  // 0x3412.
  raw[10] = 0x34;
  raw[11] = 0x12;
  // The edits above change the block sum; without this the last row would report a wrong checksum.
  fix_checksum(raw, 0);
  const auto rows = edid_field_rows(raw);
  ASSERT_EQ(rows.size(), 21U);
  EXPECT_EQ(rows[0], (FieldRow{"0x00-07", "00 FF FF FF FF FF FF 00",
                               "同步头 00 FF FF FF FF FF FF 00", "OK", "不许改, 用于同步识别"}));
  // 0x46CB splits into 5-bit groups 10001, 10110, 01011, which are 17, 22, 11, with A as 1: Q, V,
  // K.
  EXPECT_EQ(rows[1], (FieldRow{"0x08-09", "46 CB", "厂商 ID(大端)", "QVK",
                               "3×5bit 压缩字母, 原始 0x46CB; 正式产品应使用注册的 PNP ID"}));
  EXPECT_EQ(rows[2], (FieldRow{"0x0A-0B", "34 12", "产品码(小端)", "0x1234 (4660)", "厂商自定"}));
  EXPECT_EQ(rows[3],
            (FieldRow{"0x0C-0F", "01 00 00 00", "序列号(小端)", "0x00000001", "厂商自定"}));
  EXPECT_EQ(rows[4], (FieldRow{"0x10", "2A", "生产周", "第 42 周", "0 = 不指定"}));
  EXPECT_EQ(rows[5], (FieldRow{"0x11", "1E", "生产年", "2020 年", "字节值 + 1990"}));
  EXPECT_EQ(rows[6].value, "1.4");
  EXPECT_EQ(rows[7], (FieldRow{"0x14", "80", "输入类型", "数字 / 未定义 / 色深未定义", ""}));
  EXPECT_EQ(rows[8].value, "53");
  EXPECT_EQ(rows[10].value, "2.20");
  EXPECT_EQ(rows[11].value, "06: sRGB 默认; 首选时序=原生分辨率");
  EXPECT_EQ(rows[12], (FieldRow{"0x19-22", "78 EE 95 A3 55 4D 9E A6 54 4C", "色度坐标(CIE xy)",
                                "默认 sRGB 模板", "红绿蓝白四点 xy 各 10bit 打包, 通常照抄模板"}));
  EXPECT_EQ(rows[13].value, "无有效声明");
  EXPECT_EQ(rows[14], (FieldRow{"0x26-35", "01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01",
                                "标准时序 ×8", "8 槽全部未用(01 01)", ""}));
  // Clock 0x3A02 = 14850 units of 10 kHz. The active sizes are 0x780 and 0x438, the blanking 0x118
  // = 280 and 0x2D = 45, so the total is 2200×1125 and 148.5 MHz / 2475000 gives 60.0 Hz. The back
  // porches are what remains of the blanking: 280 − 88 − 44 = 148 and 45 − 4 − 5 = 36.
  EXPECT_EQ(
      rows[15],
      (FieldRow{"0x36-47", "02 3A 80 18 71 38 2D 40 58 2C 45 00 00 00 00 00 00 1E",
                "描述符1: DTD(详细时序)", "1920×1080@60.0Hz  总 2200×1125  148.500MHz [首选时序]",
                "(逐行) 数字分离 V+/H+; 消隐 H280/V45, 前/同/后 H88/44/148 V4/5/36"}));
  EXPECT_EQ(rows[16].meaning, "描述符2: 显示器名(0xFC)");
  EXPECT_EQ(rows[16].value, "'HDMI'");
  EXPECT_EQ(rows[17].value, "V 50~75Hz, H 30~83kHz, 像素时钟上限 150MHz");
  EXPECT_EQ(rows[18], (FieldRow{"0x6C-7D", "00 00 00 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
                                "描述符4: 数据串(0x10)", "00 00 00 00 00 00 00 00 00 00 00 00 00",
                                "二进制用途"}));
  EXPECT_EQ(rows[19], (FieldRow{"0x7E", "00", "扩展块数量", "0", "必须与实际扩展块数一致"}));
  EXPECT_EQ(rows[20].meaning, "基础块校验和");
  // Built from the row's own raw byte, so the test does not depend on the value the builder
  // computes.
  EXPECT_EQ(rows[20].value, "0x" + rows[20].raw + " → 正确");
}

TEST(FieldRows, BaseChecksumRowGivesTheExpectedByte) {
  auto raw = base_block();
  const std::uint8_t good = raw[127];
  // One more than the right byte makes the block sum 1 mod 256. The cast wraps 0xFF to 0x00, which
  // is still a wrong byte. The expected byte in the note comes from the first 127 bytes, so it
  // stays `good`.
  raw[127] = static_cast<std::uint8_t>(good + 1);
  const auto rows = edid_field_rows(raw);
  char expected[8];
  std::snprintf(expected, sizeof expected, "%02X", good);
  EXPECT_EQ(rows[20].value, "0x" + rows[20].raw + " → 错误!");
  EXPECT_EQ(rows[20].note, std::string("整块 128 字节和 ≡ 0 (mod 256); 期望 0x") + expected +
                               " = 256 − 前 127 字节和");
}

TEST(FieldRows, FeatureBits) {
  // In 0xEA, bits 7, 6 and 5 give the three DPMS states, bits 4-3 = 01 the colour format and bit 1
  // the preferred timing. In 0x99, bit 7 is set, bits 4-3 = 11 read as undefined, and bit 0 is
  // continuous frequency.
  for (const auto& [byte, text] : std::vector<std::pair<std::uint8_t, std::string>>{
           {0xEA,
            "EA: DPMS 待机; DPMS 挂起; DPMS 关闭; 显示色彩 RGB+YCrCb 4:4:4; 首选时序=原生分辨率"},
           {0x00, "00: 无置位"},
           {0x18, "18: 无置位"},  // colour bits without the standby bit are not shown
           {0x99, "99: DPMS 待机; 显示色彩 未定义; 连续频率/GTF"}}) {
    auto raw = base_block();
    raw[24] = byte;
    EXPECT_EQ(edid_field_rows(raw)[11].value, text);
  }
}

TEST(FieldRows, GammaHeaderAndTimingBitmaps) {
  auto raw = base_block();
  // Breaks the sync header. The remaining rows must still be decoded, as the checks on rows 10 to
  // 14 show.
  raw[1] = 0x00;
  raw[23] = 0xFF;
  // The lowest bit of the third timing byte names no timing of its own, hence the separate wording
  // for row 13.
  raw[37] = 0x01;
  // 0xD1 is (209 + 31) × 8 = 1920 wide; in 0xC0 the top two bits 11 mean 16:9 and the low six add
  // 0 to 60 Hz. 0x81 gives 1280, and top bits 10 mean 5:4. The other six slots keep 01 01 and are
  // left out of the text.
  edid_test::put(raw, 38, {0xD1, 0xC0, 0x81, 0x80});
  auto rows = edid_field_rows(raw);
  EXPECT_EQ(rows[0].value, "不匹配!");
  EXPECT_EQ(rows[10].value, "(未提供)");
  EXPECT_EQ(rows[13].value, "无有效声明(仅保留位置位)");
  EXPECT_EQ(rows[14].value, "1920x1080@60 16:9; 1280x1024@60 5:4");
  // Byte 37 still holds 0x01, but once a real timing is present the text lists only that timing.
  raw[35] = 0x80;
  // One changed byte is enough for the chromaticity to stop matching the sRGB template.
  raw[25] = 0x00;
  // Bit 7 of byte 20 is clear in 0x35, which selects the analog text whatever the lower bits hold.
  raw[20] = 0x35;
  rows = edid_field_rows(raw);
  EXPECT_EQ(rows[13].value, "720x400@70");
  EXPECT_EQ(rows[12].value, "(打包位段)");
  EXPECT_EQ(rows[7].value, "模拟输入");
}

TEST(FieldRows, DisplayDescriptorsByTag) {
  struct Case {
    ByteVec descriptor;
    FieldRow row;  // offset and raw are checked elsewhere
  };
  const ByteVec abc = edid_test::name_bytes("ABC");
  // The two descriptors with tag 0x00 mark a boundary: 18 zero bytes count as empty, while a
  // single non-zero data byte makes it an unknown type whose 13 data bytes are listed.
  const Case cases[] = {
      {edid_test::display_descriptor(0xFF, abc),
       {"", "", "描述符2: 序列号串(0xFF)", "'ABC'", "ASCII, 上限 13 字节"}},
      {edid_test::display_descriptor(0xFE, abc), {"", "", "描述符2: 无界文本(0xFE)", "'ABC'", ""}},
      {ByteVec(18, 0x00), {"", "", "描述符2: 空", "(全 00)", ""}},
      {edid_test::display_descriptor(0x00, {0x01}),
       {"", "", "描述符2: 未知类型 0x00", "01 00 00 00 00 00 00 00 00 00 00 00 00", ""}},
      {edid_test::display_descriptor(0xF7, {0xAB}),
       {"", "", "描述符2: 未知类型 0xF7", "AB 00 00 00 00 00 00 00 00 00 00 00 00", ""}},
  };
  for (const Case& c : cases) {
    auto raw = base_block();
    // Byte 72 (0x48) is where the second of the four 18-byte descriptors starts, so the result
    // lands in row 16.
    edid_test::put(raw, 72, c.descriptor);
    // A copy, since the vector is a temporary that is gone after this statement and the row is
    // edited below.
    FieldRow got = edid_field_rows(raw)[16];
    EXPECT_EQ(got.offset, "0x48-59");
    // The expected rows leave offset and raw empty, so both are cleared before the whole-row
    // comparison.
    got.offset.clear();
    got.raw.clear();
    EXPECT_EQ(got, c.row);
  }
}

TEST(FieldRows, QuotingOfDescriptorTexts) {
  struct Case {
    const char* text;
    const char* quoted;
  };
  // Single quotes are the default. A text with ' but no " gets double quotes; one with both keeps
  // single quotes and escapes the '. Backslashes are doubled in either form.
  const Case cases[] = {
      {"HDMI", "'HDMI'"},   {"it's", "\"it's\""}, {"a\"b", "'a\"b'"},     {"a'b\"c", "'a\\'b\"c'"},
      {"a\\b", "'a\\\\b'"}, {"", "''"},           {"x'\\", "\"x'\\\\\""},
  };
  for (const Case& c : cases) {
    auto raw = base_block();
    ByteVec data;
    for (const char* p = c.text; *p; ++p)
      data.push_back(static_cast<std::uint8_t>(*p));
    // 0x0A ends a descriptor text, so the empty case is still a name descriptor, with a text of
    // length 0.
    data.push_back(0x0A);
    edid_test::put(raw, 72, edid_test::display_descriptor(0xFC, data));
    EXPECT_EQ(edid_field_rows(raw)[16].value, c.quoted) << c.text;
  }
}

TEST(FieldRows, MissingExtensions) {
  auto one = base_block();
  // Announces one extension with no bytes behind it: the 21 base rows are followed by a single
  // marker row at 0x80.
  one[126] = 1;
  fix_checksum(one, 0);
  auto rows = edid_field_rows(one);
  ASSERT_EQ(rows.size(), 22U);
  EXPECT_EQ(rows[21], (FieldRow{"0x80", "", "扩展块1", "(数据不完整)", ""}));

  auto two = with_extensions(base_block(), {cta_block({})});
  // The first extension is present and gets its usual rows; only the second, which would start at
  // 256 = 0x100, becomes a marker.
  two[126] = 2;
  rows = edid_field_rows(two);
  EXPECT_EQ(rows.back(), (FieldRow{"0x100", "", "扩展块2", "(数据不完整)", ""}));
  EXPECT_EQ(row_named(rows, "扩展块1 校验和").offset, "0xFF");
}

TEST(FieldRows, NonCtaBlockThenCtaBlock) {
  ByteVec map(128, 0x00);
  map[0] = 0xF0;
  // Each byte equals its index in the block, so the expected dump can be read off directly.
  for (std::size_t i = 1; i < 127; ++i)
    map[i] = static_cast<std::uint8_t>(i);
  const auto rows = edid_field_rows(with_extensions(base_block(), {map, cta_block({0x41, 0x10})}));
  EXPECT_EQ(rows[21], (FieldRow{"0x80", "F0", "扩展块1 @0x80 Tag", "0xF0(非 CTA)",
                                "固定 0x02 = CTA 扩展; HDMI 必须有"}));
  EXPECT_EQ(rows[22].offset, "0x81-FF");
  EXPECT_EQ(rows[22].meaning, "扩展块数据");
  EXPECT_EQ(rows[22].raw, "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 …(共 127 字节)");
  // The value holds the whole field, unlike raw, which is cut after 18 bytes: 127 pairs of digits
  // plus 126 spaces make 380 characters.
  EXPECT_EQ(rows[22].value.size(), 127U * 3 - 1);
  EXPECT_EQ(rows[22].note, "未知扩展类型, 跳过");
  // A block of another type takes two rows, 21 and 22, so the CTA block's tag row follows at 23.
  EXPECT_EQ(rows[23].meaning, "扩展块2 @0x100 Tag");
  EXPECT_EQ(rows[23].value, "CTA-861");
  // Skips "0x", two digits and a space, five bytes, to leave the verdict.
  EXPECT_EQ(row_named(rows, "扩展块2 校验和").value.substr(5), "→ 正确");
  // Checksum rows are written for CTA blocks, not for other extension types.
  EXPECT_EQ(row_named(rows, "扩展块1 校验和").meaning, "<absent>");
}

TEST(FieldRows, CtaHeaderRows) {
  const auto rows = edid_field_rows(with_extensions(base_block(), {cta_block({}, {}, 0xF1, 0x1A)}));
  EXPECT_EQ(rows[22], (FieldRow{"0x81", "03", "版本", "rev 3", "常用 03"}));
  EXPECT_EQ(rows[23], (FieldRow{"0x82", "1A", "DTD 起始偏移", "0x1A (= 块内 26 字节处)",
                                "数据块链结束、DTD 区开始的偏移"}));
  // Only the upper four bits of 0xF1 are listed. The low nibble has no text, so 0x01 alone reads
  // as no bits set.
  EXPECT_EQ(rows[24].value,
            "F1: bit7 支持欠扫描; bit6 支持基础音频; bit5 支持 YCbCr 4:4:4; bit4 支持 YCbCr 4:2:2");
  const auto none = edid_field_rows(with_extensions(base_block(), {cta_block({}, {}, 0x01)}));
  EXPECT_EQ(none[24].value, "01: 无置位");
}

TEST(FieldRows, DataBlockRows) {
  // A header byte holds the tag in its top three bits and the payload length in the low five: 0x42
  // is tag 2 with 2 bytes. Each block therefore starts length + 1 bytes after the one before, from
  // 0x84 to 0x87, 0x8E, 0x94, 0x98, 0x9B and 0x9F.
  const ByteVec blocks = {0x42, 0x90, 0x04,                          // video
                          0x26, 0x09, 0x7F, 0x07, 0x15, 0x07, 0x50,  // audio
                          0x65, 0x03, 0x0C, 0x00, 0x10, 0x00,        // HDMI VSDB
                          0x63, 0xD8, 0x5D, 0xC4,                    // HF-VSDB
                          0x62, 0x1A, 0x2B,                          // short unknown OUI
                          0x83, 0x01, 0x00, 0x00,                    // speaker
                          0xE2, 0x06, 0x0D};                         // extended tag
  const auto rows = edid_field_rows(with_extensions(base_block(), {cta_block(blocks)}));
  // 0x90 is the native bit plus code 16, 1080p at 60 Hz.
  EXPECT_EQ(rows[25], (FieldRow{"0x84-86", "42 90 04", "数据块: 视频",
                                "1920x1080p@60(原生)  1280x720@60", "tag 2, 2 字节"}));
  // Six payload bytes are two descriptors of three. 0x09 is format 1 with 1 + 1 channels, 0x15 is
  // format 2 with 5 + 1.
  EXPECT_EQ(rows[26], (FieldRow{"0x87-8D", "26 09 7F 07 15 07 50", "数据块: 音频",
                                "LPCM 2ch 16/20/24bit 32/44/48kHz×2×3×4; AC-3 6ch 32/44/48kHz",
                                "tag 1, 2 × 3 字节 SAD"}));
  // The bytes 03 0C 00 are the identifier 0x000C03 in little-endian order; the next two, 10 00,
  // give one address digit per nibble.
  EXPECT_EQ(rows[27].value, "HDMI 1.x VSDB, 物理地址 1.0.0.0");
  EXPECT_EQ(rows[27].note, "tag 3, 头 3 字节 IEEE OUI(小端); HDMI 2.0 需 HF-VSDB");
  EXPECT_EQ(rows[28].value, "HDMI 2.0 HF-VSDB");
  EXPECT_EQ(rows[28].note, "tag 3, 头 3 字节 IEEE OUI(小端)");
  // Two bytes are too few for a three-byte identifier, so those present are printed as they are.
  EXPECT_EQ(rows[29].value, "OUI=1A 2B");
  EXPECT_EQ(rows[30], (FieldRow{"0x9B-9E", "83 01 00 00", "数据块: 扬声器分配", "01 00 00",
                                "3 字节 payload"}));
  EXPECT_EQ(rows[31].meaning, "数据块: 扩展 tag");
  EXPECT_EQ(rows[31].value, "06 0D");
}

TEST(FieldRows, AudioDescriptorForms) {
  // No rate or depth bits, and the reserved format codes.
  const ByteVec blocks = {0x29, 0x09, 0x40, 0x00, 0x7F, 0x00, 0xFF, 0x00, 0x00, 0x00};
  const auto rows = edid_field_rows(with_extensions(base_block(), {cta_block(blocks)}));
  // 0x7F holds format 15 and 7 + 1 channels, 0x00 holds format 0 and 0 + 1 channels; both formats
  // print as reserved.
  EXPECT_EQ(rows[25].value, "LPCM 2ch ?bit ?kHz; 保留 8ch ?kHz; 保留 1ch ?kHz");
  EXPECT_EQ(rows[25].note, "tag 1, 3 × 3 字节 SAD");
}

TEST(FieldRows, ZeroLengthBlocksEndTheWalkWithTheirRow) {
  for (const auto& [header, value] : std::vector<std::pair<std::uint8_t, std::string>>{
           {0x40, "(空)"}, {0x20, ""}, {0x60, "OUI="}, {0x00, "(空)"}, {0xE0, "(空)"}}) {
    // A video block first, so that a zero header is not the "no blocks" case.
    const auto rows = edid_field_rows(
        with_extensions(base_block(), {cta_block({0x41, 0x10, header, 0x41, 0x04})}));
    EXPECT_EQ(rows[26].value, value) << int(header);
    // The first video block fills 0x84-85, so the zero-length header sits at 0x86 and its row
    // covers that one byte.
    EXPECT_EQ(rows[26].offset, "0x86");
    EXPECT_EQ(rows[27].meaning, "扩展块 DTD 区");  // the last video block is not read
  }
}

TEST(FieldRows, NoDataBlocksAndTimingArea) {
  auto block = cta_block({}, {edid_test::dtd_1080p()}, 0, 10);
  fix_checksum(block, 0);
  const auto rows = edid_field_rows(with_extensions(base_block(), {block}));
  // The chain area runs from offset 4 to 9, but its first byte is 0, which gives this one row
  // instead of a walk.
  EXPECT_EQ(rows[25], (FieldRow{"0x84", "00", "数据块链", "(无数据块, 直接进 DTD 区)",
                                "4 至 DTD 区前为数据块链"}));
  // 128 + 10 = 138 = 0x8A, and 18 bytes end at 0x9B. The free space then runs from 0x9C to 0xFE,
  // 99 bytes, stopping before the checksum.
  EXPECT_EQ(rows[26].offset, "0x8A-9B");
  EXPECT_EQ(rows[26].meaning, "扩展块 DTD1");
  EXPECT_EQ(rows[26].value, "1920×1080@60.0Hz  总 2200×1125  148.500MHz");
  EXPECT_EQ(rows[26].note, "前/同/后 H88/44/148 V4/5/36 (逐行)");
  // The raw field is compared with itself here, so this line checks the other four fields; the
  // next one checks the end of raw.
  EXPECT_EQ(rows[27], (FieldRow{"0x9C-FE", rows[27].raw, "未用空间", "0 填充", ""}));
  EXPECT_TRUE(rows[27].raw.ends_with(" …(共 99 字节)")) << rows[27].raw;
}

TEST(FieldRows, TimingAreaEdgeCases) {
  // dtd_off 4: no data block rows; empty timing area.
  auto rows = edid_field_rows(with_extensions(base_block(), {cta_block({}, {}, 0, 4)}));
  EXPECT_EQ(rows[25], (FieldRow{"0x84", "", "扩展块 DTD 区", "(空)", "未用空间填 0"}));
  EXPECT_EQ(rows[26].meaning, "未用空间");
  EXPECT_EQ(rows[26].offset, "0x84-FE");
  // dtd_off 0: nothing between the flags and the checksum.
  rows = edid_field_rows(with_extensions(base_block(), {cta_block({}, {}, 0, 0)}));
  EXPECT_EQ(rows[25].meaning, "扩展块1 校验和");
  // A timing that ends on the checksum byte, then no free space row.
  auto block = cta_block({}, {}, 0, 110);
  // 110 + 18 = 128, so the timing's last byte takes the checksum position. Calling fix_checksum
  // afterwards would overwrite that byte.
  edid_test::put(block, 110, edid_test::dtd_1080p());
  rows = edid_field_rows(with_extensions(base_block(), {block}));
  EXPECT_EQ(rows[25].meaning, "数据块链");
  EXPECT_EQ(rows[26].offset, "0xEE-FF");
  EXPECT_EQ(rows[27].meaning, "扩展块1 校验和");
  // One byte left before the end: a free space row of length 0.
  block = cta_block({}, {}, 0, 109);
  // 109 + 18 = 127: the timing stops just before the checksum byte, which can be recomputed
  // without touching it.
  edid_test::put(block, 109, edid_test::dtd_1080p());
  fix_checksum(block, 0);
  rows = edid_field_rows(with_extensions(base_block(), {block}));
  EXPECT_EQ(rows[27], (FieldRow{"0xFF", "", "未用空间", "0 填充", ""}));
  // A non-zero byte in the free stretch: no row.
  block = cta_block({}, {}, 0, 4);
  block[100] = 0x01;
  rows = edid_field_rows(with_extensions(base_block(), {block}));
  EXPECT_EQ(rows[26].meaning, "扩展块1 校验和");
}

TEST(FieldRows, DataBlockRunningPastItsBlock) {
  // A vendor block at offset 124 claims 31 bytes: its offset range and raw
  // bytes run into the next block, its value reads only to the block end.
  ByteVec filler;
  // Three blocks of 1 + 31 bytes and one of 1 + 23 fill 120 bytes, so the chain goes from offset 4
  // to exactly 124. They take rows 25 to 28, leaving 29 for the vendor block.
  for (const std::uint8_t header : {0x9F, 0x9F, 0x9F, 0x97}) {
    filler.push_back(header);
    filler.resize(filler.size() + (header & 0x1F), 0x00);
  }
  // The timing offset of 127 keeps 124 inside the data block area, so the walk gets that far.
  auto block = cta_block(filler, {}, 0, 127);
  block[124] = 0x7F;
  block[125] = 0x03;
  block[126] = 0x0C;
  block[127] = 0x00;
  ByteVec next(128, 0x00);
  next[0] = 0xF0;
  auto raw = with_extensions(base_block(), {block, next});
  auto rows = edid_field_rows(raw);
  // This reference is valid only until `rows` is assigned again below, so the last check indexes
  // the vector anew.
  const FieldRow& vendor = rows[29];
  // 128 + 124 = 252 = 0xFC, and 31 bytes further is 0x11B. Only the three identifier bytes lie
  // inside the block, so the value carries no physical address.
  EXPECT_EQ(vendor.offset, "0xFC-11B");
  EXPECT_EQ(vendor.value, "HDMI 1.x VSDB");
  EXPECT_EQ(vendor.raw, "7F 03 0C 00 F0 00 00 00 00 00 00 00 00 00 00 00 00 00 …(共 32 字节)");
  // Without the next block the raw bytes stop at the end of the input.
  raw.resize(256);
  // Lowers the announced count to match the shortened input. Four bytes remain from 0xFC on, yet
  // the stated length stays 32, as claimed by the header.
  raw[126] = 1;
  rows = edid_field_rows(raw);
  EXPECT_EQ(rows[29].raw, "7F 03 0C 00 …(共 32 字节)");
}

TEST(FieldRows, ExtensionChecksumRow) {
  auto block = cta_block({});
  const std::uint8_t good = block[127];
  // Flipping one bit is certain to change the byte. The expected value depends on the other 127
  // bytes and stays `good`.
  block[127] = static_cast<std::uint8_t>(good ^ 0x10);
  const auto rows = edid_field_rows(with_extensions(base_block(), {block}));
  char expected[64];
  std::snprintf(expected, sizeof expected, "期望 0x%02X (同基础块规则)", good);
  EXPECT_EQ(rows.back().meaning, "扩展块1 校验和");
  // The verdict takes 7 bytes in UTF-8: two characters of three bytes each and an ASCII
  // exclamation mark.
  EXPECT_EQ(rows.back().value.substr(rows.back().value.size() - 7), "错误!");
  EXPECT_EQ(rows.back().note, expected);
}

TEST(FieldRows, ShortInputStopsAtTheFirstIncompleteField) {
  auto raw = base_block();
  // Bytes 0 to 16 remain, so the week at 0x10 is the last complete field and the marker names
  // 0x11. Empty input yields just the marker row.
  raw.resize(17);
  const auto rows = edid_field_rows(raw);
  ASSERT_EQ(rows.size(), 6U);
  EXPECT_EQ(rows[4].meaning, "生产周");
  EXPECT_EQ(rows[5], (FieldRow{"0x11", "", "基础块", "(数据不完整)", "仅 17 字节, 缺 111 字节"}));
  EXPECT_EQ(edid_field_rows({}).size(), 1U);
}

TEST(FieldText, Layout) {
  const std::string text = edid_field_text(base_block());
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Splits at newlines. The text has no final newline, so the last line is added after the loop.
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  lines.push_back(text.substr(start));
  EXPECT_EQ(lines[0],
            "偏移       含义                         解码值                  备注 / 原始字节");
  // B_HEAD is longer than 26 characters and pushes its value right.
  EXPECT_EQ(lines[1],
            "0x00-07  同步头 00 FF FF FF FF FF FF 00 OK                   不许改, 用于同步识别");
  // The raw bytes start at column 36, under the value: 9 columns for the offset, then 26 plus a
  // space for the meaning.
  EXPECT_EQ(lines[2], std::string(36, ' ') + "原始 00 FF FF FF FF FF FF 00");
  // A row without note ends with its value.
  EXPECT_EQ(lines[15], "0x14     输入类型                       数字 / 未定义 / 色深未定义");
  for (const std::string& l : lines)
    EXPECT_NE(l.back(), ' ') << l;
  EXPECT_EQ(lines.size(), 1U + 2U * 21U);
  EXPECT_NE(text.back(), '\n');
}

TEST(FieldText, RowsWithoutBytesHaveNoRawLine) {
  auto raw = base_block();
  raw[126] = 1;
  const std::string text = edid_field_text(raw);
  // The marker row has no raw bytes, so its own line is the last one of the text.
  EXPECT_EQ(text.substr(text.rfind('\n') + 1),
            "0x80     扩展块1                       (数据不完整)");
}

TEST(Bits, Forms) {
  // The byte comes first in hex, then the names joined by "; ". An empty list gives the fixed text
  // for no bits.
  EXPECT_EQ(edid::_bits(0x06, {"sRGB 默认", "首选时序=原生分辨率"}),
            "06: sRGB 默认; 首选时序=原生分辨率");
  EXPECT_EQ(edid::_bits(0x00, {}), "00: 无置位");
}

TEST(RangeLimits, NeedsByteNine) {
  const ByteVec d = {0, 0, 0, 0xFD, 0, 0x38, 0x4C, 0x1E, 0x53, 0x11};
  // Bytes 5 to 8 are the limits as plain numbers: 56, 76, 30, 83. Byte 9 counts tens of MHz, so
  // 0x11 = 17 gives 170.
  EXPECT_EQ(edid::_range_limits(d), "V 56~76Hz, H 30~83kHz, 像素时钟上限 170MHz");
  // With nine bytes the clock limit is missing, and the result is empty rather than a partial
  // text.
  EXPECT_EQ(edid::_range_limits(ByteVec(d.begin(), d.end() - 1)), "");
}

}  // namespace
