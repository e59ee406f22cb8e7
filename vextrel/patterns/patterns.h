// Full-screen pattern windows: borderless, black, topmost windows over one
// display that draw a solid colour, a checkerboard, a grid or an image 1:1
// inside a centred test area. At most one is open; a new projection replaces
// the old one; Escape or an auto-close timer closes it.
//
// What a window shows is decided here as a scene (fills and one picture on
// black, pattern_scene and image_scene); the window paints it itself
// (tk::PaintedWindow), straight onto the screen on every exposure. A 4K
// frame then costs one pass over its pixels, not a canvas's screen-sized
// off-screen copy per redraw.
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

#include "support/tk/painted_window.h"
#include "support/tk/tk.h"
#include "vextrel/config/config.h"
#include "vextrel/patterns/pattern_names.h"

namespace patterns {

inline constexpr int CHECKER_CELL = 40;
inline constexpr int GRID_PITCH = 20;

// (x0, y0, aw, ah) of a display rectangle: the painted windows' rectangle.
using Box = tk::Rect;

// The test area in a w x h window: "full", or "WxH" centred (floor halving,
// negative when the area is larger); an unreadable area text gives 640 x 360.
Box _area_box(std::string_view area, int w, int h);

// Why an image file cannot be shown: one short line for the person at the
// bench, such as "图片不完整(文件被截断)".
struct Unshowable {
  std::string reason;
};

// The file's pixels at its own size in the screen's layout, or why it
// cannot be shown.
using LoadedPicture = std::variant<std::shared_ptr<const tk::Picture>, Unshowable>;

// The file decoded without Tk, on any thread, where the build decodes its
// format itself; nothing where not (then only Tk's loader can read it).
std::optional<LoadedPicture> decode_picture(const std::filesystem::path& path);

// The file decoded by whichever loader the build has.
LoadedPicture load_picture(tk::Interp& interp, const std::filesystem::path& path);

// Why the file cannot be shown, or nothing when it can: the file is decoded
// in full (a file cut short fails only at its end) and the pixels dropped.
std::optional<Unshowable> check_image(tk::Interp& interp, const std::filesystem::path& path);

// What a w x h pattern window shows for `kind` (a PATTERN_NAMES key or a
// "#RRGGBB" colour; anything else is plain black) in `area`: Checker's
// white cells of CHECKER_CELL pixels from the area's top-left corner, the
// last ones running past its edge; Grid's 1-pixel lines every GRID_PITCH
// pixels from that corner, each as long as the area. Both are tilings, so
// that a 4K frame costs one pass over its pixels.
tk::Scene pattern_scene(const std::string& kind, const std::string& area, int w, int h);
// The same with `picture` centred 1:1 in the area and only its part inside
// the area shown.
tk::Scene image_scene(std::shared_ptr<const tk::Picture> picture, const std::string& area, int w,
                      int h);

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
  // The same with a picture already loaded (decoded on another thread while
  // Tk started, say).
  std::variant<std::string, Unshowable> show_pattern_picture(
      const std::string& parent, Box rect, LoadedPicture loaded, int auto_close = 0,
      const std::string& area = std::string(config::DEFAULT_AREA));

  // The open pattern windows (Tk path names); at most one after a projection
  // has begun.
  const std::vector<std::string>& open_windows() const { return _OPEN; }

  // What an open window shows now (empty for a window that is not open).
  tk::Scene scene(const std::string& window) const;

  // Opens and registers a window; returns its path.
  std::string _open_fullscreen(const std::string& parent, Box rect, int auto_close = 0);

 private:
  struct Window;
  std::string show(const std::string& parent, Box rect, int auto_close,
                   tk::PaintedWindow::SceneFor scene_for);
  void close(const std::string& window);
  void forget(const std::string& window);

  tk::Interp& interp_;
  std::vector<std::string> _OPEN;
  std::map<std::string, std::unique_ptr<Window>> windows_;
  std::vector<std::unique_ptr<Window>> closed_;  // freed once their handlers have returned
  tk::Timer reaper_;
};

}  // namespace patterns
