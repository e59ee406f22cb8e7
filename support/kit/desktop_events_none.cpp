// Builds where the desktop tells through descriptors instead (X11, udev).
#include "support/kit/desktop_events.h"

namespace kit {

struct DesktopEvents::State {};

DesktopEvents::DesktopEvents(Handlers /*handlers*/) {}
DesktopEvents::~DesktopEvents() = default;

}  // namespace kit
