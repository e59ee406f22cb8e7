// The texts a worker reports through a callback (status texts, log lines,
// received lines), collected from whichever thread calls it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/wait_for.h"

namespace test_support {

class CallbackLog {
 public:
  // The callback to hand the worker; the log must outlive the worker.
  std::function<void(const std::string&)> sink() {
    return [this](const std::string& text) {
      const std::lock_guard lock(m_);
      lines_.push_back(text);
    };
  }
  std::vector<std::string> lines() const {
    const std::lock_guard lock(m_);
    return lines_;
  }
  std::size_t count(const std::string& text) const {
    const std::lock_guard lock(m_);
    return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), text));
  }
  std::size_t size() const {
    const std::lock_guard lock(m_);
    return lines_.size();
  }
  // Waits until `text` has been reported `times` times (or more).
  [[nodiscard]] bool wait_for_text(const std::string& text, std::size_t times = 1) const {
    return wait_for([&] { return count(text) >= times; });
  }
  // Waits until `n` texts (or more) have been reported.
  [[nodiscard]] bool wait_for_size(std::size_t n) const {
    return wait_for([&] { return size() >= n; });
  }

 private:
  mutable std::mutex m_;
  std::vector<std::string> lines_;
};

}  // namespace test_support
