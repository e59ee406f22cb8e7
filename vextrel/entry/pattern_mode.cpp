#include "vextrel/entry/pattern_mode.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <future>
#include <iostream>

#include "vextrel/config/config.h"
#include "vextrel/display/display_win.h"
#include "vextrel/patterns/patterns.h"

namespace entry {

namespace {

struct SlotImage {
  std::optional<std::filesystem::path> file;
  std::string unconfigured;  // the refusal when the slot has no image
};

SlotImage slot_image(const std::string& pattern, const std::filesystem::path& run_dir) {
  const config::SlotFile file = config::open_slot_file(run_dir / "pattern_slots.json");
  if (file.fault) std::cerr << config::describe(*file.fault) << "\n";
  const int k = std::atoi(pattern.c_str() + 6);
  // The option parser allows only 1..10.
  if (k < 1 || k > config::SLOT_COUNT) return {std::nullopt, {}};
  const config::PatternSlot& slot = file.slots[static_cast<std::size_t>(k - 1)];
  for (const config::RefusedSlotImage& refused : file.refused) {
    if (refused.slot == k - 1) return {std::nullopt, "错误: " + config::describe(refused) + "\n"};
  }
  if (!slot.file)
    return {std::nullopt, fmt::format("错误: {}({})未配置图片\n", pattern, slot.name)};
  return {run_dir / *slot.file, {}};
}

// The pattern window takes no text, so X's local input method need not read
// the locale's Compose table, which libX11 parses line by line while Tk
// opens the display: about 20 ms of the 110 that a 4K JPEG takes from start
// to the screen (bench/projection_vs_feh.sh). Keys still arrive as before.
void skip_compose_table() {
#ifndef _WIN32
  setenv("XCOMPOSEFILE", "/dev/null", 1);
#endif
}

}  // namespace

int run_pattern_mode(const PatternRequest& request, display::DisplayPlatform& platform,
                     const std::filesystem::path& run_dir, std::ostream& out) {
  const bool custom = request.pattern.starts_with("Custom");
  const SlotImage slot = custom ? slot_image(request.pattern, run_dir) : SlotImage{};
  // A 4K image takes about as long to decode as Tk takes to start: both at
  // once, on two cores, before anything waits for the picture.
  std::future<std::optional<patterns::LoadedPicture>> decoding;
  if (slot.file) {
    decoding = std::async(std::launch::async,
                          [file = *slot.file] { return patterns::decode_picture(file); });
  }

  const auto displays = display::get_displays(platform);
  if (displays.empty()) {
    out << display::no_display_text(platform);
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

  if (custom && !slot.file) {
    out << slot.unconfigured;
    return 1;
  }

  try {
    skip_compose_table();
    tk::Interp interp("vextrel");
    // A hidden root: never shown, only the parent of the pattern window.
    interp.call({"wm", "withdraw", "."});
    patterns::PatternWindows windows(interp);
    std::string window;
    if (slot.file) {
      // Decoded meanwhile, or (a build without the decoder) by Tk now.
      std::optional<patterns::LoadedPicture> decoded = decoding.get();
      auto shown =
          decoded
              ? windows.show_pattern_picture(".", rect, std::move(*decoded), seconds, request.area)
              : windows.show_pattern_image(".", rect, *slot.file, seconds, request.area);
      if (const auto* unshowable = std::get_if<patterns::Unshowable>(&shown)) {
        // A script must be able to tell that nothing was projected.
        out << fmt::format("图片无法显示: {}: {}\n", slot.file->string(), unshowable->reason);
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
