// The run directory's folders on Windows.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "support/rundir/run_dir.h"

namespace support {

std::string process_env(const char* name) {
  const std::wstring wide(name, name + std::char_traits<char>::length(name));  // ASCII names
  const wchar_t* v = _wgetenv(wide.c_str());
  if (!v) return "";
  const std::u8string utf8 = std::filesystem::path(v).u8string();
  return std::string(utf8.begin(), utf8.end());
}

std::filesystem::path executable_dir() {
  wchar_t buffer[32768];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
  if (n > 0 && n < 32768) return std::filesystem::path(std::wstring(buffer, n)).parent_path();
  std::error_code ec;
  return std::filesystem::current_path(ec);
}

std::filesystem::path user_data_dir(const std::string& app, const EnvReader& env) {
  const std::string local = env("LOCALAPPDATA");
  if (!local.empty()) return std::filesystem::path(std::u8string(local.begin(), local.end())) / app;
  return {};
}

bool writable_dir(const std::filesystem::path& dir) {
  // Access rights on Windows are more than a mode: try it.
  const auto probe = dir / ".vextrel-write-probe";
  {
    std::ofstream out(probe, std::ios::binary);
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::remove(probe, ec);
  return true;
}

ProgramFolder inspect_program_folder(const std::filesystem::path& dir) {
  return {dir, false, writable_dir(dir)};
}

bool is_portable_copy(const ProgramFolder& folder) {
  // The release is a zip unpacked anywhere; a folder its user cannot write
  // (Program Files, without elevation) is an installed copy.
  return folder.writable;
}

}  // namespace support
