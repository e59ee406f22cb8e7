// Round trip through the light-engine worker against the board simulator on a
// pseudo-terminal: from send() to the logged reply, one command at a time.
// The worker's turn (one write, a 150 ms read, 20 ms sleep) bounds it at
// about 0.17 s; a reply that lands early in the read still waits for it.
//   build/default/bench/dlpc_round_trip [count]
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

#include "tools/board_sim/sim_process.h"
#include "vextrel/dlpc/dlpc485.h"

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  const int count = argc > 1 ? std::atoi(argv[1]) : 100;
  const std::string link =
      (std::filesystem::temp_directory_path() / fmt::format("vextrel-bench-{}", ::getpid()))
          .string();
  board_sim::SimProcess sim(BOARD_SIM, link);
  if (!sim.ok()) {
    fmt::print(stderr, "board simulator did not start\n");
    return 1;
  }
  std::mutex m;
  std::condition_variable cv;
  int replies = 0;
  bool connected = false;
  dlpc::DLPC485 worker([&](const dlpc::LinkEvent& event) {
    const std::lock_guard lock(m);
    if (std::holds_alternative<dlpc::Received>(event)) ++replies;
    if (const auto* status = std::get_if<dlpc::Status>(&event))
      connected = status->kind == dlpc::Status::Kind::kConnected;
    cv.notify_all();
  });
  worker.open(link);
  {
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return connected; })) return 1;
  }
  std::vector<double> ms;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    worker.send("M1");
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return replies > i; })) return 1;
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) { return ms[static_cast<std::size_t>(q * (ms.size() - 1))]; };
  fmt::print("round trips: {}\nmin {:.1f} ms, median {:.1f} ms, p99 {:.1f} ms, max {:.1f} ms\n",
             ms.size(), ms.front(), at(0.5), at(0.99), ms.back());
  return 0;
}
