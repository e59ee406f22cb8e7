// Waiting in tests for what another thread (a worker, a child process) does:
// poll a condition until it holds or a deadline passes. The deadline is far
// beyond what the waits take even on a loaded machine or under
// ThreadSanitizer, which runs several times slower; it only bounds how long
// a failing test hangs. Tests never sleep a fixed time instead.
#pragma once

#include <chrono>
#include <thread>

namespace test_support {

inline constexpr std::chrono::milliseconds kWaitDeadline{10000};

// True as soon as `done()` holds; false when it still does not at the
// deadline. `done` reads shared state only under that state's lock.
template <typename Condition>
[[nodiscard]] bool wait_for(Condition&& done, std::chrono::milliseconds deadline = kWaitDeadline) {
  const auto give_up = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace test_support
