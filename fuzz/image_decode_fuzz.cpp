// Drives the image decoder over arbitrary bytes, through the file it reads
// like the pattern windows do. Besides the sanitizers, it checks that a
// decoded image has the pixels its size says and stays under the pixel
// limit, and that a refusal says why.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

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

  // Both layouts: the screen's takes other paths through the decoders.
  std::string refusals[2];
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
