// RGB images as Tk photos: where there is no X server to keep pixmaps in.
#include "support/tk/rgb_image.h"

namespace tk {

void rgb_image(Interp& interp, const std::string& name, int width, int height,
               std::span<const std::uint8_t> rgb) {
  interp.photo_from_rgb(width, height, rgb, name);
}

bool rgb_image_holds(Interp& interp, const std::string& name, int width, int height,
                     std::span<const std::uint8_t> rgb) {
  return interp.photo_holds_rgb(name, width, height, rgb);
}

bool rgb_images_are_pixmaps(Interp&) {
  return false;
}

}  // namespace tk
