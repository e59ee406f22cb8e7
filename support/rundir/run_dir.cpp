/*
 * Finds folders from the executable's location and the environment. run_dir() tests the result of
 * executable_dir() with writable_dir() and turns to user_data_dir() only if that fails, while
 * find_icon() searches around the executable and ignores the run directory. Nothing is cached, so
 * each call looks at the system again.
 */
#include "support/rundir/run_dir.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace support {

namespace {

// An environment variable as UTF-8 text; empty when unset.
std::string getenv_text(const char* name) {
#ifdef _WIN32
  const std::wstring wide(name, name + std::char_traits<char>::length(name));  // ASCII names
  const wchar_t* v = _wgetenv(wide.c_str());
  if (!v) return "";
  const std::u8string utf8 = std::filesystem::path(v).u8string();
  return std::string(utf8.begin(), utf8.end());
#else
  const char* v = std::getenv(name);
  return v ? v : "";
#endif
}

}  // namespace

std::filesystem::path executable_dir() {
  std::error_code ec;
#ifdef _WIN32
  wchar_t buffer[32768];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
  // A result of 32768 means the path was cut to fit the buffer, so it is refused like a failure.
  if (n > 0 && n < 32768) return std::filesystem::path(std::wstring(buffer, n)).parent_path();
#else
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return exe.parent_path();
#endif
  return std::filesystem::current_path(ec);
}

std::filesystem::path user_data_dir(const std::string& app,
                                    const std::function<std::string(const char*)>& env) {
#ifdef _WIN32
  const std::string local = env("LOCALAPPDATA");
  // The char8_t string marks the bytes as UTF-8, matching getenv_text(); a plain string would be
  // read in the ANSI code page.
  if (!local.empty()) return std::filesystem::path(std::u8string(local.begin(), local.end())) / app;
  return {};
#else
  // A relative XDG_DATA_HOME is invalid by the base-directory rules: ignored.
  const std::string xdg = env("XDG_DATA_HOME");
  if (!xdg.empty() && xdg.front() == '/') return std::filesystem::path(xdg) / app;
  const std::string home = env("HOME");
  if (!home.empty()) return std::filesystem::path(home) / ".local" / "share" / app;
  return {};
#endif
}

bool writable_dir(const std::filesystem::path& dir) {
#ifdef _WIN32
  // Access rights on Windows are more than a mode: try it.
  const auto probe = dir / ".vextrel-write-probe";
  {
    // The inner block closes the stream before the removal below, since Windows does not normally
    // delete a file that is open.
    std::ofstream out(probe, std::ios::binary);
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::remove(probe, ec);
  return true;
#else
  // Creating an entry in a folder takes both write and search permission.
  return ::access(dir.c_str(), W_OK | X_OK) == 0;
#endif
}

std::filesystem::path run_dir(const std::string& app) {
  const std::filesystem::path exe = executable_dir();
  if (writable_dir(exe)) return exe;
  const std::filesystem::path data = user_data_dir(app, getenv_text);
  if (data.empty()) return exe;
  std::error_code ec;
  std::filesystem::create_directories(data, ec);
  // create_directories() returns false for a folder that already exists, so success is judged by
  // `ec` and the folder itself.
  if (ec || !std::filesystem::is_directory(data, ec)) return exe;
  return data;
}

std::optional<std::filesystem::path> find_icon(const std::string& file) {
  const std::filesystem::path exe = executable_dir();
  // The first match wins. `exe` is a folder: for /usr/bin the last candidate lies in
  // /usr/share/vextrel/logos.
  for (const auto& candidate : {exe / "logos" / file, exe / file,
                                exe.parent_path() / "share" / "vextrel" / "logos" / file}) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

}  // namespace support
