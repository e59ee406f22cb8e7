// What the run directory's choice is on every platform; what a folder is
// and where the user's data folder lies are each platform's own
// (run_dir_posix.cpp, run_dir_win32.cpp).
#include "support/rundir/run_dir.h"

#include <system_error>

namespace support {

std::filesystem::path run_dir_for(const std::filesystem::path& exe_dir, const std::string& app,
                                  const EnvReader& env) {
  if (is_portable_copy(inspect_program_folder(exe_dir))) return exe_dir;
  const std::filesystem::path data = user_data_dir(app, env);
  if (data.empty()) return exe_dir;
  std::error_code ec;
  std::filesystem::create_directories(data, ec);
  if (ec || !std::filesystem::is_directory(data, ec)) return exe_dir;
  return data;
}

std::filesystem::path run_dir(const std::string& app) {
  return run_dir_for(executable_dir(), app, process_env);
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
