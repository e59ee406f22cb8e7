// A private session bus (dbus-daemon) with a stand-in desktop portal on it
// that answers Settings.Read for the colour scheme and emits SettingChanged
// on request, so the system appearance can be tested end to end; and a
// FileChooser whose OpenFile answers, after a delay, with a set file or as
// if the user cancelled, and records what it was asked.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class FakePortal {
 public:
  // Starts dbus-daemon and the portal with `scheme` (0, 1 dark, 2 light).
  // address() is empty when either could not be started.
  explicit FakePortal(std::uint32_t scheme);
  ~FakePortal();
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;

  const std::string& address() const { return address_; }
  // Changes the scheme and emits SettingChanged for it.
  void set_scheme(std::uint32_t scheme);
  // Read calls served so far.
  int reads() const { return reads_; }

  // What OpenFile answers: the URI of the chosen file, or cancelled when
  // nothing; after `delay`.
  void answer_with(std::optional<std::string> uri, std::chrono::milliseconds delay) {
    const std::lock_guard lock(m_);
    answer_uri_ = std::move(uri);
    answer_delay_ = delay;
  }
  // OpenFile calls so far, each as "parent | title | options", the options
  // written out as "key=value" in the order sent; SaveFile calls the same
  // after "save: ".
  std::vector<std::string> open_file_calls() const {
    const std::lock_guard lock(m_);
    return calls_;
  }

 private:
  void serve();

  int daemon_pid_ = -1;
  std::string address_;
  std::atomic<std::uint32_t> scheme_;
  std::atomic<bool> emit_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> ready_{false};
  std::atomic<int> reads_{0};
  mutable std::mutex m_;
  std::optional<std::string> answer_uri_;
  std::chrono::milliseconds answer_delay_{0};
  std::vector<std::string> calls_;
  // A Response to send: (request path, due time).
  std::optional<std::pair<std::string, std::chrono::steady_clock::time_point>> pending_;
  friend struct FileChooserCalls;
  std::thread thread_;
};

}  // namespace test_support
