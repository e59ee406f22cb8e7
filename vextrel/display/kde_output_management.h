// The outputs of KDE Plasma's KWin through its own protocols: one
// kde_output_device_v2 global per display device (with the EDID it read),
// and kde_output_management_v2 to apply a configuration. KWin applies it for
// the running session; Plasma's display settings module is what saves a
// layout, and it is not involved.
#pragma once

#include <memory>
#include <string>

#include "vextrel/display/compositor.h"

namespace display {

// Connects to the Wayland display `display_name` ("" for $WAYLAND_DISPLAY).
// Null when there is no such display or its compositor does not offer both
// protocols.
std::unique_ptr<Compositor> connect_kde_output_management(const std::string& display_name);

}  // namespace display
