// Decoding image files to 8-bit RGB for the pattern windows: JPEG, BMP, PNG
// and GIF through stb_image, WebP through libwebp. Alpha is dropped (not
// blended), palettes are expanded. Built only with the optional decoder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace patterns {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // rows top to bottom, 3 bytes per pixel
};

// Images above this many pixels are refused before any pixel memory is
// allocated (a corrupt or hostile header can claim gigapixels).
inline constexpr long long kMaxPixels = 100'000'000;

// The decoded image, or the reason it could not be read.
std::variant<RgbImage, std::string> decode_image_file(const std::filesystem::path& path);

}  // namespace patterns
