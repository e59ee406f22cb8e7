#include "vextrel/patterns/image_decode.h"

#include <stb_image.h>
#include <webp/decode.h>

#include <fmt/format.h>

#include <fstream>
#include <memory>

namespace patterns {

namespace {

// A file far above what a 100-megapixel image needs is not read at all.
constexpr std::uintmax_t kMaxFileBytes = 512ULL * 1024 * 1024;

bool is_webp(const std::vector<std::uint8_t>& data) {
  return data.size() >= 12 && std::equal(data.begin(), data.begin() + 4, "RIFF") &&
         std::equal(data.begin() + 8, data.begin() + 12, "WEBP");
}

std::variant<RgbImage, std::string> decode_webp(const std::vector<std::uint8_t>& data) {
  int w = 0;
  int h = 0;
  if (!WebPGetInfo(data.data(), data.size(), &w, &h)) return std::string("WebP 数据无效");
  if (static_cast<long long>(w) * h > kMaxPixels) return fmt::format("图片过大({}x{})", w, h);
  RgbImage img;
  img.width = w;
  img.height = h;
  img.rgb.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  if (!WebPDecodeRGBInto(data.data(), data.size(), img.rgb.data(), img.rgb.size(), w * 3)) {
    return std::string("WebP 解码失败");
  }
  return img;
}

std::variant<RgbImage, std::string> decode_stb(const std::vector<std::uint8_t>& data) {
  const auto* bytes = data.data();
  const int size = static_cast<int>(data.size());
  int w = 0;
  int h = 0;
  int channels = 0;
  if (!stbi_info_from_memory(bytes, size, &w, &h, &channels)) {
    return fmt::format("无法识别的图片: {}", stbi_failure_reason());
  }
  if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxPixels) {
    return fmt::format("图片过大({}x{})", w, h);
  }
  // Asking for three channels drops alpha and expands palettes and grey.
  const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(bytes, size, &w, &h, &channels, 3), &stbi_image_free);
  if (!pixels) return fmt::format("图片解码失败: {}", stbi_failure_reason());
  RgbImage img;
  img.width = w;
  img.height = h;
  img.rgb.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(w) * h * 3);
  return img;
}

}  // namespace

std::variant<RgbImage, std::string> decode_image_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return fmt::format("无法读取 {}: {}", path.string(), ec.message());
  if (size == 0) return std::string("空文件");
  if (size > kMaxFileBytes) return std::string("文件过大");
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size))) {
    return fmt::format("无法读取 {}", path.string());
  }
  // stb's sizes are int: a file near 2 GiB never gets here (limit above).
  return is_webp(data) ? decode_webp(data) : decode_stb(data);
}

}  // namespace patterns
