// A Tk window whose pixels our own code paints: solid fills and one picture
// put 1:1, again whenever part of the window is exposed. For full-screen
// projections, where a canvas would first draw everything into an off-screen
// pixmap the size of the screen (33 MB at 3840x2160, new on every redraw),
// and a photo would hold the picture twice more before it reaches the window.
//
// The window must have an empty -background (a frame or toplevel made with
// `-background ""`): Tk then leaves its area alone and the painter owns every
// pixel of it. On X11 the picture goes out with XPutImage, on Windows with
// SetDIBitsToDevice; the fills are Tk's own XFillRectangles on both.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "support/geometry/geometry.h"
#include "support/tk/tk.h"

namespace tk {

using support::Rect;  // pixels of a window
using support::Rgb;

// The part both rectangles cover (empty when they do not meet).
Rect intersect(Rect a, Rect b);

struct Fill {
  Rect rect;
  Rgb colour;
  bool operator==(const Fill&) const = default;
};

// 32-bit pixels in memory order blue, green, red, unused: what an X server
// with 24-bit true colour takes from a little-endian client as it is, and a
// Windows 32-bit DIB. Rows top to bottom, no padding.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgrx;
};

// The pixels of a Tk photo image (alpha dropped, not blended). Throws
// TkError when there is no such photo.
Picture picture_from_photo(Interp& interp, const std::string& photo);

// A rectangle covered with copies of `tile`, the first with its top-left
// at the rectangle's: a repeating pattern drawn by the X server (or GDI) in
// one pass over the pixels, however many repeats it has.
struct Tiling {
  Rect rect;
  std::shared_ptr<const Picture> tile;
};

// What a window shows: the background everywhere, then the tiling, then
// the fills over them in order, then the picture with its top-left at
// (picture_x, picture_y), showing only its part inside `picture_clip`.
struct Scene {
  Rgb background;
  std::optional<Tiling> tiling;
  std::vector<Fill> fills;
  std::shared_ptr<const Picture> picture;
  int picture_x = 0;
  int picture_y = 0;
  Rect picture_clip;
};

// The colour a scene gives the pixel (x, y): what a painted window shows
// there.
Rgb scene_pixel(const Scene& scene, int x, int y);

// Paints `window` with the scene that `scene_for(width, height)` gives for
// its size, on every exposure, until the window is destroyed or the painter
// goes away. UI thread only.
class PaintedWindow {
 public:
  using SceneFor = std::function<Scene(int width, int height)>;
  PaintedWindow(Interp& interp, const std::string& window, SceneFor scene_for);
  ~PaintedWindow();
  PaintedWindow(const PaintedWindow&) = delete;
  PaintedWindow& operator=(const PaintedWindow&) = delete;

  // The scene for the window's present size (what an exposure paints now).
  Scene scene() const;

  // Whether this display takes a Picture as it is. Where it does not (an X
  // server without 24-bit true colour) the picture is converted pixel by
  // pixel on every exposure: right, only slower.
  bool direct() const;
  // Whether pictures can be shown on this display at all: on X only with a
  // true-colour visual (a colour-mapped one would need a palette chosen for
  // the picture, which no light engine's display has asked for).
  static bool shows_pictures(Interp& interp);

  struct State;  // defined in painted_window.cpp

 private:
  std::unique_ptr<State> state_;
};

}  // namespace tk
