// The run directory's folders on Linux (and any POSIX system).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "support/rundir/run_dir.h"

namespace support {

namespace {

// Where packages and system installs put programs: a program there is an
// installed one, whoever may write into its folder.
bool under_system_prefix(const std::filesystem::path& path) {
  const std::filesystem::path normal = path.lexically_normal();
  if (!normal.has_root_directory()) return false;
  auto part = normal.begin();
  if (part == normal.end() || ++part == normal.end()) return false;  // "/" itself
  return *part == "usr" || *part == "opt";
}

}  // namespace

std::string process_env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::filesystem::path executable_dir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return exe.parent_path();
  return std::filesystem::current_path(ec);
}

std::filesystem::path user_data_dir(const std::string& app, const EnvReader& env) {
  // A relative XDG_DATA_HOME is invalid by the base-directory rules: ignored.
  const std::string xdg = env("XDG_DATA_HOME");
  if (!xdg.empty() && xdg.front() == '/') return std::filesystem::path(xdg) / app;
  const std::string home = env("HOME");
  if (!home.empty()) return std::filesystem::path(home) / ".local" / "share" / app;
  return {};
}

bool writable_dir(const std::filesystem::path& dir) {
  // The effective user's rights, the ones a file created now would get.
  return ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

ProgramFolder inspect_program_folder(const std::filesystem::path& dir) {
  ProgramFolder folder{dir};
  struct stat st {};
  folder.owned = ::stat(dir.c_str(), &st) == 0 && st.st_uid == ::geteuid();
  folder.writable = writable_dir(dir);
  return folder;
}

bool is_portable_copy(const ProgramFolder& folder) {
  return folder.owned && folder.writable && !under_system_prefix(folder.path);
}

}  // namespace support
