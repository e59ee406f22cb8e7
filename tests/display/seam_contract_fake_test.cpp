// The display platform's contract on the fake the dashboard's tests, benches
// and screenshots run over: it must answer as every real platform does, or
// what those tests show would not hold on a desktop.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "tests/display/seam_contract.h"
#include "tests/edid/edid_builder.h"
#include "vextrel/display/platform_fake.h"

namespace {

using display::FakeFixture;
using display::FakeMode;
using display::FakeOutput;
using display::FakePlatform;

// Two outputs: the first with 59.94 and 59.95 Hz at 1920x1080, which share
// the key "1920x1080@59", the second the board's monitor.
FakeFixture two_outputs() {
  FakeOutput first;
  first.device = "\\\\.\\DISPLAY1";
  first.adapter = "Bench GPU";
  first.monitor = "Acer V193W";
  first.modes = {{1920, 1080, 59940, 32, false, 1},
                 {1920, 1080, 59950, 32, false, 2},
                 {1280, 720, 60000, 32, false, 3},
                 {1280, 720, 60000, 16, false, 4}};
  first.current = first.modes[1];
  FakeOutput board;
  board.device = "\\\\.\\DISPLAY2";
  board.adapter = "Bench GPU";
  board.monitor = "DLP board";
  board.edid = edid_test::base_block();
  (*board.edid)[8] = 0x46;  // manufacturer "QVK"
  (*board.edid)[9] = 0xCB;
  board.x = 1920;
  board.modes = {{1920, 1080, 60000, 32, false, 5}};
  board.current = board.modes[0];
  FakeFixture f;
  f.outputs = {first, board};
  return f;
}

TEST(SeamContractOnTheFake, EveryClauseHolds) {
  FakePlatform fake(two_outputs());
  seam_contract::ContractTarget target("fake", fake);
  target.twins = seam_contract::TwinPair{"\\\\.\\DISPLAY1", 1920, 1080, 59940, 59950};
  target.change_from_outside = [&](const std::string&) {
    fake.announce_change();
    return true;
  };
  target.put_board_off_desktop = [&]() -> std::optional<std::string> {
    fake.fixture().outputs[1].on_desktop = false;
    return fake.fixture().outputs[1].device;
  };
  EXPECT_EQ(run_contract(target), (std::set<std::string>{"blocked-session"}));
}

TEST(SeamContractOnTheFake, ABlockedSessionRefusesEverySwitch) {
  FakeFixture f = two_outputs();
  f.switch_blocker = display::DisplayPlatform::SwitchBlocker::kXWaylandOnly;
  FakePlatform fake(f);
  seam_contract::ContractTarget target("fake, blocked", fake);
  target.can_switch = false;
  EXPECT_EQ(run_contract(target),
            (std::set<std::string>{"switch-and-restore", "switch-to-shown", "twins",
                                   "guard-board-off", "outside-change"}));
}

}  // namespace
