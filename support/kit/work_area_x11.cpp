// The monitor's work area on X11: RandR's monitors (1.5), the one under the
// pointer, trimmed by the window manager's _NET_WORKAREA for the current
// desktop. A short connection of its own: Tk keeps its Display private.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "support/kit/window_fit.h"
#include "support/tk/tk.h"

namespace kit {

namespace {

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

bool contains(const Rect& r, int x, int y) {
  return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

Rect intersect(const Rect& a, const Rect& b) {
  const int x0 = std::max(a.x, b.x);
  const int y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.width, b.x + b.width);
  const int y1 = std::min(a.y + a.height, b.y + b.height);
  if (x1 <= x0 || y1 <= y0) return a;  // a work area elsewhere: keep the monitor
  return {x0, y0, x1 - x0, y1 - y0};
}

// A CARDINAL[] property of the root window (format 32 items are longs).
std::vector<long> cardinals(Display* d, Window root, const char* name) {
  std::vector<long> out;
  const Atom atom = XInternAtom(d, name, True);
  if (atom == None) return out;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, root, atom, 0, 4096, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data && type == XA_CARDINAL && format == 32) {
    const long* values = reinterpret_cast<const long*>(data);
    out.assign(values, values + count);
  }
  if (data) XFree(data);
  return out;
}

}  // namespace

std::optional<Rect> monitor_work_area(tk::Interp& interp, std::optional<Point> at) {
  const auto screen = interp.try_call({"winfo", "screen", "."});
  if (!screen) return std::nullopt;
  std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(screen->c_str()));
  if (!d) return std::nullopt;
  Display* dpy = d.get();
  const Window root = DefaultRootWindow(dpy);

  Rect monitor{0, 0, DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy))};
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (XRRQueryExtension(dpy, &event_base, &error_base) && XRRQueryVersion(dpy, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 5))) {
    Window r = None;
    Window child = None;
    int px = 0;
    int py = 0;
    int wx = 0;
    int wy = 0;
    unsigned mask = 0;
    const bool pointer =
        at ? true : XQueryPointer(dpy, root, &r, &child, &px, &py, &wx, &wy, &mask);
    if (at) {
      px = at->x;
      py = at->y;
    }
    int n = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(dpy, root, True, &n);
    std::optional<Rect> under;
    std::optional<Rect> primary;
    std::optional<Rect> first;
    for (int i = 0; i < n; ++i) {
      const Rect m{monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
      if (m.width <= 0 || m.height <= 0) continue;
      if (!first) first = m;
      if (monitors[i].primary && !primary) primary = m;
      if (pointer && contains(m, px, py) && !under) under = m;
    }
    if (monitors) XRRFreeMonitors(monitors);
    if (under) {
      monitor = *under;
    } else if (primary) {
      monitor = *primary;
    } else if (first) {
      monitor = *first;
    }
  }

  // The window manager's work area spans all monitors of the desktop (one
  // rectangle per virtual desktop): the monitor's share of it is usable.
  const auto area = cardinals(dpy, root, "_NET_WORKAREA");
  if (area.size() >= 4) {
    const auto current = cardinals(dpy, root, "_NET_CURRENT_DESKTOP");
    std::size_t desk = current.empty() ? 0 : static_cast<std::size_t>(current[0]);
    if (4 * desk + 3 >= area.size()) desk = 0;
    const Rect work{static_cast<int>(area[4 * desk]), static_cast<int>(area[4 * desk + 1]),
                    static_cast<int>(area[4 * desk + 2]), static_cast<int>(area[4 * desk + 3])};
    if (work.width > 0 && work.height > 0) monitor = intersect(monitor, work);
  }
  return monitor;
}

Size window_frame(double scale) {
  // A title bar of a usual desktop (GNOME's is 37 px at 100%), no side
  // borders worth counting.
  return {0, static_cast<int>(37 * scale + 0.5)};
}

}  // namespace kit
