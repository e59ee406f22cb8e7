// Being told by Windows that the bench changed: WM_DISPLAYCHANGE (a mode
// switched by anyone, a display added or removed) and WM_DEVICECHANGE for
// monitors and COM ports (a USB-RS485 adapter plugged or pulled). Windows
// broadcasts these to top-level windows, and tells of device interfaces only
// windows that registered for them; a hidden top-level window of our own
// receives both, and Tk's event loop, which dispatches every message of the
// thread, delivers them. The handlers run on the UI thread.
//
// Elsewhere nothing is told here: X11 and udev tell through descriptors
// (the display platform's and serial::PortWatch's).
#pragma once

#include <functional>
#include <memory>

namespace kit {

class DesktopEvents {
 public:
  struct Handlers {
    std::function<void()> displays_changed;
    std::function<void()> ports_changed;
  };

  explicit DesktopEvents(Handlers handlers);
  ~DesktopEvents();
  DesktopEvents(const DesktopEvents&) = delete;
  DesktopEvents& operator=(const DesktopEvents&) = delete;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace kit
