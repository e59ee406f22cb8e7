// The run directory: the folder of the running executable. Configuration and
// copied images live there, whatever the working directory is.
#pragma once

#include <filesystem>

namespace support {

// Absolute folder of the running executable (/proc/self/exe on Linux,
// GetModuleFileNameW on Windows); the working directory only if neither can
// be read.
std::filesystem::path executable_dir();

}  // namespace support
