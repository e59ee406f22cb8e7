// The light-engine panel's rules: what replies say, the self-test's verdict,
// payload and FPDO read-out, and how typed numbers are read.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "vextrel/app_gui/light_engine_text.h"

namespace app_gui {
namespace {

// Feeds tables of literal frames and typed strings to the panel's free functions and compares the
// exact text or number returned. No window or device takes part. The helper fixes the success
// type, so rows that need another type spell out their frame with 0xFD. The power rows chain three
// functions in a fixed order: verdict, payload, then display text. Failures inside the tables
// print the row's input, which is how to find the bad row.
dlpc::Frame ok_frame(const std::string& payload) {
  return {dlpc::TYPE_OK, payload, {}};
}

// The last digit becomes the tenth, so 246 reads 24.6, -5 reads -0.5 and 007 reads 0.7. The
// 30-digit row must keep all its digits, which a double or a long long could not hold. Currents
// stay as text, so 0012 keeps its zeros.
TEST(Replies, TemperaturesInTenthsAndCurrentsAsReceived) {
  const struct {
    dlpc::Frame frame;
    std::optional<std::string> temperature;
    std::optional<std::string> current;
  } cases[] = {
      {ok_frame("okTL:246"), "24.6", std::nullopt},
      {ok_frame("okTL:-5"), "-0.5", std::nullopt},
      {ok_frame("okTL:0"), "0.0", std::nullopt},
      {ok_frame("okTL:-0"), "0.0", std::nullopt},
      {ok_frame("okTL:007"), "0.7", std::nullopt},
      {ok_frame("okTL:123456789012345678901234567890"), "12345678901234567890123456789.0",
       std::nullopt},
      {ok_frame("okTL:"), std::nullopt, std::nullopt},
      {ok_frame("okTL:-"), std::nullopt, std::nullopt},
      {ok_frame("okTL:x okTL:31"), std::nullopt, std::nullopt},  // only at the start
      {ok_frame("TL:246"), std::nullopt, std::nullopt},
      // Another type carrying the same text is no temperature.
      {{0xFD, "okTL:246", {}}, std::nullopt, std::nullopt},
      {ok_frame("okR1200G1100B1000"), std::nullopt, "电流 R:1200 G:1100 B:1000"},
      {ok_frame("okR0012G0B9 more"), std::nullopt, "电流 R:0012 G:0 B:9"},
      {ok_frame("okR12G34"), std::nullopt, std::nullopt},
      {ok_frame("okRGB"), std::nullopt, std::nullopt},
      {{0xFD, "err:OL", {}}, std::nullopt, std::nullopt},
  };
  // Both readers see every row, so a temperature reply must also yield no current, and the
  // reverse.
  for (const auto& c : cases) {
    EXPECT_EQ(temperature_of(c.frame), c.temperature) << c.frame.payload;
    EXPECT_EQ(current_of(c.frame), c.current) << c.frame.payload;
  }
}

// Watts are volts times amps with halves going to even: 9 x 0.5 = 4.5 gives 4, and 12.5 x 1.5 =
// 18.75 gives 19. Without amps the watts are left out, and a payload without a voltage is shown as
// it came.
TEST(PowerSelfTest, PassedStepsPayloadAndFixedPdoReadOut) {
  const struct {
    dlpc::Frame frame;
    bool ok;
    const char* payload;
    std::optional<std::string> fpdo;
  } cases[] = {
      {ok_frame("ok20V3.25A"), true, "20V3.25A", "FPDO: 20V / 3.25A (65W)"},
      {ok_frame("ok 9.0v 0.5a"), true, "9.0v 0.5a", "FPDO: 9V / 0.5A (4W)"},
      {ok_frame("ok5V0.5A"), true, "5V0.5A", "FPDO: 5V / 0.5A (2W)"},
      {ok_frame("ok12.5 V 1.5 A"), true, "12.5 V 1.5 A", "FPDO: 12.5V / 1.5A (19W)"},
      {ok_frame("ok12V"), true, "12V", "FPDO: 12V"},
      {ok_frame(""), true, "", std::nullopt},  // read as "ok"
      {ok_frame("okPD3.0"), true, "PD3.0", "FPDO: PD3.0"},
      {ok_frame("ok1.23456789V 2A"), true, "1.23456789V 2A", "FPDO: 1.23457V / 2A (2W)"},
      // Cut where the log's raw-hex tail would begin, as before.
      {ok_frame("ok12V  [x] 3A"), true, "12V", "FPDO: 12V"},
      // Success type, but no "ok": the step fails.
      {ok_frame("hello"), false, "", "FPDO: 应答错误"},
      {ok_frame("OK 15v3a"), false, "", "FPDO: 应答错误"},
      {{0xFD, "err:OL", {}}, false, "", "FPDO: 应答错误"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_ok_reply(c.frame), c.ok) << c.frame.payload;
    // A failed step hands on an empty string, so fpdo_text needs the verdict too: empty and passed
    // shows nothing, empty and failed shows the error text.
    const std::string payload = c.ok ? pd_payload(c.frame) : std::string();
    EXPECT_EQ(payload, c.payload) << c.frame.payload;
    EXPECT_EQ(fpdo_text(c.ok, payload), c.fpdo) << c.frame.payload;
  }
}

TEST(Numbers, ShortestFormAndHalvesToEven) {
  EXPECT_EQ(shortest_number(20.0), "20");
  EXPECT_EQ(shortest_number(3.25), "3.25");
  EXPECT_EQ(shortest_number(0.5), "0.5");
  const struct {
    double v;
    long long rounded;
  } cases[] = {{2.5, 2}, {3.5, 4}, {18.75, 19}, {59.007, 59}, {64.013, 64}, {-2.5, -2}, {0.4, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(round_half_even(c.v), c.rounded) << c.v;
  // Converting a double outside the range of long long, or a NaN, is undefined in C++, so these
  // inputs have fixed results instead.
  EXPECT_EQ(round_half_even(1e30), std::numeric_limits<long long>::max());
  EXPECT_EQ(round_half_even(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(power_text(20.0, 3.25), "电压: 20.0 V   电流: 3.25 A   功率: 65.0 W");
}

// The value clamps on overflow while the text keeps the typed digits. Outer blanks, a plus sign
// and leading zeros are dropped from both.
TEST(Numbers, WholeNumbersAsTyped) {
  const struct {
    const char* typed;
    std::optional<long long> value;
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
    // ASSERT ends the test here because both optionals are dereferenced below, and a mismatch
    // would read an empty one.
    ASSERT_EQ(n.has_value(), c.value.has_value()) << c.typed;
    if (!n) continue;
    EXPECT_EQ(n->value, *c.value) << c.typed;
    EXPECT_EQ(n->text, c.text) << c.typed;
  }
}

}  // namespace
}  // namespace app_gui
