// Hostile and odd-sized inputs: every decoder answers, none reads out of
// bounds (the sanitizer build checks the latter), and what must hold for any
// bytes holds: nothing is thrown, the output grows with the input and no
// faster, the checksum verdicts match the bytes, the hex dump and the field
// table show exactly the input's bytes, and all text is valid UTF-8.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "support/text/text.h"
#include "tests/edid/edid_builder.h"
#include "vextrel/edid/edid_console.h"
#include "vextrel/edid/edid_parse.h"

namespace {

using edid_test::ByteVec;

struct Views {
  edid::EdidSummary summary;
  std::vector<std::pair<std::string, std::string>> info;
  std::string dump;
  std::vector<edid::FieldRow> rows;
  std::string field_text;
  std::string console;
  std::string console_fields;
};

std::size_t line_count(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::uint8_t sum_of(const ByteVec& raw, std::size_t from, std::size_t count) {
  unsigned sum = 0;
  for (std::size_t i = from; i < from + count; ++i)
    sum += raw[i];
  return static_cast<std::uint8_t>(sum);
}

// Every line of the dump holds 16 bytes (the last one the rest) as hex and as
// ASCII with '.' for anything unprintable, after its offset.
void expect_dump_shows_bytes(const ByteVec& raw, const std::string& dump) {
  std::vector<std::string> lines;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  ASSERT_EQ(lines.size(), (raw.size() + 15) / 16);
  for (std::size_t r = 0; r < lines.size(); ++r) {
    const std::string& line = lines[r];
    const std::size_t colon = line.find(":  ");
    ASSERT_NE(colon, std::string::npos) << line;
    EXPECT_EQ(std::stoul(line.substr(0, colon), nullptr, 16), r * 16) << line;
    const std::size_t count = std::min<std::size_t>(16, raw.size() - r * 16);
    std::istringstream hex(line.substr(colon + 3, 50));
    std::string ascii;
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint8_t b = raw[r * 16 + k];
      std::string token;
      hex >> token;
      EXPECT_EQ(token, fmt::format("{:02X}", b)) << line;
      ascii.push_back(b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.');
    }
    std::string extra;
    EXPECT_FALSE(hex >> extra) << line;
    EXPECT_EQ(line.substr(colon + 3 + 50), "  " + ascii) << line;
  }
}

// A row's raw bytes are the input's bytes at its offset ("0x7F", "0x08-09"),
// the first 18 of a longer field followed by its length.
void expect_rows_show_bytes(const ByteVec& raw, const std::vector<edid::FieldRow>& rows) {
  for (const auto& row : rows) {
    const std::size_t dash = row.offset.find('-');
    const std::size_t from = std::stoul(row.offset.substr(2, dash - 2), nullptr, 16);
    if (dash == std::string::npos) {
      // One byte, or a marker of no bytes (where the data ends, an empty area).
      if (!row.raw.empty()) {
        ASSERT_LT(from, raw.size()) << row.meaning;
        EXPECT_EQ(row.raw, fmt::format("{:02X}", raw[from])) << row.meaning;
      }
      continue;
    }
    const std::size_t length = std::stoul(row.offset.substr(dash + 1), nullptr, 16) - from + 1;
    ASSERT_LE(from, raw.size()) << row.offset;
    const std::size_t shown = std::min<std::size_t>({length, 18, raw.size() - from});
    std::vector<std::string> hex;
    for (std::size_t i = from; i < from + shown; ++i)
      hex.push_back(fmt::format("{:02X}", raw[i]));
    std::string want = fmt::format("{}", fmt::join(hex, " "));
    if (length > 18) want += fmt::format(" …(共 {} 字节)", length);
    EXPECT_EQ(row.raw, want) << row.offset << " " << row.meaning;
  }
}

// The checksum verdicts of the summary and of the field table against the
// block sums; one table row per complete CTA block that byte 126 announces
// (other extension blocks show as one row of data).
void expect_checksums_match_bytes(const ByteVec& raw, const Views& v) {
  const std::size_t n = raw.size();
  const auto info = [&](const std::string& key) {
    const auto it = std::find_if(v.info.begin(), v.info.end(),
                                 [&](const auto& line) { return line.first == key; });
    return it == v.info.end() ? std::string("(missing)") : it->second;
  };
  const bool base_ok = n >= 128 && sum_of(raw, 0, 128) == 0;
  EXPECT_EQ(info("基础块校验和"), n < 128 ? "(数据不完整)" : base_ok ? "OK (0x00)" : "错误!");
  EXPECT_EQ(v.summary.cksum_base, base_ok);
  if (n >= 256 && raw[126] > 0) {
    const bool ext_ok = sum_of(raw, 128, 128) == 0;
    EXPECT_TRUE(info("扩展块").ends_with(ext_ok ? "校验和 OK" : "校验和 错误!")) << info("扩展块");
  } else {
    EXPECT_EQ(info("扩展块"), "无");
  }

  std::vector<std::size_t> want_blocks;  // blocks whose checksum the table must show
  if (n >= 128) want_blocks.push_back(0);
  for (std::size_t b = 1; n >= 128 && b <= raw[126] && (b + 1) * 128 <= n; ++b) {
    if (raw[b * 128] == 0x02) want_blocks.push_back(b);
  }
  std::vector<std::size_t> got_blocks;
  for (const auto& row : v.rows) {
    if (!row.meaning.ends_with("校验和")) continue;
    const std::size_t at = std::stoul(row.offset.substr(2), nullptr, 16);
    ASSERT_EQ(at % 128, 127U) << row.offset;
    ASSERT_LT(at, n);
    const std::size_t block = at / 128;
    got_blocks.push_back(block);
    EXPECT_EQ(row.meaning, block == 0 ? "基础块校验和" : fmt::format("扩展块{} 校验和", block));
    const bool ok = sum_of(raw, block * 128, 128) == 0;
    EXPECT_EQ(row.value, fmt::format("0x{:02X} → {}", raw[at], ok ? "正确" : "错误!"));
    // The byte the note expects makes the block sum to 0.
    const std::uint8_t expected = static_cast<std::uint8_t>(256 - sum_of(raw, block * 128, 127));
    EXPECT_NE(row.note.find(fmt::format("期望 0x{:02X}", expected)), std::string::npos) << row.note;
  }
  EXPECT_EQ(got_blocks, want_blocks);
}

void expect_bounded(const ByteVec& raw, const Views& v) {
  // At most ~100 summary lines for a 128-byte EDID; every further byte adds
  // at most a hex-dump share, a VIC line, a timing's lines.
  const std::size_t n = raw.size();
  EXPECT_LE(line_count(v.console), 100 + 2 * n);
  EXPECT_LE(v.console.size(), 120 * (128 + n));
  // Each row starts at a byte of its own, but for two markers a block.
  EXPECT_LE(v.rows.size(), n + 2 * (n / 128) + 2);
  EXPECT_LE(line_count(v.field_text), 1 + 2 * v.rows.size());
  EXPECT_LE(v.field_text.size(), 120 * (128 + n));
}

// Decodes `raw` every way and checks what must hold for any input.
void check_all_views(const ByteVec& raw) {
  SCOPED_TRACE(fmt::format("{} bytes", raw.size()));
  Views v;
  ASSERT_NO_THROW({
    v.summary = edid::parse_edid(raw);
    v.info = edid::edid_info_lines(v.summary);
    v.dump = edid::hex_dump(raw);
    v.rows = edid::edid_field_rows(raw);
    v.field_text = edid::edid_field_text(raw);
    v.console = edid::edid_console_text(raw, false);
    v.console_fields = edid::edid_console_text(raw, true);
  });
  EXPECT_EQ(v.summary.raw, raw);
  if (raw.empty()) {
    EXPECT_EQ(v.console, "   EDID 读取失败(显示服务器与内核均无 EDID 数据)\n");
    EXPECT_EQ(v.console_fields, v.console);
  } else {
    EXPECT_TRUE(v.console.ends_with("   ---- EDID 原始数据 ----\n" + v.dump + "\n"));
    EXPECT_EQ(v.console_fields, v.field_text + "\n");
  }
  EXPECT_TRUE(support::is_valid_utf8(v.console));
  EXPECT_TRUE(support::is_valid_utf8(v.console_fields));
  expect_dump_shows_bytes(raw, v.dump);
  expect_rows_show_bytes(raw, v.rows);
  expect_checksums_match_bytes(raw, v);
  expect_bounded(raw, v);
}

TEST(HostileEdid, EverySizeFromZeroToFourBlocksOfOnes) {
  // 0xFF everywhere: 255 extensions announced, every length field at its
  // maximum, every timing present with non-zero totals.
  for (std::size_t n = 0; n <= 512 && !testing::Test::HasFailure(); ++n)
    check_all_views(ByteVec(n, 0xFF));
}

TEST(HostileEdid, EverySizeOfARealEdidCutShort) {
  const auto full = edid_test::with_extensions(
      edid_test::base_block(),
      {edid_test::cta_block({0x5F, 0x90, 0x04, 0x65, 0x03, 0x0C, 0x00, 0x10},
                            {edid_test::dtd_1080p()})});
  for (std::size_t n = 0; n <= full.size() && !testing::Test::HasFailure(); ++n) {
    check_all_views(ByteVec(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)));
  }
}

TEST(HostileEdid, RandomBlocksWithCtaTags) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 2000 && !testing::Test::HasFailure(); ++round) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 1024)(rng);
    ByteVec raw(n);
    for (auto& b : raw)
      b = static_cast<std::uint8_t>(rng());
    for (std::size_t block = 128; block < n; block += 128)
      raw[block] = 0x02;
    if (n > 126) raw[126] = static_cast<std::uint8_t>(rng() % 9);
    // Every third block sums to 0, so both checksum verdicts occur.
    for (std::size_t block = 0; (block + 1) * 128 <= n; block += 3)
      edid_test::fix_checksum(raw, block);
    check_all_views(raw);
  }
}

TEST(HostileEdid, ZeroTotalsEverywhere) {
  // Timings with a pixel clock but no active or blanking pixels.
  ByteVec raw = edid_test::base_block();
  for (const std::size_t d : {54U, 72U, 90U, 108U}) {
    edid_test::put(raw, d, {0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  }
  const auto e = edid::parse_edid(raw);
  ASSERT_EQ(e.dtds.size(), 4U);
  for (const auto& t : e.dtds)
    EXPECT_DOUBLE_EQ(t.refresh, 0.0);
  EXPECT_NE(edid::edid_field_text(raw).find("0×0@0.0Hz"), std::string::npos);
  check_all_views(raw);
}

TEST(HostileEdid, LongInputIsReadAsAWhole) {
  // 255 extension blocks announced, all present: the table walks them all.
  ByteVec raw = edid_test::base_block();
  raw[126] = 255;
  raw.resize(256 * 128, 0x00);
  for (std::size_t block = 1; block < 256; ++block)
    raw[block * 128] = 0x70;
  const auto rows = edid::edid_field_rows(raw);
  EXPECT_EQ(rows.size(), 21U + 255U * 2U);
  check_all_views(raw);
  // The same as CTA blocks: a checksum row for each.
  for (std::size_t block = 1; block < 256; ++block)
    raw[block * 128] = 0x02;
  check_all_views(raw);
}

}  // namespace
