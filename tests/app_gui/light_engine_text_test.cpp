// The light-engine panel's text rules: status colours, what reply lines say,
// the self-test's payload and FPDO read-out, and how typed numbers are read.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "vextrel/app_gui/light_engine_text.h"

namespace app_gui {
namespace {

TEST(StatusColour, FollowsTheWordsOfTheText) {
  const struct {
    const char* text;
    const char* colour;
  } cases[] = {
      {"已连接 /dev/ttyUSB0 @ 115200 8N1", STATUS_OK},
      {"已断开", STATUS_IDLE},
      {"连接失败: COM9: 拒绝访问", STATUS_WARN},
      {"串口丢失(设备拔出?), 请重新连接", STATUS_WARN},
      {"未连接串口, 命令被丢弃", STATUS_WARN},
      {"命令非法: 太长", STATUS_WARN},
      {"串口参数非法", STATUS_WARN},
      {"", STATUS_IDLE},
      // Only a text that begins with it counts as connected.
      {"重新已连接", STATUS_IDLE},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(status_colour(c.text), c.colour) << c.text;
}

TEST(ReplyLines, TemperaturesInTenthsAndCurrentsAsReceived) {
  const struct {
    const char* line;
    std::optional<std::string> temperature;
    std::optional<std::string> current;
  } cases[] = {
      {"← okTL:246  [B5 F0 ...]", "24.6", std::nullopt},
      {"← okTL:-5  [..]", "-0.5", std::nullopt},
      {"← okTL:0", "0.0", std::nullopt},
      {"← okTL:-0", "0.0", std::nullopt},
      {"← okTL:007", "0.7", std::nullopt},
      {"← okTL:123456789012345678901234567890", "12345678901234567890123456789.0", std::nullopt},
      {"← okTL:", std::nullopt, std::nullopt},
      {"← okTL:-", std::nullopt, std::nullopt},
      {"→ M201  okTL:246", std::nullopt, std::nullopt},  // a sent line is no reply
      {"← okTL:x ← okTL:31", "3.1", std::nullopt},       // the first one that fits
      {"← okR1200G1100B1000  [..]", std::nullopt, "电流 R:1200 G:1100 B:1000"},
      {"← okR0012G0B9", std::nullopt, "电流 R:0012 G:0 B:9"},
      {"← okR12G34", std::nullopt, std::nullopt},
      {"← okRGB", std::nullopt, std::nullopt},
      {"← err:OL", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(temperature_of(c.line), c.temperature) << c.line;
    EXPECT_EQ(current_of(c.line), c.current) << c.line;
  }
}

TEST(PowerSelfTest, PayloadAndFixedPdoReadOut) {
  const struct {
    bool ok;
    const char* line;
    const char* payload;
    std::optional<std::string> fpdo;
  } cases[] = {
      {true, "← ok20V3.25A  [B5 F0 0A 6F 6B ...]", "20V3.25A", "FPDO: 20V / 3.25A (65W)"},
      {true, "← ok 9.0v 0.5a", "9.0v 0.5a", "FPDO: 9V / 0.5A (4W)"},
      {true, "← ok5V0.5A", "5V0.5A", "FPDO: 5V / 0.5A (2W)"},
      {true, "← ok12.5 V 1.5 A", "12.5 V 1.5 A", "FPDO: 12.5V / 1.5A (19W)"},
      {true, "← OK 15v3a", "15v3a", "FPDO: 15V / 3A (45W)"},
      {true, "← ok12V", "12V", "FPDO: 12V"},
      {true, "← ok", "", std::nullopt},
      {true, "← okPD3.0  [..]", "PD3.0", "FPDO: PD3.0"},
      // A success type whose payload is no "ok" gives nothing to show.
      {true, "← hello", "", std::nullopt},
      {true, "超时", "", std::nullopt},
      {false, "← err:OL", "", "FPDO: 应答错误"},
      {false, "超时", "", "FPDO: 应答错误"},
      {true, "← ok1.23456789V 2A", "1.23456789V 2A", "FPDO: 1.23457V / 2A (2W)"},
  };
  for (const auto& c : cases) {
    const std::string payload = pd_payload(c.ok, c.line);
    EXPECT_EQ(payload, c.payload) << c.line;
    EXPECT_EQ(fpdo_text(c.ok, payload), c.fpdo) << c.line;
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
  EXPECT_EQ(round_half_even(1e30), std::numeric_limits<long long>::max());
  EXPECT_EQ(round_half_even(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(power_text(20.0, 3.25), "电压: 20.0 V   电流: 3.25 A   功率: 65.0 W");
}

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
    ASSERT_EQ(n.has_value(), c.value.has_value()) << c.typed;
    if (!n) continue;
    EXPECT_EQ(n->value, *c.value) << c.typed;
    EXPECT_EQ(n->text, c.text) << c.typed;
  }
}

}  // namespace
}  // namespace app_gui
