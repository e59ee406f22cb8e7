// The injector link: hex fields, line splitting, and the worker against an
// in-process fake port.
#include "wirenudge/injector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "tests/dlpc/fake_port.h"
#include "wirenudge/hex_field.h"
#include "wirenudge/line_splitter.h"

namespace {

using namespace std::chrono_literals;
using test_support::FakePortState;
using testing::ElementsAre;
using wirenudge::Injector;
using wirenudge::LineSplitter;

std::vector<std::uint8_t> bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

TEST(HexField, Rule) {
  for (const char* ok : {"6E", "6e", "0x6E", "0X6e", "F", "00", " 20 ", "0xff", "0"}) {
    EXPECT_TRUE(wirenudge::is_hex_byte(ok)) << ok;
  }
  for (const char* bad : {"100", "G1", "", "  ", "0x", "0x100", "-1", "+1", "6 E", "6_E", "x6"}) {
    EXPECT_FALSE(wirenudge::is_hex_byte(bad)) << bad;
  }
}

TEST(LineSplitter, Lines) {
  LineSplitter s;
  EXPECT_THAT(s.feed(bytes("= OK 60 6E")), ElementsAre());
  EXPECT_THAT(s.feed(bytes(" <- 20\r\n\n\nnext\n  \r\n")), ElementsAre("= OK 60 6E <- 20", "next"));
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
    for (auto& b : chunk)
      b = static_cast<std::uint8_t>('A' + rng() % 26);
    lines += s.feed(chunk).size();
    ASSERT_LT(s.buffered(), LineSplitter::kMaxLine);
  }
  EXPECT_EQ(lines, 16U);  // delivered in 64 KiB pieces
}

class Collector {
 public:
  Injector::Callback sink() {
    return [this](const std::string& t) {
      const std::lock_guard lock(m_);
      items_.push_back(t);
      cv_.notify_all();
    };
  }
  bool wait_for(const std::string& text, std::size_t times = 1) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, 5s, [&] {
      return static_cast<std::size_t>(std::count(items_.begin(), items_.end(), text)) >= times;
    });
  }
  std::vector<std::string> items() {
    const std::lock_guard lock(m_);
    return items_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> items_;
};

TEST(Injector, ConnectLinesAndCommands) {
  FakePortState port;
  // Chatter the device sends while the port settles is discarded.
  port.push_read(bytes("RP2040 injector starting\n"));
  Collector lines, status;
  Injector inj(lines.sink(), status.sink(), test_support::fake_opener(port));
  inj.send("r 60 6D");
  EXPECT_THAT(status.items(), ElementsAre("未连接串口, 命令被丢弃: r 60 6D"));
  inj.connect("COM9");
  ASSERT_TRUE(status.wait_for("已连接 COM9"));
  EXPECT_TRUE(inj.is_connected());
  EXPECT_EQ(port.opened[0].second.baud, 9600);
  EXPECT_EQ(port.opened[0].second.read_timeout, 200ms);

  port.push_read(bytes("w 60 6E 20\r\n= OK 60"));
  port.push_read(bytes(" 6E\r\n\n\xFF\n"));
  ASSERT_TRUE(lines.wait_for("\xEF\xBF\xBD"));
  EXPECT_THAT(lines.items(), ElementsAre("w 60 6E 20", "= OK 60 6E", "\xEF\xBF\xBD"));

  // Three commands at once leave one per pass, about 220 ms apart, in order.
  const auto start = std::chrono::steady_clock::now();
  inj.send("w 60 6D 07");
  inj.send("r 60 6D");
  inj.send("w 60 6E 00");
  std::vector<std::chrono::steady_clock::duration> at;
  while (at.size() < 3 && std::chrono::steady_clock::now() - start < 5s) {
    std::unique_lock lock(port.m);
    const std::size_t before = port.writes.size();
    port.changed.wait_for(lock, 1s, [&] { return port.writes.size() > before; });
    if (port.writes.size() > before) at.push_back(std::chrono::steady_clock::now() - start);
  }
  ASSERT_EQ(port.writes.size(), 3U);
  EXPECT_EQ(port.writes[0], bytes("w 60 6D 07\n"));
  EXPECT_EQ(port.writes[1], bytes("r 60 6D\n"));
  EXPECT_EQ(port.writes[2], bytes("w 60 6E 00\n"));
  EXPECT_GE(at[2] - at[0], 350ms);  // two passes of about 220 ms

  const auto all = lines.items();
  EXPECT_EQ(std::count(all.begin(), all.end(), "RP2040 injector starting"), 0);
}

TEST(Injector, SameOtherFailedAndLost) {
  FakePortState port;
  Collector lines, status;
  Injector inj(lines.sink(), status.sink(), test_support::fake_opener(port));
  inj.connect("COM9");
  ASSERT_TRUE(status.wait_for("已连接 COM9"));
  inj.connect("COM9");  // the same port: nothing happens
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(port.opens, 1);
  inj.connect("COM7");
  ASSERT_TRUE(status.wait_for("已连接 COM7"));
  EXPECT_THAT(status.items(), ElementsAre("已连接 COM9", "已断开", "已连接 COM7"));

  {
    const std::lock_guard lock(port.m);
    port.fail_reads = true;
    port.changed.notify_all();
  }
  ASSERT_TRUE(status.wait_for("串口丢失(设备拔出?), 请重新连接"));
  EXPECT_FALSE(inj.is_connected());
  port.fail_reads = false;

  port.refuse_open = "could not open port 'COM3': FileNotFoundError";
  inj.connect("COM3");
  ASSERT_TRUE(status.wait_for("连接 COM3 失败: could not open port 'COM3': FileNotFoundError"));
  EXPECT_FALSE(inj.is_connected());
  port.refuse_open.clear();
  inj.connect("COM3");  // a new attempt
  ASSERT_TRUE(status.wait_for("已连接 COM3"));
  inj.disconnect();
  ASSERT_TRUE(status.wait_for("已断开", 2));
}

}  // namespace
