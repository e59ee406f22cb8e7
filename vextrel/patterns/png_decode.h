// PNG decoding for the pattern windows: libdeflate inflates the pixel data
// in one call, and the rows are unfiltered here, four filters of PNG's one
// filter method, with SSE2 for the pixel sizes of RGB and RGBA. Measured on
// 3840x2160 photographs this is several times faster than libpng or libspng
// over zlib, most of all on Paeth-filtered rows, which common encoders
// choose for most rows of a photograph (bench/png_decode_bench.cpp).
#pragma once

#include "vextrel/patterns/image_decode.h"
#include "vextrel/patterns/image_header.h"

#include <string>
#include <variant>

namespace patterns {

// Every colour type and bit depth, interlaced or not, to 8-bit pixels in
// `layout`: alpha dropped (not blended; tRNS not applied), palettes and grey
// expanded, of 16-bit samples the high byte kept, no gamma applied. Chunk
// CRCs and the zlib checksum are checked: a damaged file is refused, never
// shown wrong. `png` is the whole file, signature included.
std::variant<DecodedImage, std::string> decode_png_memory(ImageBytes png, PixelLayout layout);

}  // namespace patterns
