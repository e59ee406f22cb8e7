/*
 * Checks a picture held in memory, then has libpng encode it to a file. The public function owns
 * the row pointers, palette, file and libpng structs, while write_with makes the calls that may
 * fail by longjmp. Success and failure therefore both come back to the same clean-up.
 */
#include "tests/support/png_writer.h"

#include <png.h>

#include <cstdio>

namespace test_image {
namespace {

int png_colour_type(PngPicture::Colour c) {
  switch (c) {
    case PngPicture::Colour::kGrey:
      return PNG_COLOR_TYPE_GRAY;
    case PngPicture::Colour::kRgb:
      return PNG_COLOR_TYPE_RGB;
    case PngPicture::Colour::kRgba:
      return PNG_COLOR_TYPE_RGB_ALPHA;
    case PngPicture::Colour::kPalette:
      return PNG_COLOR_TYPE_PALETTE;
  }
  return PNG_COLOR_TYPE_RGB;
}

// A palette pixel is one index into the palette, so it counts as one sample, like grey.
int channels(PngPicture::Colour c) {
  switch (c) {
    case PngPicture::Colour::kGrey:
    case PngPicture::Colour::kPalette:
      return 1;
    case PngPicture::Colour::kRgb:
      return 3;
    case PngPicture::Colour::kRgba:
      return 4;
  }
  return 3;
}

// libpng reports its errors by longjmp: everything that must be released
// afterwards is made before setjmp and not changed after it.
bool write_with(std::FILE* f, png_structp png, png_infop info, const PngPicture& p,
                std::vector<png_bytep>& rows, std::vector<png_color>& palette) {
  // A libpng error in a call below comes back here with a nonzero value, so it ends as false.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height),
               p.bit_depth, png_colour_type(p.colour),
               p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (p.colour == PngPicture::Colour::kPalette)
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  // No png_set_filter and no png_set_compression_level: libpng's defaults
  // are what this writer is for.
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}

}  // namespace

bool write_png_libpng(const char* out, const PngPicture& p) {
  // For example, 4 pixels of 16-bit RGB take 4 * 3 * 2 = 24 bytes.
  const std::size_t row_bytes = static_cast<std::size_t>(p.width) * channels(p.colour) *
                                static_cast<std::size_t>(p.bit_depth / 8);
  // The exact size match keeps every row pointer made below inside the pixels.
  if (p.width <= 0 || p.height <= 0 || p.pixels.size() != row_bytes * p.height ||
      (p.bit_depth != 8 && p.bit_depth != 16) ||
      (p.colour == PngPicture::Colour::kPalette && (p.palette.empty() || p.palette.size() > 256))) {
    std::fprintf(stderr, "make-test-image: the picture does not fit a PNG\n");
    return false;
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(p.height));
  for (std::size_t y = 0; y < rows.size(); ++y)
    rows[y] = const_cast<png_bytep>(p.pixels.data() + y * row_bytes);  // libpng only reads them
  std::vector<png_color> palette;
  for (const auto& c : p.palette)
    palette.push_back(png_color{c[0], c[1], c[2]});
  // Opening truncates an existing file, so it waits until the picture has passed the checks.
  std::FILE* f = std::fopen(out, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = info && write_with(f, png, info, p, rows, palette);
  png_destroy_write_struct(&png, &info);
  // fclose comes first so that it runs even after a failure; its flush can itself fail, which also
  // makes the result false.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace test_image
