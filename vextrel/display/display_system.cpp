// Display access on the platform of this build.
#include "vextrel/display/display_win.h"

namespace display {

std::vector<DisplayRecord> get_displays() {
  return get_displays(system_display_platform());
}

std::int32_t ensure_display_extend() {
  return ensure_display_extend(system_display_platform());
}

}  // namespace display
