// A client's connection to a Wayland compositor, read on the calling thread
// with bounded waits: a compositor that stops answering is given up on after
// a few seconds, so that a hung session cannot freeze the dashboard.
#pragma once

#include <functional>
#include <string>

#include "vextrel/display/quiet_descriptor.h"

struct wl_display;

namespace display {

class WaylandConnection {
 public:
  // Connects to `name` ("" for $WAYLAND_DISPLAY); ok() tells whether it did.
  explicit WaylandConnection(const std::string& name);
  ~WaylandConnection();
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  bool ok() const;
  wl_display* get() const { return display_; }
  int fd() const;

  // Sends what is queued and runs listeners until the compositor has
  // answered everything sent before; false on a timeout or a broken
  // connection.
  bool roundtrip();
  // Runs listeners until `ready` holds; false on a timeout or a broken
  // connection.
  bool wait_for(const std::function<bool()>& ready);
  // Sends what is queued, reads what arrives within `timeout_ms` and runs
  // the listeners. Never blocks longer.
  void read_available(int timeout_ms);

  // For a watcher of fd(): true when the compositor is gone. The descriptor
  // is then silenced, and this is told once.
  bool take_loss();

 private:
  wl_display* display_;
  // A compositor that let one answer time out gets a short wait only, until
  // it answers again: a hung one must not cost seconds on every call.
  bool stalled_ = false;
  bool loss_told_ = false;
  QuietDescriptor quiet_;
};

}  // namespace display
