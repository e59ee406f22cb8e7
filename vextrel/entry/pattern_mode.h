// The console pattern mode: one test pattern or custom slot image full screen
// on a chosen display, closed by Escape or after --seconds, without the
// dashboard.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "vextrel/display/display_platform.h"

namespace entry {

struct PatternRequest {
  std::string pattern;  // a pattern name or "Custom1".."Custom10"
  long long monitor = 1;
  std::string area;
  long long seconds = 0;
};

// Exit code: 0 once the window has closed; 1 without displays, without a
// desktop rectangle, for an unconfigured custom slot, or without a GUI.
int run_pattern_mode(const PatternRequest& request, display::DisplayPlatform& platform,
                     const std::filesystem::path& run_dir, std::ostream& out);

}  // namespace entry
