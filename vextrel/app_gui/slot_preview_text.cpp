#include "vextrel/app_gui/slot_preview_text.h"

#include <fmt/format.h>

#include <algorithm>

#include "vextrel/patterns/patterns.h"

namespace app_gui {

std::string image_size_text(int width, int height) {
  return fmt::format("{}x{} 像素", width, height);
}

std::optional<std::string> cut_note(int width, int height, std::string_view area,
                                    std::optional<DisplaySize> display) {
  const bool full = area == "full";
  if (full && !display) return std::nullopt;
  // The area as a projection reads it (an unreadable one is 640x360).
  const patterns::Box box =
      patterns::_area_box(area, display ? display->width : 0, display ? display->height : 0);
  // What shows of it: the display cuts an area larger than itself.
  const int seen_w = display ? std::min(box.width, display->width) : box.width;
  const int seen_h = display ? std::min(box.height, display->height) : box.height;
  if (width <= seen_w && height <= seen_h) return std::nullopt;
  std::string larger_than;
  if (full) {
    larger_than = fmt::format("显示器 {}x{}", seen_w, seen_h);
  } else if (seen_w == box.width && seen_h == box.height) {
    larger_than = fmt::format("测试区域 {}x{}", box.width, box.height);
  } else {
    larger_than = fmt::format("此显示器上可见的测试区域 {}x{} (测试区域 {}x{})", seen_w, seen_h,
                              box.width, box.height);
  }
  return fmt::format("图片大于{}: 投屏时居中显示, 超出的部分被裁掉", larger_than);
}

}  // namespace app_gui
