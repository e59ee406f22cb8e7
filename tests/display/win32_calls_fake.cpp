/*
 * Answers display and registry queries out of an in-memory fixture and keeps a text log of what
 * was asked. Apart from RegCloseKey, each Win32 call first goes through fail(), which logs it and
 * may force an error before the fixture is looked at. Registry access runs through open_, which
 * maps a key number to its path: RegOpenKeyExW adds the entry, the query methods look the path up
 * again, and RegCloseKey removes it. A successful mode change is written back into the fixture, so
 * later reads of the current settings see it.
 */
#include "tests/display/win32_calls_fake.h"

#include <fmt/format.h>

#include <algorithm>

#include "vextrel/display/display_win.h"

namespace display {

namespace {

// Sets just these seven fields; whatever else the caller put in the record stays as it was.
void fill_mode(const Win32Mode& m, DEVMODEW& mode) {
  mode.dmPelsWidth = m.width;
  mode.dmPelsHeight = m.height;
  mode.dmDisplayFrequency = m.hz;
  mode.dmBitsPerPel = m.bits;
  mode.dmPositionX = m.x;
  mode.dmPositionY = m.y;
  mode.dmDisplayFixedOutput = m.fixed_output;
}

}  // namespace

// The call is logged before the limit is compared, so it counts itself: with fail_after = 2 the
// first two calls pass and the third fails, and with 0 the very first one does.
bool FakeWin32Calls::fail(std::string call) {
  calls_.push_back(std::move(call));
  return fixture_.fail_after && calls_.size() > *fixture_.fail_after;
}

std::size_t FakeWin32Calls::count(const std::string& prefix) const {
  return static_cast<std::size_t>(std::count_if(
      calls_.begin(), calls_.end(), [&](const std::string& c) { return c.starts_with(prefix); }));
}

// Names are compared exactly, case included. The pointer goes into fixture_.adapters, so it is
// good only until a test changes that vector.
const Win32Adapter* FakeWin32Calls::adapter(const std::string& name) const {
  for (const Win32Adapter& a : fixture_.adapters) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

bool FakeWin32Calls::EnumDisplayDevicesW(const std::string* device, std::uint32_t index,
                                         DISPLAY_DEVICEW& record, std::uint32_t flags) {
  if (fail(fmt::format("EnumDisplayDevicesW {} {} {}", device ? *device : "null", index, flags))) {
    return false;
  }
  // A null device walks the adapters, a named one that adapter's monitors; false past the last
  // index is what ends the caller's enumeration.
  if (device == nullptr) {
    if (index >= fixture_.adapters.size()) return false;
    const Win32Adapter& a = fixture_.adapters[index];
    set_field(record.DeviceName, a.name);
    set_field(record.DeviceString, a.description);
    record.StateFlags = a.state_flags;
    return true;
  }
  const Win32Adapter* a = adapter(*device);
  if (a == nullptr || index >= a->monitors.size()) return false;
  const Win32Monitor& m = a->monitors[index];
  set_field(record.DeviceName, m.name);
  set_field(record.DeviceString, m.description);
  record.StateFlags = m.state_flags;
  set_field(record.DeviceID, m.device_id);
  return true;
}

bool FakeWin32Calls::EnumDisplaySettingsW(const std::string& device, std::uint32_t index,
                                          DEVMODEW& mode) {
  if (fail(fmt::format("EnumDisplaySettingsW {} {}", device, index))) return false;
  const Win32Adapter* a = adapter(device);
  if (a == nullptr) return false;
  // ENUM_CURRENT_SETTINGS is a huge unsigned index, so it has to be caught before the range check
  // below, which would reject it.
  if (index == ENUM_CURRENT_SETTINGS) {
    if (!a->current) return false;
    fill_mode(*a->current, mode);
    return true;
  }
  if (index >= a->modes.size()) return false;
  fill_mode(a->modes[index], mode);
  return true;
}

std::int32_t FakeWin32Calls::ChangeDisplaySettingsExW(const std::string& device, DEVMODEW& mode,
                                                      std::uint32_t flags) {
  if (fail(fmt::format("ChangeDisplaySettingsExW {} {} {:#x}", device, mode_key(mode_of(mode)),
                       flags))) {
    return DISP_CHANGE_FAILED;
  }
  // Stored before the adapter and its change_result are checked, so tests can also inspect a
  // record that was refused, though not one stopped by fail().
  last_change_ = mode;
  const Win32Adapter* a = adapter(device);
  if (!a) return DISP_CHANGE_BADPARAM;
  if (a->change_result != DISP_CHANGE_SUCCESSFUL) return a->change_result;
  // Like a real display: the new mode is the current one from now on.
  for (Win32Adapter& changed : fixture_.adapters) {
    // An adapter without current settings stays unreadable even after a successful change.
    if (changed.name != device || !changed.current) continue;
    changed.current->width = mode.dmPelsWidth;
    changed.current->height = mode.dmPelsHeight;
    changed.current->hz = mode.dmDisplayFrequency;
  }
  return DISP_CHANGE_SUCCESSFUL;
}

std::int32_t FakeWin32Calls::SetDisplayConfig(std::uint32_t flags) {
  if (fail(fmt::format("SetDisplayConfig {}", flags))) return 31;  // ERROR_GEN_FAILURE
  return fixture_.set_display_config_result;
}

std::optional<Win32Calls::RegKey> FakeWin32Calls::RegOpenKeyExW(const std::string& path) {
  if (fail("RegOpenKeyExW " + path)) return std::nullopt;
  const auto it = fixture_.registry.find(path);
  if (it == fixture_.registry.end() || it->second.deny_open) return std::nullopt;
  // Numbers are not reused, so a closed key stays invalid and opening one path twice gives two
  // independent keys.
  const RegKey key = next_key_++;
  open_[key] = path;
  return key;
}

std::optional<Win32Calls::RegValue> FakeWin32Calls::RegQueryValueExW(RegKey key,
                                                                     const std::string& name) {
  if (fail("RegQueryValueExW " + name)) return std::nullopt;
  const auto it = open_.find(key);
  if (it == open_.end()) return std::nullopt;
  // at() throws if a test has removed the path from the registry while the key was open.
  const Win32Key& k = fixture_.registry.at(it->second);
  const auto value = k.values.find(name);
  if (value == k.values.end()) return std::nullopt;
  return value->second;
}

std::optional<std::uint32_t> FakeWin32Calls::RegQueryInfoKeyW(RegKey key) {
  if (fail("RegQueryInfoKeyW")) return std::nullopt;
  const auto it = open_.find(key);
  if (it == open_.end()) return std::nullopt;
  // Counts the names listed in subkeys; a listed name needs no registry entry of its own until it
  // is opened.
  return static_cast<std::uint32_t>(fixture_.registry.at(it->second).subkeys.size());
}

std::optional<std::string> FakeWin32Calls::RegEnumKeyExW(RegKey key, std::uint32_t index) {
  if (fail(fmt::format("RegEnumKeyExW {}", index))) return std::nullopt;
  const auto it = open_.find(key);
  if (it == open_.end()) return std::nullopt;
  const auto& subkeys = fixture_.registry.at(it->second).subkeys;
  if (index >= subkeys.size()) return std::nullopt;
  return subkeys[index];
}

// Bypasses fail(), so a close still happens after the limit is reached, yet its log entry counts
// towards it. The path is read before the erase; a key that is not open is logged as "?".
void FakeWin32Calls::RegCloseKey(RegKey key) {
  calls_.push_back(fmt::format("RegCloseKey {}", open_.count(key) ? open_[key] : "?"));
  open_.erase(key);
}

}  // namespace display
