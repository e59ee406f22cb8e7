// The display platform of a Wayland session: a compositor's outputs answer
// the display calls the way the X11 platform's RandR outputs do.
//
//   adapter  = one output; DeviceName is its connector ("HDMI-A-1"),
//              attached while the output is part of the desktop;
//   monitor  = what is connected to it, named from its EDID, else by the make
//              and model the compositor reports;
//   registry = the connector's EDID as the kernel read it, under the monitor
//              keys Windows uses.
//
// A mode change lasts for the session only, as a Windows mode change without
// the registry flag: the desktop's saved display settings are left alone.
#pragma once

#include <filesystem>
#include <memory>

#include "vextrel/display/compositor.h"
#include "vextrel/display/display_platform.h"

namespace display {

std::unique_ptr<DisplayPlatform> make_compositor_platform(std::unique_ptr<Compositor> compositor,
                                                          std::filesystem::path sysfs_root);

}  // namespace display
