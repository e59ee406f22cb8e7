// The worker against the board simulator on a real pseudo-terminal: the
// whole path from send() to the logged reply, a lost port, and reconnecting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>

#include "tools/board_sim/sim_process.h"
#include "vextrel/dlpc/dlpc485.h"

namespace {

using namespace std::chrono_literals;

class Log {
 public:
  dlpc::DLPC485::Callback sink() {
    return [this](const std::string& t) {
      const std::lock_guard lock(m_);
      lines_.push_back(t);
      cv_.notify_all();
    };
  }
  // Waits until `text` has been logged `times` times.
  bool wait_for(const std::string& text, std::size_t times = 1,
                std::chrono::milliseconds limit = 5000ms) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, limit, [&] {
      return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), text)) >= times;
    });
  }
  std::vector<std::string> lines() {
    const std::lock_guard lock(m_);
    return lines_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

std::string link_path() {
  return (std::filesystem::temp_directory_path() / ("vextrel-sim-" + std::to_string(::getpid())))
      .string();
}

TEST(Dlpc485WithSimulator, RoundTripLostPortAndReconnect) {
  const std::string link = link_path();
  auto sim =
      std::make_unique<board_sim::SimProcess>(BOARD_SIM, link, std::vector<std::string>{"--split"});
  ASSERT_TRUE(sim->ok());
  Log events, status;
  dlpc::DLPC485 worker(events.sink(), status.sink());
  worker.open(link);
  ASSERT_TRUE(status.wait_for("已连接 " + link + " @ 115200 8N1"));
  worker.send("M999");
  worker.send("M731S900");
  ASSERT_TRUE(events.wait_for("← okv20.0.0.1  [B5 F0 0B 6F 6B 76 32 30 2E 30 2E 30 2E 31 C8]"));
  ASSERT_TRUE(
      events.wait_for("← 参数越界/读回复核不一致  err:OL  [B5 FD 06 65 72 72 3A 4F 4C 21]"));
  EXPECT_EQ(events.lines().size(), 4U);  // split replies are logged once

  sim->stop();  // the device disappears mid-read
  ASSERT_TRUE(status.wait_for("串口丢失(设备拔出?), 请重新连接"));
  EXPECT_FALSE(worker.is_connected());

  sim = std::make_unique<board_sim::SimProcess>(BOARD_SIM, link);
  ASSERT_TRUE(sim->ok());
  worker.open(link);
  ASSERT_TRUE(status.wait_for("已连接 " + link + " @ 115200 8N1", 2));
  worker.send("M1");
  ASSERT_TRUE(events.wait_for("← ok  [B5 F0 02 6F 6B CC]"));
}

TEST(Dlpc485WithSimulator, OpenFailureNamesTheReason) {
  Log events, status;
  dlpc::DLPC485 worker(events.sink(), status.sink());
  worker.open("/dev/does-not-exist");
  ASSERT_TRUE(status.wait_for("连接失败: /dev/does-not-exist: No such file or directory"));
}

}  // namespace
