// A picture made small for a preview (the slot dialog's): pure pixel maths,
// any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "support/tk/painted_window.h"

namespace patterns {

// 8-bit RGB rows, top to bottom, no padding.
struct Thumbnail {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// `picture` made small enough to fit in max_w x max_h, its shape kept (each
// side at least one pixel), every pixel the average of the ones it stands
// for, so that fine lines and checkers read as the grey they make rather
// than as a random pick of them. A picture that fits already keeps its size:
// a preview never enlarges. Empty for an empty box, an empty picture or one
// whose pixels do not match its size.
Thumbnail thumbnail_of(const tk::Picture& picture, int max_w, int max_h);

}  // namespace patterns
