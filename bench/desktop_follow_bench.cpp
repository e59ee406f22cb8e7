// How soon the dashboard shows a mode change made by another program: the
// time from starting `xrandr --mode` to "当前输出" showing the new mode, the
// dashboard serving its event loop meanwhile as it does for a user. The
// xrandr process's own time (start to exit) is printed beside it: the part
// of the figure that is xrandr's, not ours.
//   desktop_follow_bench [RUNS]   (needs an X display with RandR;
//                                  bench/dashboard_bench.sh gives it one)
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_util.h"
#include "tests/support/x11_modes.h"
#include "vextrel/app_gui/app.h"

extern char** environ;

namespace {

using bench::Clock;
using bench::median;
using bench::ms_since;

struct Mode {
  unsigned width, height;
  unsigned long dot_clock;
  unsigned htotal, vtotal;
  const char* xrandr_name;
  const char* shown;
};

// Two modes added to the screen's output; the bench switches between them.
constexpr Mode kModes[] = {
    {1280, 720, 74250000, 1650, 750, "1280x720_test", "当前输出: 1280x720@60"},
    {1600, 900, 111000000, 2000, 925, "1600x900_test", "当前输出: 1600x900@60"},
};

pid_t start_xrandr(const Mode& mode) {
  const char* argv[] = {"xrandr", "--output", "screen", "--mode", mode.xrandr_name, nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xrandr", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    throw std::runtime_error("cannot start xrandr");
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 20;
  const char* display = std::getenv("DISPLAY");
  try {
    if (display == nullptr) throw std::runtime_error("no X display");
    // Tk's connection first: a server started by xvfb-run resets when its
    // last client leaves, and would forget the modes.
    tk::Interp interp;
    for (const Mode& m : kModes)
      if (!test_support::add_output_mode(display, m.width, m.height, m.dot_clock, m.htotal,
                                         m.vtotal))
        throw std::runtime_error("the X server refused a test mode");

    app_gui::AppDeps deps;  // this display's outputs, as a user starts it
    deps.run_dir = std::filesystem::temp_directory_path();
    deps.icon = std::optional<std::filesystem::path>();
    app_gui::App app(interp, 0, std::move(deps));
    const auto shown = [&] { return interp.get_var(app_gui::DisplayPanel::kCurrentOutputVar); };
    const auto serve_until = [&](const std::function<bool()>& done) {
      const auto end = Clock::now() + std::chrono::seconds(5);
      while (!done()) {
        if (Clock::now() > end) throw std::runtime_error("the dashboard did not show the mode");
        interp.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
    serve_until([&] { return !shown().empty(); });

    std::vector<double> follow_ms, xrandr_ms;
    for (int i = 0; i < runs; ++i) {
      const Mode& mode = kModes[i % 2];
      const auto start = Clock::now();
      const pid_t pid = start_xrandr(mode);
      std::optional<double> exited;
      serve_until([&] {
        int status = 0;
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = ms_since(start);
        return shown() == mode.shown;
      });
      follow_ms.push_back(ms_since(start));
      if (!exited) {
        int status = 0;
        waitpid(pid, &status, 0);
        exited = ms_since(start);
      }
      xrandr_ms.push_back(*exited);
    }
    fmt::print(
        "another program's mode change shown, median of {}: {:.0f} ms from starting xrandr "
        "(xrandr itself {:.0f} ms; goal <= 1000)\n",
        runs, median(follow_ms), median(xrandr_ms));
    app.destroy();
  } catch (const std::exception& e) {
    fmt::print(stderr, "desktop_follow_bench: {}\n", e.what());
    return 1;
  }
  return 0;
}
