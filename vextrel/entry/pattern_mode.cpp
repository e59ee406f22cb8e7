#include "vextrel/entry/pattern_mode.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <iostream>

#include "vextrel/config/config.h"
#include "vextrel/display/display_win.h"
#include "vextrel/patterns/patterns.h"

namespace entry {

int run_pattern_mode(const PatternRequest& request, display::DisplayPlatform& platform,
                     const std::filesystem::path& run_dir, std::ostream& out) {
  const auto displays = display::get_displays(platform);
  if (displays.empty()) {
    out << "未找到活动显示器\n";
    return 1;
  }
  const long long count = static_cast<long long>(displays.size());
  const long long number = std::clamp(request.monitor, 1LL, count);
  const auto& chosen = displays[static_cast<std::size_t>(number - 1)];
  if (!chosen.rect) {
    out << "无法获取显示器矩形\n";
    return 1;
  }
  const patterns::Box rect{chosen.rect->x, chosen.rect->y, chosen.rect->width, chosen.rect->height};
  const int seconds =
      static_cast<int>(std::clamp(request.seconds, 0LL, static_cast<long long>(INT_MAX / 1000)));

  std::optional<std::filesystem::path> image;
  if (request.pattern.starts_with("Custom")) {
    const config::SlotFile file = config::open_slot_file(run_dir / "pattern_slots.json");
    if (file.fault) std::cerr << config::describe(*file.fault) << "\n";
    const auto& slots = file.slots;
    const int k = std::atoi(request.pattern.c_str() + 6);
    if (k < 1 || k > config::SLOT_COUNT) return 1;  // the option parser allows only 1..10
    const config::PatternSlot& slot = slots[static_cast<std::size_t>(k - 1)];
    if (!slot.file) {
      out << fmt::format("错误: {}({})未配置图片\n", request.pattern, slot.name);
      return 1;
    }
    image = run_dir / *slot.file;  // an absolute file entry stays as it is
  }

  try {
    tk::Interp interp("vextrel");
    // A hidden root: never shown, only the parent of the pattern window.
    interp.call({"wm", "withdraw", "."});
    patterns::PatternWindows windows(interp);
    std::string window;
    if (image) {
      auto shown = windows.show_pattern_image(".", rect, *image, seconds, request.area);
      if (const auto* unshowable = std::get_if<patterns::Unshowable>(&shown)) {
        // A script must be able to tell that nothing was projected.
        out << fmt::format("图片无法显示: {}: {}\n", image->string(), unshowable->reason);
        return 1;
      }
      window = std::get<std::string>(shown);
    } else {
      window = windows.show_pattern(".", rect, request.pattern, seconds, request.area);
    }
    // The mode ends when its one window closes: Escape or the timer.
    interp.wait_window(window);
  } catch (const tk::TkError& e) {
    out << fmt::format("错误: 无法打开图案窗口: {}\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace entry
