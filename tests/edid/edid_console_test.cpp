// The console form of one EDID, as the EDID dump and edid-inspect print it.
#include <gtest/gtest.h>

#include "tests/edid/edid_builder.h"
#include "vextrel/edid/edid_console.h"

namespace {

using edid::edid_console_text;
using edid_test::base_block;

// With no bytes, the flag that picks the form makes no difference: both give the same failure
// line.
TEST(EdidConsoleText, NoBytes) {
  EXPECT_EQ(edid_console_text({}, false), "   EDID 读取失败(显示服务器与内核均无 EDID 数据)\n");
  EXPECT_EQ(edid_console_text({}, true), "   EDID 读取失败(显示服务器与内核均无 EDID 数据)\n");
}

TEST(EdidConsoleText, FieldsAreTheFieldTableUnchanged) {
  const auto raw = base_block();
  EXPECT_EQ(edid_console_text(raw, true), edid::edid_field_text(raw) + "\n");
}

TEST(EdidConsoleText, SummaryModesAndDump) {
  // 0x42 is a video block of two bytes: 0x90 is VIC 16 with the native bit, 0x04 is VIC 4. 0x23
  // opens a three-byte audio block.
  auto raw = edid_test::with_extensions(
      base_block(), {edid_test::cta_block({0x42, 0x90, 0x04, 0x23, 0x09, 0x07, 0x07})});
  // Established bit 0x20 is 640x480@60; standard timing 0x81 0x80 is (129 + 31) * 8 = 1280 wide,
  // 5:4, 60 Hz.
  edid_test::put(raw, 35, {0x20, 0x00, 0x00, 0x81, 0x80});
  // The builder summed block 0 before these bytes changed.
  edid_test::fix_checksum(raw, 0);
  const std::string text = edid_console_text(raw, false);
  const std::string expected_head =
      "   厂商 / 产品码      : QVK / 0x0001\n"
      "   显示器名称         : HDMI\n"
      "   生产周 / 年       : 第 42 周 / 2020 年\n"
      "   EDID 版本       : 1.4\n";
  EXPECT_EQ(text.substr(0, expected_head.size()), expected_head);
  const std::string modes =
      "   ---- 支持的模式 ----\n"
      "   [DTD1(首选)] 1920x1080@60.0  148.500MHz  总2200x1125\n"
      "   [CEA-VIC] 1920x1080p@60 (原生)\n"
      "   [CEA-VIC] 1280x720@60\n"
      "   [CEA-块]  音频数据块 x1\n"
      "   [已建立]  640x480@60\n"
      "   [标准]    1280x1024@60\n"
      "   ---- EDID 原始数据 ----\n"
      "0000:  00 FF FF FF FF FF FF 00  46 CB 01 00 01 00 00 00    ........F.......\n";
  // One contiguous match, so an extra or reordered mode line fails too.
  EXPECT_NE(text.find(modes), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');
  // Searching from size - 2 skips the final newline; 256 bytes at 16 a row end with row 0x00F0.
  EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1, 5), "00F0:");
}

TEST(EdidConsoleText, KeysArePaddedToFourteenCharacters) {
  auto sized = base_block();
  sized[66] = 0x10;  // image width 16 mm in the first timing
  const std::string text = edid_console_text(sized, false);
  // Padding counts characters, not UTF-8 bytes: 12 here plus two spaces.
  EXPECT_NE(text.find("   DTD1(首选) 总时序  : 2200x1125\n"), std::string::npos) << text;
  EXPECT_NE(text.find("   DTD1(首选) 图像尺寸 : 16x0 mm\n"), std::string::npos) << text;
}

}  // namespace
