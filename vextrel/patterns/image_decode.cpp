#include "vextrel/patterns/image_decode.h"

#include "vextrel/patterns/image_header.h"

#include <stb_image.h>
#include <webp/decode.h>

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace patterns {

namespace {

// A file far above what a 100-megapixel image needs is not read at all.
constexpr std::uintmax_t kMaxFileBytes = 512ULL * 1024 * 1024;

static_assert(kMaxPixels == 100'000'000, "the too-large message names the limit as 1 亿");
constexpr const char* kTruncated = "图片不完整(文件被截断)";
constexpr const char* kUnsupported = "不支持的图片格式(支持 PNG、GIF、JPEG、BMP、WebP)";

std::string too_large(long long w, long long h) {
  return fmt::format("图片过大({}x{}, 最多 1 亿像素)", w, h);
}

std::string unreadable(int err) {
  if (err == 0) return "无法读取文件";
  return fmt::format("无法读取文件: {}", std::generic_category().message(err));
}

std::variant<RgbImage, std::string> decode_webp(ImageBytes d) {
  int w = 0;
  int h = 0;
  if (!WebPGetInfo(d.data(), d.size(), &w, &h)) return std::string("WebP 图片数据损坏");
  RgbImage img;
  img.width = w;
  img.height = h;
  img.rgb.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  if (!WebPDecodeRGBInto(d.data(), d.size(), img.rgb.data(), img.rgb.size(), w * 3)) {
    return std::string("WebP 图片数据损坏");
  }
  return img;
}

// stb's short failure words, for the refusals that are not damage.
std::string stb_failure(ImageFormat format, const HeaderFacts& facts) {
  const std::string_view reason = stbi_failure_reason() ? stbi_failure_reason() : "";
  if (reason == "outofmem") return "内存不足, 无法解码图片";
  // Under the pixel limit (checked before): stb's own limit on one side.
  if (reason == "too large") {
    return facts.has_size ? fmt::format("图片过大({}x{})", facts.width, facts.height) : "图片过大";
  }
  if (reason == "BMP RLE") return "不支持 RLE 压缩的 BMP";
  if (reason == "BMP JPEG/PNG") return "不支持此压缩方式的 BMP";
  if (reason == "only 8-bit") return "不支持 12 位精度的 JPEG";
  return fmt::format("{} 图片数据损坏", format_name(format));
}

std::variant<RgbImage, std::string> decode_stb(ImageFormat format, ImageBytes d,
                                               const HeaderFacts& facts) {
  const int size = static_cast<int>(d.size());  // the file limit keeps this in range
  int w = 0;
  int h = 0;
  int channels = 0;
  // stb may read the size from another place than probe_header did
  // (several frame headers): its own size is held to the limit as well.
  if (stbi_info_from_memory(d.data(), size, &w, &h, &channels) && above_pixel_limit(w, h)) {
    return too_large(w, h);
  }
  // Asking for three channels drops alpha and expands palettes and grey.
  const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(d.data(), size, &w, &h, &channels, 3), &stbi_image_free);
  if (!pixels) return stb_failure(format, facts);
  RgbImage img;
  img.width = w;
  img.height = h;
  img.rgb.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(w) * h * 3);
  return img;
}

// The whole file, or why it cannot be read.
std::variant<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);  // a hint: a pipe has none
  if (!ec && size > kMaxFileBytes) return std::string("文件过大(超过 512 MB)");
  errno = 0;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      std::fopen(path.string().c_str(), "rb"), &std::fclose);
  if (!file) return unreadable(errno);
  std::vector<std::uint8_t> data;
  if (!ec) data.reserve(static_cast<std::size_t>(size));
  std::array<std::uint8_t, 64 * 1024> chunk{};
  while (const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get())) {
    if (data.size() + n > kMaxFileBytes) return std::string("文件过大(超过 512 MB)");
    data.insert(data.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
  }
  if (std::ferror(file.get())) return unreadable(errno);  // a directory fails here
  return data;
}

}  // namespace

std::variant<RgbImage, std::string> decode_image_file(const std::filesystem::path& path) {
  auto read = read_file(path);
  if (auto* error = std::get_if<std::string>(&read)) return std::move(*error);
  const auto& data = std::get<std::vector<std::uint8_t>>(read);
  if (data.empty()) return std::string("文件为空(0 字节)");
  const auto format = sniff_format(data);
  if (!format) return std::string(kUnsupported);
  const HeaderFacts facts = probe_header(*format, data);
  // Too large first: a hostile header usually comes without the data it claims.
  if (facts.has_size && above_pixel_limit(facts.width, facts.height)) {
    return too_large(facts.width, facts.height);
  }
  if (facts.truncated) return std::string(kTruncated);
  return *format == ImageFormat::kWebp ? decode_webp(data) : decode_stb(*format, data, facts);
}

}  // namespace patterns
