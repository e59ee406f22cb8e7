#include "vextrel/patterns/image_header.h"

#ifndef VEXTREL_PNG_ONLY
#include <webp/decode.h>
#endif

#include <fmt/format.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace patterns {

namespace {

bool starts_with(ImageBytes d, std::size_t at, const char* magic) {
  const std::size_t n = std::strlen(magic);
  return at <= d.size() && n <= d.size() - at && std::memcmp(d.data() + at, magic, n) == 0;
}

// Callers check that the bytes are there.
unsigned be16(ImageBytes d, std::size_t at) {
  return (unsigned{d[at]} << 8) | d[at + 1];
}
std::uint32_t be32(ImageBytes d, std::size_t at) {
  return (std::uint32_t{be16(d, at)} << 16) | be16(d, at + 2);
}
unsigned le16(ImageBytes d, std::size_t at) {
  return d[at] | (unsigned{d[at + 1]} << 8);
}
// (Only WebP's canvas is 24-bit, and the build without libwebp probes no WebP.)
[[maybe_unused]] std::uint32_t le24(ImageBytes d, std::size_t at) {
  return le16(d, at) | (std::uint32_t{d[at + 2]} << 16);
}
std::uint32_t le32(ImageBytes d, std::size_t at) {
  return le16(d, at) | (std::uint32_t{le16(d, at + 2)} << 16);
}

HeaderFacts cut_short() {
  HeaderFacts f;
  f.truncated = true;
  return f;
}

// IHDR is always the first chunk; IEND closes the file after the pixel data.
HeaderFacts probe_png(ImageBytes d) {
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
bool skip_gif_sub_blocks(ImageBytes d, std::size_t& pos) {
  while (pos < d.size()) {
    const std::size_t n = d[pos++];
    if (n == 0) return true;
    pos += n;
  }
  return false;
}

// The logical screen is the size shown. Only the first frame is shown, so
// the file is whole when that frame's data is.
HeaderFacts probe_gif(ImageBytes d) {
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
HeaderFacts probe_jpeg(ImageBytes d) {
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
HeaderFacts probe_bmp(ImageBytes d) {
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
  if (uncompressed && f.width > 0 && f.height > 0 && !above_pixel_limit(f.width, f.height)) {
    const long long stride = (f.width * bpp + 31) / 32 * 4;
    f.truncated = le32(d, 10) + stride * f.height > static_cast<long long>(d.size());
  }
  return f;
}

#ifdef VEXTREL_PNG_ONLY
// The build without libwebp (Windows) decodes PNG alone: WebP files go to
// Tk's loader and are never probed here.
HeaderFacts probe_webp(ImageBytes) {
  return {};
}
#else
// libwebp reads every header (an animation's size is its canvas) but
// refuses an extended (VP8X) canvas above 2^32 pixels without saying its
// size; the canvas is read here then. The RIFF size covers every chunk, an
// animation's frames included.
HeaderFacts probe_webp(ImageBytes d) {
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
#endif

}  // namespace

const char* format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::kPng:
      return "PNG";
    case ImageFormat::kGif:
      return "GIF";
    case ImageFormat::kJpeg:
      return "JPEG";
    case ImageFormat::kBmp:
      return "BMP";
    case ImageFormat::kWebp:
      return "WebP";
  }
  return "";
}

// The format by its signature bytes, whatever the file's name says.
std::optional<ImageFormat> sniff_format(ImageBytes d) {
  if (starts_with(d, 0, "\x89PNG\r\n\x1a\n")) return ImageFormat::kPng;
  if (starts_with(d, 0, "GIF87a") || starts_with(d, 0, "GIF89a")) return ImageFormat::kGif;
  if (starts_with(d, 0, "\xFF\xD8")) return ImageFormat::kJpeg;
  if (starts_with(d, 0, "BM")) return ImageFormat::kBmp;
  if (starts_with(d, 0, "RIFF") && starts_with(d, 8, "WEBP")) return ImageFormat::kWebp;
  return std::nullopt;
}

static_assert(kMaxPixels == 100'000'000, "the too-large message names the limit as 1 亿");

std::string too_large_text(long long w, long long h) {
  return fmt::format("图片过大({}x{}, 最多 1 亿像素)", w, h);
}

bool above_pixel_limit(long long w, long long h) {
  return w > 0 && h > 0 && w > kMaxPixels / h;
}

HeaderFacts probe_header(ImageFormat format, ImageBytes d) {
  switch (format) {
    case ImageFormat::kPng:
      return probe_png(d);
    case ImageFormat::kGif:
      return probe_gif(d);
    case ImageFormat::kJpeg:
      return probe_jpeg(d);
    case ImageFormat::kBmp:
      return probe_bmp(d);
    case ImageFormat::kWebp:
      return probe_webp(d);
  }
  return {};
}

}  // namespace patterns
