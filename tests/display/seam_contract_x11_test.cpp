// The display platform's contract on an X server: a private Xvfb, whose one
// output gets two modes of 1280x720 that share the key "1280x720@60", and
// XWayland inside a headless Weston, where no switch can be made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/display/seam_contract.h"
#include "tests/support/runtime_dir.h"
#include "tests/support/shell_output.h"
#include "tests/support/x11_modes.h"
#include "tests/support/xvfb_server.h"
#include "tests/support/xwayland_server.h"
#include "vextrel/display/platform_x11.h"

namespace {

using seam_contract::ContractTarget;
using seam_contract::run_contract;

// xrandr, another X client, on `display`; true when it succeeded.
bool xrandr(const std::string& display, const std::string& args) {
  const std::string command = "xrandr --display " + display + " " + args + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The mode xrandr, another X client, says `device` shows: its size and the
// rate it prints to the hundredth of a hertz.
std::optional<seam_contract::SeenMode> xrandr_current(const std::string& display,
                                                      const std::string& device) {
  std::istringstream lines(
      test_support::shell_output("xrandr --display " + display + " --verbose 2>/dev/null"));
  bool in_output = false;
  bool in_current = false;
  seam_contract::SeenMode seen;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] != ' ' && line[0] != '\t') {
      in_output = line.starts_with(device + " ");
      continue;
    }
    if (!in_output) continue;
    if (line.starts_with("  ") && !line.starts_with("   ")) {
      in_current = line.find("*current") != std::string::npos;
      continue;
    }
    if (!in_current) continue;
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    for (std::size_t i = 0; i + 1 < w.size(); ++i) {
      if (w[i] == "width") seen.width = static_cast<std::uint32_t>(std::stoul(w[i + 1]));
      if (w[i] == "height") seen.height = static_cast<std::uint32_t>(std::stoul(w[i + 1]));
    }
    if (w.size() > 1 && w[0] == "v:" && w.back().ends_with("Hz")) {
      seen.refresh_mhz = static_cast<std::uint64_t>(std::llround(std::stod(w.back()) * 1000));
      return seen;
    }
  }
  return std::nullopt;
}

TEST(SeamContractOnXvfb, EveryClauseHoldsOnTheXServer) {
  const test_support::XvfbServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb could not be started";
  // 1280x720 over 1650x750 in all: 60.04 Hz at 74.2995 MHz, listed first,
  // then 60.00 Hz at 74.25 MHz. Whole hertz rounded down, both are 60.
  ASSERT_TRUE(test_support::add_output_mode(server.display(), 1280, 720, 74299500, 1650, 750,
                                            "1280x720_60.04"));
  ASSERT_TRUE(test_support::add_output_mode(server.display(), 1280, 720, 74250000, 1650, 750,
                                            "1280x720_60.00"));
  // The second of the key shown, so that a restore has to find exactly it
  // again rather than the first mode of its key.
  ASSERT_TRUE(xrandr(server.display(), "--output screen --mode 1280x720_60.00"));
  const auto platform = display::make_x11_platform(server.display(), "/nonexistent");
  ContractTarget target("Xvfb", *platform);
  target.change_from_outside = [&](const std::string& device) {
    return xrandr(server.display(), "--output " + device + " --mode 1920x1080") &&
           xrandr(server.display(), "--output " + device + " --mode 1280x720_60.00");
  };
  target.seen_by_others = [&](const std::string& device) {
    return xrandr_current(server.display(), device);
  };
  target.seen_within_mhz = 5;
  target.twins = seam_contract::TwinPair{"screen", 1280, 720, 60040, 60000};
  // Xvfb has one output, so none can be taken off the desktop.
  EXPECT_EQ(run_contract(target), (std::set<std::string>{"guard-board-off", "blocked-session"}));
}

// In a Wayland session an X client meets XWayland, which answers a RandR
// switch as done and leaves the compositor's output as it was.
TEST(SeamContractOnXWayland, EveryClauseHoldsWhereNoSwitchCanBeMade) {
  const test_support::RuntimeDir runtime;
  ASSERT_TRUE(runtime.ok());
  const test_support::XwaylandServer server((runtime.path() / "weston.log").string());
  ASSERT_FALSE(server.display().empty()) << "Weston with XWayland could not be started";
  const auto platform = display::make_x11_platform(server.display(), runtime.path().string());
  ContractTarget target("XWayland", *platform);
  target.can_switch = false;
  EXPECT_EQ(run_contract(target),
            (std::set<std::string>{"switch-and-restore", "switch-to-shown", "twins",
                                   "guard-board-off", "outside-change"}));
}

}  // namespace
