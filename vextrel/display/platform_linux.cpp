// Which display platform a Linux session gets. In a Wayland session the
// compositor owns the outputs: the X server the program also reaches there
// is XWayland, which can neither name the connectors nor switch a mode. So
// the compositor's own configuration interfaces are asked first; XWayland
// (or a plain X server) is the fallback, and says why it cannot switch.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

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

// Whether the compositor shows any output on the desktop. A session always
// has one; a compositor that reports none is not describing this desktop
// (sway 1.7 reports outputs without fixed modes, such as headless and
// nested ones, as off), and XWayland's view serves the user better.
bool shows_an_output(Compositor& compositor) {
  for (const CompositorOutput& o : compositor.outputs())
    if (o.enabled) return true;
  return false;
}

// The compositor whose interface shows the desktop; `passed_over` is set to
// the interface of one that answered but showed no output.
std::unique_ptr<Compositor> connect_compositor(
    std::optional<DisplayPlatform::Source>& passed_over) {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!wayland || !*wayland) return nullptr;
  std::vector<std::unique_ptr<Compositor> (*)()> candidates;
#if VEXTREL_HAVE_MUTTER_DISPLAY_CONFIG
  candidates.push_back([] { return connect_mutter(""); });
#endif
#if VEXTREL_HAVE_WLR_OUTPUT_MANAGEMENT
  candidates.push_back([] { return connect_wlr_output_management(""); });
#endif
#if VEXTREL_HAVE_KDE_OUTPUT_MANAGEMENT
  candidates.push_back([] { return connect_kde_output_management(""); });
#endif
  for (const auto connect : candidates) {
    auto compositor = connect();
    if (!compositor) continue;
    if (shows_an_output(*compositor)) return compositor;
    if (!passed_over) passed_over = compositor->source();
  }
  return nullptr;
}

std::unique_ptr<DisplayPlatform> make_session_platform() {
  std::optional<DisplayPlatform::Source> passed_over;
  if (auto compositor = connect_compositor(passed_over))
    return make_compositor_platform(std::move(compositor), "/sys");
  // XWayland's view then, which says why it cannot switch: the compositor
  // that showed nothing is named, rather than claimed absent.
  return make_x11_platform("", "/sys", passed_over);
}

}  // namespace

DisplayPlatform& system_display_platform() {
  static const std::unique_ptr<DisplayPlatform> platform = make_session_platform();
  return *platform;
}

}  // namespace display
