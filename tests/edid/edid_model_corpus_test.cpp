// The typed model of every real EDID of the corpus against the reference facts
// of reference.tsv, which two independent extractors agree on. The model keeps
// every descriptor and every CTA block as values, so the comparison needs no
// allowance for how the summary record picks among them.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/edid/corpus_reference.h"
#include "vextrel/edid/edid_model.h"

namespace {

namespace fs = std::filesystem;
using Row = edid_test::ReferenceRow;

using edid_test::kCorpus;
using edid_test::read_bytes;
using edid_test::read_reference;

std::string joined(const std::vector<std::string>& parts) {
  return fmt::format("{}", fmt::join(parts, ","));
}

// The reference reads every block the file holds, whatever byte 126 says; the
// walker reads what byte 126 announces. The same bytes with byte 126 set to the
// file's block count give the walker the reference's view of the extensions.
std::vector<std::uint8_t> announcing_every_block(std::vector<std::uint8_t> raw) {
  raw[126] = static_cast<std::uint8_t>(std::min<std::size_t>(255, raw.size() / 128 - 1));
  return raw;
}

// A short video descriptor as the reference writes it: bytes 193 to 255 are
// VICs of their own, so only below 193 does bit 7 mark the native timing.
std::string reference_svd(const edid::ShortVideo& v) {
  if (v.raw >= 193) return std::to_string(v.raw);
  return std::to_string(v.vic) + (v.native ? "*" : "");
}

void check_file(const Row& r, std::vector<std::string>& failures) {
  const auto raw = read_bytes(kCorpus / r.at("file"));
  ASSERT_EQ(std::to_string(raw.size()), r.at("size_bytes")) << r.at("file");
  const edid::EdidModel m = edid::decode_edid(raw);
  auto expect = [&](const char* column, const std::string& ours) {
    if (r.at(column) != ours) {
      failures.push_back(fmt::format("{}: {} reference '{}' model '{}'", r.at("file"), column,
                                     r.at(column), ours));
    }
  };
  expect("manufacturer", m.manufacturer.letters);
  expect("product_code", std::to_string(m.product));
  expect("serial_number", std::to_string(m.serial));
  expect("week", m.week == 0xFF ? "" : std::to_string(m.week));
  expect("year", std::to_string(m.year));
  expect("year_kind", m.week == 0xFF ? "model" : "manufacture");
  expect("version", fmt::format("{}.{}", m.version, m.revision));
  expect("base_checksum_ok", m.checksum_ok ? "1" : "0");
  expect("extension_count", std::to_string(m.extension_count));

  std::string name;
  std::string preferred;
  int timings = 0;
  bool named = false;
  for (const edid::Descriptor& d : m.descriptors) {
    if (d.kind == edid::DescriptorKind::kTiming) {
      const edid::DetailedTiming& t = d.timing;
      if (timings++ == 0) {
        preferred = fmt::format("{}x{}{}@{} {} {}", t.hact, t.vact, t.interlaced ? "i" : "",
                                t.clk_khz, t.htotal, t.vtotal);
      }
    } else if (d.tag == 0xFC && !named) {
      name = d.text;
      named = true;
    }
  }
  expect("monitor_name", name);
  expect("preferred_dtd", preferred);
  expect("base_dtd_count", std::to_string(timings));

  if (raw.size() < 256) return;
  const edid::EdidModel all = edid::decode_edid(announcing_every_block(raw));
  std::vector<std::string> tags;
  std::vector<std::string> sums;
  std::vector<std::string> vics;
  std::string hdmi;
  for (const edid::ExtensionBlock& ext : all.extensions) {
    tags.push_back(fmt::format("{:02x}", ext.tag));
    sums.emplace_back(ext.checksum_ok ? "1" : "0");
    if (!ext.cta) continue;
    for (const edid::DataBlock& blk : ext.cta->data_blocks) {
      for (const edid::ShortVideo& v : blk.video) {
        if (v.raw != 0x00 && v.raw != 0x80) vics.push_back(reference_svd(v));
      }
      if (hdmi.empty() && blk.vendor && blk.vendor->physical_address) {
        const auto& a = *blk.vendor->physical_address;
        hdmi = fmt::format("{}.{}.{}.{}", a[0], a[1], a[2], a[3]);
      }
    }
  }
  expect("first_ext_tag", tags.empty() ? "" : tags.front());
  expect("ext_tags", joined(tags));
  expect("ext_checksums_ok", joined(sums));
  expect("cta_vics", joined(vics));
  expect("hdmi_phys_addr", hdmi);
}

TEST(EdidModelCorpus, ValuesAgreeWithReferenceFacts) {
  if (!fs::exists(kCorpus / "reference.tsv")) {
    GTEST_SKIP() << "no EDID corpus at " << kCorpus;
  }
  const auto reference = read_reference();
  ASSERT_GT(reference.size(), 1000U);
  std::vector<std::string> failures;
  for (const Row& r : reference) {
    check_file(r, failures);
    if (HasFatalFailure()) return;
  }
  for (const auto& f : failures)
    ADD_FAILURE() << f;
  EXPECT_TRUE(failures.empty()) << failures.size() << " disagreements";
}

}  // namespace
