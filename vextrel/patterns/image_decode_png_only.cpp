// The Windows build's decoder: PNG alone, through the row decoder over
// libdeflate (png_decode.h), straight into the screen's layout. Tk's own PNG
// loader takes 2.5 times as long on a 3840x2160 photograph; stb and
// libwebp are not built for Windows, so every other format, and a file that
// cannot be read, stays with Tk's loader as before. A PNG is refused with the
// same words as in the Linux build.
#include "vextrel/patterns/image_decode.h"

#include "support/files/regular_file.h"
#include "vextrel/patterns/image_header.h"
#include "vextrel/patterns/png_decode.h"

#include <cstdint>

namespace patterns {

std::optional<std::variant<DecodedImage, std::string>> decode_own_format(
    const std::filesystem::path& path, PixelLayout layout) {
  auto read = support::read_regular_file(path, kMaxImageFileBytes);
  const auto* bytes = std::get_if<std::string>(&read);
  if (!bytes) return std::nullopt;  // Tk's loader reads it again, and says why not
  const ImageBytes data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  if (sniff_format(data) != ImageFormat::kPng) return std::nullopt;
  const HeaderFacts facts = probe_header(ImageFormat::kPng, data);
  // Too large first: a hostile header usually comes without the data it claims.
  if (facts.has_size && above_pixel_limit(facts.width, facts.height)) {
    return too_large_text(facts.width, facts.height);
  }
  if (facts.truncated) return std::string(kTruncated);
  return decode_png_memory(data, layout);
}

std::variant<DecodedImage, std::string> decode_image_file(const std::filesystem::path& path,
                                                          PixelLayout layout) {
  if (auto own = decode_own_format(path, layout)) return std::move(*own);
  return std::string("本程序未带图片解码器");
}

}  // namespace patterns
