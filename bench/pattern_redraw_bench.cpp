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

double median_ms(tk::Interp& interp, patterns::PatternWindows& windows,
                 const std::function<void()>& project, int count) {
  std::vector<double> runs;
  for (int i = 0; i < count; ++i) {
    const Clock::time_point start = Clock::now();
    project();
    // Mapped, then its exposure painted; each query that asks the server
    // for an answer waits until it has carried out everything sent before.
    const std::string window = windows.open_windows().at(0);
    while (interp.call({"winfo", "viewable", window}) != "1")
      interp.update();
    interp.call({"winfo", "pointerxy", "."});
    interp.update();
    interp.call({"winfo", "pointerxy", "."});
    runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    windows.close_all();
    interp.update();
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  try {
    tk::Interp interp;
    interp.call({"wm", "withdraw", "."});
    patterns::PatternWindows windows(interp);
    // A few milliseconds each: many runs, so that the median holds still.
    constexpr int kPatternRuns = 31;
    for (const char* kind : {"Checker", "Grid"}) {
      double small = 0;
      for (const patterns::Box rect :
           {patterns::Box{0, 0, 1920, 1080}, patterns::Box{0, 0, 3840, 2160}}) {
        const double ms = median_ms(
            interp, windows, [&] { windows.show_pattern(".", rect, kind, 0, "full"); },
            kPatternRuns);
        if (rect.w == 1920) {
          small = ms;
          fmt::print("{:8} full {}x{}: {:.1f} ms\n", kind, rect.w, rect.h, ms);
        } else {
          fmt::print("{:8} full {}x{}: {:.1f} ms, {:.1f} times the 1920x1080 time (goal <= 4)\n",
                     kind, rect.w, rect.h, ms, ms / small);
        }
      }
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
