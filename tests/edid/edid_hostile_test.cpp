// Hostile and odd-sized inputs: every decoder answers, none reads out of
// bounds (the sanitizer build checks the latter).
#include <gtest/gtest.h>

#include <random>

#include "tests/edid/edid_builder.h"
#include "vextrel/edid/edid_console.h"
#include "vextrel/edid/edid_parse.h"

namespace {

using edid_test::ByteVec;

void decode_all_views(const ByteVec& raw) {
  const auto e = edid::parse_edid(raw);
  (void)edid::edid_info_lines(e);
  (void)edid::hex_dump(raw);
  (void)edid::edid_field_rows(raw);
  (void)edid::edid_field_text(raw);
  (void)edid::edid_console_text(raw, false);
  (void)edid::edid_console_text(raw, true);
}

TEST(HostileEdid, EverySizeFromZeroToFourBlocksOfOnes) {
  // 0xFF everywhere: 255 extensions announced, every length field at its
  // maximum, every timing present with non-zero totals.
  for (std::size_t n = 0; n <= 512; ++n)
    decode_all_views(ByteVec(n, 0xFF));
}

TEST(HostileEdid, EverySizeOfARealEdidCutShort) {
  const auto full = edid_test::with_extensions(
      edid_test::base_block(),
      {edid_test::cta_block({0x5F, 0x90, 0x04, 0x65, 0x03, 0x0C, 0x00, 0x10},
                            {edid_test::dtd_1080p()})});
  for (std::size_t n = 0; n <= full.size(); ++n) {
    decode_all_views(ByteVec(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)));
  }
}

TEST(HostileEdid, RandomBlocksWithCtaTags) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 2000; ++round) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 1024)(rng);
    ByteVec raw(n);
    for (auto& b : raw)
      b = static_cast<std::uint8_t>(rng());
    for (std::size_t block = 128; block < n; block += 128)
      raw[block] = 0x02;
    if (n > 126) raw[126] = static_cast<std::uint8_t>(rng() % 9);
    decode_all_views(raw);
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
}

}  // namespace
