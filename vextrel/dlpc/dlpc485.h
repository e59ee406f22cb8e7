// The dashboard's serial link to the light-engine board. A background thread
// owns the port: it opens and closes it when the wanted connection changes,
// writes queued command frames one per turn, reads and parses replies, pairs
// each reply with the command it answers (reply_pairing.h), and reports what
// happened as values (link_events.h) through one callback. The caller's
// thread never blocks on the port.
//
// The light-off command (M730S1) is never late and never refused: it is
// written on the next turn, ahead of everything queued and even while another
// command waits for its reply, and the light-on commands queued before it are
// dropped. While the light may be on (light_state.h), a port is let go only
// after a light-off has been written to it: on close(), on a change of
// settings and when the link is destroyed.
//
// The callback, on_event, runs on the worker thread, on the caller's thread
// for what open() and send() report (refusals, light-on commands dropped
// behind a light-off), and on the destroying thread for the last light-off. It may not touch
// widgets: it only hands the event on.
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
#include "vextrel/dlpc/light_state.h"
#include "vextrel/dlpc/link_events.h"
#include "vextrel/dlpc/reply_pairing.h"

namespace dlpc {

// Commands that may wait to be written. At about six a second, a 33rd would
// leave five seconds after it was pressed. The light-off command is never
// counted against it: it goes out on the next turn, ahead of all of them.
inline constexpr std::size_t kMaxQueued = 32;
// A written command whose reply frame has not come within this long is given
// up and reported once. The board answers within a few milliseconds.
inline constexpr std::chrono::milliseconds kReplyWait{2000};
// After a command is given up, the next ordinary command waits this long, so
// that a late reply is not taken for it (reply_pairing.h).
inline constexpr std::chrono::milliseconds kLateReplySettle{1000};
// How long the light-off written before a port is let go waits for its reply.
inline constexpr std::chrono::milliseconds kLightOffBeforeCloseWait{1000};

// The link's waits; tests shorten them.
struct LinkTimes {
  std::chrono::milliseconds reply_wait = kReplyWait;
  std::chrono::milliseconds late_reply_settle = kLateReplySettle;
  std::chrono::milliseconds light_off_before_close_wait = kLightOffBeforeCloseWait;
};

class DLPC485 {
 public:
  using Callback = std::function<void(const LinkEvent&)>;

  // Starts the worker. `opener` opens ports (tests pass a fake), `has_serial`
  // says whether serial support exists in this build.
  explicit DLPC485(Callback on_event, serial::PortOpener opener = serial::open_port,
                   bool has_serial = serial::HAS_SERIAL, LinkTimes times = {});
  // Stops the worker and releases the port.
  ~DLPC485();
  DLPC485(const DLPC485&) = delete;
  DLPC485& operator=(const DLPC485&) = delete;

  // The machine's ports as (device name, label) pairs, labelled by
  // serial::port_labels (description without "(COMn)", location or serial
  // number for duplicates), running injector simulators left out. Empty
  // without serial support.
  static std::vector<std::pair<std::string, std::string>> list_ports_info(
      const serial::PortLister& lister = serial::list_ports, bool has_serial = serial::HAS_SERIAL);

  // Sets the wanted connection (parity upper-cased); the worker acts on it
  // within one turn. Connections are compared field by field: any change
  // while a port is open reopens it.
  void open(const std::string& port, long long baud = DEFAULT_BAUD, long long bytesize = 8,
            const std::string& parity = "N", long long stopbits = 1);
  // Clears the wanted connection; the worker closes the port on its next turn
  // (after a light-off, while the light may be on). Queued commands stay
  // queued (a lost port keeps them too, light-on commands aside): they are
  // written after the next successful open unless discarded.
  void close();
  // Drops the commands not yet written, a waiting light-off aside; returns
  // how many. For a user who disconnects on purpose: a queued "开光机" must
  // not reach whatever board is connected next.
  std::size_t discard_queued();
  // Commands waiting to be written.
  std::size_t queued() const;
  // Whether a port is open now.
  bool is_connected() const;
  // Frames `cmd` and queues it for the worker; returns the number its events
  // will carry (Sent, Received::answers, NoReply). `reply_wait`: how long it
  // waits for its reply once written, where it is not the link's own wait.
  // Refused with a status text, and nothing returned, when no port is open or
  // the open one is being let go, the command cannot be framed, or
  // kMaxQueued wait already (never for the light-off).
  std::optional<std::uint64_t> send(
      const std::string& cmd, std::optional<std::chrono::milliseconds> reply_wait = std::nullopt);
  // Turns the worker has finished. Once it has grown by two after a call,
  // the worker has acted on that call (tests wait on it to see that nothing
  // happened, such as no reconnection).
  std::uint64_t turns() const;

 private:
  struct Queued {
    std::string cmd;
    std::vector<std::uint8_t> frame;
    std::uint64_t id = 0;
    std::optional<std::chrono::milliseconds> reply_wait{};
  };
  // The light-off written before a port is let go.
  struct Closing {
    std::uint64_t id = 0;
    std::chrono::steady_clock::time_point deadline;
    bool settled = false;  // answered or given up
  };

  void _turn();
  // Whether the port has to wait for a light-off before it goes; arranges
  // that light-off on the first call.
  bool _light_off_first();
  // One exchange on the open port: at most one write (the light-off first;
  // an ordinary command only when `ordinary` and the line is free), one
  // read, the replies paired and the overdue commands given up.
  void _exchange(bool ordinary);
  void _drop_port();
  void _lost();
  // Takes the light-on commands out of the queue; returns how many.
  std::size_t _drop_queued_light_on();

  Callback on_event;
  serial::PortOpener opener_;
  bool has_serial_;
  LinkTimes times_;

  mutable std::mutex _lock;                 // guards _target
  std::optional<serial::Settings> _target;  // what the caller wants

  mutable std::mutex q_lock_;        // guards q, light_off_ and next_id_
  std::deque<Queued> q;              // commands waiting to be written
  std::optional<Queued> light_off_;  // a light-off waiting to be written
  std::uint64_t next_id_ = 1;

  // Worker thread only (and the destructor's, once the worker has stopped).
  std::optional<serial::Settings> _open_key;
  std::unique_ptr<serial::Port> ser;
  FrameParser parser;
  ReplyPairing pairing_;
  LightState light_;
  std::optional<Closing> closing_;

  std::atomic<bool> connected_{false};
  serial::WorkerLoop worker_;  // last: stops before any member above goes
};

}  // namespace dlpc
