/*
 * Exchanges messages with the compositor on the calling thread, in waits of bounded length.
 * roundtrip() and wait_for() loop over read_available(), which sends, polls and dispatches, so
 * listeners run inside these calls. A timeout marks the connection as stalled and shortens later
 * waits until one succeeds.
 */
#include "vextrel/display/wayland_connection.h"

#include <poll.h>
#include <wayland-client.h>

namespace display {

namespace {

constexpr int kAnswerTimeoutMs = 3000;
constexpr int kStalledTimeoutMs = 100;
constexpr int kStepMs = 50;

void on_sync_done(void* data, wl_callback*, std::uint32_t) {
  *static_cast<bool*>(data) = true;
}
constexpr wl_callback_listener kSyncListener = {on_sync_done};

}  // namespace

WaylandConnection::WaylandConnection(const std::string& name)
    : display_(wl_display_connect(name.empty() ? nullptr : name.c_str())) {}

WaylandConnection::~WaylandConnection() {
  if (display_) wl_display_disconnect(display_);
}

bool WaylandConnection::ok() const {
  return display_ && wl_display_get_error(display_) == 0;
}

int WaylandConnection::fd() const {
  return display_ ? wl_display_get_fd(display_) : -1;
}

bool WaylandConnection::roundtrip() {
  if (!ok()) return false;
  bool done = false;
  wl_callback* callback = wl_display_sync(display_);
  wl_callback_add_listener(callback, &kSyncListener, &done);
  const bool answered = wait_for([&] { return done; });
  // Destroyed after a timeout too: a late answer would otherwise write to the `done` of a call
  // that has returned.
  wl_callback_destroy(callback);
  return answered;
}

bool WaylandConnection::wait_for(const std::function<bool()>& ready) {
  const int timeout_ms = stalled_ ? kStalledTimeoutMs : kAnswerTimeoutMs;
  int waited_ms = 0;
  while (!ready()) {
    if (!ok()) return false;
    if (waited_ms >= timeout_ms) {
      stalled_ = true;
      return false;
    }
    read_available(kStepMs);
    // The wait is counted in steps, not by the clock: 3000 / 50 allows 60 reads, and 100 / 50
    // allows two.
    waited_ms += kStepMs;
  }
  stalled_ = false;
  return true;
}

bool WaylandConnection::take_loss() {
  if (ok() || loss_told_) return false;
  loss_told_ = true;
  quiet_.silence(fd());
  return true;
}

void WaylandConnection::read_available(int timeout_ms) {
  if (!ok()) return;
  // Preparing fails while events are still queued, so those are dispatched first. Once it
  // succeeds, either read_events or cancel_read must follow.
  while (wl_display_prepare_read(display_) != 0)
    wl_display_dispatch_pending(display_);
  wl_display_flush(display_);
  pollfd p{wl_display_get_fd(display_), POLLIN, 0};
  if (poll(&p, 1, timeout_ms) > 0 && (p.revents & POLLIN)) {
    wl_display_read_events(display_);
  } else {
    wl_display_cancel_read(display_);
  }
  wl_display_dispatch_pending(display_);
}

}  // namespace display
