// The display platform of a Wayland session: a compositor's outputs, as its
// configuration interface reports them, answer the display interface.
//
//   output  = an enabled compositor output, named by its connector
//             ("HDMI-A-1"); the adapter is the interface it came through;
//   monitor = what is connected to it, named from its EDID, else by the make
//             and model the compositor reports;
//   EDID    = the one the compositor passes on (KDE's KWin does), else the
//             kernel's copy for that connector under sysfs;
//   modes   = the compositor's modes with a size, their refresh rate in
//             millihertz as the compositor gives it; a switch hands back
//             the compositor's own record of exactly that timing.
//
// A mode change lasts for the session only: the desktop's saved display
// configuration is left alone.
#pragma once

#include <filesystem>
#include <memory>

#include "vextrel/display/compositor.h"
#include "vextrel/display/display_platform.h"

namespace display {

std::unique_ptr<DisplayPlatform> make_compositor_platform(std::unique_ptr<Compositor> compositor,
                                                          std::filesystem::path sysfs_root);

}  // namespace display
