// The small read-only registry view that Linux platforms give the display
// logic, laid out as Windows lays out monitor keys:
//
//   "SYSTEM\CurrentControlSet\Enum\DISPLAY\{PNP}\{connector}\Device Parameters"
//
// with the value "EDID", the PNP ID formed from the EDID as Windows forms it
// ("QVK1234").
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vextrel/display/kernel_edid.h"
#include "vextrel/display/platform_win32_calls.h"

namespace display {

// "Default_Monitor" without an EDID, as Windows names such monitors.
std::string pnp_id(const std::optional<std::vector<std::uint8_t>>& edid);

struct MonitorEntry {
  std::string pnp;
  std::string instance;  // the connector name
  std::optional<std::vector<std::uint8_t>> edid;
};

// Open keys over the monitors of the moment. A key shows the registry as it
// was when it was opened.
class MonitorRegistry {
 public:
  using RegKey = Win32Calls::RegKey;
  using RegValue = Win32Calls::RegValue;

  std::optional<RegKey> open(const std::vector<MonitorEntry>& monitors, const std::string& path);
  std::optional<RegValue> query_value(RegKey key, const std::string& name) const;
  std::optional<std::uint32_t> subkey_count(RegKey key) const;
  std::optional<std::string> subkey(RegKey key, std::uint32_t index) const;
  void close(RegKey key) { open_.erase(key); }

 private:
  struct Key {
    std::vector<std::string> subkeys;
    std::map<std::string, std::vector<std::uint8_t>> values;
  };
  const Key* opened(RegKey key) const;

  std::map<RegKey, Key> open_;
  RegKey next_key_ = 1;
};

}  // namespace display
