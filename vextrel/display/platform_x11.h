// The display platform of a Linux desktop: the X server's RandR outputs,
// CRTCs and modes answer the display calls, and the EDIDs the outputs carry
// (or the kernel's DRM connectors expose) fill a small read-only view of the
// registry, laid out as Windows lays out monitor keys:
//
//   adapter  = one RandR output; DeviceName is the output name ("HDMI-1"),
//              attached when the output drives a CRTC;
//   monitor  = what is connected to it; DeviceID "MONITOR\{PNP}\{connector}",
//              the PNP ID formed from the EDID as Windows forms it ("QVK1234");
//   registry = key "SYSTEM\CurrentControlSet\Enum\DISPLAY\{PNP}\{connector}
//              \Device Parameters" with the value "EDID".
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
// cannot be opened (or has no RandR) the platform reports no adapters, and
// unreachable() says why.
// `compositor_without_outputs`: the interface of a Wayland compositor that was
// passed over for showing no output (the X server is then XWayland).
std::unique_ptr<DisplayPlatform> make_x11_platform(
    const std::string& display_name, const std::string& sysfs_root,
    std::optional<DisplayPlatform::Source> compositor_without_outputs = std::nullopt);

}  // namespace display
