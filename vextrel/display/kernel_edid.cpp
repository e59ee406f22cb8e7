/*
 * Looks up a display's EDID in the DRM connector directories under sysfs. connector_names turns an
 * output name into the candidates to try; find_connector_edid matches them against the directory
 * names and reads the edid file through read_small_file. Nothing is cached, so a later call reads
 * the files again.
 */
#include "vextrel/display/kernel_edid.h"

#include <fstream>
#include <utility>

namespace display {

namespace {

namespace fs = std::filesystem;

// An EDID holds at most 256 blocks of 128 bytes.
constexpr std::size_t kMaxEdidBytes = 256 * 128;

std::optional<std::vector<std::uint8_t>> read_small_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte more than the limit, so that a file over 32768 bytes fills 32769 and is refused below
  // instead of passing as a truncated EDID.
  std::vector<std::uint8_t> data(kMaxEdidBytes + 1);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  data.resize(static_cast<std::size_t>(in.gcount()));
  if (data.empty() || data.size() > kMaxEdidBytes) return std::nullopt;
  return data;
}

}  // namespace

std::vector<std::string> connector_names(const std::string& output) {
  std::vector<std::string> names = {output};
  if (output.starts_with("HDMI-") && !output.starts_with("HDMI-A-") &&
      !output.starts_with("HDMI-B-")) {
    names.push_back("HDMI-A-" + output.substr(5));
  }
  return names;
}

std::optional<ConnectorEdid> find_connector_edid(const fs::path& sysfs_root,
                                                 const std::vector<std::string>& connectors) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(sysfs_root / "class" / "drm", ec)) {
    const std::string entry_name = entry.path().filename().string();
    const auto dash = entry_name.find('-');
    // Skips the cards themselves: "card0" has no dash, while "card1-HDMI-A-1" gives "HDMI-A-1".
    if (!entry_name.starts_with("card") || dash == std::string::npos) continue;
    const std::string connector = entry_name.substr(dash + 1);
    for (const std::string& candidate : connectors) {
      if (connector == candidate) {
        const fs::path path = entry.path() / "edid";
        // An empty or unreadable file does not end the search: another card may have a connector
        // of the same name.
        if (auto edid = read_small_file(path)) return ConnectorEdid{std::move(*edid), path};
      }
    }
  }
  return std::nullopt;
}

}  // namespace display
