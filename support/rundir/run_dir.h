// The run directory: where configuration and copied images live, whatever
// the working directory is. A portable copy keeps them beside the program;
// an installed program, whose folder (/usr/bin, Program Files) its users
// cannot write, keeps them in the user's data folder instead.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace support {

// Absolute folder of the running executable (/proc/self/exe on Linux,
// GetModuleFileNameW on Windows); the working directory only if neither can
// be read.
std::filesystem::path executable_dir();

// The run directory: the executable's folder when this user may write in it,
// else the user's data folder for `app` (created here; if that fails the
// executable's folder is kept, so a save reports the real reason).
std::filesystem::path run_dir(const std::string& app);

// The user's data folder for `app`: $XDG_DATA_HOME/app, else
// $HOME/.local/share/app (POSIX); %LOCALAPPDATA%\app (Windows). Empty when
// the environment names no home. `env` reads a variable (empty: unset).
std::filesystem::path user_data_dir(const std::string& app,
                                    const std::function<std::string(const char*)>& env);

// An icon file the program carries: in logos/ beside the executable (a
// build, the Windows zip), beside it, or where the Linux package installs
// it (<prefix>/share/vextrel/logos for <prefix>/bin). Absent when none is
// there.
std::optional<std::filesystem::path> find_icon(const std::string& file);

// Whether the current user may create files in `dir`.
bool writable_dir(const std::filesystem::path& dir);

}  // namespace support
