#include <algorithm>
#include <climits>

#include "vextrel/app_gui/app.h"
#include "vextrel/entry/dashboard_mode.h"

namespace entry {

int run_dashboard(const DashboardRequest& request) {
  app_gui::AppDeps deps;
  deps.platform = request.platform;
  deps.run_dir = request.run_dir;
  if (request.port_opener) deps.port_opener = request.port_opener;
  deps.has_serial = request.has_serial;
  // Zero or less: no auto-close; a huge count is as good as never.
  const int seconds = static_cast<int>(std::clamp(request.seconds, 0LL, INT_MAX / 1000LL));
  return app_gui::run_gui(seconds, std::move(deps));
}

}  // namespace entry
