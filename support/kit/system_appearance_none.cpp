// Builds without a session-bus library: the system appearance is light.
#include "support/kit/system_appearance.h"

namespace kit {

std::unique_ptr<SystemAppearance> system_appearance(tk::Interp&) {
  return std::make_unique<ManualAppearance>();
}

}  // namespace kit
