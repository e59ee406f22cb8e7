// An in-process serial port for worker tests: scripted reads, recorded
// writes, and failures on demand. Shared between the test thread and the
// worker thread, so every member is guarded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/serial/serial_port.h"

namespace test_support {

struct FakePortState {
  std::mutex m;
  std::condition_variable changed;
  std::deque<std::vector<std::uint8_t>> reads;  // one chunk per read() call
  std::vector<std::vector<std::uint8_t>> writes;
  bool fail_reads = false;
  bool fail_writes = false;
  int opens = 0;
  std::vector<std::pair<std::string, serial::Settings>> opened;
  std::string refuse_open;  // open() throws with this text when not empty
  bool is_open = false;

  void push_read(std::vector<std::uint8_t> bytes) {
    const std::lock_guard lock(m);
    reads.push_back(std::move(bytes));
  }
  std::size_t write_count() {
    const std::lock_guard lock(m);
    return writes.size();
  }
};

class FakePort final : public serial::Port {
 public:
  FakePort(FakePortState& s, std::chrono::milliseconds timeout) : s_(s), timeout_(timeout) {}
  ~FakePort() override {
    const std::lock_guard lock(s_.m);
    s_.is_open = false;
    s_.changed.notify_all();
  }
  std::size_t read(std::span<std::uint8_t> buffer) override {
    std::unique_lock lock(s_.m);
    if (s_.fail_reads) throw serial::SerialError("read: device disconnected");
    if (s_.reads.empty()) {
      // Wait like a real port, but a pushed chunk ends the wait early.
      s_.changed.wait_for(lock, timeout_, [&] { return !s_.reads.empty() || s_.fail_reads; });
      if (s_.fail_reads) throw serial::SerialError("read: device disconnected");
      if (s_.reads.empty()) return 0;
    }
    auto chunk = std::move(s_.reads.front());
    s_.reads.pop_front();
    const std::size_t n = std::min(chunk.size(), buffer.size());
    std::copy_n(chunk.begin(), n, buffer.begin());
    if (n < chunk.size())
      s_.reads.push_front({chunk.begin() + static_cast<std::ptrdiff_t>(n), chunk.end()});
    return n;
  }
  void write(std::span<const std::uint8_t> bytes) override {
    const std::lock_guard lock(s_.m);
    if (s_.fail_writes) throw serial::SerialError("write: device disconnected");
    s_.writes.emplace_back(bytes.begin(), bytes.end());
    s_.changed.notify_all();
  }
  void discard_input() override {
    const std::lock_guard lock(s_.m);
    s_.reads.clear();
  }

 private:
  FakePortState& s_;
  std::chrono::milliseconds timeout_;
};

inline serial::PortOpener fake_opener(FakePortState& s) {
  return [&s](const std::string& name,
              const serial::Settings& settings) -> std::unique_ptr<serial::Port> {
    const std::lock_guard lock(s.m);
    ++s.opens;
    s.opened.emplace_back(name, settings);
    if (!s.refuse_open.empty()) throw serial::SerialError(s.refuse_open);
    s.is_open = true;
    return std::make_unique<FakePort>(s, settings.read_timeout);
  };
}

}  // namespace test_support
