// Driving a Tk event loop from a test: serve events until a condition holds,
// with a generous deadline so a hang becomes a failure, never a stuck test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "support/tk/tk.h"

namespace test_support {

// Serves pending events until `done()` is true; false when `limit` passed first.
inline bool serve_until(tk::Interp& interp, const std::function<bool()>& done,
                        std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    interp.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Serves events for `period` (for things that must *not* happen meanwhile).
inline void serve_for(tk::Interp& interp, std::chrono::milliseconds period) {
  const auto end = std::chrono::steady_clock::now() + period;
  serve_until(
      interp, [&] { return std::chrono::steady_clock::now() > end; }, period * 2);
}

// An error inside a timer, button or binding fails the running test instead
// of passing by on standard error.
inline void fail_on_background_errors(tk::Interp& interp) {
  interp.set_background_error_handler([](const std::string& message) {
    ADD_FAILURE() << "error in an event handler: " << message;
  });
}

}  // namespace test_support
