#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "vextrel/config/file_calls.h"

namespace config::files {

namespace fs = std::filesystem;

PathFacts look_at(const fs::path& path) {
  PathFacts facts;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    facts.type =
        errno == ENOENT || errno == ENOTDIR ? PathFacts::Type::kMissing : PathFacts::Type::kOther;
    return facts;
  }
  facts.ours = st.st_uid == ::geteuid();
  facts.uid = static_cast<long long>(st.st_uid);
  facts.gid = static_cast<long long>(st.st_gid);
  if (S_ISLNK(st.st_mode)) {
    facts.type = PathFacts::Type::kLink;
    facts.kind = support::FileKind::kLink;
    std::error_code ec;
    facts.link_target = fs::read_symlink(path, ec);
    return facts;
  }
  if (!S_ISREG(st.st_mode)) {
    facts.type = PathFacts::Type::kOther;
    facts.kind = S_ISDIR(st.st_mode)    ? support::FileKind::kDirectory
                 : S_ISFIFO(st.st_mode) ? support::FileKind::kFifo
                 : S_ISSOCK(st.st_mode) ? support::FileKind::kSocket
                 : S_ISCHR(st.st_mode)  ? support::FileKind::kCharDevice
                 : S_ISBLK(st.st_mode)  ? support::FileKind::kBlockDevice
                                        : support::FileKind::kOther;
    return facts;
  }
  facts.type = PathFacts::Type::kRegular;
  facts.kind = support::FileKind::kRegular;
  facts.permissions = static_cast<unsigned>(st.st_mode & 0777);
  // Root may write anything: a file without any write bit is still meant to
  // stay as it is.
  facts.read_only = (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
  return facts;
}

int create_exclusive(const fs::path& path, unsigned permissions) {
  // O_EXCL with O_CREAT never follows a link that someone left at the name.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  // The mode asked for exactly, whatever the umask: a copy keeps its source's.
  if (::fchmod(fd, static_cast<mode_t>(permissions & 0777)) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(path.c_str());
    errno = err;
    return -1;
  }
  return fd;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool flush_to_disk(int fd) {
  return ::fsync(fd) == 0;
}

void close_fd(int fd) {
  ::close(fd);
}

std::string last_error() {
  return std::strerror(errno);
}

void flush_folder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the rename has happened; only its durability is left to the system
  ::fsync(fd);
  ::close(fd);
}

int process_id() {
  return static_cast<int>(::getpid());
}

bool process_alive(int pid) {
  if (pid <= 0) return true;  // not a process id we could have written: leave it
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void give_owner(int fd, const PathFacts& facts) {
  // Only root makes files for someone else: a save under sudo must not leave
  // the user's own file to root, read-only to the user from then on.
  if (::geteuid() != 0 || facts.uid < 0) return;
  if (::fchown(fd, static_cast<uid_t>(facts.uid), static_cast<gid_t>(facts.gid)) != 0) {
    // Keeping root as the owner is no reason to lose the save.
  }
}

void copy_times(const support::RegularFile& from, int to) {
  struct stat st {};
  if (::fstat(from.descriptor(), &st) != 0) return;
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(to, times);
}

bool move_without_replacing(const fs::path& temp, const fs::path& dest) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    throw fs::filesystem_error("无法改名", temp, dest,
                               std::error_code(errno, std::generic_category()));
  }
  // A file system without an exclusive rename (some FAT drivers): a hard
  // link is exclusive too.
  if (::link(temp.c_str(), dest.c_str()) == 0) {
    ::unlink(temp.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  // Neither (FAT has no links): the name is looked at first, which leaves a
  // moment in which another program could take it.
  std::error_code ec;
  if (fs::exists(fs::symlink_status(dest, ec))) return false;
  fs::rename(temp, dest);
  return true;
}

}  // namespace config::files
