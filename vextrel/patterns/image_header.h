// Reading an image file's own header before any decoder sees it: which
// format the signature bytes name, the size the header claims and whether
// the file ends before the picture's data does. Both decoders fall short on
// exactly these points: stb refuses to report the size of an image above
// its limits (it then calls the file "unknown"), and fills a cut-off BMP or
// GIF with black and shows it.
#pragma once

#include "vextrel/patterns/image_decode.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace patterns {

using ImageBytes = std::span<const std::uint8_t>;

enum class ImageFormat { kPng, kGif, kJpeg, kBmp, kWebp };

// The format's usual short name ("PNG", "WebP", ...) for messages such as
// "PNG 图片数据损坏".
const char* format_name(ImageFormat format);

// The format named by the file's first bytes, or nullopt when none of the
// decoded formats matches. The name of the file is never consulted: bench
// images are often renamed, and a wrong extension must not pick the decoder.
std::optional<ImageFormat> sniff_format(ImageBytes data);

// True when w x h is above kMaxPixels. Header fields are up to 32 bits each,
// so the product is compared by division rather than computed.
bool above_pixel_limit(long long w, long long h);

// What every decoder of the program says of a picture above that limit,
// "图片过大(WxH, 最多 1 亿像素)", and of a file that ends before its
// picture does.
std::string too_large_text(long long w, long long h);
inline constexpr const char* kTruncated = "图片不完整(文件被截断)";

// A file far above what a 100-megapixel image needs is not read at all.
inline constexpr std::uintmax_t kMaxImageFileBytes = 512ULL * 1024 * 1024;

// What a file's own header says.
struct HeaderFacts {
  bool has_size = false;  // width and height were found in the header
  long long width = 0;
  long long height = 0;
  bool truncated = false;  // the file ends before the picture's data does
};

// Reads the header of `data`, which sniff_format named `format`, without
// reading past its end. Only a file that ends too early is flagged: other
// damage is left to the decoder, whose message says what is wrong.
HeaderFacts probe_header(ImageFormat format, ImageBytes data);

}  // namespace patterns
