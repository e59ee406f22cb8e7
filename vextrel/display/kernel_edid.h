// Where the kernel keeps each DRM connector's EDID, and the names a display
// server may give that connector.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace display {

// Names the kernel may give the DRM connector that a display server names
// `output`: the same name, or "HDMI-A-1" for the "HDMI-1" that X's
// modesetting driver and GNOME's Mutter say.
std::vector<std::string> connector_names(const std::string& output);

// The EDID the kernel read from the DRM connector named one of `connectors`
// (/sys/class/drm/card*-{connector}/edid below `sysfs_root`), with the file it
// was read from, for saying where it came from; absent when none is there, it
// is empty (nothing connected) or longer than an EDID can be.
struct ConnectorEdid {
  std::vector<std::uint8_t> bytes;
  std::filesystem::path path;
};
std::optional<ConnectorEdid> find_connector_edid(const std::filesystem::path& sysfs_root,
                                                 const std::vector<std::string>& connectors);

}  // namespace display
