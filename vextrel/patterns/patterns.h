// Full-screen pattern windows: borderless, black, topmost windows over one
// display that draw a solid colour, a checkerboard, a grid or an image 1:1
// inside a centred test area. At most one is open; a new projection replaces
// the old one; Escape or an auto-close timer closes it.
//
// UI thread only. show_pattern and show_pattern_image return when their
// window has closed, serving every other event meanwhile (Tk's nested wait).
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
// negative when the area is larger); an unreadable spec gives 640 x 360.
Box _area_box(std::string_view spec, int w, int h);

// A Tk photo image of the file at its own size, or nothing (with the reason
// on standard error) when it cannot be read.
std::optional<std::string> load_image_raw(tk::Interp& interp, const std::filesystem::path& path);

class PatternWindows {
 public:
  explicit PatternWindows(tk::Interp& interp);
  ~PatternWindows();
  PatternWindows(const PatternWindows&) = delete;
  PatternWindows& operator=(const PatternWindows&) = delete;

  void close_all();
  // Projects `kind` (a PATTERN_NAMES key or a "#RRGGBB" colour) over `rect`
  // and returns when the window has closed.
  void show_pattern(const std::string& parent, Box rect, const std::string& kind,
                    int auto_close = 0,
                    const std::string& area = std::string(config::DEFAULT_AREA));
  // The same with an image file shown 1:1 in the centre of the area.
  void show_pattern_image(const std::string& parent, Box rect, const std::filesystem::path& path,
                          int auto_close = 0,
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
  void show(const std::string& parent, Box rect, int auto_close,
            std::function<void(Window&)> redraw);
  void close(const std::string& window);
  void forget(const std::string& window);
  void draw_kind(Window& win, const std::string& kind, const std::string& area);
  void draw_image(Window& win, const std::filesystem::path& path, const std::string& area);

  tk::Interp& interp_;
  std::vector<std::string> _OPEN;
  std::map<std::string, std::unique_ptr<Window>> windows_;
  std::vector<std::unique_ptr<Window>> closed_;  // freed once their handlers have returned
  tk::Timer reaper_;
};

}  // namespace patterns
