// Builds without Tk (the Windows cross build for now): no pattern windows.
#include "vextrel/entry/pattern_mode.h"

namespace entry {

int run_pattern_mode(const PatternRequest&, display::DisplayPlatform&, const std::filesystem::path&,
                     std::ostream& out) {
  out << "错误: 此版本不含图形界面, 无法显示测试图案\n";
  return 1;
}

}  // namespace entry
