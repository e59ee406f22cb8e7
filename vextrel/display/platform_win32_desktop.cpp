#include "vextrel/display/platform_win32_desktop.h"

#include <fmt/format.h>

#include <cstring>
#include <utility>

namespace display {

namespace {

constexpr const char* kDisplayEnum = "SYSTEM\\CurrentControlSet\\Enum\\DISPLAY\\";

// Closes a registry key on every path out of a scope.
class OpenKey {
 public:
  OpenKey(Win32Calls& calls, const std::string& path)
      : calls_(calls), key_(calls.RegOpenKeyExW(path)) {}
  ~OpenKey() {
    if (key_) calls_.RegCloseKey(*key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  explicit operator bool() const { return key_.has_value(); }
  Win32Calls::RegKey get() const { return *key_; }

 private:
  Win32Calls& calls_;
  std::optional<Win32Calls::RegKey> key_;
};

// The "EDID" value of one instance key, when it is binary data of at least
// one byte. Anything else counts as nothing found there.
std::optional<std::vector<std::uint8_t>> edid_at(Win32Calls& calls,
                                                 const std::string& instance_path) {
  const OpenKey key(calls, instance_path + "\\Device Parameters");
  if (!key) return std::nullopt;
  auto value = calls.RegQueryValueExW(key.get(), "EDID");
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
std::optional<DISPLAY_DEVICEW> first_active_monitor(Win32Calls& calls, const std::string& adapter) {
  for (std::uint32_t j = 0;; ++j) {
    DISPLAY_DEVICEW monitor = new_display_device();
    if (!calls.EnumDisplayDevicesW(&adapter, j, monitor, 0)) return std::nullopt;
    if (monitor.StateFlags & DISPLAY_DEVICE_ACTIVE) return monitor;
  }
}

}  // namespace

Mode mode_of(const DEVMODEW& record) {
  Mode mode;
  mode.width = record.dmPelsWidth;
  mode.height = record.dmPelsHeight;
  mode.hz = record.dmDisplayFrequency;
  // Windows counts in whole hertz; that is all the precision there is.
  mode.refresh_mhz = std::uint64_t{record.dmDisplayFrequency} * 1000;
  mode.bits_per_pixel = record.dmBitsPerPel;
  mode.interlaced = (record.dmDisplayFlags & DM_INTERLACED) != 0;
  mode.native.resize(sizeof record);
  std::memcpy(mode.native.data(), &record, sizeof record);
  return mode;
}

DEVMODEW devmode_of(const Mode& mode) {
  DEVMODEW record = new_devmode();
  if (mode.native.size() == sizeof record) {
    std::memcpy(&record, mode.native.data(), sizeof record);
    return record;
  }
  record.dmPelsWidth = mode.width;
  record.dmPelsHeight = mode.height;
  record.dmDisplayFrequency = mode.hz;
  record.dmBitsPerPel = mode.bits_per_pixel;
  if (mode.interlaced) record.dmDisplayFlags = DM_INTERLACED;
  return record;
}

std::optional<std::vector<std::uint8_t>> read_edid_from_registry(Win32Calls& calls,
                                                                 const std::string& device_id) {
  if (!device_id.starts_with("MONITOR\\")) return std::nullopt;
  const std::vector<std::string> pieces = split_backslash(device_id);
  if (pieces.size() < 3) return std::nullopt;
  const std::string& pnp = pieces[1];
  // The instance part runs from after the second backslash to the end and may
  // hold backslashes of its own.
  const std::string instance = device_id.substr(pieces[0].size() + pieces[1].size() + 2);

  if (auto edid = edid_at(calls, kDisplayEnum + pnp + "\\" + instance)) return edid;

  // Indirect and virtual displays give a class GUID and a number as their
  // instance, which names no key: walk the instances of the PNP ID instead.
  // Instances of one physical screen carry the same EDID, so the first serves.
  const OpenKey pnp_key(calls, kDisplayEnum + pnp);
  if (!pnp_key) return std::nullopt;
  const std::optional<std::uint32_t> count = calls.RegQueryInfoKeyW(pnp_key.get());
  for (std::uint32_t k = 0; count && k < *count; ++k) {
    const std::optional<std::string> name = calls.RegEnumKeyExW(pnp_key.get(), k);
    if (!name) continue;
    if (auto edid = edid_at(calls, kDisplayEnum + pnp + "\\" + *name)) return edid;
  }
  return std::nullopt;
}

std::vector<Output> Win32Desktop::outputs() {
  std::vector<Output> outputs;
  for (std::uint32_t i = 0;; ++i) {
    DISPLAY_DEVICEW adapter = new_display_device();
    if (!calls_.EnumDisplayDevicesW(nullptr, i, adapter, 0)) break;
    if (!(adapter.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP)) continue;

    Output o;
    o.device = field_text(adapter.DeviceName);
    o.adapter = field_text(adapter.DeviceString);
    if (const auto monitor = first_active_monitor(calls_, o.device)) {
      o.monitor = field_text(monitor->DeviceString);
      o.edid = read_edid_from_registry(calls_, field_text(monitor->DeviceID));
    }
    DEVMODEW current = new_devmode();
    if (calls_.EnumDisplaySettingsW(o.device, ENUM_CURRENT_SETTINGS, current)) {
      o.current = mode_of(current);
      o.desktop = Rect{current.dmPositionX, current.dmPositionY,
                       static_cast<std::int32_t>(current.dmPelsWidth),
                       static_cast<std::int32_t>(current.dmPelsHeight)};
    }
    outputs.push_back(std::move(o));
  }
  return outputs;
}

std::vector<Mode> Win32Desktop::modes(const std::string& device) {
  std::vector<Mode> modes;
  for (std::uint32_t i = 0;; ++i) {
    DEVMODEW record = new_devmode();
    if (!calls_.EnumDisplaySettingsW(device, i, record)) break;
    modes.push_back(mode_of(record));
  }
  return modes;
}

std::optional<Mode> Win32Desktop::current_mode(const std::string& device) {
  DEVMODEW record = new_devmode();
  if (!calls_.EnumDisplaySettingsW(device, ENUM_CURRENT_SETTINGS, record)) return std::nullopt;
  return mode_of(record);
}

std::int32_t Win32Desktop::switch_mode(const std::string& device, const Mode& mode) {
  // The record the driver listed, with colour depth, size and refresh
  // requested; position and the rest are not. Flags 0: the change holds
  // until changed back or the next restart.
  DEVMODEW record = devmode_of(mode);
  record.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
  return calls_.ChangeDisplaySettingsExW(device, record, 0);
}

std::vector<OffDesktopMonitor> Win32Desktop::monitors_off_desktop() {
  // Every monitor of every adapter, attached or not: with the topology set
  // to "PC screen only", a monitor plugged in later is installed and driven
  // but kept off the desktop.
  std::vector<OffDesktopMonitor> off;
  for (std::uint32_t i = 0;; ++i) {
    DISPLAY_DEVICEW adapter = new_display_device();
    if (!calls_.EnumDisplayDevicesW(nullptr, i, adapter, 0)) break;
    const std::string adapter_name = field_text(adapter.DeviceName);
    for (std::uint32_t j = 0;; ++j) {
      DISPLAY_DEVICEW monitor = new_display_device();
      if (!calls_.EnumDisplayDevicesW(&adapter_name, j, monitor, 0)) break;
      if (monitor.StateFlags & DISPLAY_DEVICE_ACTIVE) continue;
      const std::string id = field_text(monitor.DeviceID);
      off.push_back({id, read_edid_from_registry(calls_, id)});
    }
  }
  return off;
}

std::int32_t Win32Desktop::extend_desktop() {
  return calls_.SetDisplayConfig(SDC_TOPOLOGY_EXTEND | SDC_APPLY);
}

std::vector<std::string> Win32Desktop::identity_lines(const std::string& device) {
  std::vector<std::string> lines;
  for (std::uint32_t j = 0;; ++j) {
    DISPLAY_DEVICEW monitor = new_display_device();
    if (!calls_.EnumDisplayDevicesW(&device, j, monitor, 0)) break;
    lines.push_back(fmt::format("monitor {}: id [{}] flags {:#x}", j, field_text(monitor.DeviceID),
                                monitor.StateFlags));
  }
  return lines;
}

}  // namespace display
