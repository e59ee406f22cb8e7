// Memory for decoded pixels: reserved without being touched, with a hint
// for huge pages, so that a 4K frame written once from start to end does not
// pay a page fault every 4 KiB.
#pragma once

#include "vextrel/patterns/image_decode.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace patterns {

// Asks for transparent huge pages over the whole pages inside
// [data, data + size); only a hint, nothing changes without them.
void advise_huge_pages(const void* data, std::size_t size);

// Reserves `size` bytes in `v` without touching them; false when the
// memory cannot be had.
bool reserve_untouched(std::vector<std::uint8_t>& v, std::size_t size);

std::size_t bytes_per_pixel(PixelLayout layout);

// Gives `img` its size and room for the pixels in its layout; false when
// out of memory.
bool size_pixels(DecodedImage& img, int w, int h);

}  // namespace patterns
