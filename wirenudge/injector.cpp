/*
 * Turns connect, disconnect and send requests into work for one worker thread. Each pass compares
 * the wanted port with the open one, closes or opens to match, then writes at most one queued
 * command and reads what has arrived. The wanted port and the open flag pass between threads under
 * one lock, the command queue under another, while the port object stays with the worker.
 * Callbacks run with neither lock held.
 */
#include "wirenudge/injector.h"

#include <chrono>

namespace wirenudge {

namespace {
using namespace std::chrono_literals;
constexpr long long kBaud = 9600;  // 8N1
constexpr std::chrono::milliseconds kReadTimeout = 200ms;
constexpr std::chrono::milliseconds kSettle = 300ms;  // the device's start-up chatter is dropped
constexpr std::chrono::milliseconds kPassSleep = 20ms;
}  // namespace

Injector::Injector(Callback line_cb, Callback status_cb, serial::PortOpener opener)
    : on_line(std::move(line_cb)),
      on_status(std::move(status_cb)),
      opener_(std::move(opener)),
      worker_(kPassSleep) {
  // Started in the body, once the members that _pass() uses are built.
  worker_.start([this] { _pass(); });
}

Injector::~Injector() {
  // The worker stops first, so that no pass is still using the port when it is released.
  worker_.stop();
  ser.reset();
}

void Injector::connect(const std::string& port) {
  const std::lock_guard lock(_lock);
  _target = port;
}

void Injector::disconnect() {
  const std::lock_guard lock(_lock);
  _target.reset();
}

bool Injector::is_connected() const {
  const std::lock_guard lock(_lock);
  return open_;
}

void Injector::send(const std::string& cmd) {
  if (!is_connected()) {
    // Reported without holding a lock: the callback may ask is_connected().
    on_status("未连接串口, 命令被丢弃: " + cmd);
    return;
  }
  const std::lock_guard lock(q_lock_);
  q.push_back(cmd);
}

// Drops the wanted port too; otherwise the next pass would try to reopen the lost one at once.
void Injector::_lose(const std::string& status) {
  ser.reset();
  open_name_.clear();
  {
    const std::lock_guard lock(_lock);
    open_ = false;
    _target.reset();
  }
  on_status(status);
}

void Injector::_pass() {
  std::optional<std::string> target;
  {
    const std::lock_guard lock(_lock);
    target = _target;
  }
  const std::optional<std::string> open_name = ser ? std::optional(open_name_) : std::nullopt;
  // With nothing wanted and nothing open both are empty and equal. A change from one port to
  // another closes the first and opens the second in the same pass.
  if (target != open_name) {
    if (ser) {
      ser.reset();  // a failing close is of no interest: the port is released
      open_name_.clear();
      {
        const std::lock_guard lock(_lock);
        open_ = false;
      }
      on_status("已断开");
    }
    if (target) {
      try {
        ser = opener_(serial::Settings{.port = *target, .baud = kBaud}, kReadTimeout);
        open_name_ = *target;
        // Open from here on: a command sent while the device settles is
        // queued, and leaves once the settling is over.
        {
          const std::lock_guard lock(_lock);
          open_ = true;
        }
        rx_.clear();
        if (!worker_.sleep(kSettle)) return;  // going away
        ser->discard_input();
        on_status("已连接 " + *target);
      } catch (const std::exception& e) {
        ser.reset();
        open_name_.clear();
        {
          const std::lock_guard lock(_lock);
          open_ = false;
          // A different port asked for during the failed attempt is kept, and the next pass tries
          // it.
          if (_target == target) _target.reset();
        }
        on_status("连接 " + *target + " 失败: " + e.what());
      }
    }
  }
  if (!ser) return;
  try {
    std::optional<std::string> cmd;
    {
      const std::lock_guard lock(q_lock_);
      if (!q.empty()) {
        cmd = std::move(q.front());
        q.pop_front();
      }
    }
    if (cmd) {
      std::string line = *cmd + "\n";
      ser->write(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
    }
    std::uint8_t buffer[256];
    const std::size_t got = ser->read(buffer);
    for (const std::string& text : rx_.feed(std::span(buffer, got)))
      on_line(text);
  } catch (const std::exception&) {
    _lose("串口丢失(设备拔出?), 请重新连接");
  }
}

}  // namespace wirenudge
