// Anti-aliased shapes as opaque RGB pixels, for the kit's image elements.
// Tk on X11 draws no anti-aliased shapes of its own, and partly transparent
// photos make redraws slow, so every shape is blended here onto the colour
// it will sit on and handed to Tk as a plain RGB block.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "support/geometry/geometry.h"

namespace kit {

using support::Rgb;

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // rows top to bottom, 3 bytes per pixel
  Rgb at(int x, int y) const;
};

// A rounded rectangle filling a w x h image: corner radii (top-left,
// top-right, bottom-right, bottom-left), a border `border_width` wide inside
// the edge, all blended onto `outside`. Sizes below 1 give an empty image.
Pixels rounded_rect(int w, int h, std::array<double, 4> radii, double border_width, Rgb fill,
                    Rgb border, Rgb outside);

// The same image with its middle row and column repeated `extra_x` and
// `extra_y` more times. Tk tiles the stretchable middle of an image element;
// a one-pixel middle makes every redraw of a large widget tile thousands of
// times, a wide one a handful.
Pixels widen_middle(const Pixels& in, int extra_x, int extra_y);

// The w x h block of `in` whose top-left pixel is (x, y), clipped to `in`.
Pixels crop(const Pixels& in, int x, int y, int w, int h);

// An anti-aliased open polyline (a chevron) of `thickness` on `background`.
Pixels polyline(int w, int h, const std::vector<std::array<double, 2>>& points, double thickness,
                Rgb colour, Rgb background);

}  // namespace kit
