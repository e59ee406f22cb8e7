// Replacing a user's file so that a crash or power cut leaves either the old
// or the new content, never half of one; and the temporary files that this
// leaves behind when the program is killed midway.
#pragma once

#include <filesystem>
#include <string_view>
#include <utility>

namespace config {

// Throws std::runtime_error, saying why, when `file` must not be replaced: a
// symbolic link (writing through it could overwrite whatever it points at, a
// system file when root runs the program; replacing it would cut the link
// the user made), a read-only file, or something that is not a plain file.
// A missing file may be created.
void check_replaceable(const std::filesystem::path& file);

// check_replaceable, then writes `content` to a new temporary file beside
// `file` (a unique name, created exclusively, with the permissions `file`
// has), flushes it to disk, renames it over `file` and flushes the folder so
// the rename itself is durable. On failure the temporary file is removed and
// std::runtime_error or std::filesystem::filesystem_error says why; `file` is
// then unchanged.
void replace_file(const std::filesystem::path& file, std::string_view content);

// A fresh temporary file beside `file`, ".<name>.<process id>-<n>.tmp",
// created exclusively with `permissions`: its path and open descriptor.
// Throws std::runtime_error when none can be made.
std::pair<std::filesystem::path, int> create_temporary(const std::filesystem::path& file,
                                                       unsigned permissions);

// Removes the temporary files in `folder` that a process of this program
// left when it was killed: plain files of ours named as create_temporary
// names them whose process no longer runs. Returns how many went.
int remove_stale_temporaries(const std::filesystem::path& folder);

}  // namespace config
