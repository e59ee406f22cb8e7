#include "support/rundir/run_dir.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace support {

std::filesystem::path executable_dir() {
  std::error_code ec;
#ifdef _WIN32
  wchar_t buffer[32768];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
  if (n > 0 && n < 32768) return std::filesystem::path(std::wstring(buffer, n)).parent_path();
#else
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return exe.parent_path();
#endif
  return std::filesystem::current_path(ec);
}

}  // namespace support
