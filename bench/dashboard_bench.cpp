// The dashboard's costs a user feels, each against a plain Tk window:
//   - cold start to idle with the displays listed, from the fork of a new
//     process to its report that it is idle, against a bare Tk window with
//     one button (ratio of medians, runs alternating); the same to the end
//     of the process is printed too, for comparison with older figures;
//   - memory at idle (RSS) against the same bare window;
//   - an appearance switch (the first of each appearance builds its theme);
//   - selecting another display.
//   dashboard_bench [RUNS]   (needs an X display; bench/dashboard_bench.sh
//                             gives it a private one)
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "tests/app_gui/demo_displays.h"
#include "vextrel/app_gui/app.h"

namespace {

using bench::Clock;
using bench::median;
using bench::ms_since;
using bench::rss_kib;

// Serves events until the window is on screen and nothing is left to do.
void until_idle(tk::Interp& interp) {
  while (interp.try_call({"winfo", "viewable", "."}).value_or("0") != "1")
    interp.update();
  interp.update();
}

// The child processes: reach idle, report RSS on the pipe, exit.
int child(const std::string& what, int report_fd) {
  tk::Interp interp;
  std::unique_ptr<app_gui::App> app;
  if (what == "bare") {
    interp.call({"button", ".b", "-text", "OK"});
    interp.call({"pack", ".b"});
  } else {
    app_gui::AppDeps deps;  // this machine's displays, as a user starts it
    deps.run_dir = std::filesystem::temp_directory_path();
    app = std::make_unique<app_gui::App>(interp, 0, std::move(deps));
  }
  until_idle(interp);
  const std::string rss = std::to_string(rss_kib());
  if (write(report_fd, rss.data(), rss.size()) < 0) return 1;
  return 0;
}

struct Run {
  double ms = 0;        // from fork to the child's report at idle
  double whole_ms = 0;  // to its exit, which tears every window down
  long rss_kib = 0;
};

Run run_child(const std::string& what) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execl("/proc/self/exe", "dashboard_bench", "--child", what.c_str(), fd.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buf[64] = {};
  const ssize_t n = read(fds[0], buf, sizeof buf - 1);
  Run r;
  r.ms = ms_since(start);  // the child is idle: it has just reported
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.whole_ms = ms_since(start);
  r.rss_kib = n > 0 ? std::atol(buf) : 0;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") return child(argv[2], std::atoi(argv[3]));
  const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
  try {
    std::vector<double> bare_ms, dash_ms, bare_whole, dash_whole, bare_rss, dash_rss;
    for (int i = 0; i < runs; ++i) {
      const Run b = run_child("bare");
      const Run d = run_child("dashboard");
      bare_ms.push_back(b.ms);
      dash_ms.push_back(d.ms);
      bare_whole.push_back(b.whole_ms);
      dash_whole.push_back(d.whole_ms);
      bare_rss.push_back(static_cast<double>(b.rss_kib));
      dash_rss.push_back(static_cast<double>(d.rss_kib));
    }
    fmt::print(
        "cold start to idle, median of {}: bare Tk window {:.0f} ms, dashboard {:.0f} ms, "
        "ratio {:.2f} (goal <= 2.0)\n",
        runs, median(bare_ms), median(dash_ms), median(dash_ms) / median(bare_ms));
    fmt::print(
        "the same to the end of the process (its exit included): bare {:.0f} ms, dashboard "
        "{:.0f} ms, ratio {:.2f}\n",
        median(bare_whole), median(dash_whole), median(dash_whole) / median(bare_whole));
    fmt::print("RSS at idle: bare {:.1f} MiB, dashboard {:.1f} MiB, ratio {:.2f} (goal <= 2.0)\n",
               median(bare_rss) / 1024, median(dash_rss) / 1024,
               median(dash_rss) / median(bare_rss));

    // In this process: appearance switches and display selection over the
    // demo displays.
    display::FakePlatform platform(dashboard_test::two_displays());
    tk::Interp interp;
    app_gui::AppDeps deps;
    deps.platform = &platform;
    deps.run_dir = std::filesystem::temp_directory_path();
    deps.system_appearance = std::make_unique<kit::ManualAppearance>(kit::Appearance::kLight);
    app_gui::App app(interp, 0, std::move(deps));
    until_idle(interp);

    const auto timed = [&](const std::function<void()>& action) {
      const auto start = Clock::now();
      action();
      interp.update();  // redrawn: what the user sees has changed
      return ms_since(start);
    };
    const double first_dark = timed([&] { app.top_bar().set_appearance("Dark"); });
    std::vector<double> switches;
    for (int i = 0; i < runs; ++i) {
      switches.push_back(timed([&] { app.top_bar().set_appearance(i % 2 ? "Dark" : "Light"); }));
    }
    fmt::print(
        "appearance switch: first to dark {:.1f} ms (builds the theme), then median {:.1f} "
        "ms (goal <= 30)\n",
        first_dark, median(switches));

    const auto labels = app.display_panel().labels();
    std::vector<double> selections;
    for (int i = 0; i < runs; ++i) {
      selections.push_back(timed([&] {
        interp.call({app.display_panel().widgets().displays, "set",
                     labels[static_cast<std::size_t>(i % 2 ? 0 : 1)]});
        app.display_panel().on_select();
      }));
    }
    fmt::print("selecting another display: median {:.1f} ms (goal <= 20)\n", median(selections));
  } catch (const std::exception& e) {
    fmt::print(stderr, "dashboard_bench: {}\n", e.what());
    return 1;
  }
  return 0;
}
