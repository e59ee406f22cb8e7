// Time from a projection call to its first complete redraw (the window
// mapped, its first exposure painted and the X server done with it), for
// the checkerboard and the grid at "full" on 1920x1080 and 3840x2160
// displays and for 3840x2160 images.
//   pattern_redraw_bench [IMAGE...]   (needs an X display of 3840x2160)
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "vextrel/patterns/patterns.h"

namespace {

using Clock = std::chrono::steady_clock;

// One projection: from the call until the window is mapped and its first
// exposure painted; each query that asks the server for an answer waits
// until it has carried out everything sent before.
double redraw_ms(tk::Interp& interp, patterns::PatternWindows& windows,
                 const std::function<void()>& project) {
  const Clock::time_point start = Clock::now();
  project();
  const std::string window = windows.open_windows().at(0);
  while (interp.call({"winfo", "viewable", window}) != "1")
    interp.update();
  interp.call({"winfo", "pointerxy", "."});
  interp.update();
  interp.call({"winfo", "pointerxy", "."});
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  windows.close_all();
  interp.update();
  return ms;
}

double median(std::vector<double> runs) {
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

double median_ms(tk::Interp& interp, patterns::PatternWindows& windows,
                 const std::function<void()>& project, int count) {
  std::vector<double> runs;
  for (int i = 0; i < count; ++i)
    runs.push_back(redraw_ms(interp, windows, project));
  return median(runs);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    tk::Interp interp;
    interp.call({"wm", "withdraw", "."});
    patterns::PatternWindows windows(interp);
    // A few milliseconds each: many runs, so that the median holds still.
    constexpr int kPatternRuns = 31;
    // The two sizes alternate, so that a machine that slows down or speeds
    // up during the run moves both alike and their ratio holds.
    const patterns::Box hd{0, 0, 1920, 1080};
    const patterns::Box uhd{0, 0, 3840, 2160};
    for (const char* kind : {"Checker", "Grid"}) {
      std::vector<double> small;
      std::vector<double> large;
      for (int i = 0; i < kPatternRuns; ++i) {
        small.push_back(
            redraw_ms(interp, windows, [&] { windows.show_pattern(".", hd, kind, 0, "full"); }));
        large.push_back(
            redraw_ms(interp, windows, [&] { windows.show_pattern(".", uhd, kind, 0, "full"); }));
      }
      const double small_ms = median(small);
      const double large_ms = median(large);
      fmt::print("{:8} full {}x{}: {:.1f} ms\n", kind, hd.width, hd.height, small_ms);
      fmt::print("{:8} full {}x{}: {:.1f} ms, {:.1f} times the {}x{} time (goal <= 4)\n", kind,
                 uhd.width, uhd.height, large_ms, large_ms / small_ms, hd.width, hd.height);
    }
    for (int i = 1; i < argc; ++i) {
      const double ms = median_ms(
          interp, windows,
          [&] {
            windows.show_pattern_image(".", patterns::Box{0, 0, 3840, 2160}, argv[i], 0, "full");
          },
          7);
      fmt::print("image {}: {:.1f} ms\n", argv[i], ms);
    }
  } catch (const std::exception& e) {
    fmt::print(stderr, "pattern_redraw_bench: {}\n", e.what());
    return 1;
  }
  return 0;
}
