// Full-screen pattern windows: borderless, black, topmost windows over one
// display that draw a solid colour, a checkerboard, a grid or an image 1:1
// inside a centred test area. At most one is open; a new projection replaces
// the old one; Escape or an auto-close timer closes it.
//
// UI thread only. show_pattern and show_pattern_image open their window and
// return at once; the window then lives on the event loop until it closes.
// They never wait inside the caller's event handling: an engineer clicks
// through patterns hundreds of times, and a wait per projection would nest
// one event loop per click. A caller that must wait for the window (the
// console pattern mode) waits on the returned window itself.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "support/tk/tk.h"
#include "vextrel/config/config.h"
#include "vextrel/patterns/pattern_names.h"

namespace patterns {

inline constexpr int CHECKER_CELL = 40;
inline constexpr int GRID_PITCH = 20;

// (x0, y0, aw, ah) of a display rectangle.
struct Box {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const Box&) const = default;
};

// The test area in a w x h window: "full", or "WxH" centred (floor halving,
// negative when the area is larger); an unreadable area text gives 640 x 360.
Box _area_box(std::string_view area, int w, int h);

// Why an image file cannot be shown: one short line for the person at the
// bench, such as "图片不完整(文件被截断)".
struct Unshowable {
  std::string reason;
};

// A Tk photo image of the file at its own size, or why it cannot be shown.
std::variant<std::string, Unshowable> load_image_raw(tk::Interp& interp,
                                                     const std::filesystem::path& path);

// Why the file cannot be shown, or nothing when it can: the file is decoded
// in full (a file cut short fails only at its end) and the pixels dropped.
std::optional<Unshowable> check_image(tk::Interp& interp, const std::filesystem::path& path);

class PatternWindows {
 public:
  explicit PatternWindows(tk::Interp& interp);
  ~PatternWindows();
  PatternWindows(const PatternWindows&) = delete;
  PatternWindows& operator=(const PatternWindows&) = delete;

  void close_all();
  // Projects `kind` (a PATTERN_NAMES key or a "#RRGGBB" colour) over `rect`,
  // replacing any open projection; returns the new window's path.
  std::string show_pattern(const std::string& parent, Box rect, const std::string& kind,
                           int auto_close = 0,
                           const std::string& area = std::string(config::DEFAULT_AREA));
  // The same with an image file shown 1:1 in the centre of the area. The
  // file is decoded before any window opens: one that cannot be shown opens
  // none (a black full screen on a light engine looks like a dead light
  // source), closes the projection that was open, and returns why.
  std::variant<std::string, Unshowable> show_pattern_image(
      const std::string& parent, Box rect, const std::filesystem::path& path, int auto_close = 0,
      const std::string& area = std::string(config::DEFAULT_AREA));

  // The open pattern windows (Tk path names); at most one after a projection
  // has begun.
  const std::vector<std::string>& open_windows() const { return _OPEN; }
  // The canvas of an open window ("<window>.c").
  static std::string canvas_of(const std::string& window) { return window + ".c"; }

  // Opens and registers a window with its canvas; returns (window, canvas).
  std::pair<std::string, std::string> _open_fullscreen(const std::string& parent, Box rect,
                                                       int auto_close = 0);

 private:
  struct Window;
  std::string show(const std::string& parent, Box rect, int auto_close,
                   std::function<void(Window&)> prepare, std::function<void(Window&)> redraw);
  void close(const std::string& window);
  void forget(const std::string& window);
  void draw_kind(Window& win, const std::string& kind, const std::string& area);
  void draw_image(Window& win, const std::string& area);

  tk::Interp& interp_;
  std::vector<std::string> _OPEN;
  std::map<std::string, std::unique_ptr<Window>> windows_;
  std::vector<std::unique_ptr<Window>> closed_;  // freed once their handlers have returned
  tk::Timer reaper_;
};

}  // namespace patterns
