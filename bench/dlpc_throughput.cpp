// The light-engine worker against the board simulator on a pseudo-terminal:
//  - commands a second: a burst of commands queued at once, from the first
//    send() to the last reply;
//  - the light-off behind 31 queued commands and behind a full queue: from
//    send("M730S1") to its frame written to the port.
//   build/default/bench/dlpc_throughput [rounds]
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "bench/bench_util.h"
#include "tools/board_sim/sim_process.h"
#include "vextrel/dlpc/dlpc485.h"

namespace {

using bench::Clock;

// State shared by the worker's event callback, which writes it through on(), and main, which waits
// on it. Every field below the condition variable is read and written with m held.
struct Watch {
  std::mutex m;
  std::condition_variable cv;
  int replies = 0;
  bool connected = false;
  std::optional<Clock::time_point> light_off_written;

  void on(const dlpc::LinkEvent& event) {
    const std::lock_guard lock(m);
    if (std::holds_alternative<dlpc::Received>(event)) ++replies;
    // Stamped as the event is handled, so the time main takes to wake up is not part of the
    // figure.
    if (const auto* sent = std::get_if<dlpc::Sent>(&event); sent && sent->cmd == "M730S1")
      light_off_written = Clock::now();
    if (const auto* status = std::get_if<dlpc::Status>(&event))
      connected = status->kind == dlpc::Status::Kind::kConnected;
    cv.notify_all();
  }
  template <typename Done>
  bool wait(Done done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(m);
    // The predicate runs with m already held, so it reads the fields directly; locking m inside it
    // would deadlock. The result is false if the limit passes with the predicate still unmet.
    return cv.wait_for(lock, limit, done);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  constexpr int kBurst = 30;
  const std::string link =
      (std::filesystem::temp_directory_path() / fmt::format("vextrel-bench-{}", ::getpid()))
          .string();
  board_sim::SimProcess sim(BOARD_SIM, link);
  if (!sim.ok()) {
    fmt::print(stderr, "board simulator did not start\n");
    return 1;
  }
  // Declared before the worker so that it is destroyed after it: the callback holds a reference to
  // it.
  Watch watch;
  dlpc::DLPC485 worker([&](const dlpc::LinkEvent& event) { watch.on(event); });
  worker.open(link);
  if (!watch.wait([&] { return watch.connected; })) return 1;

  std::vector<double> rates, behind_31, behind_full;
  for (int round = 0; round < rounds; ++round) {
    int before = 0;
    {
      const std::lock_guard lock(watch.m);
      // The reply count is never reset, so the burst is measured from this snapshot: with 60
      // replies before it, the wait ends at 90.
      before = watch.replies;
    }
    const auto start = Clock::now();
    for (int i = 0; i < kBurst; ++i)
      worker.send("M1");
    if (!watch.wait([&] { return watch.replies >= before + kBurst; })) return 1;
    // Replies per second over the whole burst: 30 replies in 6 s give 5.00.
    rates.push_back(kBurst / std::chrono::duration<double>(Clock::now() - start).count());

    // 31 waiting, then a full queue (more sent than it holds), then the
    // light-off.
    for (std::size_t i = 0; i < 2; ++i) {
      const std::size_t ahead = i == 0 ? dlpc::kMaxQueued - 1 : dlpc::kMaxQueued + 8;
      for (std::size_t k = 0; k < ahead; ++k)
        worker.send("M999");
      {
        const std::lock_guard lock(watch.m);
        // Cleared before the send; otherwise the time left by the previous pass would end the wait
        // at once.
        watch.light_off_written.reset();
      }
      const auto pressed = Clock::now();
      worker.send("M730S1");
      const bool written =
          watch.wait([&] { return watch.light_off_written.has_value(); }, std::chrono::seconds(10));
      {
        // A light-off not written within 10 s is recorded as -1, which no real delay can equal.
        const std::lock_guard lock(watch.m);
        (i == 0 ? behind_31 : behind_full)
            .push_back(written ? std::chrono::duration<double, std::milli>(
                                     *watch.light_off_written - pressed)
                                     .count()
                               : -1);
      }
      worker.discard_queued();
      // Late replies land here, before the next round's snapshot, rather than counting towards its
      // burst.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the line goes quiet
    }
  }
  const auto shown = [](const std::vector<double>& ms) {
    // The -1 entries sort first, so the median is negative only when more than half the rounds
    // failed: {-1, 40, 50} shows 40 ms, {-1, -1, 50} shows the refusal.
    const double m = bench::median(ms);
    return m < 0 ? std::string("never written (refused)") : fmt::format("{:.0f} ms", m);
  };
  fmt::print("commands a second (burst of {}, median of {}): {:.2f}\n", kBurst, rounds,
             bench::median(rates));
  fmt::print("关光机 behind 31 queued, send to frame on the port (median of {}): {}\n", rounds,
             shown(behind_31));
  fmt::print("关光机 behind a full queue, send to frame on the port (median of {}): {}\n", rounds,
             shown(behind_full));
  return 0;
}
