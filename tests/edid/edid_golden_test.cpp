// Golden files: the console text of each EDID fixture against the text
// committed beside it (scripts/regen-golden.sh writes them).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "vextrel/edid/edid_console.h"

namespace {

namespace fs = std::filesystem;

// Binary mode and stream buffer iterators keep every byte, including line ends and whitespace, so
// the comparison is exact. A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class EdidGolden : public testing::TestWithParam<std::string> {};

// One .bin input is rendered twice; the flag selects the summary (false) or the field table
// (true).
TEST_P(EdidGolden, MatchesCommittedText) {
  const fs::path dir = fs::path(VEXTREL_FIXTURES) / "edid";
  const std::string bytes = read_file(dir / (GetParam() + ".bin"));
  // Converting char to an unsigned byte keeps the bit pattern even where char is signed: −1
  // becomes 0xFF.
  const std::vector<std::uint8_t> raw(bytes.begin(), bytes.end());
  EXPECT_EQ(edid::edid_console_text(raw, false), read_file(dir / (GetParam() + ".summary.txt")));
  EXPECT_EQ(edid::edid_console_text(raw, true), read_file(dir / (GetParam() + ".fields.txt")));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EdidGolden,
                         testing::Values("acer-ACR0025-2CB249CB6475", "acer-ACR0053-1A54695A4B53",
                                         "ancor-communications-ACI23A1-25DB9059E67D",
                                         "aoc-AOC2510-C88613FF0DBB", "dell-DEL4284-5044E717F8EB",
                                         "denon-DON001C-A205EFBFD4AC", "short-20-bytes"),
                         [](const auto& param_info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so dashes are replaced. The results must stay distinct.
                           std::string name = param_info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
