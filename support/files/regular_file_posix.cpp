#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/files/regular_file.h"

namespace support {

namespace {

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  if (S_ISCHR(mode)) return FileKind::kCharDevice;
  if (S_ISBLK(mode)) return FileKind::kBlockDevice;
  if (S_ISLNK(mode)) return FileKind::kLink;
  return FileKind::kOther;
}

FileRefusal refusal(FileRefusal::Why why, FileKind kind = FileKind::kOther, int err = 0) {
  FileRefusal r;
  r.why = why;
  r.kind = kind;
  r.error = std::error_code(err, std::generic_category());
  return r;
}

}  // namespace

std::variant<RegularFile, FileRefusal> RegularFile::open(const std::filesystem::path& path,
                                                         Links links) {
  // A look before the open only spares a device the open's side effects (a
  // serial adapter's lines, a tape's rewind); the verdict is taken on the
  // descriptor below.
  struct stat before {};
  const int looked =
      links == Links::kFollow ? ::stat(path.c_str(), &before) : ::lstat(path.c_str(), &before);
  if (looked != 0) return refusal(FileRefusal::Why::kCannotOpen, FileKind::kOther, errno);
  if (S_ISLNK(before.st_mode)) return refusal(FileRefusal::Why::kIsLink, FileKind::kLink);
  if (!S_ISREG(before.st_mode)) {
    return refusal(FileRefusal::Why::kNotRegular, kind_of(before.st_mode));
  }
  // O_NONBLOCK: a FIFO put in place meanwhile opens at once instead of
  // waiting for a writer; it is then refused below.
  int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (links == Links::kRefuse) flags |= O_NOFOLLOW;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ELOOP && links == Links::kRefuse) {
      return refusal(FileRefusal::Why::kIsLink, FileKind::kLink);
    }
    return refusal(FileRefusal::Why::kCannotOpen, FileKind::kOther, errno);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return refusal(FileRefusal::Why::kCannotOpen, FileKind::kOther, err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return refusal(FileRefusal::Why::kNotRegular, kind_of(st.st_mode));
  }
  // A plain file ignores O_NONBLOCK, but the reads that follow should not
  // depend on that.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return RegularFile(fd, static_cast<std::uintmax_t>(st.st_size),
                     static_cast<unsigned>(st.st_mode & 0777));
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::variant<std::size_t, std::error_code> RegularFile::read(void* into, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd_, into, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::error_code(errno, std::generic_category());
  }
}

}  // namespace support
