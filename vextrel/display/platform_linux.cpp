// Which display platform a Linux session gets. In a Wayland session the
// compositor owns the outputs: the X server the program also reaches there
// is XWayland, which can neither name the connectors nor switch a mode. So
// the compositor's own configuration interfaces are asked first; XWayland
// (or a plain X server) is the fallback, and says why it cannot switch.
#include <cstdlib>
#include <string>

#include "vextrel/display/platform_compositor.h"
#include "vextrel/display/platform_x11.h"

#if VEXTREL_HAVE_MUTTER_DISPLAY_CONFIG
#include "vextrel/display/mutter_display_config.h"
#endif
#if VEXTREL_HAVE_WLR_OUTPUT_MANAGEMENT
#include "vextrel/display/wlr_output_management.h"
#endif
#if VEXTREL_HAVE_KDE_OUTPUT_MANAGEMENT
#include "vextrel/display/kde_output_management.h"
#endif

namespace display {

namespace {

std::unique_ptr<Compositor> connect_compositor() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!wayland || !*wayland) return nullptr;
#if VEXTREL_HAVE_MUTTER_DISPLAY_CONFIG
  if (auto mutter = connect_mutter("")) return mutter;
#endif
#if VEXTREL_HAVE_WLR_OUTPUT_MANAGEMENT
  if (auto wlr = connect_wlr_output_management("")) return wlr;
#endif
#if VEXTREL_HAVE_KDE_OUTPUT_MANAGEMENT
  if (auto kde = connect_kde_output_management("")) return kde;
#endif
  return nullptr;
}

std::unique_ptr<DisplayPlatform> make_session_platform() {
  if (auto compositor = connect_compositor())
    return make_compositor_platform(std::move(compositor), "/sys");
  return make_x11_platform("", "/sys");
}

}  // namespace

DisplayPlatform& system_display_platform() {
  static const std::unique_ptr<DisplayPlatform> platform = make_session_platform();
  return *platform;
}

}  // namespace display
