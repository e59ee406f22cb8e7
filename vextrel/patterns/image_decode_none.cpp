// Builds without the image decoder: every file goes through Tk's own loader.
#include "vextrel/patterns/image_decode.h"

namespace patterns {

std::variant<DecodedImage, std::string> decode_image_file(const std::filesystem::path&,
                                                          PixelLayout) {
  return std::string("本程序未带图片解码器");
}

std::optional<std::variant<DecodedImage, std::string>> decode_own_format(
    const std::filesystem::path&, PixelLayout) {
  return std::nullopt;
}

}  // namespace patterns
