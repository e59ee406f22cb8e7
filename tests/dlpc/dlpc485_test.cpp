// The light-engine worker against an in-process fake port.
#include "vextrel/dlpc/dlpc485.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/dlpc/fake_port.h"

namespace {

using namespace std::chrono_literals;
using dlpc::DLPC485;
using test_support::FakePortState;
using testing::ElementsAre;

// Collects what the callbacks report, from whichever thread.
class Recorder {
 public:
  DLPC485::Callback events() {
    return [this](const std::string& t) { add(events_, t); };
  }
  DLPC485::Callback statuses() {
    return [this](const std::string& t) { add(statuses_, t); };
  }
  std::vector<std::string> event_list() { return copy(events_); }
  std::vector<std::string> status_list() { return copy(statuses_); }
  // Waits until `pred` holds for the statuses or events (generous bound).
  bool wait(const std::function<bool(const std::vector<std::string>&,
                                     const std::vector<std::string>&)>& pred,
            std::chrono::milliseconds limit = 5000ms) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, limit, [&] { return pred(statuses_, events_); });
  }
  bool wait_status(const std::string& text) {
    return wait(
        [&](const auto& s, const auto&) { return std::find(s.begin(), s.end(), text) != s.end(); });
  }
  bool wait_events(std::size_t n) {
    return wait([&](const auto&, const auto& e) { return e.size() >= n; });
  }

 private:
  void add(std::vector<std::string>& list, const std::string& t) {
    const std::lock_guard lock(m_);
    list.push_back(t);
    cv_.notify_all();
  }
  std::vector<std::string> copy(const std::vector<std::string>& list) {
    const std::lock_guard lock(m_);
    return list;
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> events_, statuses_;
};

TEST(Dlpc485, OpenSendReceiveClose) {
  FakePortState port;
  Recorder r;
  {
    DLPC485 link(r.events(), r.statuses(), test_support::fake_opener(port), true);
    EXPECT_FALSE(link.is_connected());
    link.open("COM9");
    ASSERT_TRUE(r.wait_status("已连接 COM9 @ 115200 8N1"));
    EXPECT_TRUE(link.is_connected());
    EXPECT_EQ(port.opened[0].second.read_timeout, 150ms);

    link.send("M730S0");
    ASSERT_TRUE(r.wait_events(1));
    port.push_read({0xB5, 0xF0, 0x02, 0x6F});  // a reply split over two reads
    std::this_thread::sleep_for(50ms);
    port.push_read({0x6B, 0xCC});
    ASSERT_TRUE(r.wait_events(2));
    std::this_thread::sleep_for(400ms);
    EXPECT_THAT(r.event_list(), ElementsAre("→ M730S0  [D5 01 06 4D 37 33 30 53 30 71]",
                                            "← ok  [B5 F0 02 6F 6B CC]"));

    link.open("COM9");  // the same settings: nothing happens
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(port.opens, 1);
    link.close();
    ASSERT_TRUE(r.wait_status("已断开"));
    EXPECT_FALSE(link.is_connected());
    link.close();  // nothing open: nothing reported
    std::this_thread::sleep_for(300ms);
  }
  EXPECT_THAT(r.status_list(), ElementsAre("已连接 COM9 @ 115200 8N1", "已断开"));
  EXPECT_FALSE(port.is_open);
}

TEST(Dlpc485, OtherSettingsReopenInOneTurn) {
  FakePortState port;
  Recorder r;
  DLPC485 link(r.events(), r.statuses(), test_support::fake_opener(port), true);
  link.open("COM9");
  ASSERT_TRUE(r.wait_status("已连接 COM9 @ 115200 8N1"));
  link.open("COM9", 9600, 7, "e", 2);
  ASSERT_TRUE(r.wait_status("已连接 COM9 @ 9600 7E2"));
  EXPECT_THAT(r.status_list(),
              ElementsAre("已连接 COM9 @ 115200 8N1", "已断开", "已连接 COM9 @ 9600 7E2"));
  const serial::Settings s = port.opened.back().second;
  EXPECT_EQ(s.baud, 9600);
  EXPECT_EQ(s.data_bits, 7);
  EXPECT_EQ(s.parity, serial::Parity::kEven);
  EXPECT_EQ(s.stop_bits, 2);
}

TEST(Dlpc485, FramingFallBacks) {
  struct Case {
    int bytesize;
    const char* parity;
    int stopbits;
    const char* status;
    int data_bits;
    serial::Parity mapped;
    int stop_bits;
  };
  const Case cases[] = {
      {9, "N", 1, "已连接 COM9 @ 115200 9N1", 8, serial::Parity::kNone, 1},
      {8, "M", 1, "已连接 COM9 @ 115200 8M1", 8, serial::Parity::kNone, 1},
      {8, "even", 1, "已连接 COM9 @ 115200 8EVEN1", 8, serial::Parity::kNone, 1},
      {5, "o", 3, "已连接 COM9 @ 115200 5O3", 5, serial::Parity::kOdd, 1},
  };
  for (const Case& c : cases) {
    FakePortState port;
    Recorder r;
    DLPC485 link(r.events(), r.statuses(), test_support::fake_opener(port), true);
    link.open("COM9", 115200, c.bytesize, c.parity, c.stopbits);
    ASSERT_TRUE(r.wait_status(c.status)) << c.status;
    const serial::Settings s = port.opened.back().second;
    EXPECT_EQ(s.data_bits, c.data_bits);
    EXPECT_EQ(s.parity, c.mapped);
    EXPECT_EQ(s.stop_bits, c.stop_bits);
  }
}

TEST(Dlpc485, FailedOpenClearsTheTargetAndDoesNotRetry) {
  FakePortState port;
  port.refuse_open = "could not open port COM7: access denied";
  Recorder r;
  DLPC485 link(r.events(), r.statuses(), test_support::fake_opener(port), true);
  link.open("COM7");
  ASSERT_TRUE(r.wait_status("连接失败: could not open port COM7: access denied"));
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(port.opens, 1);
  EXPECT_FALSE(link.is_connected());
  port.refuse_open.clear();
  link.open("COM7");  // the same settings try again
  ASSERT_TRUE(r.wait_status("已连接 COM7 @ 115200 8N1"));
  EXPECT_EQ(port.opens, 2);
}

TEST(Dlpc485, LostPortAndReconnect) {
  FakePortState port;
  Recorder r;
  DLPC485 link(r.events(), r.statuses(), test_support::fake_opener(port), true);
  link.open("COM9");
  ASSERT_TRUE(r.wait_status("已连接 COM9 @ 115200 8N1"));
  {
    const std::lock_guard lock(port.m);
    port.fail_reads = true;
    port.changed.notify_all();
  }
  ASSERT_TRUE(r.wait_status("串口丢失(设备拔出?), 请重新连接"));
  EXPECT_FALSE(link.is_connected());
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(port.opens, 1);  // no automatic reconnection
  port.fail_reads = false;
  link.open("COM9");
  ASSERT_TRUE(r.wait([](const auto& s, const auto&) {
    return std::count(s.begin(), s.end(), "已连接 COM9 @ 115200 8N1") == 2;
  }));
}

TEST(Dlpc485, CommandsQueuedBeforeCloseAreWrittenAfterTheNextOpen) {
  FakePortState port;
  Recorder r;
  DLPC485 link(r.events(), r.statuses(), test_support::fake_opener(port), true);
  link.open("COM9");
  ASSERT_TRUE(r.wait_status("已连接 COM9 @ 115200 8N1"));
  link.send("M1");
  link.send("M999");
  link.send("M201");
  link.close();
  ASSERT_TRUE(r.wait_status("已断开"));
  const std::size_t before = port.write_count();
  EXPECT_LE(before, 1U);  // at most one write per turn
  link.open("COM9");
  ASSERT_TRUE(r.wait_events(3));
  EXPECT_THAT(r.event_list(),
              ElementsAre("→ M1  [D5 01 02 4D 31 81]", "→ M999  [D5 01 04 4D 39 39 39 FD]",
                          "→ M201  [D5 01 04 4D 32 30 31 E5]"));
}

TEST(Dlpc485, SendRefusals) {
  FakePortState port;
  Recorder r;
  DLPC485 link(r.events(), r.statuses(), test_support::fake_opener(port), true);
  link.send("M1");
  EXPECT_THAT(r.status_list(), ElementsAre("未连接串口, 命令被丢弃"));
  link.open("COM9");
  ASSERT_TRUE(r.wait_status("已连接 COM9 @ 115200 8N1"));
  link.send("  ");
  link.send(std::string(29, 'M'));
  EXPECT_THAT(r.status_list(),
              ElementsAre("未连接串口, 命令被丢弃", "已连接 COM9 @ 115200 8N1", "命令非法: 空命令",
                          "命令非法: 命令过长(>28 字节, 帧上限 32)"));
  EXPECT_EQ(port.write_count(), 0U);
}

TEST(Dlpc485, WithoutSerialSupport) {
  FakePortState port;
  Recorder r;
  DLPC485 link(r.events(), r.statuses(), test_support::fake_opener(port), false);
  link.open("COM9");
  link.send("M1");
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(link.is_connected());
  EXPECT_EQ(port.opens, 0);
  EXPECT_THAT(r.status_list(), ElementsAre(dlpc::NO_SERIAL_HINT, "未连接串口, 命令被丢弃"));
  EXPECT_TRUE(r.status_list()[0].starts_with("未安装 "));
  EXPECT_TRUE(DLPC485::list_ports_info(
                  [] {
                    return std::vector<serial::PortInfo>{{"COM1", "", "", ""}};
                  },
                  false)
                  .empty());
}

TEST(PortLabels, Rules) {
  const std::vector<serial::PortInfo> ports = {
      {"COM9", "RS485 Adapter (com9)", "", ""},
      {"COM5", "COM5", "", ""},
      {"COM3", "  USB Serial Device  ", "1-4", ""},
      {"COM4", "USB Serial Device", "", "A1B2"},
      {"COM6", "Same", "1-2", "X"},
      {"COM6", "Same", "", "Y"},
      {"COM6", "Same", "", ""},
      {"/dev/ttyUSB0", "FT232R USB UART (COM12x)", "", ""},
  };
  EXPECT_THAT(dlpc::port_labels(ports),
              ElementsAre(std::pair<std::string, std::string>{"COM9", "COM9  RS485 Adapter"},
                          std::pair<std::string, std::string>{"COM5", "COM5"},
                          std::pair<std::string, std::string>{"COM3", "COM3  USB Serial Device"},
                          std::pair<std::string, std::string>{"COM4", "COM4  USB Serial Device"},
                          std::pair<std::string, std::string>{"COM6", "COM6  Same  [1-2]"},
                          std::pair<std::string, std::string>{"COM6", "COM6  Same  [Y]"},
                          std::pair<std::string, std::string>{"COM6", "COM6  Same"},
                          std::pair<std::string, std::string>{
                              "/dev/ttyUSB0", "/dev/ttyUSB0  FT232R USB UART (COM12x)"}));
}

}  // namespace
