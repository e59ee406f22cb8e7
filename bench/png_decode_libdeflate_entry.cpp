// The pattern windows' PNG decoder built over libdeflate instead of ISA-L,
// for the comparison: compiled with its namespace renamed, so that both
// builds of it link into one bench.
#include "bench/png_decode_libdeflate_entry.h"

#include "vextrel/patterns/png_decode.h"

namespace png_bench {

std::size_t decode_over_libdeflate(const std::uint8_t* png, std::size_t size, bool bgrx) {
  auto decoded = patterns::decode_png_memory(
      {png, size}, bgrx ? patterns::PixelLayout::kBgrx : patterns::PixelLayout::kRgb);
  if (const auto* img = std::get_if<patterns::DecodedImage>(&decoded)) return img->pixels.size();
  return 0;
}

}  // namespace png_bench
