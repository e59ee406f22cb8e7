#include "support/kit/window_fit.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "support/tk/tk.h"

namespace kit {

namespace {

int scaled(int units, double scale) {
  return static_cast<int>(std::lround(units * scale));
}

}  // namespace

double display_scale(tk::Interp& interp) {
  // Tk's scaling is pixels per point; 96 dpi (1.333) is one kit unit per pixel.
  const auto scaling = interp.try_call({"tk", "scaling"});
  const double points = scaling ? std::atof(scaling->c_str()) : 0.0;
  // X11 derives it from the screen's size in whole millimetres: 96 dpi comes
  // back as 96.06. Densities are whole dots per inch.
  return points > 0 ? std::round(points * 72.0) / 96.0 : 1.0;
}

WindowFit fit_window(const Rect& work, const Size& frame, double scale, Size wanted, Size minimum) {
  // Room for the client area once the frame is drawn around it; never less
  // than a sliver, even on a nonsense work area.
  const int room_w = std::max(100, work.width - frame.width);
  const int room_h = std::max(100, work.height - frame.height);
  WindowFit fit;
  fit.window.width = std::clamp(scaled(wanted.width, scale), 1, room_w);
  fit.window.height = std::clamp(scaled(wanted.height, scale), 1, room_h);
  fit.minimum.width = std::clamp(scaled(minimum.width, scale), 1, fit.window.width);
  fit.minimum.height = std::clamp(scaled(minimum.height, scale), 1, fit.window.height);
  // Centred with its frame; the title bar sits above the client area.
  fit.window.x = work.x + std::max(0, (work.width - fit.window.width - frame.width) / 2);
  fit.window.y = work.y + std::max(0, (work.height - fit.window.height - frame.height) / 2);
  return fit;
}

Rect keep_within(const Rect& window, const Rect& area) {
  Rect r = window;
  r.x = std::max(area.x, std::min(r.x, area.x + area.width - r.width));
  r.y = std::max(area.y, std::min(r.y, area.y + area.height - r.height));
  return r;
}

WindowFit fit_toplevel(tk::Interp& interp, const std::string& window, double scale, Size wanted,
                       Size minimum) {
  Rect work;
  if (const auto area = monitor_work_area(interp)) {
    work = *area;
  } else {
    work.width = std::atoi(interp.call({"winfo", "screenwidth", window}).c_str());
    work.height = std::atoi(interp.call({"winfo", "screenheight", window}).c_str());
  }
  const WindowFit fit = fit_window(work, window_frame(scale), scale, wanted, minimum);
  interp.call({"wm", "minsize", window, std::to_string(fit.minimum.width),
               std::to_string(fit.minimum.height)});
  interp.call({"wm", "geometry", window,
               fmt::format("{}x{}+{}+{}", fit.window.width, fit.window.height, fit.window.x,
                           fit.window.y)});
  return fit;
}

}  // namespace kit
