// Golden files: the console text of each EDID fixture against the text
// committed beside it (scripts/regen-golden.sh writes them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// Every EDID in the fixtures folder, as scripts/regen-golden.sh finds them:
// the folder is the one list, so a fixture added there is checked too.
std::vector<std::string> fixture_names() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(VEXTREL_FIXTURES) / "edid")) {
    if (entry.path().extension() == ".bin") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(EdidGoldenFixtures, TheFolderHoldsThem) {
  EXPECT_FALSE(fixture_names().empty());  // the folder was found and read
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EdidGolden, testing::ValuesIn(fixture_names()),
                         [](const auto& param_info) {
                           std::string name = param_info.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
