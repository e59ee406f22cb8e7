// Fixed facts of the run configuration: the custom pattern slots and the
// test-card areas.
#pragma once

#include <array>
#include <string_view>

namespace config {

// Number of custom pattern slots ("Custom1" to "Custom10").
inline constexpr int SLOT_COUNT = 10;

// Test-card areas offered by the dashboard and the command line.
inline constexpr std::array<std::string_view, 3> AREA_OPTIONS = {"640x360", "800x600", "full"};
inline constexpr std::string_view DEFAULT_AREA = "640x360";

}  // namespace config
