#include "vextrel/patterns/patterns.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <climits>

#include "support/text/text.h"
#include "vextrel/patterns/image_decode.h"

namespace patterns {

namespace {

constexpr int kFirstRedrawMs = 50;

int floor_half(int n) {
  return n >= 0 ? n / 2 : -((-n + 1) / 2);
}

// Whole numbers of an area text; sizes beyond an int are not sizes.
std::optional<int> read_int(std::string_view t) {
  const auto n = support::parse_decimal(t);
  if (!n || *n < INT_MIN || *n > INT_MAX) return std::nullopt;
  return static_cast<int>(*n);
}

std::string num(int n) {
  return std::to_string(n);
}

}  // namespace

Box _area_box(std::string_view area, int w, int h) {
  if (area == "full") return {0, 0, w, h};
  std::string lower(area);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  int aw = config::PAT_W;
  int ah = config::PAT_H;
  const std::size_t x = lower.find('x');
  if (x != std::string::npos) {
    const auto pw = read_int(std::string_view(lower).substr(0, x));
    const auto ph = read_int(std::string_view(lower).substr(x + 1));
    // Absurd sizes would only flood the canvas: treat them as unreadable.
    if (pw && ph && *pw >= 0 && *ph >= 0 && *pw <= 100000 && *ph <= 100000) {
      aw = *pw;
      ah = *ph;
    }
  }
  return {floor_half(w - aw), floor_half(h - ah), aw, ah};
}

std::variant<std::string, Unshowable> load_image_raw(tk::Interp& interp,
                                                     const std::filesystem::path& path) {
  if (config::HAS_IMAGE_DECODER) {
    auto decoded = decode_image_file(path);
    if (auto* error = std::get_if<std::string>(&decoded)) return Unshowable{std::move(*error)};
    const RgbImage& img = std::get<RgbImage>(decoded);
    return interp.photo_from_rgb(img.width, img.height, img.rgb);
  }
  // Tk's own loader: PNG and GIF.
  try {
    return interp.call({"image", "create", "photo", "-file", path.string()});
  } catch (const tk::TkError& e) {
    return Unshowable{e.what()};
  }
}

std::optional<Unshowable> check_image(tk::Interp& interp, const std::filesystem::path& path) {
  auto loaded = load_image_raw(interp, path);
  if (auto* unshowable = std::get_if<Unshowable>(&loaded)) return std::move(*unshowable);
  interp.try_call({"image", "delete", std::get<std::string>(loaded)});
  return std::nullopt;
}

struct PatternWindows::Window {
  std::string path;
  std::string canvas;
  Box rect;
  tk::Command on_escape;
  tk::Command on_destroy;
  tk::Command on_configure;
  tk::Timer first_redraw;
  tk::Timer auto_close;
  std::function<void(Window&)> redraw;
  std::string image;  // the photo shown, if any
};

PatternWindows::PatternWindows(tk::Interp& interp) : interp_(interp) {}

PatternWindows::~PatternWindows() {
  close_all();
  closed_.clear();
}

void PatternWindows::forget(const std::string& window) {
  _OPEN.erase(std::remove(_OPEN.begin(), _OPEN.end(), window), _OPEN.end());
  const auto it = windows_.find(window);
  if (it == windows_.end()) return;
  Window& w = *it->second;
  w.first_redraw.cancel();
  w.auto_close.cancel();
  if (!w.image.empty()) interp_.try_call({"image", "delete", w.image});
  // Its Tcl commands may be running right now (Escape, <Destroy>): free them
  // only after the current event has been handled.
  closed_.push_back(std::move(it->second));
  windows_.erase(it);
  reaper_ = interp_.after(0, [this] { closed_.clear(); });
}

void PatternWindows::close(const std::string& window) {
  forget(window);
  interp_.try_call({"destroy", window});
}

void PatternWindows::close_all() {
  const std::vector<std::string> snapshot = _OPEN;
  for (const std::string& w : snapshot)
    close(w);
  _OPEN.clear();
}

std::pair<std::string, std::string> PatternWindows::_open_fullscreen(const std::string& parent,
                                                                     Box rect, int auto_close) {
  auto win = std::make_unique<Window>();
  const std::string base = parent == "." ? "" : parent;
  win->path = base + interp_.unique_name(".vxpattern");
  win->canvas = canvas_of(win->path);
  win->rect = rect;
  const std::string& w = win->path;

  interp_.call({"toplevel", w, "-background", "black"});
  interp_.call({"wm", "overrideredirect", w, "1"});
  // "+-1920" for a display left of the primary one.
  interp_.call({"wm", "geometry", w, fmt::format("{}x{}+{}+{}", rect.w, rect.h, rect.x, rect.y)});
  interp_.try_call({"wm", "attributes", w, "-topmost", "1"});
  interp_.call({"canvas", win->canvas, "-background", "black", "-highlightthickness", "0",
                "-borderwidth", "0"});
  interp_.call({"pack", win->canvas, "-fill", "both", "-expand", "1"});

  win->on_escape = interp_.command([this, w](const auto&) { close(w); });
  interp_.call({"bind", w, "<Escape>", win->on_escape.name()});
  win->on_destroy = interp_.command([this, w](const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == w) forget(w);  // the window itself, not its canvas
  });
  // The command name is ours (no outside text), so this binding script is safe.
  interp_.call({"bind", w, "<Destroy>", win->on_destroy.name() + " %W"});

  _OPEN.push_back(w);
  if (auto_close > 0) {
    win->auto_close = interp_.after(auto_close * 1000, [this, w] {
      if (windows_.count(w)) close(w);
    });
  }
  // An override-redirect window gets no key presses unless it takes the
  // focus by force; Escape would never reach it.
  interp_.try_call({"focus", "-force", w});
  const std::string canvas = win->canvas;
  windows_[w] = std::move(win);
  return {w, canvas};
}

std::string PatternWindows::show(const std::string& parent, Box rect, int auto_close,
                                 std::function<void(Window&)> prepare,
                                 std::function<void(Window&)> redraw) {
  close_all();
  const auto [w, canvas] = _open_fullscreen(parent, rect, auto_close);
  Window& win = *windows_.at(w);
  if (prepare) prepare(win);
  win.redraw = std::move(redraw);
  const auto redraw_now = [this, w = w] {
    const auto it = windows_.find(w);
    if (it != windows_.end() && it->second->redraw) it->second->redraw(*it->second);
  };
  win.on_configure = interp_.command([redraw_now](const auto&) { redraw_now(); });
  interp_.call({"bind", w, "<Configure>", win.on_configure.name()});
  win.first_redraw = interp_.after(kFirstRedrawMs, redraw_now);
  redraw_now();
  return w;
}

namespace {

struct Surface {
  int w;
  int h;
};

// The drawing surface: the canvas's size, or the display's while the window
// is not mapped yet (the canvas then reports 1 x 1).
Surface surface(tk::Interp& interp, const std::string& canvas, Box rect) {
  const auto cw = interp.try_call({"winfo", "width", canvas});
  const auto ch = interp.try_call({"winfo", "height", canvas});
  const int w = cw ? std::atoi(cw->c_str()) : 0;
  const int h = ch ? std::atoi(ch->c_str()) : 0;
  return {std::max(w, rect.w), std::max(h, rect.h)};
}

void rectangle(tk::Interp& interp, const std::string& canvas, int x0, int y0, int x1, int y1,
               const std::string& colour) {
  interp.call({canvas, "create", "rectangle", num(x0), num(y0), num(x1), num(y1), "-fill", colour,
               "-outline", ""});
}

}  // namespace

void PatternWindows::draw_kind(Window& win, const std::string& kind, const std::string& area) {
  interp_.call({win.canvas, "delete", "all"});
  const Surface s = surface(interp_, win.canvas, win.rect);
  const Box a = _area_box(area, s.w, s.h);
  const std::string white = "#FFFFFF";
  if (!kind.empty() && kind[0] == '#') {
    rectangle(interp_, win.canvas, a.x, a.y, a.x + a.w, a.y + a.h, kind);
  } else if (kind == "Red" || kind == "Green" || kind == "Blue") {
    const std::string colour = kind == "Red" ? "#FF0000" : kind == "Green" ? "#00FF00" : "#0000FF";
    rectangle(interp_, win.canvas, a.x, a.y, a.x + a.w, a.y + a.h, colour);
  } else if (kind == "Checker") {
    const int cols = (a.w + CHECKER_CELL - 1) / CHECKER_CELL;
    const int rows = (a.h + CHECKER_CELL - 1) / CHECKER_CELL;
    for (int gy = 0; gy < rows; ++gy) {
      for (int gx = gy % 2; gx < cols; gx += 2) {
        rectangle(interp_, win.canvas, a.x + CHECKER_CELL * gx, a.y + CHECKER_CELL * gy,
                  a.x + CHECKER_CELL * (gx + 1), a.y + CHECKER_CELL * (gy + 1), white);
      }
    }
  } else if (kind == "Grid") {
    for (int k = 0; k <= a.w / GRID_PITCH; ++k) {
      const int x = a.x + GRID_PITCH * k;
      interp_.call({win.canvas, "create", "line", num(x), num(a.y), num(x), num(a.y + a.h), "-fill",
                    white, "-width", "1"});
    }
    for (int k = 0; k <= a.h / GRID_PITCH; ++k) {
      const int y = a.y + GRID_PITCH * k;
      interp_.call({win.canvas, "create", "line", num(a.x), num(y), num(a.x + a.w), num(y), "-fill",
                    white, "-width", "1"});
    }
  }
  // Any other kind draws nothing: the window stays black.
}

void PatternWindows::draw_image(Window& win, const std::string& area) {
  interp_.call({win.canvas, "delete", "all"});
  const Surface s = surface(interp_, win.canvas, win.rect);
  const Box a = _area_box(area, s.w, s.h);
  const int iw = std::atoi(interp_.call({"image", "width", win.image}).c_str());
  const int ih = std::atoi(interp_.call({"image", "height", win.image}).c_str());
  interp_.call({win.canvas, "create", "image", num(a.x + floor_half(a.w - iw)),
                num(a.y + floor_half(a.h - ih)), "-image", win.image, "-anchor", "nw"});
  // Black masks over everything outside the area, 2 pixels past the edges.
  rectangle(interp_, win.canvas, -2, -2, s.w + 2, a.y, "black");
  rectangle(interp_, win.canvas, -2, a.y + a.h, s.w + 2, s.h + 2, "black");
  rectangle(interp_, win.canvas, -2, a.y, a.x, a.y + a.h, "black");
  rectangle(interp_, win.canvas, a.x + a.w, a.y, s.w + 2, a.y + a.h, "black");
}

std::string PatternWindows::show_pattern(const std::string& parent, Box rect,
                                         const std::string& kind, int auto_close,
                                         const std::string& area) {
  return show(parent, rect, auto_close, nullptr,
              [this, kind, area](Window& w) { draw_kind(w, kind, area); });
}

std::variant<std::string, Unshowable> PatternWindows::show_pattern_image(
    const std::string& parent, Box rect, const std::filesystem::path& path, int auto_close,
    const std::string& area) {
  close_all();
  auto loaded = load_image_raw(interp_, path);
  if (auto* unshowable = std::get_if<Unshowable>(&loaded)) return std::move(*unshowable);
  // Decoded once: redraws (every configure event) only place the photo again.
  const auto adopt = [photo = std::get<std::string>(loaded)](Window& w) { w.image = photo; };
  return show(parent, rect, auto_close, adopt, [this, area](Window& w) { draw_image(w, area); });
}

}  // namespace patterns
