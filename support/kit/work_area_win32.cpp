// The monitor's work area on Windows: the monitor under the cursor, less the
// task bar (rcWork), and the frame a normal overlapped window gets there.
#include <windows.h>

#include "support/kit/window_fit.h"
#include "support/tk/tk.h"

namespace kit {

std::optional<Rect> monitor_work_area(tk::Interp&, std::optional<Point> at) {
  POINT point{};
  if (at) {
    point = {at->x, at->y};
  } else if (!GetCursorPos(&point)) {
    point = {0, 0};  // the primary monitor's corner
  }
  HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
  const RECT& w = info.rcWork;
  return Rect{w.left, w.top, w.right - w.left, w.bottom - w.top};
}

Size window_frame(double) {
  // The process is DPI-aware, so the system metrics are in real pixels.
  RECT r{0, 0, 100, 100};
  if (!AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0)) return {16, 39};
  return {(r.right - r.left) - 100, (r.bottom - r.top) - 100};
}

}  // namespace kit
