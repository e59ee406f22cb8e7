// Text that must stay byte for byte what a committed file under
// tests/fixtures holds. With VEXTREL_REGEN_GOLDEN set the file is written
// from the text first (scripts/regen-golden.sh does that; review the diff).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

// `relative` is the file's path below tests/fixtures ("entry/x.txt").
inline void expect_golden(const std::string& text, const std::string& relative) {
  const std::filesystem::path golden = std::filesystem::path(VEXTREL_FIXTURES) / relative;
  if (std::getenv("VEXTREL_REGEN_GOLDEN")) std::ofstream(golden, std::ios::binary) << text;
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << golden << " is missing: run scripts/regen-golden.sh";
  const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(text, expected) << "differs from " << golden;
}

}  // namespace test_support
