#include "support/kit/raster.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// Signed distance from (px, py) to a rounded rectangle: negative inside.
double rounded_rect_distance(double px, double py, double x0, double y0, double x1, double y1,
                             double r) {
  const double qx = std::abs(px - (x0 + x1) / 2) - ((x1 - x0) / 2 - r);
  const double qy = std::abs(py - (y0 + y1) / 2) - ((y1 - y0) / 2 - r);
  // Off the corners' squares the nearer straight edge decides alone (the
  // same value the general form gives there); the root only on a corner.
  if (qx <= 0 || qy <= 0) return std::max(qx, qy) - r;
  return std::hypot(qx, qy) - r;
}

// Coverage of a pixel whose centre lies `distance` from an edge.
double coverage(double distance) {
  // An edge through the centre gives 0.5; half a pixel either way reaches 1 or 0.
  return std::clamp(0.5 - distance, 0.0, 1.0);
}

// Weights should sum to 1 to keep brightness; the clamp comes before the narrowing cast, which
// would otherwise wrap.
std::uint8_t mix3(double a, double wa, double b, double wb, double c, double wc) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(a * wa + b * wb + c * wc), 0L, 255L));
}

// No bounds check: callers must keep x and y inside the image.
void put(Pixels& p, int x, int y, Rgb c) {
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                         static_cast<std::size_t>(x)) *
                        3;
  p.rgb[i] = c.r;
  p.rgb[i + 1] = c.g;
  p.rgb[i + 2] = c.b;
}

Pixels blank(int w, int h) {
  Pixels p;
  // Width and height stay 0 here, so the callers' pixel loops do not run.
  if (w < 1 || h < 1) return p;
  p.width = w;
  p.height = h;
  p.rgb.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0);
  return p;
}

}  // namespace

Rgb Pixels::at(int x, int y) const {
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)) *
                        3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

Pixels rounded_rect(int w, int h, std::array<double, 4> radii, double border_width, Rgb fill,
                    Rgb border, Rgb outside) {
  Pixels p = blank(w, h);
  const double half = std::min(w, h) / 2.0;
  for (double& r : radii)
    r = std::clamp(r, 0.0, half);
  for (int y = 0; y < p.height; ++y) {
    const double py = y + 0.5;
    for (int x = 0; x < p.width; ++x) {
      const double px = x + 0.5;
      const bool left = px < w / 2.0;
      const bool top = py < h / 2.0;
      const double r = left ? (top ? radii[0] : radii[3]) : (top ? radii[1] : radii[2]);
      const double outer = coverage(rounded_rect_distance(px, py, 0, 0, w, h, r));
      const double inner =
          border_width > 0
              ? coverage(rounded_rect_distance(px, py, border_width, border_width, w - border_width,
                                               h - border_width, std::max(r - border_width, 0.0)))
              : outer;
      if (inner == 1.0) {  // wholly inside: the fill, as the blend below would give
        put(p, x, y, fill);
        continue;
      }
      const double k_border = std::max(outer - inner, 0.0);
      const double k_fill = inner;
      const double k_out = 1.0 - outer;
      put(p, x, y,
          {mix3(outside.r, k_out, border.r, k_border, fill.r, k_fill),
           mix3(outside.g, k_out, border.g, k_border, fill.g, k_fill),
           mix3(outside.b, k_out, border.b, k_border, fill.b, k_fill)});
    }
  }
  return p;
}

Pixels widen_middle(const Pixels& in, int extra_x, int extra_y) {
  if (in.width < 1 || in.height < 1) return in;
  extra_x = std::max(extra_x, 0);
  extra_y = std::max(extra_y, 0);
  Pixels out = blank(in.width + extra_x, in.height + extra_y);
  const int mx = in.width / 2;
  const int my = in.height / 2;
  // Each output column/row maps back to one source column/row.
  const auto source = [](int o, int mid, int extra) {
    // Width 5 with 3 extra has mid 2, so the source columns run 0 1 2 2 2 2 3 4.
    if (o <= mid) return o;
    if (o <= mid + extra) return mid;
    return o - extra;
  };
  for (int y = 0; y < out.height; ++y) {
    const int sy = source(y, my, extra_y);
    for (int x = 0; x < out.width; ++x)
      put(out, x, y, in.at(source(x, mx, extra_x), sy));
  }
  return out;
}

Pixels crop(const Pixels& in, int x, int y, int w, int h) {
  const int x0 = std::clamp(x, 0, in.width);
  const int y0 = std::clamp(y, 0, in.height);
  // Never below x0, so a block wholly outside gives an empty image. With x = -2 and w = 5, columns
  // 0 to 2 remain.
  const int x1 = std::clamp(x + std::max(w, 0), x0, in.width);
  const int y1 = std::clamp(y + std::max(h, 0), y0, in.height);
  Pixels out = blank(x1 - x0, y1 - y0);
  for (int row = y0; row < y1; ++row)
    for (int col = x0; col < x1; ++col)
      put(out, col - x0, row - y0, in.at(col, row));
  return out;
}

Pixels polyline(int w, int h, const std::vector<std::array<double, 2>>& points, double thickness,
                Rgb colour, Rgb background) {
  Pixels p = blank(w, h);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const double px = x + 0.5;
      const double py = y + 0.5;
      double d = 1e9;
      for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const auto [ax, ay] = points[i];
        const auto [bx, by] = points[i + 1];
        const double vx = bx - ax;
        const double vy = by - ay;
        const double len2 = vx * vx + vy * vy;
        // Clamping to the segment's ends rounds the caps; a repeated point has zero length and is
        // measured as a dot, avoiding division by zero.
        const double t =
            len2 > 0 ? std::clamp(((px - ax) * vx + (py - ay) * vy) / len2, 0.0, 1.0) : 0.0;
        d = std::min(d, std::hypot(px - ax - t * vx, py - ay - t * vy));
      }
      // Using the nearest segment alone keeps joints from blending twice. At thickness 2,
      // distances 0.5, 1 and 1.5 give 1, 0.5 and 0.
      const double a = std::clamp(thickness / 2 + 0.5 - d, 0.0, 1.0);
      put(p, x, y,
          {mix3(colour.r, a, background.r, 1 - a, 0, 0),
           mix3(colour.g, a, background.g, 1 - a, 0, 0),
           mix3(colour.b, a, background.b, 1 - a, 0, 0)});
    }
  }
  return p;
}

}  // namespace kit
