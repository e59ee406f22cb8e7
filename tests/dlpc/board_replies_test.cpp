// What the board's replies say: temperatures, currents, the self-test's
// verdict, payload and FPDO read-out.
#include "vextrel/dlpc/board_replies.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace dlpc {
namespace {

// The type is TYPE_OK whatever the payload says, which lets the tables pair a success type with
// text such as "hello".
Frame ok_frame(const std::string& payload) {
  return {TYPE_OK, payload, {}};
}

// The last digit is the tenth: 246 gives 24.6, and -5 gives -0.5. Leading zeros go (007 is 0.7)
// and so does the sign of -0, while the 30-digit case rules out passing through a 64-bit integer.
// Currents, by contrast, keep their digits untouched, as in R:0012.
TEST(Replies, TemperaturesInTenthsAndCurrentsAsReceived) {
  const struct {
    Frame frame;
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
  for (const auto& c : cases) {
    // Both readers see each frame, so a temperature reply must also yield no current, and the
    // other way round.
    EXPECT_EQ(temperature_of(c.frame), c.temperature) << c.frame.payload;
    EXPECT_EQ(current_of(c.frame), c.current) << c.frame.payload;
  }
}

TEST(PowerSelfTest, PassedStepsPayloadAndFixedPdoReadOut) {
  const struct {
    Frame frame;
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
    // The payload is taken only from a passed step; a failed one hands on an empty string.
    const std::string payload = c.ok ? pd_payload(c.frame) : std::string();
    EXPECT_EQ(payload, c.payload) << c.frame.payload;
    // The flag matters as well as the text: an empty payload gives no line at all when the step
    // passed, but the error line when it failed.
    EXPECT_EQ(fpdo_text(c.ok, payload), c.fpdo) << c.frame.payload;
  }
}

}  // namespace
}  // namespace dlpc
