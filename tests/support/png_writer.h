// A PNG written through libpng as the common tools write it (ImageMagick,
// GIMP, Pillow and libpng's own default): libpng's default adaptive filtering
// (per row, the filter with the smallest sum of absolute differences, among
// all five for 8- and 16-bit truecolour and grey; none for a palette, as the
// PNG recommendations advise) and zlib's default level.
#pragma once

#include <array>
#include <vector>

namespace test_image {

struct PngPicture {
  enum class Colour { kGrey, kRgb, kRgba, kPalette };
  int width = 0;
  int height = 0;
  Colour colour = Colour::kRgb;
  int bit_depth = 8;        // 8, or 16 for grey and RGB (samples big-endian, as PNG keeps them)
  bool interlaced = false;  // Adam7
  // Rows top to bottom, without padding: width * channels * bit_depth / 8 bytes each.
  std::vector<unsigned char> pixels;
  std::vector<std::array<unsigned char, 3>> palette;  // for kPalette: at most 256 entries
};

// Writes `picture` to `out`; false (and libpng's reason on stderr) when the
// file cannot be written or the picture is not one PNG can hold.
bool write_png_libpng(const char* out, const PngPicture& picture);

}  // namespace test_image
