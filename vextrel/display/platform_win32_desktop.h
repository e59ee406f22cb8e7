// Windows' display settings as outputs and modes: adapters attached to the
// desktop with their first active monitor, the monitor's EDID found in the
// registry, modes as the display-mode records the driver lists, and the
// "extend" topology for monitors kept off the desktop. Runs over Win32Calls,
// so it builds everywhere and its call sequences are tested with a fake.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vextrel/display/display_platform.h"
#include "vextrel/display/platform_win32_calls.h"

namespace display {

// A mode made from the record EnumDisplaySettingsW filled; the record is
// kept whole in `native`, so that a switch hands the driver exactly it.
Mode mode_of(const DEVMODEW& record);
// The record a mode was made from, or one built from its fields when it was
// made elsewhere.
DEVMODEW devmode_of(const Mode& mode);

// The EDID of the monitor with this DeviceID ("MONITOR\{PNP}\{instance}"):
// the exact registry key first, then the first instance of the same PNP ID
// that holds one. Absent when none is found; never fails.
std::optional<std::vector<std::uint8_t>> read_edid_from_registry(Win32Calls& calls,
                                                                 const std::string& device_id);

class Win32Desktop : public DisplayPlatform {
 public:
  explicit Win32Desktop(Win32Calls& calls) : calls_(calls) {}

  std::vector<Output> outputs() override;
  std::vector<Mode> modes(const std::string& device) override;
  std::optional<Mode> current_mode(const std::string& device) override;
  std::int32_t switch_mode(const std::string& device, const Mode& mode) override;
  std::vector<OffDesktopMonitor> monitors_off_desktop() override;
  std::int32_t extend_desktop() override;
  Source source() override { return Source::kWin32; }
  // Each monitor's device ID and state: which registry look-up found the EDID.
  std::vector<std::string> identity_lines(const std::string& device) override;

 private:
  Win32Calls& calls_;
};

}  // namespace display
