// Drives the image decoder over arbitrary bytes, through the file it reads
// like the pattern windows do. Besides the sanitizers, it checks that a
// decoded image has the pixels its size says and stays under the pixel
// limit, that a refusal says why, and that every PNG it shows, libpng reads
// to the same pixels: our unfiltering and expansion held to a reference on
// whatever the fuzzer makes.
#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vextrel/patterns/image_decode.h"
#include "vextrel/patterns/image_header.h"

namespace {

// One file per fuzzing process, removed at exit.
struct InputFile {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("vextrel-image-fuzz-" + std::to_string(::getpid()));
  ~InputFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

// libpng's reading as 8-bit RGB the way the pattern windows show it
// (palettes and grey expanded, alpha and the low byte of 16-bit samples
// dropped), or nothing when libpng refuses the file.
std::optional<std::vector<std::uint8_t>> libpng_rgb(std::span<const std::uint8_t> png) {
  struct Reader {
    std::span<const std::uint8_t> png;
    std::size_t at;
  } reader{png, 0};
  std::vector<std::uint8_t> rgb;
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr,
                                         [](png_structp, png_const_charp) {});
  png_infop info = png_create_info_struct(p);
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    return std::nullopt;
  }
  png_set_read_fn(p, &reader, [](png_structp ps, png_bytep out, png_size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(ps));
    if (r->at + n > r->png.size()) png_error(ps, "cut short");
    std::memcpy(out, r->png.data() + r->at, n);
    r->at += n;
  });
  // Our own limit is the pixel count, checked before; not libpng's sides.
  png_set_user_limits(p, 0x7FFFFFFF, 0x7FFFFFFF);
  png_read_info(p, info);
  png_set_expand(p);
  png_set_strip_16(p);
  png_set_strip_alpha(p);
  png_set_gray_to_rgb(p);
  const int passes = png_set_interlace_handling(p);
  png_read_update_info(p, info);
  const png_uint_32 w = png_get_image_width(p, info);
  const png_uint_32 h = png_get_image_height(p, info);
  rgb.resize(std::size_t{w} * h * 3);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < h; ++y)
      png_read_row(p, rgb.data() + std::size_t{y} * w * 3, nullptr);
  }
  png_read_end(p, nullptr);
  png_destroy_read_struct(&p, &info, nullptr);
  return rgb;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static InputFile input;
  // A header may claim up to the limit, 100 megapixels, which the decoders
  // allocate before finding the data missing: right, but at up to 300 MB a
  // try it would starve the fuzzer. Claims above 4 megapixels (a 25th of the
  // limit) are left to the tests.
  const std::span<const std::uint8_t> bytes(data, size);
  if (const auto format = patterns::sniff_format(bytes)) {
    const patterns::HeaderFacts facts = patterns::probe_header(*format, bytes);
    if (facts.has_size && patterns::above_pixel_limit(facts.width * 25, facts.height)) return -1;
  }

  std::FILE* f = std::fopen(input.path.c_str(), "wb");
  if (!f) std::abort();
  if (std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();

  // Both layouts: the screen's takes other paths through the decoders, and
  // holds the same pixels as blue, green, red and a byte nobody reads.
  std::string refusals[2];
  std::vector<std::uint8_t> rgb;
  for (const auto layout : {patterns::PixelLayout::kRgb, patterns::PixelLayout::kBgrx}) {
    const std::size_t bytes_per_pixel = layout == patterns::PixelLayout::kRgb ? 3 : 4;
    const auto decoded = patterns::decode_image_file(input.path, layout);
    if (const auto* img = std::get_if<patterns::DecodedImage>(&decoded)) {
      if (img->width <= 0 || img->height <= 0) std::abort();
      if (patterns::above_pixel_limit(img->width, img->height)) std::abort();
      if (img->layout != layout) std::abort();
      if (img->pixels.size() !=
          static_cast<std::size_t>(img->width) * img->height * bytes_per_pixel) {
        std::abort();
      }
      if (layout == patterns::PixelLayout::kRgb) {
        rgb = img->pixels;
        if (patterns::sniff_format(bytes) == patterns::ImageFormat::kPng) {
          const auto reference = libpng_rgb(bytes);
          if (!reference || *reference != img->pixels) std::abort();
        }
      } else {
        if (rgb.size() / 3 * 4 != img->pixels.size()) std::abort();
        for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
          if (img->pixels[4 * i] != rgb[3 * i + 2] || img->pixels[4 * i + 1] != rgb[3 * i + 1] ||
              img->pixels[4 * i + 2] != rgb[3 * i]) {
            std::abort();
          }
        }
      }
    } else if (std::get<std::string>(decoded).empty()) {
      std::abort();
    } else {
      refusals[layout == patterns::PixelLayout::kBgrx] = std::get<std::string>(decoded);
    }
  }
  // A file is shown in either layout or refused in both, for the same reason.
  if (refusals[0] != refusals[1]) std::abort();
  return 0;
}
