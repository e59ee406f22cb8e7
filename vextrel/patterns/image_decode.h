// Decoding image files to 8-bit RGB (or straight into the 32-bit layout the
// pattern windows put on the screen) for the pattern windows: PNG through
// our row decoder over ISA-L's or libdeflate's inflate (png_decode.h) and
// JPEG through libjpeg-turbo where the build found them (stb_image
// otherwise), BMP and GIF through stb_image, WebP through libwebp. Of an
// animated GIF or WebP the first frame is shown. Alpha is dropped (not
// blended), palettes are expanded. Built whole only with the optional
// decoder; the Windows build has its PNG part alone (over libdeflate), and
// leaves every other format to Tk's loader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace patterns {

// How the decoded pixels lie in memory, rows top to bottom without padding:
// red, green, blue; or blue, green, red and one unused byte (of any value),
// as the screen takes them (tk::Picture).
enum class PixelLayout { kRgb, kBgrx };

struct DecodedImage {
  int width = 0;
  int height = 0;
  PixelLayout layout = PixelLayout::kRgb;
  std::vector<std::uint8_t> pixels;
};

// Images above this many pixels are refused before any pixel memory is
// allocated (a corrupt or hostile header can claim gigapixels).
inline constexpr long long kMaxPixels = 100'000'000;

// Why a file that fits the limits could still not be decoded.
inline constexpr const char* kOutOfMemory = "内存不足, 无法解码图片";

// The decoded image, or why it cannot be shown: one short line for the
// person at the bench (the caller prints it after the file's path), such as
// "图片不完整(文件被截断)" or "图片过大(60000x60000, 最多 1 亿像素)". The
// format comes from the file's signature bytes, not its name; a file cut
// short is refused rather than shown part black.
std::variant<DecodedImage, std::string> decode_image_file(const std::filesystem::path& path,
                                                          PixelLayout layout = PixelLayout::kRgb);

// decode_image_file for the files whose format this build decodes itself;
// nothing for the others, which are left to Tk's loader: none in a build
// without the decoder, all but PNG in the Windows build, whose Tk reads PNG
// 2.5 times slower. A file that cannot be read is left to Tk's loader
// there too, which says why as it always has.
std::optional<std::variant<DecodedImage, std::string>> decode_own_format(
    const std::filesystem::path& path, PixelLayout layout = PixelLayout::kRgb);

}  // namespace patterns
