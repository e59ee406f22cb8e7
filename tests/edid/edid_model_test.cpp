// The walker's model of generated EDIDs: values and byte offsets of every
// structure, and the two readings that its options choose between.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/edid/edid_builder.h"
#include "vextrel/edid/edid_model.h"

namespace {

using edid::decode_edid;
using edid::DescriptorKind;
using edid::kFieldWalk;
using edid::kSummaryWalk;
using edid_test::base_block;
using edid_test::ByteVec;
using edid_test::cta_block;
using edid_test::put;
using edid_test::with_extensions;
using testing::ElementsAre;

TEST(EdidModel, BaseBlockValuesAndOffsets) {
  const auto m = decode_edid(base_block());
  EXPECT_TRUE(m.header_ok);
  EXPECT_EQ(m.manufacturer.raw, 0x46CB);
  EXPECT_EQ(m.manufacturer.letters, "QVK");
  EXPECT_EQ(m.version, 1);
  EXPECT_EQ(m.revision, 4);
  EXPECT_TRUE(m.basic.input.digital);
  ASSERT_TRUE(m.basic.gamma.has_value());
  EXPECT_DOUBLE_EQ(*m.basic.gamma, 2.2);
  EXPECT_TRUE(m.basic.features.srgb_default);
  EXPECT_TRUE(m.checksum_ok);
  std::vector<std::size_t> offsets;
  for (const auto& d : m.descriptors)
    offsets.push_back(d.offset);
  EXPECT_THAT(offsets, ElementsAre(54U, 72U, 90U, 108U));
  EXPECT_EQ(m.descriptors[0].kind, DescriptorKind::kTiming);
  EXPECT_EQ(m.descriptors[0].timing.hact, 1920);
  EXPECT_EQ(m.descriptors[1].tag, 0xFC);
  EXPECT_EQ(m.descriptors[1].text, "HDMI");
  ASSERT_TRUE(m.descriptors[2].range.has_value());
  EXPECT_EQ(m.descriptors[2].range->max_clock_mhz, 150);
  EXPECT_TRUE(m.extensions.empty());
}

TEST(EdidModel, ChromaticityCoordinates) {
  // The primaries of an sRGB panel: red 0.640/0.330, green 0.300/0.600, blue
  // 0.150/0.060, white D65 0.3125/0.329, in 1/1024 steps.
  auto raw = base_block();
  put(raw, 25, {0xEE, 0x91, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54});
  const auto c = decode_edid(raw).chroma;
  EXPECT_THAT((std::vector<int>{c.red_x, c.red_y, c.green_x, c.green_y, c.blue_x, c.blue_y,
                                c.white_x, c.white_y}),
              ElementsAre(655, 338, 307, 614, 154, 61, 320, 337));
}

TEST(EdidModel, StandardAndEstablishedTimings) {
  auto raw = base_block();
  raw[35] = 0x20;  // 640x480@60
  raw[37] = 0x01;  // a reserved bit
  put(raw, 38, {0xD1, 0xC0, 0x81, 0x80});
  const auto m = decode_edid(raw);
  EXPECT_THAT(m.established, ElementsAre(2));
  EXPECT_TRUE(m.established_reserved);
  ASSERT_EQ(m.standard.size(), 2U);
  EXPECT_EQ(m.standard[0].offset, 38U);
  EXPECT_EQ(m.standard[0].w, 1920);
  EXPECT_EQ(m.standard[0].h, 1080);
  EXPECT_EQ(m.standard[0].aspect_code, 3);
  EXPECT_EQ(m.standard[1].offset, 40U);
  EXPECT_EQ(m.standard[1].h, 1024);
}

TEST(EdidModel, CtaDataBlocksWithOffsetsAndFields) {
  const ByteVec blocks = {
      0x42, 0x90, 0x04,                    // video: VIC 16 native, VIC 4
      0x23, 0x09, 0x7F, 0x07,              // audio: one LPCM descriptor
      0x67, 0x03, 0x0C, 0x00, 0x10, 0x00,  // HDMI VSDB: 1.0.0.0,
      0xB8, 0x2D,                          //   deep colour flags, 225 MHz
      0xE2, 0x06, 0x0D,                    // extended tag 6
  };
  const auto m = decode_edid(with_extensions(base_block(), {cta_block(blocks, {}, 0xF1)}));
  ASSERT_EQ(m.extensions.size(), 1U);
  const auto& cta = *m.extensions[0].cta;
  EXPECT_EQ(cta.flags, 0xF1);
  EXPECT_THAT((std::vector<bool>{cta.underscan, cta.basic_audio, cta.ycbcr444, cta.ycbcr422}),
              ElementsAre(true, true, true, true));
  ASSERT_EQ(cta.data_blocks.size(), 4U);
  std::vector<std::size_t> offsets;
  for (const auto& b : cta.data_blocks)
    offsets.push_back(b.offset);
  EXPECT_THAT(offsets, ElementsAre(132U, 135U, 139U, 147U));
  const auto& video = cta.data_blocks[0].video;
  ASSERT_EQ(video.size(), 2U);
  EXPECT_EQ(video[0].vic, 16);
  EXPECT_TRUE(video[0].native);
  EXPECT_EQ(video[1].vic, 4);
  EXPECT_FALSE(video[1].native);
  ASSERT_EQ(cta.data_blocks[1].audio.size(), 1U);
  EXPECT_EQ(cta.data_blocks[1].audio[0].format, 1);
  EXPECT_EQ(cta.data_blocks[1].audio[0].channels, 2);
  ASSERT_TRUE(cta.data_blocks[2].vendor.has_value());
  const auto& vendor = *cta.data_blocks[2].vendor;
  EXPECT_TRUE(vendor.hdmi);
  EXPECT_EQ(vendor.physical_address, (std::array<int, 4>{1, 0, 0, 0}));
  EXPECT_EQ(vendor.hdmi_flags, 0xB8);
  EXPECT_EQ(vendor.max_tmds_mhz, 225);
  EXPECT_EQ(cta.data_blocks[3].ext_tag, 6);
  EXPECT_EQ(cta.data_blocks[3].payload_offset, 148U);
  EXPECT_EQ(cta.data_blocks[3].payload_size, 2U);
}

// A video block at the end of a CTA block's collection whose claimed length
// runs past the block into a second CTA block.
ByteVec overrunning_edid() {
  ByteVec blocks;
  for (int i = 0; i < 3; ++i) {  // three vendor blocks of 31 bytes fill 4 to 99
    blocks.push_back(0x7F);
    blocks.resize(blocks.size() + 31, 0);
  }
  blocks.push_back(0x97);  // a speaker block of 23 bytes fills 100 to 123
  blocks.resize(blocks.size() + 23, 0);
  // At 124: video, 5 bytes claimed; the block holds 2 of them and its checksum.
  blocks.insert(blocks.end(), {0x45, 0x90, 0x04});
  const auto first = cta_block(blocks, {}, 0, 126);
  const auto second = cta_block({}, {});
  return with_extensions(base_block(), {first, second});
}

TEST(EdidModel, WalkOptionsChooseTheReading) {
  const auto raw = overrunning_edid();
  const int checksum_vic = raw[255] & 0x7F;
  struct Case {
    const char* name;
    edid::WalkOptions options;
    std::size_t blocks;
    std::vector<int> vics;
  };
  const std::vector<Case> cases = {
      // The summary's walk: the first block, the payload going on into the
      // second block's tag and revision bytes.
      {"summary", kSummaryWalk, 1, {16, 4, checksum_vic, 2, 3}},
      // The field table's walk: every block, the payload cut at the block end.
      {"fields", kFieldWalk, 2, {16, 4, checksum_vic}},
      {"all blocks, input reach",
       {edid::ExtensionReach::kAllAnnounced, edid::BlockReach::kInputEnd},
       2,
       {16, 4, checksum_vic, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto m = decode_edid(raw, c.options);
    ASSERT_EQ(m.extensions.size(), c.blocks);
    const auto& blocks = m.extensions[0].cta->data_blocks;
    ASSERT_EQ(blocks.size(), 5U);
    const auto& video = blocks.back();
    EXPECT_EQ(video.offset, 128U + 124U);
    EXPECT_EQ(video.length, 5);
    std::vector<int> vics;
    for (const auto& v : video.video)
      vics.push_back(v.vic);
    EXPECT_EQ(vics, c.vics);
  }
}

TEST(EdidModel, ExtensionTimingsFollowTheReach) {
  // Timing area at 110 of block 1: one timing ends on the checksum byte, the
  // next would start in block 2.
  auto first = cta_block({}, {}, 0, 110);
  put(first, 110, edid_test::dtd_1080p());
  ByteVec second = edid_test::dtd_1080p();
  second.resize(128, 0);
  const auto raw = with_extensions(base_block(), {first, second});
  const auto summary = decode_edid(raw, kSummaryWalk).extensions[0].cta->timings;
  const auto fields = decode_edid(raw, kFieldWalk).extensions[0].cta->timings;
  ASSERT_EQ(summary.size(), 2U);
  EXPECT_EQ(summary[1].offset, 256U);
  ASSERT_EQ(fields.size(), 1U);
  EXPECT_EQ(fields[0].offset, 238U);
}

TEST(EdidModel, IncompleteInputs) {
  struct Case {
    const char* name;
    ByteVec raw;
    std::size_t extensions;
    bool missing;
  };
  auto announced = base_block();
  announced[126] = 2;
  auto one_of_two = announced;
  one_of_two.resize(256, 0);
  one_of_two[128] = 0x02;
  const std::vector<Case> cases = {
      {"no bytes", {}, 0, false},
      {"twenty zero bytes", ByteVec(20, 0), 0, false},
      {"announced, absent", announced, 0, true},
      {"one of two present", one_of_two, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto m = decode_edid(c.raw);
    EXPECT_EQ(m.size, c.raw.size());
    // A padded sum of 0 is no verdict on a block that is not there.
    if (c.raw.size() < 128) {
      EXPECT_FALSE(m.checksum_ok);
    }
    EXPECT_EQ(m.extensions.size(), c.extensions);
    EXPECT_EQ(m.missing_block.has_value(), c.missing);
  }
}

}  // namespace
