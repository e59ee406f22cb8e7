// Another Windows program that switches the primary display's mode, as the
// desktop's display settings would:   switch_mode WIDTH HEIGHT
// Exit 0 when Windows switched, 1 when it refused, 2 on a usage error.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: switch_mode WIDTH HEIGHT\n", stderr);
    return 2;
  }
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmPelsWidth = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
  mode.dmPelsHeight = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  const LONG result = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
  if (result != DISP_CHANGE_SUCCESSFUL) {
    std::fprintf(stderr, "switch_mode: ChangeDisplaySettingsEx returned %ld\n", result);
    return 1;
  }
  return 0;
}
