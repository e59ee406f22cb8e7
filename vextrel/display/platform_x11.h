// The display platform of a Linux desktop: the X server's RandR.
//
//   output  = one RandR output that drives a CRTC, named as RandR names it
//             ("HDMI-1"); its desktop rectangle is the CRTC's;
//   monitor = what is connected to it, with the EDID from the output's EDID
//             property, else from the kernel's DRM connector of that name;
//   mode    = one RandR mode of the output, its mode ID kept in the Mode so
//             that a switch sets exactly that mode and no other of the same
//             size and rate.
//
// Mode changes last for this X session, as a Windows mode change without the
// registry flag lasts until restart.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "vextrel/display/display_platform.h"

namespace display {

// Opens the X display `display_name` ("" for $DISPLAY) and reads connector
// EDIDs below `sysfs_root` ("/sys" on a real machine). When the X display
// cannot be opened (or has no RandR) the platform reports no outputs, and
// unreachable() says why.
// `compositor_without_outputs`: the interface of a Wayland compositor that was
// passed over for showing no output (the X server is then XWayland).
std::unique_ptr<DisplayPlatform> make_x11_platform(
    const std::string& display_name, const std::string& sysfs_root,
    std::optional<DisplayPlatform::Source> compositor_without_outputs = std::nullopt);

}  // namespace display
