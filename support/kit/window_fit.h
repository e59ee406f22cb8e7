// Where a main window opens and how large it may be: its sizes are given in
// kit units (pixels at 96 dpi), grow with the display's scaling, and are
// clamped to the usable part of the monitor it opens on, so that a 4K panel
// at 200% gets a window as large as a 1080p one at 100%, and a small laptop
// screen gets a window that fits instead of one hanging off its edges.
#pragma once

#include <optional>
#include <string>

#include "support/geometry/geometry.h"

namespace tk {
class Interp;
}

namespace kit {

using support::Rect;
using support::Size;

// The window's client area (what `wm geometry` sets) and its minimum size.
struct WindowFit {
  Rect window;
  Size minimum;
  bool operator==(const WindowFit&) const = default;
};

// The display's scale against a 96-dpi screen, from Tk's scaling (pixels
// per point): 1.0 at 96 dpi, 1.5 at 144, 2.0 at 192.
double display_scale(tk::Interp& interp);

// `wanted` and `minimum` in kit units, scaled by `scale`; both clamped to
// `work` less the `frame` the window manager draws around the client area
// (title bar and borders), and the window centred in `work`.
WindowFit fit_window(const Rect& work, const Size& frame, double scale, Size wanted, Size minimum);

// A point on the desktop, in pixels.
struct Point {
  int x = 0;
  int y = 0;
};

// The usable rectangle of a monitor, less the panels and task bars the
// desktop reserves: the monitor holding `at`, or without it the one a new
// window opens on (under the pointer, else the primary one). Absent when the
// platform cannot tell.
std::optional<Rect> monitor_work_area(tk::Interp& interp, std::optional<Point> at = {});

// `window` moved the least to lie within `area` (its top-left corner kept
// inside when it is larger).
Rect keep_within(const Rect& window, const Rect& area);

// What the window manager adds around a client area at this scale: title
// bar and borders (measured on Windows, a typical title bar on X11, where it
// is only known once a window is mapped).
Size window_frame(double scale);

// Sizes and places the toplevel `window` by fit_window over the monitor's
// work area (the screen when the work area is unknown); returns the fit.
WindowFit fit_toplevel(tk::Interp& interp, const std::string& window, double scale, Size wanted,
                       Size minimum);

}  // namespace kit
