// A private session bus (dbus-daemon) with a stand-in desktop portal on it
// that answers Settings.Read for the colour scheme and emits SettingChanged
// on request, so the system appearance can be tested end to end.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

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

 private:
  void serve();

  int daemon_pid_ = -1;
  std::string address_;
  std::atomic<std::uint32_t> scheme_;
  std::atomic<bool> emit_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> ready_{false};
  std::atomic<int> reads_{0};
  std::thread thread_;
};

}  // namespace test_support
