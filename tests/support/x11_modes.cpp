/*
 * Opens its own connection to the display, registers a new RandR mode and attaches it to the first
 * output, without switching the screen to it.
 */
#include "tests/support/x11_modes.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fmt/format.h>

#include <cstring>

namespace test_support {

bool add_output_mode(const std::string& display_name, unsigned width, unsigned height,
                     unsigned long dot_clock, unsigned htotal, unsigned vtotal) {
  Display* dpy = XOpenDisplay(display_name.c_str());
  if (dpy == nullptr) return false;
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy));
  bool ok = res != nullptr && res->noutput > 0;
  if (ok) {
    std::string name = fmt::format("{}x{}_test", width, height);
    XRRModeInfo info;
    std::memset(&info, 0, sizeof info);
    info.width = width;
    info.height = height;
    // The refresh rate follows as dotClock / (hTotal * vTotal): 60,000,000 over 1000 x 1000 gives
    // 60 Hz.
    info.dotClock = dot_clock;
    // The sync pulse ends 32 pixels and 4 lines past the visible area, so the totals should be at
    // least that much larger.
    info.hSyncStart = width + 16;
    info.hSyncEnd = width + 32;
    info.hTotal = htotal;
    info.vSyncStart = height + 2;
    info.vSyncEnd = height + 4;
    info.vTotal = vtotal;
    // Only borrowed: the string must outlive XRRCreateMode.
    info.name = name.data();
    info.nameLength = static_cast<unsigned>(name.size());
    const RRMode mode = XRRCreateMode(dpy, DefaultRootWindow(dpy), &info);
    XRRAddOutputMode(dpy, res->outputs[0], mode);
    XSync(dpy, False);
  }
  if (res) XRRFreeScreenResources(res);
  XCloseDisplay(dpy);
  return ok;
}

}  // namespace test_support
