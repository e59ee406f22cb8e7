/*
 * Builds a registry-like tree from a list of monitors and answers reads on it by key number. open
 * builds the whole tree anew, keeps only the node asked for in open_ and returns its number;
 * query_value, subkey_count and subkey find that node through opened until close drops it. Paths
 * are matched in full and exactly as spelled here, not relative to an open key.
 */
#include "vextrel/display/monitor_registry.h"

#include <fmt/format.h>

#include "vextrel/display/platform_win32_records.h"
#include "vextrel/edid/edid_parse.h"

namespace display {

namespace {

constexpr const char* kEnumDisplay = "SYSTEM\\CurrentControlSet\\Enum\\DISPLAY";

}  // namespace

std::string pnp_id(const std::optional<std::vector<std::uint8_t>>& edid) {
  // Manufacturer and product take up bytes 8 to 11 of an EDID, so a shorter one cannot name the
  // monitor.
  if (!edid || edid->size() < 12) return "Default_Monitor";
  const edid::EdidSummary s = edid::parse_edid(*edid);
  return fmt::format("{}{:04X}", s.manufacturer, s.product);
}

std::optional<MonitorRegistry::RegKey> MonitorRegistry::open(
    const std::vector<MonitorEntry>& monitors, const std::string& path) {
  std::map<std::string, Key> view;
  // The reference stays valid while the loop adds keys, since std::map does not move its nodes.
  Key& root = view[kEnumDisplay];
  for (const MonitorEntry& m : monitors) {
    const std::string pnp_path = std::string(kEnumDisplay) + "\\" + m.pnp;
    // Must come before view[pnp_path] creates the entry: two monitors of one model then list their
    // PNP ID once under the root, with both instances below it.
    if (!view.count(pnp_path)) root.subkeys.push_back(m.pnp);
    view[pnp_path].subkeys.push_back(m.instance);
    const std::string instance = pnp_path + "\\" + m.instance;
    view[instance].subkeys.push_back("Device Parameters");
    Key& params = view[instance + "\\Device Parameters"];
    if (m.edid) params.values["EDID"] = *m.edid;
  }
  const auto it = view.find(path);
  if (it == view.end()) return std::nullopt;
  const RegKey key = next_key_++;
  open_.emplace(key, std::move(it->second));
  return key;
}

std::optional<MonitorRegistry::RegValue> MonitorRegistry::query_value(
    RegKey key, const std::string& name) const {
  const Key* k = opened(key);
  if (!k) return std::nullopt;
  const auto it = k->values.find(name);
  if (it == k->values.end()) return std::nullopt;
  return RegValue{REG_BINARY, it->second};
}

std::optional<std::uint32_t> MonitorRegistry::subkey_count(RegKey key) const {
  const Key* k = opened(key);
  if (!k) return std::nullopt;
  return static_cast<std::uint32_t>(k->subkeys.size());
}

std::optional<std::string> MonitorRegistry::subkey(RegKey key, std::uint32_t index) const {
  const Key* k = opened(key);
  if (!k || index >= k->subkeys.size()) return std::nullopt;
  return k->subkeys[index];
}

const MonitorRegistry::Key* MonitorRegistry::opened(RegKey key) const {
  const auto it = open_.find(key);
  return it == open_.end() ? nullptr : &it->second;
}

}  // namespace display
