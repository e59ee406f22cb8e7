// Compiled with `patterns` renamed (see tests/CMakeLists.txt): the decoder's
// types here are the libdeflate build's own.
#include "tests/patterns/png_over_libdeflate.h"

#include <utility>
#include <variant>

#include "vextrel/patterns/png_decode.h"

namespace png_over_libdeflate {

Decoded decode(const std::uint8_t* png, std::size_t size, bool bgrx) {
  auto decoded = patterns::decode_png_memory(
      {png, size}, bgrx ? patterns::PixelLayout::kBgrx : patterns::PixelLayout::kRgb);
  Decoded out;
  if (auto* img = std::get_if<patterns::DecodedImage>(&decoded)) {
    out.pixels = std::move(img->pixels);
    out.width = img->width;
    out.height = img->height;
  } else {
    out.refusal = std::get<std::string>(decoded);
  }
  return out;
}

}  // namespace png_over_libdeflate
