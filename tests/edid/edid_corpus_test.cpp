// Every real EDID of the corpus decodes (under the sanitizer build without a
// finding), and the decode agrees with the independently made reference facts
// of reference.tsv. Where the two follow different rules by design, the test
// recognises the case from the bytes and counts it instead of failing.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/edid/corpus_reference.h"
#include "vextrel/edid/edid_console.h"
#include "vextrel/edid/edid_parse.h"

namespace {

namespace fs = std::filesystem;
using Row = edid_test::ReferenceRow;

using edid_test::kCorpus;
using edid_test::read_bytes;
using edid_test::read_reference;
using edid_test::split;

// Offsets of the display descriptors with `tag` among the four base-block slots.
std::vector<std::size_t> descriptors(const std::vector<std::uint8_t>& raw, std::uint8_t tag) {
  std::vector<std::size_t> found;
  for (const std::size_t d : {54U, 72U, 90U, 108U}) {
    if (raw[d] == 0 && raw[d + 1] == 0 && raw[d + 3] == tag) found.push_back(d);
  }
  return found;
}

// A descriptor's text as reference.tsv gives it: the 13 data bytes up to the
// first 0x0A or 0x00, spaces kept.
std::string descriptor_text(const std::vector<std::uint8_t>& raw, std::size_t d) {
  std::string text;
  for (std::size_t i = d + 5; i < d + 18 && raw[i] != 0x0A && raw[i] != 0x00; ++i) {
    if (raw[i] >= 0x20 && raw[i] <= 0x7E) text.push_back(static_cast<char>(raw[i]));
  }
  return text;
}

std::uint8_t block_sum(const std::vector<std::uint8_t>& raw, std::size_t block) {
  unsigned sum = 0;
  for (std::size_t i = block * 128; i < block * 128 + 128; ++i)
    sum += raw[i];
  return static_cast<std::uint8_t>(sum);
}

// What the data block collection of one CTA block holds, read here from the
// bytes: the short video descriptors of its video blocks (tag 2) and the
// physical addresses of its HDMI vendor blocks (tag 3, OUI 00-0C-03). Blocks
// run from byte 4 to the DTD offset (byte 2); a block that starts before the
// offset is read to its stated length, cut at the end of the 128 bytes.
struct CtaBlockFacts {
  std::vector<std::uint8_t> svds;
  std::vector<std::string> hdmi_addresses;
};

CtaBlockFacts read_cta_block(const std::vector<std::uint8_t>& raw, std::size_t block) {
  CtaBlockFacts facts;
  const std::size_t base = block * 128;
  const std::size_t end = base + 128;
  const std::size_t dtd = base + raw[base + 2];
  for (std::size_t p = base + 4; p < dtd && p < end;) {
    const int tag = raw[p] >> 5;
    const std::size_t from = p + 1;
    const std::size_t to = std::min<std::size_t>(from + (raw[p] & 0x1F), end);
    if (tag == 2) facts.svds.insert(facts.svds.end(), raw.begin() + from, raw.begin() + to);
    if (tag == 3 && to - from >= 5 && raw[from] == 0x03 && raw[from + 1] == 0x0C &&
        raw[from + 2] == 0x00) {
      facts.hdmi_addresses.push_back(fmt::format("{}.{}.{}.{}", raw[from + 3] >> 4,
                                                 raw[from + 3] & 0x0F, raw[from + 4] >> 4,
                                                 raw[from + 4] & 0x0F));
    }
    p = from + (raw[p] & 0x1F);
  }
  return facts;
}

// The CTA blocks after the first one (block 1), wherever the file holds them,
// whatever byte 126 says: the reference reads every block in the file.
std::vector<CtaBlockFacts> later_cta_blocks(const std::vector<std::uint8_t>& raw) {
  std::vector<CtaBlockFacts> blocks;
  for (std::size_t block = 2; (block + 1) * 128 <= raw.size(); ++block) {
    if (raw[block * 128] == 0x02) blocks.push_back(read_cta_block(raw, block));
  }
  return blocks;
}

// Our label of one SVD byte: bit 7 the native flag, bits 6-0 the VIC.
std::string svd_label(std::uint8_t v) {
  return edid::vic_label(v & 0x7F) + ((v & 0x80) ? " (原生)" : "");
}

bool is_reserved_svd_label(const std::string& label) {
  return label == svd_label(0x00) || label == svd_label(0x80);
}

// A reference VIC entry ("16*", "4", "200") back to the SVD byte it came from.
std::uint8_t svd_byte(const std::string& entry) {
  const bool native = !entry.empty() && entry.back() == '*';
  const int vic = std::stoi(entry);
  return static_cast<std::uint8_t>(native ? vic + 128 : vic);
}

struct Tally {
  std::map<std::string, int> explained;
  std::vector<std::string> failures;
  void fail(const Row& r, const std::string& what, const std::string& ours) {
    failures.push_back(
        fmt::format("{}: {} reference '{}' ours '{}'", r.at("file"), what, r.at(what), ours));
  }
};

void check_file(const Row& r, Tally& tally) {
  const auto raw = read_bytes(kCorpus / r.at("file"));
  ASSERT_EQ(std::to_string(raw.size()), r.at("size_bytes")) << r.at("file");
  const auto e = edid::parse_edid(raw);
  // Every view must come out for every file.
  const auto lines = edid::edid_info_lines(e);
  const auto rows = edid::edid_field_rows(raw);
  const std::string text = edid::edid_console_text(raw, false) + edid::edid_console_text(raw, true);
  ASSERT_FALSE(lines.empty());
  ASSERT_GE(rows.size(), 21U);

  auto expect = [&](const char* column, const std::string& ours) {
    if (r.at(column) != ours) tally.fail(r, column, ours);
  };
  expect("manufacturer", e.manufacturer);
  expect("product_code", std::to_string(e.product));
  expect("serial_number", std::to_string(e.serial_num));
  expect("week", raw[16] == 0xFF ? "" : std::to_string(e.week));
  expect("year", std::to_string(e.year));
  expect("version", e.ver);
  expect("base_checksum_ok", e.cksum_base ? "1" : "0");
  expect("extension_count", std::to_string(raw[126]));

  // Preferred timing: the first timing of the base block.
  int base_dtds = 0;
  for (const std::size_t d : {54U, 72U, 90U, 108U})
    base_dtds += (raw[d] != 0 || raw[d + 1] != 0);
  expect("base_dtd_count", std::to_string(base_dtds));
  std::string preferred;
  if (base_dtds > 0) {
    const auto& t = e.dtds.front();
    preferred = fmt::format("{}x{}{}@{} {} {}", t.hact, t.vact, t.interlaced ? "i" : "", t.clk_khz,
                            t.htotal, t.vtotal);
  }
  expect("preferred_dtd", preferred);

  // The monitor name: the reference takes the first name descriptor, we the
  // last (a later descriptor of the same tag replaces the earlier text).
  if (r.at("monitor_name") != e.name) {
    const auto names = descriptors(raw, 0xFC);
    if (names.size() > 1 && r.at("monitor_name") == descriptor_text(raw, names.front()) &&
        e.name == descriptor_text(raw, names.back())) {
      ++tally.explained["monitor_name: several name descriptors, the last one wins"];
    } else {
      tally.fail(r, "monitor_name", e.name);
    }
  }

  // Extension facts: the summary reads the first extension block only.
  if (raw.size() >= 256) {
    const std::string tag = fmt::format("{:02x}", raw[128]);
    expect("first_ext_tag", tag);
    if (e.has_ext) {
      const auto sums = split(r.at("ext_checksums_ok"), ',');
      if (!sums.empty() && sums[0] != (e.cksum_ext ? "1" : "0")) {
        tally.fail(r, "ext_checksums_ok", e.cksum_ext ? "1" : "0");
      }
    } else {
      // Byte 126 is 0, so we read no extension: the reference's checksum
      // verdict for block 1 is still checked, against the bytes.
      const auto sums = split(r.at("ext_checksums_ok"), ',');
      const std::string ok = block_sum(raw, 1) == 0 ? "1" : "0";
      if (raw[126] == 0 && !sums.empty() && sums[0] == ok) {
        ++tally.explained["extension facts: byte 126 is 0 although the file holds more blocks"];
      } else {
        tally.fail(r, "ext_checksums_ok", ok);
      }
    }
  }
  if (!e.has_cea) return;

  // VICs: the reference lists the video blocks of every CTA block, skips the
  // reserved SVD bytes 0x00 and 0x80, and reads 193..255 as VICs without the
  // native bit; we list the first CTA block only, and always read bit 7 as
  // the native flag with the VIC in bits 6-0.
  std::vector<std::string> expected_vics;
  for (const auto& entry : split(r.at("cta_vics"), ',')) {
    if (!entry.empty()) expected_vics.push_back(svd_label(svd_byte(entry)));
  }
  const auto later = later_cta_blocks(raw);
  if (e.cea_video != expected_vics) {
    std::vector<std::string> ours_vics;
    std::copy_if(e.cea_video.begin(), e.cea_video.end(), std::back_inserter(ours_vics),
                 [](const std::string& label) { return !is_reserved_svd_label(label); });
    const bool reserved_svd = ours_vics.size() != e.cea_video.size();
    // The rest of the reference's list must be exactly the later blocks' SVDs.
    std::vector<std::string> later_vics;
    for (const auto& block : later) {
      for (const std::uint8_t v : block.svds) {
        if (v != 0x00 && v != 0x80) later_vics.push_back(svd_label(v));
      }
    }
    std::vector<std::string> all_vics = ours_vics;
    all_vics.insert(all_vics.end(), later_vics.begin(), later_vics.end());
    if (reserved_svd && ours_vics == expected_vics) {
      ++tally.explained["cta_vics: reserved SVD byte 0x00/0x80 listed as VIC#0"];
    } else if (!later_vics.empty() && all_vics == expected_vics) {
      if (reserved_svd) ++tally.explained["cta_vics: reserved SVD byte 0x00/0x80 listed as VIC#0"];
      ++tally.explained["cta_vics: video blocks in a later CTA block"];
    } else {
      tally.fail(r, "cta_vics", fmt::format("{}", fmt::join(e.cea_video, ",")));
    }
  }

  // Physical address: the reference takes the first HDMI block of any CTA
  // block; we take the last one of the first CTA block.
  if (r.at("hdmi_phys_addr") != e.cea_phys) {
    std::string later_address;
    for (const auto& block : later) {
      if (later_address.empty() && !block.hdmi_addresses.empty()) {
        later_address = block.hdmi_addresses.front();
      }
    }
    if (e.cea_phys.empty() && read_cta_block(raw, 1).hdmi_addresses.empty() &&
        !later_address.empty() && later_address == r.at("hdmi_phys_addr")) {
      ++tally.explained["hdmi_phys_addr: HDMI block in a later CTA block"];
    } else {
      tally.fail(r, "hdmi_phys_addr", e.cea_phys);
    }
  }
}

TEST(EdidCorpus, AgreesWithReferenceFacts) {
  if (!fs::exists(kCorpus / "reference.tsv")) {
    GTEST_SKIP() << "no EDID corpus at " << kCorpus;
  }
  const auto reference = read_reference();
  ASSERT_GT(reference.size(), 1000U);
  Tally tally;
  for (const Row& r : reference) {
    check_file(r, tally);
    if (HasFatalFailure()) return;
  }
  for (const auto& [what, count] : tally.explained) {
    std::cout << "explained difference (" << count << " files): " << what << '\n';
  }
  for (const auto& f : tally.failures)
    ADD_FAILURE() << f;
  EXPECT_TRUE(tally.failures.empty()) << tally.failures.size() << " disagreements";
}

}  // namespace
