#include "vextrel/patterns/image_decode.h"

#include <stb_image.h>
#include <webp/decode.h>

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <system_error>

namespace patterns {

namespace {

using Data = std::span<const std::uint8_t>;

// A file far above what a 100-megapixel image needs is not read at all.
constexpr std::uintmax_t kMaxFileBytes = 512ULL * 1024 * 1024;

static_assert(kMaxPixels == 100'000'000, "the too-large message names the limit as 1 亿");
constexpr const char* kTruncated = "图片不完整(文件被截断)";
constexpr const char* kUnsupported = "不支持的图片格式(支持 PNG、GIF、JPEG、BMP、WebP)";

// w x h above the pixel limit, without overflowing on 32-bit header fields.
bool above_limit(long long w, long long h) {
  return w > 0 && h > 0 && w > kMaxPixels / h;
}

std::string too_large(long long w, long long h) {
  return fmt::format("图片过大({}x{}, 最多 1 亿像素)", w, h);
}

std::string unreadable(int err) {
  if (err == 0) return "无法读取文件";
  return fmt::format("无法读取文件: {}", std::generic_category().message(err));
}

// ------------------------------------------------------------ file headers

enum class Format { kPng, kGif, kJpeg, kBmp, kWebp };

const char* format_name(Format f) {
  switch (f) {
    case Format::kPng:
      return "PNG";
    case Format::kGif:
      return "GIF";
    case Format::kJpeg:
      return "JPEG";
    case Format::kBmp:
      return "BMP";
    case Format::kWebp:
      return "WebP";
  }
  return "";
}

bool starts_with(Data d, std::size_t at, const char* magic) {
  const std::size_t n = std::strlen(magic);
  return at <= d.size() && n <= d.size() - at && std::memcmp(d.data() + at, magic, n) == 0;
}

// The format by its signature bytes, whatever the file's name says.
std::optional<Format> sniff(Data d) {
  if (starts_with(d, 0, "\x89PNG\r\n\x1a\n")) return Format::kPng;
  if (starts_with(d, 0, "GIF87a") || starts_with(d, 0, "GIF89a")) return Format::kGif;
  if (starts_with(d, 0, "\xFF\xD8")) return Format::kJpeg;
  if (starts_with(d, 0, "BM")) return Format::kBmp;
  if (starts_with(d, 0, "RIFF") && starts_with(d, 8, "WEBP")) return Format::kWebp;
  return std::nullopt;
}

// Callers check that the bytes are there.
unsigned be16(Data d, std::size_t at) {
  return (unsigned{d[at]} << 8) | d[at + 1];
}
std::uint32_t be32(Data d, std::size_t at) {
  return (std::uint32_t{be16(d, at)} << 16) | be16(d, at + 2);
}
unsigned le16(Data d, std::size_t at) {
  return d[at] | (unsigned{d[at + 1]} << 8);
}
std::uint32_t le24(Data d, std::size_t at) {
  return le16(d, at) | (std::uint32_t{d[at + 2]} << 16);
}
std::uint32_t le32(Data d, std::size_t at) {
  return le16(d, at) | (std::uint32_t{le16(d, at + 2)} << 16);
}

// What a file's own header says, read before any decoder runs: stb refuses
// to report the size of an image above its limits (it then calls the file
// "unknown"), and stb fills a cut-off BMP or GIF with black and shows it.
struct HeaderFacts {
  bool has_size = false;
  long long width = 0;
  long long height = 0;
  bool truncated = false;  // the file ends before the picture's data does
};

HeaderFacts cut_short() {
  HeaderFacts f;
  f.truncated = true;
  return f;
}

// IHDR is always the first chunk; IEND closes the file after the pixel data.
HeaderFacts probe_png(Data d) {
  if (d.size() < 24) return cut_short();
  HeaderFacts f;
  if (!starts_with(d, 12, "IHDR")) return f;  // not a PNG after all; stb says why
  f.has_size = true;
  f.width = be32(d, 16);
  f.height = be32(d, 20);
  for (std::uint64_t pos = 8; pos + 8 <= d.size(); pos += 12ULL + be32(d, pos)) {
    if (starts_with(d, pos + 4, "IEND")) return f;
  }
  f.truncated = true;
  return f;
}

// Skips GIF data sub-blocks (a length byte, then that many bytes) up to the
// empty one; false when the file ends first.
bool skip_gif_sub_blocks(Data d, std::size_t& pos) {
  while (pos < d.size()) {
    const std::size_t n = d[pos++];
    if (n == 0) return true;
    pos += n;
  }
  return false;
}

// The logical screen is the size shown. Only the first frame is shown, so
// the file is whole when that frame's data is.
HeaderFacts probe_gif(Data d) {
  if (d.size() < 13) return cut_short();
  HeaderFacts f;
  f.has_size = true;
  f.width = le16(d, 6);
  f.height = le16(d, 8);
  const auto palette = [](std::uint8_t flags) -> std::size_t {
    return (flags & 0x80) ? 3U << ((flags & 7) + 1) : 0U;
  };
  std::size_t pos = 13 + palette(d[10]);
  while (pos < d.size()) {
    if (d[pos] == 0x21) {  // extension: label, then sub-blocks
      pos += 2;
      if (!skip_gif_sub_blocks(d, pos)) break;
    } else if (d[pos] == 0x2C) {  // image descriptor, palette, LZW code size, data
      if (pos + 10 > d.size()) break;
      pos += 10 + palette(d[pos + 9]) + 1;
      if (skip_gif_sub_blocks(d, pos)) return f;
      break;
    } else {
      return f;  // a trailer before any image, or junk: the decoder says so
    }
  }
  f.truncated = true;
  return f;
}

bool is_jpeg_frame_marker(unsigned m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// The frame header (SOFn) gives the size; the file is whole when the walk
// over its segments and entropy-coded scans reaches the end-of-image marker.
// Segments are skipped by their length, so an embedded thumbnail's markers
// are never mistaken for the image's own.
HeaderFacts probe_jpeg(Data d) {
  HeaderFacts f;
  std::size_t pos = 2;
  while (pos < d.size()) {
    if (d[pos] != 0xFF) return f;  // not at a marker: corrupt, the decoder says so
    while (pos < d.size() && d[pos] == 0xFF)
      ++pos;  // fill bytes
    if (pos >= d.size()) break;
    const unsigned marker = d[pos++];
    if (marker == 0xD9) return f;                                        // end of image
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (pos + 2 > d.size()) break;
    if (is_jpeg_frame_marker(marker)) {
      if (pos + 7 > d.size()) break;
      f.has_size = true;
      f.height = be16(d, pos + 3);
      f.width = be16(d, pos + 5);
    }
    pos += be16(d, pos);
    if (marker == 0xDA) {
      // Scan data runs to the next marker; FF 00 is a data byte and
      // FF D0..D7 are restart markers inside the scan.
      while (pos + 1 < d.size()) {
        if (d[pos] == 0xFF && d[pos + 1] != 0x00 && (d[pos + 1] < 0xD0 || d[pos + 1] > 0xD7)) {
          break;
        }
        pos += d[pos] == 0xFF ? 2 : 1;
      }
      if (pos + 1 >= d.size()) break;
    }
  }
  f.truncated = true;
  return f;
}

// Size from the info header (or the old OS/2 core header); uncompressed
// pixel rows, padded to 4 bytes, must all be in the file.
HeaderFacts probe_bmp(Data d) {
  if (d.size() < 26) return cut_short();
  const std::uint32_t header = le32(d, 14);
  HeaderFacts f;
  unsigned bpp = 0;
  std::uint32_t compression = 0;
  if (header == 12) {
    f.width = le16(d, 18);
    f.height = le16(d, 20);
    bpp = le16(d, 24);
  } else {
    if (d.size() < 34) return cut_short();
    f.width = static_cast<std::int32_t>(le32(d, 18));
    f.height = std::llabs(static_cast<std::int32_t>(le32(d, 22)));  // negative: top-down rows
    bpp = le16(d, 28);
    compression = le32(d, 30);
  }
  f.has_size = true;
  const bool uncompressed = compression == 0 || compression == 3;  // BI_RGB, BI_BITFIELDS
  if (uncompressed && f.width > 0 && f.height > 0 && !above_limit(f.width, f.height)) {
    const long long stride = (f.width * bpp + 31) / 32 * 4;
    f.truncated = le32(d, 10) + stride * f.height > static_cast<long long>(d.size());
  }
  return f;
}

// libwebp reads every header but refuses an extended (VP8X) canvas above
// 2^32 pixels without saying its size; the canvas is read here then.
HeaderFacts probe_webp(Data d) {
  HeaderFacts f;
  f.truncated = le32(d, 4) > d.size() - 8;
  int w = 0;
  int h = 0;
  if (WebPGetInfo(d.data(), d.size(), &w, &h)) {
    f.has_size = true;
    f.width = w;
    f.height = h;
  } else if (starts_with(d, 12, "VP8X") && d.size() >= 30) {
    f.has_size = true;
    f.width = 1LL + le24(d, 24);
    f.height = 1LL + le24(d, 27);
  }
  return f;
}

HeaderFacts probe(Format format, Data d) {
  switch (format) {
    case Format::kPng:
      return probe_png(d);
    case Format::kGif:
      return probe_gif(d);
    case Format::kJpeg:
      return probe_jpeg(d);
    case Format::kBmp:
      return probe_bmp(d);
    case Format::kWebp:
      return probe_webp(d);
  }
  return {};
}

// ------------------------------------------------------------ decoding

std::variant<RgbImage, std::string> decode_webp(Data d) {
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
std::string stb_failure(Format format, const HeaderFacts& facts) {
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

std::variant<RgbImage, std::string> decode_stb(Format format, Data d, const HeaderFacts& facts) {
  const int size = static_cast<int>(d.size());  // the file limit keeps this in range
  int w = 0;
  int h = 0;
  int channels = 0;
  // stb may read the size from another place than the header read above
  // (several frame headers): its own size is held to the limit as well.
  if (stbi_info_from_memory(d.data(), size, &w, &h, &channels) && above_limit(w, h)) {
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
  const auto format = sniff(data);
  if (!format) return std::string(kUnsupported);
  const HeaderFacts facts = probe(*format, data);
  // Too large first: a hostile header usually comes without the data it claims.
  if (facts.has_size && above_limit(facts.width, facts.height)) {
    return too_large(facts.width, facts.height);
  }
  if (facts.truncated) return std::string(kTruncated);
  return *format == Format::kWebp ? decode_webp(data) : decode_stb(*format, data, facts);
}

}  // namespace patterns
