// Where the main window opens and how large: sizes in 96-dpi units grown
// with the scale, clamped to the monitor's usable area less the frame the
// window manager adds, centred on that monitor.
#include "support/kit/window_fit.h"

#include <gtest/gtest.h>

namespace {

using kit::fit_window;
using kit::Rect;
using kit::Size;
using kit::WindowFit;

TEST(WindowFit, GrowsWithTheScaleAndStaysOnTheMonitor) {
  struct Case {
    const char* what;
    Rect work;
    Size frame;
    double scale;
    WindowFit expected;
  };
  // Expected values are the window as x, y, width, height, then the minimum size. At 125% the
  // width is 1440 * 1.25 = 1800, and the height of 1262 is cut to 1080 - 39 = 1041; x is (1920 -
  // 16 - 1800) / 2 = 52. On the second monitor, x starts from that monitor's own left edge: 1920 +
  // (2560 - 2160) / 2 = 2120.
  const Case cases[] = {
      {"full HD at 100%: the whole default, centred",
       {0, 0, 1920, 1040},
       {0, 30},
       1.0,
       {{240, 0, 1440, 1010}, {1180, 860}}},
      {"a 1366x768 laptop: as large as it allows",
       {0, 0, 1366, 728},
       {0, 37},
       1.0,
       {{0, 0, 1366, 691}, {1180, 691}}},
      {"full HD at 125%: wider, height clamped",
       {0, 0, 1920, 1080},
       {16, 39},
       1.25,
       {{52, 0, 1800, 1041}, {1475, 1041}}},
      {"4K at 200%: twice the default",
       {0, 0, 3840, 2160},
       {0, 74},
       2.0,
       {{480, 33, 2880, 2020}, {2360, 1720}}},
      {"a second monitor right of the first, at 150%",
       {1920, 0, 2560, 1440},
       {0, 56},
       1.5,
       {{2120, 0, 2160, 1384}, {1770, 1290}}},
      {"a work area too small for anything",
       {0, 0, 50, 50},
       {0, 37},
       1.0,
       {{0, 0, 100, 100}, {100, 100}}},
  };
  for (const Case& c : cases) {
    // The default and minimum sizes are passed unscaled; the minimum is clamped too, so it never
    // exceeds the window.
    const WindowFit fit = fit_window(c.work, c.frame, c.scale, {1440, 1010}, {1180, 860});
    EXPECT_EQ(fit.window, c.expected.window) << c.what;
    EXPECT_EQ(fit.minimum, c.expected.minimum) << c.what;
  }
}

TEST(WindowFit, KeepWithinMovesTheLeastAndKeepsTheCornerOfWhatIsTooLarge) {
  const Rect area{100, 50, 1000, 800};
  EXPECT_EQ(kit::keep_within({200, 100, 300, 200}, area), (Rect{200, 100, 300, 200}));
  // The area ends at x 1100 and y 850, so a 300 x 200 window can start no further than 800, 650.
  EXPECT_EQ(kit::keep_within({1000, 700, 300, 200}, area), (Rect{800, 650, 300, 200}));
  EXPECT_EQ(kit::keep_within({-500, -500, 300, 200}, area), (Rect{100, 50, 300, 200}));
  EXPECT_EQ(kit::keep_within({900, 0, 2000, 2000}, area), (Rect{100, 50, 2000, 2000}));
}

}  // namespace
