// The user32 and registry calls that Windows' display settings are read and
// changed with, one virtual each, so that the Windows platform's logic runs
// the same over the real calls and over a fake that records them.
//
// Device names and registry paths are UTF-8 here; records carry UTF-16 as on
// Windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vextrel/display/platform_win32_records.h"

namespace display {

class Win32Calls {
 public:
  virtual ~Win32Calls() = default;

  // With `device` null: the display adapter at `index`; with an adapter's
  // DeviceName: the monitor at `index` on it. Fills DeviceName, DeviceString,
  // StateFlags and DeviceID; false when no device exists at that index.
  virtual bool EnumDisplayDevicesW(const std::string* device, std::uint32_t index,
                                   DISPLAY_DEVICEW& record, std::uint32_t flags) = 0;

  // Mode `index` of the display (0, 1, ...), or its current settings with
  // ENUM_CURRENT_SETTINGS. False after the last mode or on failure.
  virtual bool EnumDisplaySettingsW(const std::string& device, std::uint32_t index,
                                    DEVMODEW& mode) = 0;

  // Changes the display's mode (flags 0: for this session only). 0 on
  // success, DISP_CHANGE_RESTART or a negative DISP_CHANGE_* code otherwise.
  virtual std::int32_t ChangeDisplaySettingsExW(const std::string& device, DEVMODEW& mode,
                                                std::uint32_t flags) = 0;

  // Applies a display topology (SDC_* flags, no path or mode arrays). 0 on
  // success, a Windows error code otherwise.
  virtual std::int32_t SetDisplayConfig(std::uint32_t flags) = 0;

  // Read-only registry under HKEY_LOCAL_MACHINE. A key handle is valid until
  // RegCloseKey; every opened key must be closed.
  using RegKey = std::uint64_t;
  struct RegValue {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
  };
  virtual std::optional<RegKey> RegOpenKeyExW(const std::string& path) = 0;
  virtual std::optional<RegValue> RegQueryValueExW(RegKey key, const std::string& name) = 0;
  virtual std::optional<std::uint32_t> RegQueryInfoKeyW(RegKey key) = 0;  // sub-key count
  virtual std::optional<std::string> RegEnumKeyExW(RegKey key, std::uint32_t index) = 0;
  virtual void RegCloseKey(RegKey key) = 0;
};

}  // namespace display
