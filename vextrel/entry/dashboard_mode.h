// The dashboard as the program's main mode: what the entry hands it.
#pragma once

#include <filesystem>

#include "support/serial/serial_port.h"
#include "vextrel/display/display_platform.h"

namespace entry {

struct DashboardRequest {
  long long seconds = 0;  // > 0: close the window after that many seconds
  display::DisplayPlatform* platform = nullptr;
  std::filesystem::path run_dir;
  serial::PortOpener port_opener;
  bool has_serial = false;
};

// Opens the dashboard and returns when its window has closed: 0, or 1 when
// no window could be opened (no display, or a build without one).
int run_dashboard(const DashboardRequest& request);

}  // namespace entry
