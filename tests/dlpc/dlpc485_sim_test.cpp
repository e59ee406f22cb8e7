// The worker against the board simulator on a real pseudo-terminal: the
// whole path from send() to the logged reply, a lost port, reconnecting, and
// a port that someone else holds. The Windows build runs the same tests under
// Wine, with the simulator behind a COM port (tests/windows/run_under_wine.sh).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <filesystem>

#include "tests/dlpc/link_log.h"
#include "tools/board_sim/sim_process.h"
#include "vextrel/dlpc/dlpc485.h"

namespace {

using test_support::LinkLog;

#ifdef _WIN32
// The COM port the runner maps to the simulator's link.
std::string link_path(const std::string&) {
  return "COM5";
}

// The system's text for an error code, without its line end, in UTF-8.
std::string system_text(DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = text != nullptr ? text : L"";
  LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' '))
    wide.pop_back();
  const int size = static_cast<int>(wide.size());
  std::string out(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), size,
                                                               nullptr, 0, nullptr, nullptr)),
                  '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), static_cast<int>(out.size()),
                      nullptr, nullptr);
  return out;
}
#else
std::string link_path(const std::string& test) {
  return (std::filesystem::temp_directory_path() /
          ("vextrel-sim-" + test + "-" + std::to_string(::getpid())))
      .string();
}
#endif

std::string connected(const std::string& link) {
  return "已连接 " + link + " @ 115200 8N1";
}

TEST(Dlpc485WithSimulator, RoundTripLostPortAndReconnect) {
  const std::string link = link_path("round-trip");
  auto sim =
      std::make_unique<board_sim::SimProcess>(BOARD_SIM, link, std::vector<std::string>{"--split"});
  ASSERT_TRUE(sim->ok());
  LinkLog link_log;
  auto& events = link_log.events;
  auto& status = link_log.statuses;
  dlpc::DLPC485 worker(link_log.sink());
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
  LinkLog link_log;
  auto& status = link_log.statuses;
  dlpc::DLPC485 worker(link_log.sink());
#ifdef _WIN32
  // A port nothing is mapped to: named, with the system's own reason (in
  // UTF-8, as every text the worker hands on).
  worker.open("COM30");
  ASSERT_TRUE(status.wait_for_size(1));
  EXPECT_THAT(status.lines(),
              testing::ElementsAre("连接失败: COM30: " + system_text(ERROR_FILE_NOT_FOUND)));
#else
  worker.open("/dev/does-not-exist");
  ASSERT_TRUE(status.wait_for_text("连接失败: /dev/does-not-exist: No such file or directory"));
#endif
}

// A port belongs to one program at a time: while one worker has it open, a
// second opener (another worker here, another program alike) is refused with
// the port's name, and the holder goes on talking to the board undisturbed.
// Once the holder lets go, the port opens again.
TEST(Dlpc485WithSimulator, APortInUseIsRefusedUntilReleased) {
#ifdef _WIN32
  // Windows refuses a second opener of a COM port by itself; Wine does not
  // (both opens succeed), so there is nothing of ours to check under it.
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr)
    GTEST_SKIP() << "Wine lets two programs open one COM port";
#endif
  const std::string link = link_path("in-use");
  const board_sim::SimProcess sim(BOARD_SIM, link);
  ASSERT_TRUE(sim.ok());
  LinkLog holder_log, other_log;
  auto& holder_events = holder_log.events;
  auto& holder_status = holder_log.statuses;
  auto& other_events = other_log.events;
  auto& other_status = other_log.statuses;
  dlpc::DLPC485 holder(holder_log.sink());
  dlpc::DLPC485 other(other_log.sink());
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
