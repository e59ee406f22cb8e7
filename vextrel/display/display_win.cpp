#include "vextrel/display/display_win.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <tuple>

namespace display {

namespace {

constexpr const char* kDisplayEnum = "SYSTEM\\CurrentControlSet\\Enum\\DISPLAY\\";

// Closes a registry key on every path out of a scope.
class OpenKey {
 public:
  OpenKey(DisplayPlatform& platform, const std::string& path)
      : platform_(platform), key_(platform.RegOpenKeyExW(path)) {}
  ~OpenKey() {
    if (key_) platform_.RegCloseKey(*key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  explicit operator bool() const { return key_.has_value(); }
  DisplayPlatform::RegKey get() const { return *key_; }

 private:
  DisplayPlatform& platform_;
  std::optional<DisplayPlatform::RegKey> key_;
};

// The "EDID" value of one instance key, when it is binary data of at least
// one byte. Anything else counts as nothing found there.
std::optional<std::vector<std::uint8_t>> edid_at(DisplayPlatform& platform,
                                                 const std::string& instance_path) {
  const OpenKey key(platform, instance_path + "\\Device Parameters");
  if (!key) return std::nullopt;
  auto value = platform.RegQueryValueExW(key.get(), "EDID");
  if (!value || value->type != REG_BINARY || value->data.empty()) return std::nullopt;
  return std::move(value->data);
}

std::vector<std::string> split_backslash(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find('\\', start);
    pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return pieces;
    start = at + 1;
  }
}

// The first monitor of `adapter` whose active bit is set.
std::optional<DISPLAY_DEVICEW> first_active_monitor(DisplayPlatform& platform,
                                                    const std::string& adapter) {
  for (std::uint32_t j = 0;; ++j) {
    DISPLAY_DEVICEW monitor = new_display_device();
    if (!platform.EnumDisplayDevicesW(&adapter, j, monitor, 0)) return std::nullopt;
    if (monitor.StateFlags & DISPLAY_DEVICE_ACTIVE) return monitor;
  }
}

}  // namespace

std::string mode_key(const DEVMODEW& mode) {
  return fmt::format("{}x{}@{}", mode.dmPelsWidth, mode.dmPelsHeight, mode.dmDisplayFrequency);
}

std::vector<DisplayRecord> get_displays(DisplayPlatform& platform) {
  std::vector<DisplayRecord> displays;
  for (std::uint32_t i = 0;; ++i) {
    DISPLAY_DEVICEW adapter = new_display_device();
    if (!platform.EnumDisplayDevicesW(nullptr, i, adapter, 0)) break;
    if (!(adapter.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP)) continue;

    DisplayRecord d;
    d.device = field_text(adapter.DeviceName);
    d.adapter = field_text(adapter.DeviceString);
    if (const auto monitor = first_active_monitor(platform, d.device)) {
      d.mon_name = field_text(monitor->DeviceString);
      d.edid = read_edid_from_registry(platform, field_text(monitor->DeviceID));
    }
    DEVMODEW current = new_devmode();
    if (platform.EnumDisplaySettingsW(d.device, ENUM_CURRENT_SETTINGS, current)) {
      d.cur_mode = mode_key(current);
      d.rect = Rect{current.dmPositionX, current.dmPositionY,
                    static_cast<std::int32_t>(current.dmPelsWidth),
                    static_cast<std::int32_t>(current.dmPelsHeight)};
      if (const auto seen = platform.window_rect(d.device)) d.rect = seen;
    }
    displays.push_back(std::move(d));
  }
  return displays;
}

std::optional<std::vector<std::uint8_t>> read_edid_from_registry(DisplayPlatform& platform,
                                                                 const std::string& device_id) {
  if (!device_id.starts_with("MONITOR\\")) return std::nullopt;
  const std::vector<std::string> pieces = split_backslash(device_id);
  if (pieces.size() < 3) return std::nullopt;
  const std::string& pnp = pieces[1];
  // The instance part runs from after the second backslash to the end and may
  // hold backslashes of its own.
  const std::string instance = device_id.substr(pieces[0].size() + pieces[1].size() + 2);

  if (auto edid = edid_at(platform, kDisplayEnum + pnp + "\\" + instance)) return edid;

  // Indirect and virtual displays give a class GUID and a number as their
  // instance, which names no key: walk the instances of the PNP ID instead.
  // Instances of one physical screen carry the same EDID, so the first serves.
  const OpenKey pnp_key(platform, kDisplayEnum + pnp);
  if (!pnp_key) return std::nullopt;
  const std::optional<std::uint32_t> count = platform.RegQueryInfoKeyW(pnp_key.get());
  for (std::uint32_t k = 0; count && k < *count; ++k) {
    const std::optional<std::string> name = platform.RegEnumKeyExW(pnp_key.get(), k);
    if (!name) continue;
    if (auto edid = edid_at(platform, kDisplayEnum + pnp + "\\" + *name)) return edid;
  }
  return std::nullopt;
}

std::int32_t ensure_display_extend(DisplayPlatform& platform) {
  try {
    // With the topology set to "PC screen only", a board plugged in later is
    // installed and driven but kept off the desktop. Only an inactive monitor
    // with the board's manufacturer ID triggers; every other topology stays.
    bool stuck = false;
    for (std::uint32_t i = 0;; ++i) {
      DISPLAY_DEVICEW adapter = new_display_device();
      if (!platform.EnumDisplayDevicesW(nullptr, i, adapter, 0)) break;
      const std::string adapter_name = field_text(adapter.DeviceName);
      for (std::uint32_t j = 0;; ++j) {
        DISPLAY_DEVICEW monitor = new_display_device();
        if (!platform.EnumDisplayDevicesW(&adapter_name, j, monitor, 0)) break;
        if (monitor.StateFlags & DISPLAY_DEVICE_ACTIVE) continue;
        const auto edid = read_edid_from_registry(platform, field_text(monitor.DeviceID));
        if (edid && edid->size() >= 10 && (*edid)[8] == BOARD_MANUFACTURER_ID[0] &&
            (*edid)[9] == BOARD_MANUFACTURER_ID[1]) {
          stuck = true;
        }
      }
    }
    if (!stuck) return -1;
    return platform.SetDisplayConfig(SDC_TOPOLOGY_EXTEND | SDC_APPLY);
  } catch (const std::exception&) {
    return -1;
  }
}

ModeList enum_modes(DisplayPlatform& platform, const std::string& device) {
  ModeList list;
  for (std::uint32_t i = 0;; ++i) {
    DEVMODEW mode = new_devmode();
    if (!platform.EnumDisplaySettingsW(device, i, mode)) break;
    if (mode.dmBitsPerPel != 32) continue;
    // The first record of a key wins; modes that differ only outside the key
    // (scaling, interlacing, fixed output) collapse into it.
    const std::string key = mode_key(mode);
    if (list.modes.emplace(key, mode).second) list.keys.push_back(key);
  }
  auto triple = [&](const std::string& key) {
    const DEVMODEW& m = list.modes.at(key);
    return std::make_tuple(m.dmPelsWidth, m.dmPelsHeight, m.dmDisplayFrequency);
  };
  std::sort(list.keys.begin(), list.keys.end(),
            [&](const std::string& a, const std::string& b) { return triple(a) > triple(b); });
  return list;
}

std::pair<bool, std::int32_t> apply_mode(DisplayPlatform& platform, const std::string& device,
                                         DEVMODEW& mode) {
  // Colour depth, size and refresh are requested; position and the rest are
  // not. Flags 0: the change holds until changed back or the next restart.
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
  const std::int32_t code = platform.ChangeDisplaySettingsExW(device, mode, 0);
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
  return "无法连接显示服务器";
}

std::string no_display_text(DisplayPlatform& platform) {
  std::string text = "未找到活动显示器\n";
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
