// The injector link: hex fields, line splitting, and the worker against an
// in-process fake port.
#include "wirenudge/injector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "tests/dlpc/fake_port.h"
#include "tests/support/callback_log.h"
#include "tests/support/wait_for.h"
#include "wirenudge/hex_field.h"
#include "wirenudge/line_splitter.h"

namespace {

using namespace std::chrono_literals;
using test_support::CallbackLog;
using test_support::FakePortState;
using testing::ElementsAre;
using wirenudge::Injector;
using wirenudge::LineSplitter;

std::vector<std::uint8_t> bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

TEST(HexField, Rule) {
  // One or two digits, with an optional 0x or 0X and spaces around them. A prefix without digits,
  // a sign, or a space between the digits is refused.
  for (const char* ok : {"6E", "6e", "0x6E", "0X6e", "F", "00", " 20 ", "0xff", "0"}) {
    EXPECT_TRUE(wirenudge::is_hex_byte(ok)) << ok;
  }
  for (const char* bad : {"100", "G1", "", "  ", "0x", "0x100", "-1", "+1", "6 E", "6_E", "x6"}) {
    EXPECT_FALSE(wirenudge::is_hex_byte(bad)) << bad;
  }
}

TEST(LineSplitter, Lines) {
  // One splitter serves all the calls below, so what a call leaves unfinished is carried into the
  // next.
  LineSplitter s;
  EXPECT_THAT(s.feed(bytes("= OK 60 6E")), ElementsAre());
  // The line feed completes the text of the call before. The carriage return is dropped, and lines
  // that are empty or hold only spaces are not delivered.
  EXPECT_THAT(s.feed(bytes(" <- 20\r\n\n\nnext\n  \r\n")), ElementsAre("= OK 60 6E <- 20", "next"));
  // Each byte that is not valid UTF-8 becomes one U+FFFD: 0xFF gives one, the two bytes of a
  // cut-short character give two. The literals are split because 'b' is a hex digit and would join
  // the escape before it.
  EXPECT_THAT(s.feed(bytes("a\xFF"
                           "b\xE4\xB8\n")),
              ElementsAre("a\xEF\xBF\xBD"
                          "b\xEF\xBF\xBD\xEF\xBF\xBD"));
  EXPECT_THAT(s.feed(bytes("丢弃\n")), ElementsAre("丢弃"));
}

TEST(LineSplitter, AMegabyteWithoutLineFeedStaysBounded) {
  LineSplitter s;
  std::mt19937 rng(5);
  std::size_t lines = 0;
  for (int i = 0; i < 1024; ++i) {
    std::vector<std::uint8_t> chunk(1024);
    // Only letters, so no line feed can end a line by chance.
    for (auto& b : chunk)
      b = static_cast<std::uint8_t>('A' + rng() % 26);
    lines += s.feed(chunk).size();
    // Checked after each chunk: a piece that reaches the limit must leave in that same call. 1024
    // chunks of 1024 bytes make 16 pieces of 65536.
    ASSERT_LT(s.buffered(), LineSplitter::kMaxLine);
  }
  EXPECT_EQ(lines, 16U);  // delivered in 64 KiB pieces
}

TEST(Injector, ConnectLinesAndCommands) {
  FakePortState port;
  // Chatter the device sends while the port settles is discarded.
  port.push_read(bytes("RP2040 injector starting\n"));
  CallbackLog lines, status;
  // The port and the logs are declared before the injector and so outlive it; it holds their sinks
  // and opener until it is destroyed.
  Injector inj(lines.sink(), status.sink(), test_support::fake_opener(port));
  inj.send("r 60 6D");
  // Read without waiting: the refusal is reported before send returns.
  EXPECT_THAT(status.lines(), ElementsAre("未连接串口, 命令被丢弃: r 60 6D"));
  inj.connect("COM9");
  ASSERT_TRUE(status.wait_for_text("已连接 COM9"));
  EXPECT_TRUE(inj.is_connected());
  const test_support::OpenRequest asked = port.opened()[0];
  EXPECT_EQ(asked.settings, (serial::Settings{"COM9", 9600, 8, "N", 1}));
  EXPECT_EQ(asked.read_timeout, 200ms);

  port.push_read(bytes("w 60 6E 20\r\n= OK 60"));
  // The first part ended in the middle of a line, so the two reads must be joined. The lone bad
  // byte comes last as a marker: once its replacement shows up, the lines before it have arrived
  // too.
  port.push_read(bytes(" 6E\r\n\n\xFF\n"));
  ASSERT_TRUE(lines.wait_for_text("\xEF\xBF\xBD"));
  EXPECT_THAT(lines.lines(), ElementsAre("w 60 6E 20", "= OK 60 6E", "\xEF\xBF\xBD"));

  // Three commands at once leave one per pass (each pass reads once), in order.
  inj.send("w 60 6D 07");
  inj.send("r 60 6D");
  inj.send("w 60 6E 00");
  ASSERT_TRUE(test_support::wait_for([&] { return port.write_count() >= 3; }));
  EXPECT_THAT(port.writes(),
              ElementsAre(bytes("w 60 6D 07\n"), bytes("r 60 6D\n"), bytes("w 60 6E 00\n")));
  // The fake port notes its calls as letters, so "WW" would mean two writes with no read between
  // them.
  EXPECT_EQ(port.calls().find("WW"), std::string::npos) << port.calls();

  const auto all = lines.lines();
  EXPECT_EQ(std::count(all.begin(), all.end(), "RP2040 injector starting"), 0);
}

TEST(Injector, ACommandSentWhileThePortSettlesWaitsForIt) {
  FakePortState port;
  port.push_read(bytes("RP2040 injector starting\n"));
  CallbackLog lines, status;
  Injector inj(lines.sink(), status.sink(), test_support::fake_opener(port));
  inj.connect("COM9");
  // The port counts as open from the moment it opens, before the 0.3 s of
  // settling are over and "已连接" is said.
  ASSERT_TRUE(test_support::wait_for([&] { return inj.is_connected(); }));
  // This has to run within the settling time. The wait above returns soon after the port opens,
  // but a long stall here would let the "已连接" line in.
  EXPECT_THAT(status.lines(), ElementsAre()) << "not open until the settling was over";
  inj.send("r 60 6D");
  EXPECT_THAT(status.lines(), ElementsAre()) << "a command sent while settling was refused";
  ASSERT_TRUE(status.wait_for_text("已连接 COM9"));
  ASSERT_TRUE(test_support::wait_for([&] { return port.write_count() >= 1; }));
  EXPECT_THAT(port.writes(), ElementsAre(bytes("r 60 6D\n")));
  // Written after the start-up chatter was discarded, never before.
  const std::string calls = port.calls();
  // If nothing had been discarded, find would give npos, the largest value, and the check would
  // fail as it should.
  EXPECT_LT(calls.find('D'), calls.find('W')) << calls;
}

TEST(Injector, SameOtherFailedAndLost) {
  FakePortState port;
  CallbackLog lines, status;
  Injector inj(lines.sink(), status.sink(), test_support::fake_opener(port));
  inj.connect("COM9");
  ASSERT_TRUE(status.wait_for_text("已连接 COM9"));
  inj.connect("COM9");  // the same port: nothing happens
  // Gives the worker time to act on the second request; without it the count could still be 1 only
  // because nothing had been handled yet.
  ASSERT_TRUE(port.wait_whole_turn());
  EXPECT_EQ(port.opens(), 1);
  inj.connect("COM7");
  ASSERT_TRUE(status.wait_for_text("已连接 COM7"));
  // Changing ports reports the old one as closed before the new one as connected.
  EXPECT_THAT(status.lines(), ElementsAre("已连接 COM9", "已断开", "已连接 COM7"));

  port.set_fail_reads(true);
  ASSERT_TRUE(status.wait_for_text("串口丢失(设备拔出?), 请重新连接"));
  EXPECT_FALSE(inj.is_connected());
  port.set_fail_reads(false);

  port.set_refuse_open("could not open port 'COM3': FileNotFoundError");
  inj.connect("COM3");
  ASSERT_TRUE(
      status.wait_for_text("连接 COM3 失败: could not open port 'COM3': FileNotFoundError"));
  EXPECT_FALSE(inj.is_connected());
  port.set_refuse_open("");
  // COM3 was asked for just before, but that attempt failed, so the rule about the same port does
  // not hold it back.
  inj.connect("COM3");  // a new attempt
  ASSERT_TRUE(status.wait_for_text("已连接 COM3"));
  inj.disconnect();
  // Waits for the second such line: the first came from the change to COM7 and would satisfy a
  // plain wait at once.
  ASSERT_TRUE(status.wait_for_text("已断开", 2));
}

}  // namespace
