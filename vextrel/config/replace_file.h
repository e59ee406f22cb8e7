// Replacing a user's file so that a crash or power cut leaves either the old
// or the new content, never half of one.
#pragma once

#include <filesystem>
#include <string_view>

namespace config {

// Writes `content` to a new temporary file beside `file` (a unique name,
// created exclusively, never through an existing link), flushes it to disk,
// renames it over `file` and flushes the folder so the rename itself is
// durable. On failure the temporary file is removed and std::runtime_error
// or std::filesystem::filesystem_error says why; `file` is then unchanged.
void replace_file(const std::filesystem::path& file, std::string_view content);

// Copies `file` to "<file>.bak", or to "<file>.bak.N" with the first free N,
// never overwriting an older backup. Returns the backup's path.
std::filesystem::path back_up_file(const std::filesystem::path& file);

}  // namespace config
