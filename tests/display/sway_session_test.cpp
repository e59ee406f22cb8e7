// sway, the most used wlroots compositor, for real: headless and run as an
// ordinary user, as it insists. What the program takes as its display
// source there must agree with what sway reports over wlr-output-management.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/runtime_dir.h"
#include "tests/support/sway_session.h"
#include "vextrel/display/wlr_output_management.h"

namespace display {
namespace {

TEST(SwaySession, TheDisplaySourceFollowsWhatSwayReports) {
  const test_support::RuntimeDir runtime;
  ASSERT_TRUE(runtime.ok());
  const test_support::SwaySession sway(runtime.path(),
                                       "output HEADLESS-1 mode 1920x1080@60Hz position 0 0");
  if (sway.wayland_display().empty()) GTEST_SKIP() << "sway could not be started";

  // root may use the user's Wayland socket, not the user's XWayland.
  const auto wlr = connect_wlr_output_management(sway.wayland_display());
  ASSERT_NE(wlr, nullptr) << "sway offers wlr-output-management";
  bool on_desktop = false;
  for (const CompositorOutput& o : wlr->outputs()) {
    EXPECT_EQ(o.connector, "HEADLESS-1");
    on_desktop = on_desktop || o.enabled;
  }

  const std::string probe = sway.run_as_user(VEXTREL_DISPLAY_PROBE);
  if (on_desktop) {
    EXPECT_NE(probe.find("display source: Wayland: wlr-output-management\n"), std::string::npos)
        << probe;
    EXPECT_NE(probe.find("device [HEADLESS-1]"), std::string::npos) << probe;
  } else {
    // sway 1.7 (Debian 12) reports an output without fixed modes, as every
    // headless one is, as off; the program then shows what XWayland shows
    // and says that it cannot switch there, instead of an empty list.
    EXPECT_NE(probe.find("display source: XWayland in a Wayland session"), std::string::npos)
        << probe;
    EXPECT_NE(probe.find("device [XWAYLAND0]"), std::string::npos) << probe;
  }
}

}  // namespace
}  // namespace display
