// A colour channel of an X11 true-colour visual: where its bits sit in a
// pixel value, and an 8-bit level placed there.
#pragma once

#include <cstdint>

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

}  // namespace tk
