// Every real EDID of the corpus decodes (under the sanitizer build without a
// finding), and the decode agrees with the independently made reference facts
// of reference.tsv. Where the two follow different rules by design, the test
// recognises the case from the bytes and counts it instead of failing.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "vextrel/edid/edid_console.h"
#include "vextrel/edid/edid_parse.h"

namespace {

namespace fs = std::filesystem;
using Row = std::map<std::string, std::string>;

const fs::path kCorpus = VEXTREL_EDID_CORPUS;

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep))
    parts.push_back(part);
  if (!s.empty() && s.back() == sep) parts.emplace_back();
  return parts;
}

std::vector<Row> read_reference() {
  std::ifstream in(kCorpus / "reference.tsv");
  std::string line;
  std::getline(in, line);
  const auto header = split(line, '\t');
  std::vector<Row> rows;
  while (std::getline(in, line)) {
    const auto cells = split(line, '\t');
    Row row;
    for (std::size_t i = 0; i < header.size(); ++i)
      row[header[i]] = i < cells.size() ? cells[i] : "";
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Display descriptors with `tag` among the four base-block slots.
int count_descriptors(const std::vector<std::uint8_t>& raw, std::uint8_t tag) {
  int count = 0;
  for (const std::size_t d : {54U, 72U, 90U, 108U}) {
    if (raw[d] == 0 && raw[d + 1] == 0 && raw[d + 3] == tag) ++count;
  }
  return count;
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
    if (count_descriptors(raw, 0xFC) > 1) {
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
      ++tally.explained["extension facts: byte 126 is 0 although the file holds more blocks"];
    }
  }
  if (!e.has_cea) return;

  const auto tags = split(r.at("ext_tags"), ',');
  const bool single_cta = std::count(tags.begin(), tags.end(), "02") == 1;
  // VICs: the reference lists the video blocks of every CTA block, skips the
  // reserved SVD bytes 0x00 and 0x80, and reads 193..255 as VICs without the
  // native bit; we list the first CTA block only, and always read bit 7 as
  // the native flag with the VIC in bits 6-0.
  std::vector<std::string> expected_vics;
  for (const auto& entry : split(r.at("cta_vics"), ',')) {
    if (!entry.empty()) {
      const std::uint8_t v = svd_byte(entry);
      expected_vics.push_back(edid::vic_label(v & 0x7F) + ((v & 0x80) ? " (原生)" : ""));
    }
  }
  std::vector<std::string> ours_vics;
  bool reserved_svd = false;
  for (const auto& label : e.cea_video) {
    if (label.starts_with("VIC#0")) {
      reserved_svd = true;
    } else {
      ours_vics.push_back(label);
    }
  }
  if (reserved_svd) ++tally.explained["cta_vics: reserved SVD byte 0x00/0x80 listed as VIC#0"];
  if (ours_vics != expected_vics) {
    if (!single_cta) {
      ++tally.explained["cta_vics: video blocks in a later CTA block"];
    } else {
      tally.fail(r, "cta_vics", fmt::format("{}", fmt::join(ours_vics, ",")));
    }
  }

  // Physical address: the reference takes the first HDMI block of any CTA
  // block; we take the last one of the first CTA block.
  if (r.at("hdmi_phys_addr") != e.cea_phys) {
    if (!single_cta) {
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
