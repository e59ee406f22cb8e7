// Builds without a window toolkit: the console modes only.
#include <cstdio>

#include "vextrel/entry/dashboard_mode.h"

namespace entry {

int run_dashboard(const DashboardRequest&) {
  std::fprintf(stderr, "此版本不含主窗口, 请使用控制台模式 (--dump, --test-pattern, --dlpc-cmd)\n");
  return 1;
}

}  // namespace entry
