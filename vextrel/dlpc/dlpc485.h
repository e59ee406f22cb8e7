// The dashboard's serial link to the light-engine board. A background thread
// owns the port: it opens and closes it when the wanted connection changes,
// writes queued command frames one per turn, reads and parses replies, and
// reports everything as text through callbacks. The caller's thread never
// blocks on the port.
//
// Callbacks: on_event runs on the worker thread (one log line per frame);
// on_status runs on the worker thread for connection changes and on the
// caller's thread for the refusals of open() and send(); on_alert runs on the
// worker thread for log lines about the link itself that the user must not
// miss (a command without a reply, commands left waiting by a lost port).
// None may touch widgets: they only hand text on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/serial/serial_port.h"
#include "vextrel/dlpc/frame_protocol.h"

namespace dlpc {

// Status text that opening with serial support missing reports.
extern const char* const NO_SERIAL_HINT;
// Status text of a command refused because the queue is full.
extern const char* const QUEUE_FULL;

// Commands that may wait to be written. At about six a second, a 33rd would
// leave five seconds after it was pressed; a 关光机 behind 300 typed
// commands would wait most of a minute.
inline constexpr std::size_t kMaxQueued = 32;
// A written command whose reply frame has not come within this long is
// reported once. The board answers within a few milliseconds.
inline constexpr std::chrono::milliseconds kReplyWait{2000};

class DLPC485 {
 public:
  using Callback = std::function<void(const std::string&)>;

  // Starts the worker. `opener` opens ports (tests pass a fake), `has_serial`
  // says whether serial support exists in this build.
  DLPC485(Callback on_event, Callback on_status, Callback on_alert = nullptr,
          serial::PortOpener opener = serial::open_port, bool has_serial = serial::HAS_SERIAL);
  // Stops the worker and releases the port.
  ~DLPC485();
  DLPC485(const DLPC485&) = delete;
  DLPC485& operator=(const DLPC485&) = delete;

  // The machine's ports as (device name, label) pairs; labels tell ports
  // apart (description without "(COMn)", location or serial number for
  // duplicates). Empty without serial support.
  static std::vector<std::pair<std::string, std::string>> list_ports_info(
      const serial::PortLister& lister = serial::list_ports, bool has_serial = serial::HAS_SERIAL);

  // Sets the wanted connection (parity upper-cased); the worker acts on it
  // within one turn. Connections are compared field by field: any change
  // while a port is open reopens it.
  void open(const std::string& port, long long baud = DEFAULT_BAUD, long long bytesize = 8,
            const std::string& parity = "N", long long stopbits = 1);
  // Clears the wanted connection; the worker closes the port on its next turn.
  // Queued commands stay queued (a lost port keeps them too): they are
  // written after the next successful open unless discarded.
  void close();
  // Drops the commands not yet written; returns how many. For a user who
  // disconnects on purpose: a queued "开光机" must not reach whatever board
  // is connected next.
  std::size_t discard_queued();
  // Commands waiting to be written.
  std::size_t queued() const;
  // Whether a port is open now.
  bool is_connected() const;
  // Frames `cmd` and queues it for the worker; refused with a status text when
  // no port is open, the command cannot be framed or kMaxQueued wait already.
  void send(const std::string& cmd);
  // Turns the worker has finished. Once it has grown by two after a call,
  // the worker has acted on that call (tests wait on it to see that nothing
  // happened, such as no reconnection).
  std::uint64_t turns() const;

 private:
  struct Queued {
    std::string cmd;
    std::vector<std::uint8_t> frame;
  };

  void _run(std::stop_token stop);
  void _turn();
  void _drop_port();
  // Reports written commands whose reply is overdue.
  void _check_replies();

  Callback on_event;
  Callback on_status;
  Callback on_alert;
  serial::PortOpener opener_;
  bool has_serial_;

  mutable std::mutex _lock;                 // guards _target
  std::optional<serial::Settings> _target;  // what the caller wants

  mutable std::mutex q_lock_;
  std::deque<Queued> q;  // commands waiting to be written

  // Worker thread only.
  std::optional<serial::Settings> _open_key;
  std::unique_ptr<serial::Port> ser;
  FrameParser parser;
  // Written commands still owed a reply, oldest first: the board answers in
  // the order it was asked.
  struct Owed {
    std::string cmd;
    std::chrono::steady_clock::time_point written;
  };
  std::deque<Owed> owed_;

  std::atomic<bool> connected_{false};
  std::atomic<std::uint64_t> turns_{0};
  // The worker's sleep between turns, cut short when the object goes away.
  // A plain condition variable with a flag: MinGW's libstdc++ waits on a stop
  // token through an atomic wait that can miss its wake-up, which left the
  // destructor joining a worker that never woke.
  std::mutex sleep_lock_;
  bool stopping_ = false;  // guarded by sleep_lock_
  std::condition_variable wake_;
  std::jthread worker_;  // last: starts after every member above exists
};

// Label rules of list_ports_info, on a given list (for tests).
std::vector<std::pair<std::string, std::string>> port_labels(
    const std::vector<serial::PortInfo>& ports);

}  // namespace dlpc
