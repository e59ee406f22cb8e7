// The light-engine panel's rules: how typed numbers are read and how a power
// reading is shown.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "vextrel/app_gui/light_engine_text.h"

namespace app_gui {
namespace {

// Runs a table of typed strings through parse_whole, comparing acceptance first, then value and
// text; a second test pins the full power_text line.
TEST(Numbers, WholeNumbersAsTyped) {
  const struct {
    const char* typed;
    std::optional<long long> value;
    // Checked apart from value because the two can differ: the long row of nines clamps value to
    // the long long maximum but keeps every digit here.
    const char* text;
  } cases[] = {
      {"900", 900, "900"},
      {"  53 ", 53, "53"},
      {"-5", -5, "-5"},
      {"+7", 7, "7"},
      {"0007", 7, "7"},
      {"-0", 0, "0"},
      {"abc", {}, ""},
      {"", {}, ""},
      {"   ", {}, ""},
      {"12.5", {}, ""},
      {"1e3", {}, ""},
      {"- 5", {}, ""},
      {"5 5", {}, ""},
      {"0x10", {}, ""},
      {"[exec ls]", {}, ""},
      {"99999999999999999999999", std::numeric_limits<long long>::max(), "99999999999999999999999"},
  };
  for (const auto& c : cases) {
    const auto n = parse_whole(c.typed);
    ASSERT_EQ(n.has_value(), c.value.has_value()) << c.typed;
    // The assertion above proved both sides agree, so past this point c.value is also set and can
    // be dereferenced.
    if (!n) continue;
    EXPECT_EQ(n->value, *c.value) << c.typed;
    EXPECT_EQ(n->text, c.text) << c.typed;
  }
}

TEST(Numbers, PowerReading) {
  // Power is the product, 20.0 * 3.25 = 65.0; current shows two decimals, the others one.
  EXPECT_EQ(power_text(20.0, 3.25), "电压: 20.0 V   电流: 3.25 A   功率: 65.0 W");
}

}  // namespace
}  // namespace app_gui
