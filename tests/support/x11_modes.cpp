/*
 * Changes the RandR state of an X display's first output through Xlib. Each public function hands
 * a lambda with its requests to change_first_output, which connects, swaps in a counting error
 * handler, fetches the screen resources, runs the lambda and waits for the server before it
 * decides. The error handler and x_errors belong to the whole process, so two of these calls must
 * not run at once on different threads.
 */
#include "tests/support/x11_modes.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fmt/format.h>

#include <cstring>
#include <functional>

namespace test_support {

namespace {

// A refused request is a false answer, not the end of the test program
// (Xlib's default handler exits).
int x_errors = 0;
int count_error(Display*, XErrorEvent*) {
  ++x_errors;
  return 0;
}

// Runs `change` against the first output of the X display on a connection
// of its own; true when the server answered every request without error.
bool change_first_output(const std::string& display_name,
                         const std::function<bool(Display*, XRRScreenResources*)>& change) {
  Display* dpy = XOpenDisplay(display_name.c_str());
  if (dpy == nullptr) return false;
  const XErrorHandler previous = XSetErrorHandler(count_error);
  x_errors = 0;
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy));
  bool ok = res != nullptr && res->noutput > 0 && change(dpy, res);
  // Requests without a reply fail only later, when the server reaches them. XSync waits for that,
  // so a refusal is counted before x_errors is read and while count_error is still installed.
  XSync(dpy, False);
  ok = ok && x_errors == 0;
  if (res) XRRFreeScreenResources(res);
  XCloseDisplay(dpy);
  XSetErrorHandler(previous);
  return ok;
}

}  // namespace

bool add_output_mode(const std::string& display_name, unsigned width, unsigned height,
                     unsigned long dot_clock, unsigned htotal, unsigned vtotal,
                     const std::string& name, unsigned long mode_flags) {
  return change_first_output(display_name, [&](Display* dpy, XRRScreenResources* res) {
    std::string mode_name = name.empty() ? fmt::format("{}x{}_test", width, height) : name;
    XRRModeInfo info;
    std::memset(&info, 0, sizeof info);
    info.width = width;
    info.height = height;
    info.dotClock = dot_clock;
    // The sync pulse starts 16 pixels past the picture: a width of 1920 gives 1936 to 1952, so
    // htotal must be at least 1952 for a consistent line.
    info.hSyncStart = width + 16;
    info.hSyncEnd = width + 32;
    info.hTotal = htotal;
    info.vSyncStart = height + 2;
    info.vSyncEnd = height + 4;
    info.vTotal = vtotal;
    info.modeFlags = mode_flags;
    // The mode info only points at the text, so mode_name must live until XRRCreateMode has sent
    // it.
    info.name = mode_name.data();
    info.nameLength = static_cast<unsigned>(mode_name.size());
    const RRMode mode = XRRCreateMode(dpy, DefaultRootWindow(dpy), &info);
    if (mode == None) return false;
    XRRAddOutputMode(dpy, res->outputs[0], mode);
    return true;
  });
}

bool remove_output_mode(const std::string& display_name, const std::string& name) {
  return change_first_output(display_name, [&](Display* dpy, XRRScreenResources* res) {
    for (int i = 0; i < res->nmode; ++i) {
      const XRRModeInfo& m = res->modes[i];
      if (std::string(m.name, m.nameLength) != name) continue;
      // The output must let go of the mode first, as the server refuses to destroy one that is
      // still in use.
      XRRDeleteOutputMode(dpy, res->outputs[0], m.id);
      XRRDestroyMode(dpy, m.id);
      return true;
    }
    return false;
  });
}

bool set_output_edid(const std::string& display_name, const std::vector<std::uint8_t>& edid) {
  return change_first_output(display_name, [&](Display* dpy, XRRScreenResources* res) {
    // With 8-bit items the item count equals the byte count.
    XRRChangeOutputProperty(dpy, res->outputs[0], XInternAtom(dpy, "EDID", False), XA_INTEGER, 8,
                            PropModeReplace, edid.data(), static_cast<int>(edid.size()));
    return true;
  });
}

bool remove_output_edid(const std::string& display_name) {
  return change_first_output(display_name, [&](Display* dpy, XRRScreenResources* res) {
    XRRDeleteOutputProperty(dpy, res->outputs[0], XInternAtom(dpy, "EDID", False));
    return true;
  });
}

}  // namespace test_support
