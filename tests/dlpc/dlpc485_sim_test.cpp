// The worker against the board simulator on a real pseudo-terminal: the
// whole path from send() to the logged reply, a lost port, reconnecting, and
// a port that someone else holds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "tests/support/callback_log.h"
#include "tools/board_sim/sim_process.h"
#include "vextrel/dlpc/dlpc485.h"

namespace {

using test_support::CallbackLog;

std::string link_path(const std::string& test) {
  return (std::filesystem::temp_directory_path() /
          ("vextrel-sim-" + test + "-" + std::to_string(::getpid())))
      .string();
}

std::string connected(const std::string& link) {
  return "已连接 " + link + " @ 115200 8N1";
}

TEST(Dlpc485WithSimulator, RoundTripLostPortAndReconnect) {
  const std::string link = link_path("round-trip");
  auto sim =
      std::make_unique<board_sim::SimProcess>(BOARD_SIM, link, std::vector<std::string>{"--split"});
  ASSERT_TRUE(sim->ok());
  CallbackLog events, status;
  dlpc::DLPC485 worker(events.sink(), status.sink());
  worker.open(link);
  ASSERT_TRUE(status.wait_for_text(connected(link)));
  worker.send("M999");
  worker.send("M731S900");
  ASSERT_TRUE(
      events.wait_for_text("← okv20.0.0.1  [B5 F0 0B 6F 6B 76 32 30 2E 30 2E 30 2E 31 C8]"));
  ASSERT_TRUE(
      events.wait_for_text("← 参数越界/读回复核不一致  err:OL  [B5 FD 06 65 72 72 3A 4F 4C 21]"));
  EXPECT_EQ(events.lines().size(), 4U);  // split replies are logged once

  sim->stop();  // the device disappears mid-read
  ASSERT_TRUE(status.wait_for_text("串口丢失(设备拔出?), 请重新连接"));
  EXPECT_FALSE(worker.is_connected());

  sim = std::make_unique<board_sim::SimProcess>(BOARD_SIM, link);
  ASSERT_TRUE(sim->ok());
  worker.open(link);
  ASSERT_TRUE(status.wait_for_text(connected(link), 2));
  worker.send("M1");
  ASSERT_TRUE(events.wait_for_text("← ok  [B5 F0 02 6F 6B CC]"));
}

TEST(Dlpc485WithSimulator, OpenFailureNamesTheReason) {
  CallbackLog events, status;
  dlpc::DLPC485 worker(events.sink(), status.sink());
  worker.open("/dev/does-not-exist");
  ASSERT_TRUE(status.wait_for_text("连接失败: /dev/does-not-exist: No such file or directory"));
}

// A port belongs to one program at a time: while one worker has it open, a
// second opener (another worker here, another program alike) is refused with
// the port's name, and the holder goes on talking to the board undisturbed.
// Once the holder lets go, the port opens again.
TEST(Dlpc485WithSimulator, APortInUseIsRefusedUntilReleased) {
  const std::string link = link_path("in-use");
  const board_sim::SimProcess sim(BOARD_SIM, link);
  ASSERT_TRUE(sim.ok());
  CallbackLog holder_events, holder_status, other_events, other_status;
  dlpc::DLPC485 holder(holder_events.sink(), holder_status.sink());
  dlpc::DLPC485 other(other_events.sink(), other_status.sink());
  holder.open(link);
  ASSERT_TRUE(holder_status.wait_for_text(connected(link)));

  other.open(link);
  ASSERT_TRUE(other_status.wait_for_text("连接失败: " + link + " 已被其他程序占用"));
  EXPECT_FALSE(other.is_connected());
  holder.send("M999");
  ASSERT_TRUE(
      holder_events.wait_for_text("← okv20.0.0.1  [B5 F0 0B 6F 6B 76 32 30 2E 30 2E 30 2E 31 C8]"));

  holder.close();
  ASSERT_TRUE(holder_status.wait_for_text("已断开"));
  other.open(link);
  ASSERT_TRUE(other_status.wait_for_text(connected(link)));
  other.send("M1");
  ASSERT_TRUE(other_events.wait_for_text("← ok  [B5 F0 02 6F 6B CC]"));
}

}  // namespace
