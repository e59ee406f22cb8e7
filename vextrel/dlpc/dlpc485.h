// The dashboard's serial link to the light-engine board. A background thread
// owns the port: it opens and closes it when the wanted connection changes,
// writes queued command frames one per turn, reads and parses replies, and
// reports what happened as values (link_events.h) through one callback. The
// caller's thread never blocks on the port.
//
// The callback, on_event, runs on the worker thread, and on the caller's
// thread for the refusals of open() and send(). It may not touch widgets:
// it only hands the event on.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/serial/serial_port.h"
#include "support/serial/worker_loop.h"
#include "vextrel/dlpc/frame_protocol.h"
#include "vextrel/dlpc/link_events.h"

namespace dlpc {

// Commands that may wait to be written. At about six a second, a 33rd would
// leave five seconds after it was pressed; a 关光机 behind 300 typed
// commands would wait most of a minute.
inline constexpr std::size_t kMaxQueued = 32;
// A written command whose reply frame has not come within this long is
// reported once. The board answers within a few milliseconds.
inline constexpr std::chrono::milliseconds kReplyWait{2000};

class DLPC485 {
 public:
  using Callback = std::function<void(const LinkEvent&)>;

  // Starts the worker. `opener` opens ports (tests pass a fake), `has_serial`
  // says whether serial support exists in this build.
  explicit DLPC485(Callback on_event, serial::PortOpener opener = serial::open_port,
                   bool has_serial = serial::HAS_SERIAL);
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

  void _turn();
  void _drop_port();
  // Reports written commands whose reply is overdue.
  void _check_replies();

  Callback on_event;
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
  serial::WorkerLoop worker_;  // last: stops before any member above goes
};

// Label rules of list_ports_info, on a given list (for tests).
std::vector<std::pair<std::string, std::string>> port_labels(
    const std::vector<serial::PortInfo>& ports);

}  // namespace dlpc
