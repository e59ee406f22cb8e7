// Keeping a copy of a settings file that cannot be read before anything
// replaces it, within a bound: the file may be anything a user or a mistake
// put there, a 2 GB disk image included.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace config {

struct Backup {
  std::filesystem::path path;
  // The file was larger than the bound: the backup holds its first
  // `kept_bytes` bytes of `file_bytes`.
  bool cut = false;
  std::uintmax_t kept_bytes = 0;
  std::uintmax_t file_bytes = 0;
};

// Copies at most `max_bytes` of `file` to "<file>.bak", or "<file>.bak.N"
// with the first free N, never overwriting an older backup. The copy has the
// file's permissions (a private file stays private) and is never made
// through a link: a `file` that is a symbolic link, or anything but a plain
// file, is refused. Throws std::runtime_error saying why.
Backup back_up_file(const std::filesystem::path& file, std::uintmax_t max_bytes);

// An earlier backup that holds what back_up_file would copy now (the same
// size and the same first `max_bytes` bytes), so that a file still broken at
// the next start or save is not copied again. Reads at most `max_bytes` of
// each file.
std::optional<std::filesystem::path> find_same_backup(const std::filesystem::path& file,
                                                      std::uintmax_t max_bytes);

}  // namespace config
