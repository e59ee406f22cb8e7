// Builds without the image decoder: every file goes through Tk's own loader.
#include "vextrel/patterns/image_decode.h"

namespace patterns {

std::variant<RgbImage, std::string> decode_image_file(const std::filesystem::path&) {
  return std::string("image decoder not built in");
}

}  // namespace patterns
