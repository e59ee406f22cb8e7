// The display platform's contract on Windows' own display settings, run
// under Wine on a private X server to which the runner added modes
// (--test-modes): 1600x900, and 1280x720 at 60.00 and at 59.94 Hz. Wine
// counts both of those to the nearest whole hertz as 60 (Windows itself
// would list 59.94 Hz as 59), so they share the key "1280x720@60".
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/display/seam_contract.h"
#include "vextrel/display/display_platform.h"

namespace {

TEST(SeamContractOnWindows, EveryClauseHoldsOnTheDisplaySettings) {
  seam_contract::ContractTarget target("Windows", display::system_display_platform());
  target.twins = seam_contract::TwinPair{"\\\\.\\DISPLAY1", 1280, 720, 60000, 60000};
  // Windows tells its windows of changes (WM_DISPLAYCHANGE), which the
  // dashboard's Wine test shows; Wine has one monitor, on the desktop.
  EXPECT_EQ(seam_contract::run_contract(target),
            (std::set<std::string>{"guard-board-off", "blocked-session"}));
}

}  // namespace
