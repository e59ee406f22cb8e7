// Pixels for an X11 visual: where a colour channel's bits sit in a pixel
// value, and an image of the visual's layout with a pixel buffer of its own.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>

namespace tk {

struct Channel {
  int shift = 0;
  int bits = 0;
  explicit Channel(unsigned long mask) {
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++shift;
    }
    while (mask & 1) {
      mask >>= 1;
      ++bits;
    }
  }
  unsigned long place(std::uint8_t v) const {
    if (bits == 0) return 0;
    const unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(v) << (bits - 8)
                                           : static_cast<unsigned long>(v) >> (8 - bits);
    return scaled << shift;
  }
};

// A w x h image in the visual's layout whose pixels (not yet set) it owns:
// XDestroyImage frees both. Null when there is no memory for it.
inline XImage* new_pixel_image(Display* display, Visual* visual, int depth, int w, int h) {
  XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
  if (!image) return nullptr;
  image->data = static_cast<char*>(
      std::malloc(static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(h)));
  if (!image->data) {
    XDestroyImage(image);
    return nullptr;
  }
  return image;
}

}  // namespace tk
