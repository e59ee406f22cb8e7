// The outputs of a wlroots compositor (sway, Hyprland, labwc, river) through
// the wlr-output-management protocol: the heads it announces, their modes,
// and configurations applied for the session (the protocol has no way to
// save one; the compositor's own configuration file is left alone).
#pragma once

#include <memory>
#include <string>

#include "vextrel/display/compositor.h"

namespace display {

// Connects to the Wayland display `display_name` ("" for $WAYLAND_DISPLAY).
// Null when there is no such display or its compositor does not offer
// zwlr_output_manager_v1.
std::unique_ptr<Compositor> connect_wlr_output_management(const std::string& display_name);

}  // namespace display
