// Windows' user32 and registry calls answered from a fixture, for the tests of
// the Windows platform's logic (Win32Desktop): adapters with their monitors,
// the display-mode records the driver lists, and the registry keys that hold
// the monitors' EDIDs. Each call is recorded, so tests can check what the
// logic asked for and that every opened key was closed. Builds natively and
// for Windows, where the same tests run under Wine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vextrel/display/platform_win32_desktop.h"

namespace display {

struct Win32Monitor {
  std::string name;         // DeviceName
  std::string description;  // DeviceString
  std::uint32_t state_flags = DISPLAY_DEVICE_ACTIVE;
  std::string device_id;
};

struct Win32Mode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t hz = 0;
  std::uint32_t bits = 32;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t fixed_output = 0;  // a field outside the mode key
};

struct Win32Adapter {
  std::string name;  // DeviceName, "\\.\DISPLAY1"
  std::string description;
  std::uint32_t state_flags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
  std::vector<Win32Monitor> monitors;
  std::optional<Win32Mode> current;  // absent: current settings unreadable
  std::vector<Win32Mode> modes;
  std::int32_t change_result = DISP_CHANGE_SUCCESSFUL;
};

struct Win32Key {
  std::map<std::string, Win32Calls::RegValue> values;
  std::vector<std::string> subkeys;  // in registry order
  bool deny_open = false;
};

struct Win32Fixture {
  std::vector<Win32Adapter> adapters;
  std::map<std::string, Win32Key> registry;  // full path -> key
  std::int32_t set_display_config_result = 0;
  // After this many calls every further call fails.
  std::optional<std::size_t> fail_after;
};

// The Win32 calls answered from the fixture, each one recorded.
class FakeWin32Calls : public Win32Calls {
 public:
  explicit FakeWin32Calls(Win32Fixture fixture) : fixture_(std::move(fixture)) {}
  FakeWin32Calls(const FakeWin32Calls&) = delete;
  FakeWin32Calls& operator=(const FakeWin32Calls&) = delete;

  // A registry value of binary data.
  static RegValue binary(std::vector<std::uint8_t> data) { return {REG_BINARY, std::move(data)}; }

  bool EnumDisplayDevicesW(const std::string* device, std::uint32_t index, DISPLAY_DEVICEW& record,
                           std::uint32_t flags) override;
  bool EnumDisplaySettingsW(const std::string& device, std::uint32_t index,
                            DEVMODEW& mode) override;
  std::int32_t ChangeDisplaySettingsExW(const std::string& device, DEVMODEW& mode,
                                        std::uint32_t flags) override;
  std::int32_t SetDisplayConfig(std::uint32_t flags) override;
  std::optional<RegKey> RegOpenKeyExW(const std::string& path) override;
  std::optional<RegValue> RegQueryValueExW(RegKey key, const std::string& name) override;
  std::optional<std::uint32_t> RegQueryInfoKeyW(RegKey key) override;
  std::optional<std::string> RegEnumKeyExW(RegKey key, std::uint32_t index) override;
  void RegCloseKey(RegKey key) override;

  // The fixture, for tests that change the machine between calls (a display
  // unplugged, a monitor renamed).
  Win32Fixture& fixture() { return fixture_; }

  // Every call in order, e.g. "RegOpenKeyExW SYSTEM\...", "SetDisplayConfig 132".
  const std::vector<std::string>& calls() const { return calls_; }
  // Calls whose text starts with `prefix`.
  std::size_t count(const std::string& prefix) const;
  // Keys opened and not yet closed.
  std::size_t open_keys() const { return open_.size(); }
  // The record that the last ChangeDisplaySettingsExW received.
  const std::optional<DEVMODEW>& last_change() const { return last_change_; }

 private:
  bool fail(std::string call);  // records the call; true when it must fail
  const Win32Adapter* adapter(const std::string& name) const;

  Win32Fixture fixture_;
  std::vector<std::string> calls_;
  std::map<RegKey, std::string> open_;
  RegKey next_key_ = 1;
  std::optional<DEVMODEW> last_change_;
};

}  // namespace display
