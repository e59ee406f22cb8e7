// XWayland inside a headless Weston, for tests of what X clients meet in a
// Wayland session: outputs named XWAYLAND0…, and RandR mode switches the
// server answers without making them. Weston runs as any user (sway refuses
// root) and needs only a runtime folder, given by the caller.
#pragma once

#include <string>

#include "support/process/child_process.h"

namespace test_support {

class XwaylandServer {
 public:
  // Starts Weston with its XWayland module under $XDG_RUNTIME_DIR (which
  // must be set); its log goes to `log_path`. display() is empty when
  // Weston or XWayland could not be started.
  explicit XwaylandServer(const std::string& log_path);
  XwaylandServer(const XwaylandServer&) = delete;
  XwaylandServer& operator=(const XwaylandServer&) = delete;

  // ":N", usable as $DISPLAY. XWayland itself starts with the first client.
  const std::string& display() const { return display_; }

 private:
  support::ChildProcess weston_;
  std::string display_;
};

}  // namespace test_support
