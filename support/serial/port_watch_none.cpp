// Builds where ports are not watched through a descriptor (Windows: the
// window's device notifications tell instead).
#include "support/serial/port_watch.h"

namespace serial {

struct PortWatch::State {};

PortWatch::PortWatch() = default;
PortWatch::~PortWatch() = default;

int PortWatch::fd() const {
  return -1;
}

bool PortWatch::take_changes() {
  return false;
}

}  // namespace serial
