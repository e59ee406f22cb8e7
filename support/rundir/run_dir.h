// The run directory: where configuration and copied images live, whatever
// the working directory is. A portable copy keeps them beside the program;
// an installed program keeps them in the user's data folder instead, also
// when its user could write into the program's folder (root may write into
// /usr/bin, and files left there belong to no package).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace support {

// Reads an environment variable as UTF-8 text; empty when unset.
using EnvReader = std::function<std::string(const char*)>;

// The process's own environment.
std::string process_env(const char* name);

// Absolute folder of the running executable (/proc/self/exe on Linux,
// GetModuleFileNameW on Windows); the working directory only if neither can
// be read.
std::filesystem::path executable_dir();

// What decides whether a program's folder is a portable copy of the user's.
struct ProgramFolder {
  std::filesystem::path path;  // absolute, links resolved
  bool owned = false;          // the running user owns it (not looked at on Windows)
  bool writable = false;       // the running user may create files in it
};

// The facts of `dir` as this machine tells them to the running user.
ProgramFolder inspect_program_folder(const std::filesystem::path& dir);

// Whether a program in `folder` is a portable copy, which keeps its files
// beside itself. On Linux: a folder the running user owns and may write,
// outside /usr and /opt (where packages install, and whatever lies there
// belongs to the system, whoever may write there). On Windows: a folder the
// user may write (a zip unpacked anywhere; Program Files is not writable
// without elevation).
bool is_portable_copy(const ProgramFolder& folder);

// The run directory for a program in `exe_dir`: that folder for a portable
// copy, else the user's data folder for `app` (created here; if that fails,
// or the environment names no home, the program's folder is kept, so that a
// save reports the real reason).
std::filesystem::path run_dir_for(const std::filesystem::path& exe_dir, const std::string& app,
                                  const EnvReader& env);

// run_dir_for the running executable, with the process's environment.
std::filesystem::path run_dir(const std::string& app);

// The user's data folder for `app`: $XDG_DATA_HOME/app, else
// $HOME/.local/share/app (POSIX); %LOCALAPPDATA%\app (Windows). Empty when
// the environment names no home.
std::filesystem::path user_data_dir(const std::string& app, const EnvReader& env);

// An icon file the program carries: in logos/ beside the executable (a
// build, the Windows zip), beside it, or where the Linux package installs
// it (<prefix>/share/vextrel/logos for <prefix>/bin). Absent when none is
// there.
std::optional<std::filesystem::path> find_icon(const std::string& file);

// Whether the current user may create files in `dir`.
bool writable_dir(const std::filesystem::path& dir);

}  // namespace support
