// Display access: the displays on the desktop with their EDIDs, the start-up
// topology guard, and listing and applying display modes. No state: every call
// asks the platform anew. Runs on the calling thread and blocks it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vextrel/display/display_platform.h"

namespace display {

// EDID bytes 8 and 9 of the adapter board's monitor: manufacturer ID "QVK".
inline constexpr std::array<std::uint8_t, 2> BOARD_MANUFACTURER_ID = {0x46, 0xCB};

// One display on the desktop.
struct DisplayRecord {
  std::string device;                             // the platform's name of the output
  std::string adapter;                            // what drives it
  std::string mon_name;                           // the monitor's name, or empty
  std::optional<std::vector<std::uint8_t>> edid;  // as the platform read it
  std::string cur_mode;                           // "WxH@Hz", or empty
  std::optional<Rect> rect;                       // absent exactly when cur_mode is empty
};

// "WxH@Hz" of a mode.
std::string mode_key(const Mode& mode);

// The displays attached to the desktop, in the platform's adapter order.
std::vector<DisplayRecord> get_displays(DisplayPlatform& platform);

// The display source as display-probe names it ("X11", "XWayland (...)").
std::string source_text(DisplayPlatform::Source source);

// Why the displays could not be read: "无法连接显示服务器: 未设置 DISPLAY".
std::string unreachable_text(const DisplayPlatform::Unreachable& unreachable);

// What the console modes print when they find no display, each line ending
// in "\n": "未找到活动显示器", then why when the platform could not reach its
// display server.
std::string no_display_text(DisplayPlatform& platform);

// Puts the adapter board's display back on the desktop when it is connected
// but kept off it: -1 when nothing was done (or anything failed), otherwise
// the platform's result of putting it on.
std::int32_t ensure_display_extend(DisplayPlatform& platform);

// The 32-bit modes of a display as keys sorted widest, tallest, fastest
// first, and the mode of each key: the first one the platform lists, which
// is the one a switch to that key applies.
struct ModeList {
  std::vector<std::string> keys;
  std::map<std::string, Mode> modes;
};
ModeList enum_modes(DisplayPlatform& platform, const std::string& device);

// Switches the display to exactly `mode` for this session. Returns
// (code == 0, code).
std::pair<bool, std::int32_t> apply_mode(DisplayPlatform& platform, const std::string& device,
                                         const Mode& mode);

// The same operations on the platform of this build.
std::vector<DisplayRecord> get_displays();
std::int32_t ensure_display_extend();

}  // namespace display
