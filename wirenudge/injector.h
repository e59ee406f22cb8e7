// The injector link: one background thread owns the serial port (9600 8N1,
// 0.2 s reads), writes queued commands one per pass with a single LF, and
// reports received lines and status texts through two callbacks. The window
// thread only sets the wanted port, queues commands and asks whether a port
// is open. Callbacks only hand text on; they never touch widgets.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "support/serial/serial_port.h"
#include "support/serial/worker_loop.h"
#include "wirenudge/line_splitter.h"

namespace wirenudge {

class Injector {
 public:
  using Callback = std::function<void(const std::string&)>;

  Injector(Callback on_line, Callback on_status, serial::PortOpener opener = serial::open_port);
  // Stops the worker and releases the port.
  ~Injector();
  Injector(const Injector&) = delete;
  Injector& operator=(const Injector&) = delete;

  void connect(const std::string& port);
  void disconnect();
  // Queues `cmd` for the port, or reports that it was dropped.
  void send(const std::string& cmd);
  bool is_connected() const;

 private:
  void _pass();
  void _lose(const std::string& status);

  Callback on_line;
  Callback on_status;
  serial::PortOpener opener_;

  mutable std::mutex _lock;  // guards _target and whether ser is present
  std::optional<std::string> _target;
  bool open_ = false;

  std::mutex q_lock_;
  std::deque<std::string> q;

  // Worker thread only.
  std::unique_ptr<serial::Port> ser;
  std::string open_name_;
  LineSplitter rx_;

  serial::WorkerLoop worker_;  // last: stops before any member above goes
};

}  // namespace wirenudge
