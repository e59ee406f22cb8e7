// What the slot dialog says about the chosen image, apart from any window:
// its size, and whether the projection will cut it. Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app_gui {

// "1920x1080 像素".
std::string image_size_text(int width, int height);

// A display's size in pixels.
struct DisplaySize {
  int width = 0;
  int height = 0;
};

// What the projection does to a width x height image in `area` (the test
// area as the pattern card holds it: "640x360", "full", any "WxH") on the
// chosen `display`: nothing to say when the image fits; otherwise that it
// is shown centred and cut, and what it is larger than: the test area, the
// display (for "full"), or the part of the area the display shows. Without
// a display, "full" has no size to compare with: nothing is said.
std::optional<std::string> cut_note(int width, int height, std::string_view area,
                                    std::optional<DisplaySize> display);

}  // namespace app_gui
