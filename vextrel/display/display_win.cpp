/*
 * Turns what a display platform reports into the records, mode lists and messages that the rest of
 * the program uses. The functions keep no state and take the platform as an argument, so they run
 * the same over a real system or a made-up list of outputs. Modes are identified by a text key of
 * width, height and whole hertz: enum_modes builds a list under those keys, and a mode taken from
 * it goes to apply_mode with the platform's own data intact.
 */
#include "vextrel/display/display_win.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <tuple>

namespace display {

namespace {

// Bytes 8 and 9 of an EDID hold the manufacturer ID. A missing EDID, or one too short to contain
// both bytes, counts as not the board.
bool is_board(const std::optional<std::vector<std::uint8_t>>& edid) {
  return edid && edid->size() >= 10 && (*edid)[8] == BOARD_MANUFACTURER_ID[0] &&
         (*edid)[9] == BOARD_MANUFACTURER_ID[1];
}

}  // namespace

// A 1920x1080 mode at 59.94 Hz has hz 59 and gives "1920x1080@59", distinct from "1920x1080@60".
std::string mode_key(const Mode& mode) {
  return fmt::format("{}x{}@{}", mode.width, mode.height, mode.hz);
}

std::vector<DisplayRecord> get_displays(DisplayPlatform& platform) {
  std::vector<DisplayRecord> displays;
  for (Output& o : platform.outputs()) {
    DisplayRecord d;
    d.device = std::move(o.device);
    d.adapter = std::move(o.adapter);
    d.mon_name = std::move(o.monitor);
    d.edid = std::move(o.edid);
    // An output whose mode cannot be read is still listed; its cur_mode and rect then keep their
    // defaults.
    if (o.current) {
      d.cur_mode = mode_key(*o.current);
      d.rect = o.desktop;
    }
    displays.push_back(std::move(d));
  }
  return displays;
}

// Returns 0 when the desktop was extended and the platform's code when that failed. -1 means that
// no board was waiting or that the platform threw, so callers need not catch standard exceptions.
std::int32_t ensure_display_extend(DisplayPlatform& platform) {
  try {
    // A board plugged in while the desktop shows one screen only is driven
    // but kept off the desktop. Only a monitor off the desktop with the
    // board's manufacturer ID triggers; every other topology stays.
    bool stuck = false;
    for (const OffDesktopMonitor& m : platform.monitors_off_desktop())
      stuck = stuck || is_board(m.edid);
    if (!stuck) return -1;
    return platform.extend_desktop();
  } catch (const std::exception&) {
    return -1;
  }
}

ModeList enum_modes(DisplayPlatform& platform, const std::string& device) {
  ModeList list;
  for (Mode& mode : platform.modes(device)) {
    // Skipped before the key is made, because the key does not show the depth: a 16-bit mode
    // listed first would otherwise take the place of the 32-bit one.
    if (mode.bits_per_pixel != 32) continue;
    // The first mode of a key wins; modes that differ only outside the key
    // (scaling, interlacing, a fraction of a hertz) collapse into it, and a
    // switch to the key applies exactly that one.
    const std::string key = mode_key(mode);
    // The key is recorded only when the insertion succeeded, so keys holds no duplicates and each
    // entry can be looked up in modes.
    if (list.modes.emplace(key, std::move(mode)).second) list.keys.push_back(key);
  }
  auto triple = [&](const std::string& key) {
    const Mode& m = list.modes.at(key);
    return std::make_tuple(m.width, m.height, m.hz);
  };
  // Largest width first, then height, then rate. Comparing numbers matters: as text, "800x600@60"
  // would sort above "1920x1080@60". Distinct keys have distinct triples, so no ties arise.
  std::sort(list.keys.begin(), list.keys.end(),
            [&](const std::string& a, const std::string& b) { return triple(a) > triple(b); });
  return list;
}

std::pair<bool, std::int32_t> apply_mode(DisplayPlatform& platform, const std::string& device,
                                         const Mode& mode) {
  // The code is passed on unchanged beside the success flag, so a caller can show why a switch
  // failed.
  const std::int32_t code = platform.switch_mode(device, mode);
  return {code == 0, code};
}

std::string unreachable_text(const DisplayPlatform::Unreachable& unreachable) {
  using Why = DisplayPlatform::Unreachable::Why;
  switch (unreachable.why) {
    case Why::kNotNamed:
      return "无法连接显示服务器: 未设置 DISPLAY";
    case Why::kNoAnswer:
      return fmt::format("无法连接显示服务器: 打不开 X 显示 \"{}\"", unreachable.name);
    case Why::kNoRandr:
      return fmt::format("X 显示 \"{}\" 没有 RandR 扩展, 无法列出显示器", unreachable.name);
  }
  // Reached only for a value outside the enumerators handled above.
  return "无法连接显示服务器";
}

std::string no_display_text(DisplayPlatform& platform) {
  std::string text = "未找到活动显示器\n";
  // When the server did answer, nothing is added and the text just says that no display is active.
  if (const auto unreachable = platform.unreachable())
    text += unreachable_text(*unreachable) + "\n";
  return text;
}

std::string source_text(DisplayPlatform::Source source) {
  switch (source) {
    case DisplayPlatform::Source::kWin32:
      return "Win32 display settings";
    case DisplayPlatform::Source::kX11:
      return "X11 (RandR)";
    case DisplayPlatform::Source::kXWayland:
      return "XWayland in a Wayland session (RandR; modes cannot be switched from here)";
    case DisplayPlatform::Source::kMutter:
      return "Wayland: GNOME Mutter (org.gnome.Mutter.DisplayConfig)";
    case DisplayPlatform::Source::kWlroots:
      return "Wayland: wlr-output-management";
    case DisplayPlatform::Source::kKde:
      return "Wayland: KDE KWin (kde-output-management-v2)";
    case DisplayPlatform::Source::kDemo:
      return "demo displays";
  }
  return "unknown";
}

}  // namespace display
