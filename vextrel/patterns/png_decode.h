// PNG decoding for the pattern windows: ISA-L inflates the pixel data as a
// stream (on a thread of its own for pictures of 512x512 and more), or
// libdeflate in one call where ISA-L is not built (Windows), and the rows are
// unfiltered here, four filters of PNG's one filter method, with SSE2 for the
// pixel sizes of RGB, RGBA and their 16-bit forms. Measured on 3840x2160
// photographs this is two to three times faster than libpng or libspng over
// zlib, most of all on Paeth-filtered rows, which common encoders choose for
// most rows of a photograph (bench/png_decode_bench.cpp,
// docs/image-decoding.md).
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
