/*
 * Repeats the given turn on one thread, with a sleep after each that a stop request cuts short.
 */
#include "support/serial/worker_loop.h"

namespace serial {

void WorkerLoop::start(std::function<void()> turn) {
  thread_ = std::thread([this, turn = std::move(turn)] {
    while (true) {
      {
        const std::lock_guard lock(lock_);
        if (stopping_) return;
      }
      turn();
      turns_.fetch_add(1);
      if (!sleep(pause_)) return;
    }
  });
}

void WorkerLoop::stop() {
  {
    // Set under the lock, so a sleeper cannot test the flag, miss the notify and then wait its
    // full time.
    const std::lock_guard lock(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool WorkerLoop::sleep(std::chrono::milliseconds duration) {
  std::unique_lock lock(lock_);
  return !wake_.wait_for(lock, duration, [this] { return stopping_; });
}

}  // namespace serial
