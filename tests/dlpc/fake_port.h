// An in-process serial port for worker tests: scripted reads, recorded
// writes, and failures on demand. The test thread and the worker thread both
// use it, so every field is private and read or changed under the lock.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "support/serial/serial_port.h"
#include "tests/support/wait_for.h"

namespace test_support {

// One call of the opener: what the worker asked for.
struct OpenRequest {
  serial::Settings settings;
  std::chrono::milliseconds read_timeout;
};

class FakePortState {
 public:
  // One chunk per read() call, in order.
  void push_read(std::vector<std::uint8_t> bytes) {
    const std::lock_guard lock(m_);
    reads_.push_back(std::move(bytes));
    changed_.notify_all();
  }
  // A board at the other end: after each write, the chunks `answer` returns
  // for the written bytes are there to be read.
  using Answer = std::function<std::vector<std::vector<std::uint8_t>>(
      const std::vector<std::uint8_t>& written)>;
  void set_answer(Answer answer) {
    const std::lock_guard lock(m_);
    answer_ = std::move(answer);
  }
  // From now on read() (write()) fails as an unplugged converter does.
  void set_fail_reads(bool fail) {
    const std::lock_guard lock(m_);
    fail_reads_ = fail;
    changed_.notify_all();
  }
  void set_fail_writes(bool fail) {
    const std::lock_guard lock(m_);
    fail_writes_ = fail;
  }
  // The opener throws SerialError with this text; empty: it opens.
  void set_refuse_open(std::string text) {
    const std::lock_guard lock(m_);
    refuse_open_ = std::move(text);
  }

  int opens() const {
    const std::lock_guard lock(m_);
    return static_cast<int>(opened_.size());
  }
  std::vector<OpenRequest> opened() const {
    const std::lock_guard lock(m_);
    return opened_;
  }
  bool is_open() const {
    const std::lock_guard lock(m_);
    return is_open_;
  }
  std::vector<std::vector<std::uint8_t>> writes() const {
    const std::lock_guard lock(m_);
    return writes_;
  }
  std::size_t write_count() const {
    const std::lock_guard lock(m_);
    return writes_.size();
  }
  // The port calls in order: 'R' for each read, 'r' for each read of what
  // waits, 'W' for each write, 'D' for each discard of buffered input.
  std::string calls() const {
    const std::lock_guard lock(m_);
    return calls_;
  }

  // Waits until the worker has finished the read it may be in and then one
  // more: that read belongs to a turn that began after this call, so the
  // worker has acted on everything the test did before.
  [[nodiscard]] bool wait_whole_turn() const {
    const std::size_t now = reads_done();
    return wait_for([&] { return reads_done() >= now + 2; });
  }

 private:
  friend class FakePort;
  friend serial::PortOpener fake_opener(FakePortState& s);

  std::size_t reads_done() const {
    const std::lock_guard lock(m_);
    return reads_done_;
  }

  mutable std::mutex m_;
  std::condition_variable changed_;
  std::deque<std::vector<std::uint8_t>> reads_;
  std::vector<std::vector<std::uint8_t>> writes_;
  std::string calls_;
  std::size_t reads_done_ = 0;
  bool fail_reads_ = false;
  bool fail_writes_ = false;
  std::vector<OpenRequest> opened_;
  std::string refuse_open_;
  bool is_open_ = false;
  Answer answer_;
};

class FakePort final : public serial::Port {
 public:
  FakePort(FakePortState& s, std::chrono::milliseconds timeout) : s_(s), timeout_(timeout) {}
  ~FakePort() override {
    const std::lock_guard lock(s_.m_);
    s_.is_open_ = false;
  }
  std::size_t read(std::span<std::uint8_t> buffer) override {
    std::unique_lock lock(s_.m_);
    s_.calls_ += 'R';
    const std::size_t n = take(lock, buffer);
    ++s_.reads_done_;
    return n;
  }
  std::size_t read_waiting(std::span<std::uint8_t> buffer) override {
    std::unique_lock lock(s_.m_);
    s_.calls_ += 'r';
    if (s_.fail_reads_) throw serial::SerialError("read: device disconnected");
    if (s_.reads_.empty()) return 0;
    return take(lock, buffer);
  }
  void write(std::span<const std::uint8_t> bytes) override {
    const std::lock_guard lock(s_.m_);
    s_.calls_ += 'W';
    if (s_.fail_writes_) throw serial::SerialError("write: device disconnected");
    s_.writes_.emplace_back(bytes.begin(), bytes.end());
    if (s_.answer_) {
      for (auto& chunk : s_.answer_(s_.writes_.back()))
        s_.reads_.push_back(std::move(chunk));
      s_.changed_.notify_all();
    }
  }
  void discard_input() override {
    const std::lock_guard lock(s_.m_);
    s_.calls_ += 'D';
    s_.reads_.clear();
  }

 private:
  std::size_t take(std::unique_lock<std::mutex>& lock, std::span<std::uint8_t> buffer) {
    if (s_.fail_reads_) throw serial::SerialError("read: device disconnected");
    if (s_.reads_.empty()) {
      // Wait like a real port, but a pushed chunk ends the wait early.
      s_.changed_.wait_for(lock, timeout_, [&] { return !s_.reads_.empty() || s_.fail_reads_; });
      if (s_.fail_reads_) throw serial::SerialError("read: device disconnected");
      if (s_.reads_.empty()) return 0;
    }
    auto chunk = std::move(s_.reads_.front());
    s_.reads_.pop_front();
    const std::size_t n = std::min(chunk.size(), buffer.size());
    std::copy_n(chunk.begin(), n, buffer.begin());
    if (n < chunk.size())
      s_.reads_.push_front({chunk.begin() + static_cast<std::ptrdiff_t>(n), chunk.end()});
    return n;
  }

  FakePortState& s_;
  std::chrono::milliseconds timeout_;
};

inline serial::PortOpener fake_opener(FakePortState& s) {
  return [&s](const serial::Settings& settings,
              std::chrono::milliseconds read_timeout) -> std::unique_ptr<serial::Port> {
    const std::lock_guard lock(s.m_);
    s.opened_.push_back({settings, read_timeout});
    if (!s.refuse_open_.empty()) throw serial::SerialError(s.refuse_open_);
    s.is_open_ = true;
    return std::make_unique<FakePort>(s, read_timeout);
  };
}

}  // namespace test_support
