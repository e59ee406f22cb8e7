// Decoding image files to 8-bit RGB for the pattern windows: PNG through
// libspng and JPEG through libjpeg-turbo where the build found them (stb_image
// otherwise), BMP and GIF through stb_image, WebP through libwebp. Alpha is
// dropped (not blended), palettes are expanded. Built only with the optional
// decoder.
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

// The decoded image, or why it cannot be shown: one short line for the
// person at the bench (the caller prints it after the file's path), such as
// "图片不完整(文件被截断)" or "图片过大(60000x60000, 最多 1 亿像素)". The
// format comes from the file's signature bytes, not its name; a file cut
// short is refused rather than shown part black.
std::variant<RgbImage, std::string> decode_image_file(const std::filesystem::path& path);

}  // namespace patterns
