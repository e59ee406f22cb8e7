// The few system calls the settings file, its backups and the image copies
// need, behind one face for POSIX and Windows.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/files/regular_file.h"

namespace config::files {

// What stands at a path, without following a link there.
struct PathFacts {
  enum class Type { kMissing, kRegular, kLink, kOther };
  Type type = Type::kMissing;
  support::FileKind kind = support::FileKind::kOther;  // for kOther
  bool read_only = false;                              // no one may write it, or we may not
  unsigned permissions = 0644;                         // rwx bits of a regular file
  std::filesystem::path link_target;                   // for kLink, as the link holds it
  bool ours = true;    // owned by the running user (always on Windows)
  long long uid = -1;  // owner and group (POSIX; -1 where unknown)
  long long gid = -1;
};
PathFacts look_at(const std::filesystem::path& path);

// Creates `path` exclusively (never through a link that lies there) for
// writing, with `permissions`: the descriptor, or -1 with the reason in
// last_error().
int create_exclusive(const std::filesystem::path& path, unsigned permissions);
bool write_all(int fd, std::string_view data);
bool flush_to_disk(int fd);
void close_fd(int fd);
// The last failed call's reason, in the system's words.
std::string last_error();
// Flushes a folder so that a rename in it survives a power cut (POSIX).
void flush_folder(const std::filesystem::path& folder);

int process_id();
// Whether a process with this id runs now (one we may not look at counts as
// running: its files are not ours to judge).
bool process_alive(int pid);

// Gives the file open on `fd` the owner and group of the file `facts` tell
// of, when the running user may (root); otherwise nothing.
void give_owner(int fd, const PathFacts& facts);

// Gives the file open on `to` the access and modification times of `from`.
void copy_times(const support::RegularFile& from, int to);

// Moves the finished `temp` to `dest` unless something already has that
// name (then false, and `temp` stays). Throws std::filesystem::filesystem_error
// on any other failure.
bool move_without_replacing(const std::filesystem::path& temp, const std::filesystem::path& dest);

}  // namespace config::files
