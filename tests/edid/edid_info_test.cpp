// The information card lines and the hex dump.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "tests/edid/edid_builder.h"
#include "vextrel/edid/edid_parse.h"

namespace {

using edid::edid_info_lines;
using edid::hex_dump;
using edid::parse_edid;
using edid_test::base_block;
using edid_test::ByteVec;
using edid_test::cta_block;
using edid_test::with_extensions;
using Lines = std::vector<std::pair<std::string, std::string>>;

// Returns the value of the first line with this label. The marker "<absent>" keeps a line that was
// left out apart from one whose value is empty.
std::string value_of(const Lines& lines, const std::string& label) {
  for (const auto& [l, v] : lines) {
    if (l == label) return v;
  }
  return "<absent>";
}

// The whole list is compared, so an extra, missing or moved line fails as well as a wrong text.
// TimingLinesPerTiming counts on the sixteen lines listed here.
TEST(EdidInfoLines, TheKnownBaseBlockInOrder) {
  const Lines expected = {
      {"厂商 / 产品码", "QVK / 0x0001"},
      {"显示器名称", "HDMI"},
      {"生产周 / 年", "第 42 周 / 2020 年"},
      {"EDID 版本", "1.4"},
      {"输入类型", "数字 / 未定义 / 色深未定义"},
      {"屏幕尺寸", "53cm x 30cm (约 24.0 英寸)"},
      {"Gamma", "2.2"},
      {"特性", "sRGB 特性, 首选时序=原生"},
      {"范围限制", "V 50~75Hz, H 30~83kHz, 像素时钟上限 150MHz"},
      {"扩展块", "无"},
      {"基础块校验和", "OK (0x00)"},
      {"DTD1(首选) 模式", "1920x1080@60.0  148.500 MHz"},
      {"DTD1(首选) 总时序", "2200x1125"},
      {"DTD1(首选) 水平", "有效 1920 | 前沿 88 | 同步 44 | 后沿 148"},
      {"DTD1(首选) 垂直", "有效 1080 | 前沿 4 | 同步 5 | 后沿 36"},
      {"DTD1(首选) 同步", "数字分离 V+ H+ (逐行)"},
  };
  EXPECT_EQ(edid_info_lines(parse_edid(base_block())), expected);
}

TEST(EdidInfoLines, OptionalLines) {
  auto raw = base_block();
  // The product code is stored low byte first: 0x34, 0x12 reads as 0x1234.
  raw[10] = 0x34;
  raw[11] = 0x12;
  raw[21] = 0;     // no size line
  raw[23] = 0xFF;  // no gamma line
  raw[24] = 0x00;  // no features line
  // In the base block slot 72 holds the name and slot 90 the range limits. Overwriting both
  // removes those texts: the name line stays with a placeholder, while the range line disappears.
  edid_test::put(raw, 72, edid_test::display_descriptor(0xFF, edid_test::name_bytes("A1B2")));
  edid_test::put(raw, 90, edid_test::display_descriptor(0x10, {}));
  raw[127] ^= 0x55;
  const auto lines = edid_info_lines(parse_edid(raw));
  EXPECT_EQ(value_of(lines, "厂商 / 产品码"), "QVK / 0x1234");
  EXPECT_EQ(value_of(lines, "显示器名称"), "(未声明)");
  EXPECT_EQ(value_of(lines, "序列号(文本)"), "A1B2");
  EXPECT_EQ(value_of(lines, "屏幕尺寸"), "<absent>");
  EXPECT_EQ(value_of(lines, "Gamma"), "<absent>");
  EXPECT_EQ(value_of(lines, "特性"), "<absent>");
  EXPECT_EQ(value_of(lines, "范围限制"), "<absent>");
  EXPECT_EQ(value_of(lines, "基础块校验和"), "错误!");
}

// The value is (byte + 100) / 100: 0x78 is 120 and gives 2.20, shown as "2.2", and 0xFE is 254 and
// gives 3.54. A trailing zero is dropped, but one decimal stays, as in "1.0".
TEST(EdidInfoLines, GammaTexts) {
  for (const auto& [byte, text] : {std::pair<std::uint8_t, const char*>{0x78, "2.2"},
                                   {0x7D, "2.25"},
                                   {0x00, "1.0"},
                                   {0xFE, "3.54"}}) {
    auto raw = base_block();
    raw[23] = byte;
    EXPECT_EQ(value_of(edid_info_lines(parse_edid(raw)), "Gamma"), text);
  }
}

TEST(EdidInfoLines, ExtensionLines) {
  // Tag 0xF0 is not a CTA block: the extension line still appears, with revision 0, but no
  // capability line follows.
  ByteVec map(128, 0x00);
  map[0] = 0xF0;
  edid_test::fix_checksum(map, 0);
  const auto non_cta = edid_info_lines(parse_edid(with_extensions(base_block(), {map})));
  EXPECT_EQ(value_of(non_cta, "扩展块"), "CEA-861 rev.0  校验和 OK");
  EXPECT_EQ(value_of(non_cta, "CEA 能力"), "<absent>");

  // Header 0x65 is tag 3 with five payload bytes: the HDMI identifier 03 0C 00, then the address
  // bytes 0x10 0x00, one digit per nibble, so 1.0.0.0. Flags 0x70 set the audio, 4:4:4 and 4:2:2
  // bits.
  auto cta = cta_block({0x65, 0x03, 0x0C, 0x00, 0x10, 0x00}, {}, 0x70);
  // A wrong checksum changes only the verdict in the text; the block is decoded all the same.
  cta[127] ^= 1;
  const auto lines = edid_info_lines(parse_edid(with_extensions(base_block(), {cta})));
  EXPECT_EQ(value_of(lines, "扩展块"), "CEA-861 rev.3  校验和 错误!");
  EXPECT_EQ(value_of(lines, "CEA 能力"), "基本音频, YCbCr4:4:4, YCbCr4:2:2");
  EXPECT_EQ(value_of(lines, "HDMI 物理地址"), "1.0.0.0");
  // The extension lines stand between the range limits and the checksum.
  std::vector<std::string> labels;
  for (const auto& [l, v] : lines)
    labels.push_back(l);
  const auto at = std::find(labels.begin(), labels.end(), "扩展块") - labels.begin();
  EXPECT_EQ(labels[static_cast<std::size_t>(at) - 1], "范围限制");
  // Three extension lines come first (block, capabilities, physical address), which puts the
  // checksum at +3.
  EXPECT_EQ(labels[static_cast<std::size_t>(at) + 3], "基础块校验和");
}

TEST(EdidInfoLines, TimingLinesPerTiming) {
  auto raw = base_block();
  auto second = edid_test::dtd_1080p();
  second[8] = 0xFF;   // front porch 255 > blanking: negative back porch
  second[12] = 0x10;  // image size 16 x 9 mm
  second[13] = 0x09;
  second[17] = 0x80;  // interlaced, analog composite, V- H-
  edid_test::put(raw, 90, second);
  const auto lines = edid_info_lines(parse_edid(raw));
  // The back porch is what remains of the blanking: 280 - 255 - 44 = -19. It is printed as it is,
  // not clamped to zero.
  EXPECT_EQ(value_of(lines, "DTD2 水平"), "有效 1920 | 前沿 255 | 同步 44 | 后沿 -19");
  EXPECT_EQ(value_of(lines, "DTD2 同步"), "模拟合成 V- H- (隔行)");
  EXPECT_EQ(value_of(lines, "DTD2 图像尺寸"), "16x9 mm");
  EXPECT_EQ(value_of(lines, "DTD1(首选) 图像尺寸"), "<absent>");
  // The sixth line of the new timing is its image size, which DTD1 lacks because its size is zero.
  EXPECT_EQ(lines.size(), 16U + 6U - 1U);  // range line gone, six timing lines added
}

TEST(EdidInfoLines, NoTimingsEndsWithTheChecksum) {
  auto raw = base_block();
  // Slot 54 holds the only timing of the base block, and tag 0x10 yields no line of its own.
  edid_test::put(raw, 54, edid_test::display_descriptor(0x10, {}));
  const auto lines = edid_info_lines(parse_edid(raw));
  EXPECT_EQ(lines.back().first, "基础块校验和");
}

TEST(EdidInfoLines, ShortInputSaysWhatIsMissing) {
  auto raw = base_block();
  // Bytes 0 to 19 still cover the maker, date and version. The input type sits in byte 20, so that
  // line and the later fields drop out, and 128 - 20 leaves 108 missing.
  raw.resize(20);
  const Lines expected = {
      {"数据长度", "仅 20 字节, 基础块不完整(缺 108 字节)"},
      {"厂商 / 产品码", "QVK / 0x0001"},
      {"显示器名称", "(未声明)"},
      {"生产周 / 年", "第 42 周 / 2020 年"},
      {"EDID 版本", "1.4"},
      {"扩展块", "无"},
      {"基础块校验和", "(数据不完整)"},
  };
  EXPECT_EQ(edid_info_lines(parse_edid(raw)), expected);
}

TEST(HexDump, WorkedRows) {
  const ByteVec bytes = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x46, 0xCB, 0x01, 0x00,
                         0x01, 0x00, 0x00, 0x00, 0x2A, 0x1E, 0x01, 0x04, 0x80, 0x35, 0x1E, 0x78};
  // A full row has 48 characters of hex and four spaces before the text. Eight bytes fill 23
  // characters, so 25 + 4 = 29 spaces keep the text column aligned. Bytes that are not printable
  // show as dots.
  EXPECT_EQ(hex_dump(bytes),
            "0000:  00 FF FF FF FF FF FF 00  46 CB 01 00 01 00 00 00    ........F.......\n"
            "0010:  2A 1E 01 04 80 35 1E 78" +
                std::string(29, ' ') + "*....5.x");
}

TEST(HexDump, RowCountsAndOffsets) {
  struct Case {
    std::size_t size, rows;
    const char* last_offset;
  };
  // 300 bytes make 18 full rows and a part row, whose offset is 18 * 16 = 0x120. The last case
  // passes 0xFFFF, where the offset grows to five digits instead of wrapping.
  for (const Case c : {Case{128, 8, "0070:"}, Case{256, 16, "00F0:"}, Case{300, 19, "0120:"},
                       Case{0x10010, 0x1001, "10000:"}}) {
    const std::string dump = hex_dump(ByteVec(c.size, 0x41));
    // Newlines separate the rows and none follows the last, hence the + 1.
    EXPECT_EQ(static_cast<std::size_t>(std::count(dump.begin(), dump.end(), '\n')) + 1, c.rows);
    EXPECT_NE(dump.back(), '\n');
    const std::string last = dump.substr(dump.rfind('\n') + 1);
    EXPECT_EQ(last.rfind(c.last_offset, 0), 0U) << last;
  }
  EXPECT_EQ(hex_dump({}), "");
  // The last row of 300 bytes holds 12 bytes: eight, two spaces, four.
  const std::string dump = hex_dump(ByteVec(300, 0x41));
  EXPECT_EQ(dump.substr(dump.rfind('\n') + 1),
            "0120:  41 41 41 41 41 41 41 41  41 41 41 41" + std::string(16, ' ') + "AAAAAAAAAAAA");
}

}  // namespace
