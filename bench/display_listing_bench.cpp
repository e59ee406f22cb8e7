// What reading the displays costs on a real X server: listing the displays
// (start-up, 刷新 and every change another program makes) and listing one
// display's modes (choosing it in the dashboard), over an output with many
// modes, as a monitor with a long EDID gives.
//   display_listing_bench [RUNS]   (needs an X display with RandR;
//                                   bench/dashboard_bench.sh gives it one)
#include <fmt/format.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "tests/support/x11_modes.h"
#include "vextrel/display/display_win.h"
#include "vextrel/display/platform_x11.h"

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  const char* display = std::getenv("DISPLAY");
  if (!display) {
    fmt::print(stderr, "display_listing_bench: needs an X display\n");
    return 2;
  }
  // Opened first: the connection keeps the server from resetting (and
  // dropping the added modes) when the helper's own connection closes.
  const auto platform = display::make_x11_platform(display, "/nonexistent");
  // Sixteen sizes at 60 Hz over the same totals as a 1280x720 CEA timing,
  // scaled: enough for the listing to show what it costs per mode.
  for (unsigned i = 0; i < 16; ++i) {
    const unsigned width = 640 + 64 * i;
    const unsigned height = 480 + 36 * i;
    const unsigned htotal = width + 160;
    const unsigned vtotal = height + 30;
    if (!test_support::add_output_mode(display, width, height, 60UL * htotal * vtotal, htotal,
                                       vtotal)) {
      fmt::print(stderr, "display_listing_bench: the X server refused a mode\n");
      return 1;
    }
  }
  const auto first = display::get_displays(*platform);
  if (first.empty()) {
    fmt::print(stderr, "display_listing_bench: no display\n");
    return 1;
  }
  const std::string device = first.front().device;
  std::vector<double> listing, modes;
  std::size_t mode_count = 0;
  for (int r = 0; r < runs; ++r) {
    auto start = bench::Clock::now();
    const auto displays = display::get_displays(*platform);
    listing.push_back(bench::ms_since(start));
    start = bench::Clock::now();
    mode_count = display::enum_modes(*platform, device).keys.size();
    modes.push_back(bench::ms_since(start));
    if (displays.empty()) return 1;
  }
  fmt::print(
      "display listing over X11 ({} runs): the displays {:.3f} ms, one display's {} modes "
      "{:.3f} ms (medians)\n",
      runs, bench::median(listing), mode_count, bench::median(modes));
  return 0;
}
