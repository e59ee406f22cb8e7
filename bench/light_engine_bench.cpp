// The light-engine column's costs a user feels, through the whole dashboard:
//   - one poll tick draining a burst of 500 queued worker items (goal <= 20 ms);
//   - a command sent until its reply line shows in the log, against the board
//     simulator (goal: median <= one worker turn + one poll, about 0.25 s);
//   - with --soak SECONDS: commands, a noisy line and a port lost and regained
//     every minute, RSS at the start and at the end;
//   - with --slot-images PNG JPEG WEBP...: each image projected from a slot
//     button onto a display as large as the screen, until the first complete
//     redraw (goal <= 120 ms for a 4K PNG, whatever tool saved it).
//   light_engine_bench BOARD_SIM [--soak SECONDS] [--slot-images A B C...]
//   (at most 10 images, one a slot)
//   (needs an X display; bench/light_engine_bench.sh gives it one)
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_util.h"
#include "tests/app_gui/demo_displays.h"
#include "tools/board_sim/sim_process.h"
#include "vextrel/app_gui/app.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::median;
using bench::ms_since;
using bench::rss_kib;

// Serves events until `done` or `limit` passes; whether it was done.
template <typename Done>
bool serve_until(tk::Interp& interp, Done done, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    interp.call({"update"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct Dashboard {
  explicit Dashboard(display::FakeFixture fixture, const fs::path& run_dir)
      : platform(std::move(fixture)) {
    app_gui::AppDeps deps;
    deps.platform = &platform;
    deps.run_dir = run_dir;
    deps.system_appearance = std::make_unique<kit::ManualAppearance>(kit::Appearance::kLight);
    deps.message_box = [](app_gui::BoxKind, const std::string& title, const std::string& text) {
      fmt::print(stderr, "box: {} | {}\n", title, text);
    };
    deps.has_serial = true;
    app = std::make_unique<app_gui::App>(interp, 0, std::move(deps));
    interp.call({"update"});
  }
  std::string log() {
    return interp.call({app->light_engine()->widgets().log.text, "get", "1.0", "end-1c"});
  }
  bool connect(const std::string& port) {
    interp.call({app->light_engine()->widgets().port, "set", port});
    app->light_engine()->toggle_connection();
    return serve_until(
        interp,
        [&] { return app->link().is_connected() && app->light_engine()->shows_connected(); },
        std::chrono::seconds(5));
  }

  display::FakePlatform platform;
  tk::Interp interp;
  std::unique_ptr<app_gui::App> app;
};

// The program's own 80 ms timer drains the burst: the events are served
// until the last line shows, and the one pass of the event loop that ran the
// tick (drain, log insert, redraw) is what is timed.
void poll_burst(Dashboard& d) {
  std::vector<double> ticks;
  for (int run = 0; run < 30; ++run) {
    // Temperature replies, as a query burst brings them: each fills the
    // read-out and logs two lines.
    const std::vector<std::uint8_t> raw = {0xB5, 0xF0, 0x07, 0x6F, 0x6B, 0x54,
                                           0x4C, 0x3A, 0x32, 0x34, 0x36, 0x00};
    const std::string last = fmt::format("okTL:{}", 100000 + run);
    for (int i = 0; i < 500; ++i) {
      d.app->link_events().put(
          dlpc::Received{{dlpc::TYPE_OK, i == 499 ? last : fmt::format("okTL:{}", 200 + i), raw}});
    }
    double tick = -1;
    const auto end = Clock::now() + std::chrono::seconds(2);
    while (tick < 0 && Clock::now() < end) {
      const auto start = Clock::now();
      d.interp.call({"update"});
      if (d.log().find(last) != std::string::npos) tick = ms_since(start);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (tick < 0) {
      fmt::print("poll tick: the burst did not show within 2 s\n");
      return;
    }
    ticks.push_back(tick);
  }
  fmt::print(
      "timer tick draining 500 queued items, median of 30: {:.1f} ms, worst {:.1f} ms "
      "(goal <= 20 ms)\n",
      median(ticks), *std::max_element(ticks.begin(), ticks.end()));
}

void send_to_log(Dashboard& d) {
  std::vector<double> latencies;
  for (int run = 0; run < 40; ++run) {
    d.app->light_engine()->clear_log();
    const auto start = Clock::now();
    d.app->light_engine()->send_if_ready("M999");
    if (!serve_until(
            d.interp, [&] { return d.log().find("← okv") != std::string::npos; },
            std::chrono::seconds(3))) {
      fmt::print("send -> log: no reply within 3 s\n");
      return;
    }
    latencies.push_back(ms_since(start));
  }
  fmt::print(
      "send -> reply line in the log, median of 40: {:.0f} ms, worst {:.0f} ms "
      "(goal about 250 ms: one worker turn + one poll)\n",
      median(latencies), *std::max_element(latencies.begin(), latencies.end()));
}

void soak(Dashboard& d, const std::string& board_sim, const std::string& link, int seconds,
          std::unique_ptr<board_sim::SimProcess>& sim) {
  const char* commands[] = {"M999", "M732", "M201", "M202", "M1", "M731S300", "M737"};
  // Warmed up first: the first minute fills the log to its bound.
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  long start_rss = 0;
  int sent = 0;
  int losses = 0;
  auto next_loss = Clock::now() + std::chrono::seconds(60);
  const auto warm = Clock::now() + std::chrono::seconds(std::min(60, seconds / 4));
  while (Clock::now() < end) {
    if (start_rss == 0 && Clock::now() > warm) start_rss = rss_kib();
    if (Clock::now() > next_loss) {
      sim.reset();  // the port disappears
      serve_until(
          d.interp, [&] { return !d.app->light_engine()->shows_connected(); },
          std::chrono::seconds(5));
      sim = std::make_unique<board_sim::SimProcess>(board_sim, link,
                                                    std::vector<std::string>{"--noise"});
      d.connect(link);
      ++losses;
      next_loss = Clock::now() + std::chrono::seconds(60);
    }
    d.app->light_engine()->send_if_ready(commands[sent++ % std::size(commands)]);
    const auto tick_end = Clock::now() + std::chrono::milliseconds(50);
    while (Clock::now() < tick_end) {
      d.interp.call({"update"});
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  fmt::print(
      "soak {} s: {} commands, port lost and regained {} times; RSS after warm-up "
      "{:.1f} MiB, at the end {:.1f} MiB\n",
      seconds, sent, losses, start_rss / 1024.0, rss_kib() / 1024.0);
}

void slot_images(const std::vector<std::string>& images, const fs::path& run_dir) {
  // One display as large as the screen, so the image fills it 1:1.
  tk::Interp probe;
  const auto w =
      static_cast<std::uint32_t>(std::atoi(probe.call({"winfo", "screenwidth", "."}).c_str()));
  const auto h =
      static_cast<std::uint32_t>(std::atoi(probe.call({"winfo", "screenheight", "."}).c_str()));
  // Its idle work (the theme's events) done first: it would otherwise run
  // in the dashboard's event loop, against a destroyed window.
  probe.call({"update"});
  probe.call({"destroy", "."});
  display::FakeOutput screen;
  screen.device = "\\\\.\\DISPLAY1";
  screen.adapter = "Bench GPU";
  screen.current = display::FakeMode{w, h, 60000};
  screen.modes = {{w, h, 60000}};
  display::FakeFixture f;
  f.outputs = {screen};
  Dashboard d(std::move(f), run_dir);
  for (std::size_t i = 0; i < images.size(); ++i) {
    d.app->settings().set_slot(static_cast<int>(i), {"bench", images[i]});
    std::vector<double> times, calls;
    for (int run = 0; run < 5; ++run) {
      d.app->pattern_windows().close_all();
      d.interp.call({"update"});
      const auto start = Clock::now();
      d.app->pattern_card().show_custom(static_cast<int>(i));
      calls.push_back(ms_since(start));  // decoded, the window made
      // Mapped, then its exposure painted; each query that asks the server
      // for an answer waits until it has carried out everything sent before.
      const std::string window = d.app->pattern_windows().open_windows().at(0);
      while (d.interp.call({"winfo", "viewable", window}) != "1")
        d.interp.call({"update"});
      d.interp.call({"winfo", "pointerxy", "."});
      d.interp.call({"update"});
      d.interp.call({"winfo", "pointerxy", "."});
      times.push_back(ms_since(start));
    }
    fmt::print(
        "{}x{} {} from a slot button to the first complete redraw, median of 5: {:.0f} ms "
        "(decoding and making the window: {:.0f} ms; goal <= 120 ms)\n",
        w, h, fs::path(images[i]).filename().string(), median(times), median(calls));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fmt::print(stderr,
               "usage: light_engine_bench BOARD_SIM [--soak SECONDS] "
               "[--slot-images PNG JPEG WEBP]\n");
    return 2;
  }
  const std::string board_sim = argv[1];
  int soak_seconds = 0;
  std::vector<std::string> images;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--soak" && i + 1 < argc) {
      soak_seconds = std::atoi(argv[++i]);
    } else if (a == "--slot-images") {
      while (i + 1 < argc && argv[i + 1][0] != '-')
        images.push_back(argv[++i]);
    }
  }
  const fs::path run_dir = fs::temp_directory_path() / fmt::format("vextrel-lebench-{}", getpid());
  fs::create_directories(run_dir);
  try {
    if (!images.empty()) {
      slot_images(images, run_dir);
    } else {
      const std::string link = (run_dir / "board").string();
      auto sim = std::make_unique<board_sim::SimProcess>(board_sim, link);
      if (!sim->ok()) {
        fmt::print(stderr, "board-sim did not start\n");
        return 1;
      }
      Dashboard d(dashboard_test::two_displays(), run_dir);
      if (!d.connect(link)) {
        fmt::print(stderr, "could not connect to the simulator\n");
        return 1;
      }
      poll_burst(d);
      send_to_log(d);
      if (soak_seconds > 0) soak(d, board_sim, link, soak_seconds, sim);
      d.app->destroy();
    }
  } catch (const std::exception& e) {
    fmt::print(stderr, "light_engine_bench: {}\n", e.what());
    return 1;
  }
  fs::remove_all(run_dir);
  return 0;
}
