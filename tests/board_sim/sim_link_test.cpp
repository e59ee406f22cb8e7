// board-sim started without --link, as a user starts it: it shows up in the
// machine's port list under the simulator folder, the dashboard's label
// names it, a second simulator takes the next name, and the link goes when
// the simulator stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/serial/serial_port.h"
#include "support/serial/sim_links.h"
#include "tests/dlpc/link_log.h"
#include "tests/support/runtime_dir.h"
#include "tools/board_sim/sim_process.h"
#include "vextrel/dlpc/dlpc485.h"

namespace {

namespace fs = std::filesystem;
using test_support::CallbackLog;

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The (device, label) pairs of the simulators in the dashboard's port list.
std::vector<std::pair<std::string, std::string>> simulators_listed(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& port : dlpc::DLPC485::list_ports_info()) {
    if (port.first.starts_with(dir.string())) found.push_back(port);
  }
  return found;
}

TEST(SimulatorLink, ListedWhileRunningAndGoneAfter) {
  const test_support::RuntimeDir runtime;
  ASSERT_TRUE(runtime.ok());
  const fs::path dir = runtime.path() / "vextrel-sim";
  const std::string board = (dir / "board").string();
  const std::string board2 = (dir / "board-2").string();
  const fs::path log = runtime.path() / "board-sim.log";

  auto first = std::make_unique<board_sim::SimProcess>(BOARD_SIM, "", std::vector<std::string>{},
                                                       log.string());
  ASSERT_TRUE(first->ok());
  EXPECT_EQ(read_text(log), "board-sim: linked " + board + " -> " + first->pty() + "\n");
  EXPECT_EQ(
      simulators_listed(dir),
      (std::vector<std::pair<std::string, std::string>>{{board, board + "  board-sim 模拟器"}}));

  // Picked from the list, it answers; what it received is in its log.
  {
    test_support::LinkLog link_log;
    auto& events = link_log.events;
    auto& status = link_log.statuses;
    dlpc::DLPC485 worker(link_log.sink());
    worker.open(board);
    ASSERT_TRUE(status.wait_for_text("已连接 " + board + " @ 115200 8N1"));
    worker.send("M1");
    ASSERT_TRUE(events.wait_for_text("← ok  [B5 F0 02 6F 6B CC]"));
  }
  EXPECT_NE(read_text(log).find("\nboard-sim: <- M1\n"), std::string::npos) << read_text(log);

  const board_sim::SimProcess second(BOARD_SIM, "");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(fs::read_symlink(board2), fs::path(second.pty()));
  const board_sim::SimProcess injector(BOARD_SIM, "", {"--injector"});
  ASSERT_TRUE(injector.ok());
  // The dashboard offers the boards only: the injector simulator is
  // Wirenudge's.
  EXPECT_EQ(simulators_listed(dir), (std::vector<std::pair<std::string, std::string>>{
                                        {board, board + "  board-sim 模拟器"},
                                        {board2, board2 + "  board-sim 模拟器"},
                                    }));

  first->stop();  // SIGTERM; stop() waits for it to end
  EXPECT_FALSE(fs::exists(fs::symlink_status(board)));
  std::vector<std::string> devices;
  for (const serial::PortInfo& p : serial::list_ports())
    devices.push_back(p.device);
  EXPECT_EQ(std::count(devices.begin(), devices.end(), board), 0);
  EXPECT_EQ(std::count(devices.begin(), devices.end(), board2), 1);

  // The first name is free again.
  const board_sim::SimProcess third(BOARD_SIM, "");
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(fs::read_symlink(board), fs::path(third.pty()));
}

// With --link the simulator links only there, as before.
TEST(SimulatorLink, ExplicitLinkLeavesTheFolderAlone) {
  const test_support::RuntimeDir runtime;
  ASSERT_TRUE(runtime.ok());
  const fs::path link = runtime.path() / "my-board";
  {
    const board_sim::SimProcess sim(BOARD_SIM, link.string());
    ASSERT_TRUE(sim.ok());
    EXPECT_EQ(fs::read_symlink(link), fs::path(sim.pty()));
    EXPECT_TRUE(serial::list_simulator_links().empty());
    EXPECT_FALSE(fs::exists(runtime.path() / "vextrel-sim"));
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

}  // namespace
