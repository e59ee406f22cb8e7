#include "vextrel/config/replace_file.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace config {

namespace fs = std::filesystem;

namespace {

// The system's reason for the last failed call, in its own words.
std::string last_error() {
  return std::strerror(errno);
}

#ifdef _WIN32
int open_new(const fs::path& path) {
  return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const unsigned chunk =
        data.size() > (1U << 30) ? (1U << 30) : static_cast<unsigned>(data.size());
    const int n = ::_write(fd, data.data(), chunk);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}
bool flush_to_disk(int fd) {
  return ::_commit(fd) == 0;
}
void close_fd(int fd) {
  ::_close(fd);
}
int process_id() {
  return ::_getpid();
}
// NTFS orders the rename after the data written before it; there is no
// folder handle to flush.
void flush_folder(const fs::path&) {}
#else
int open_new(const fs::path& path) {
  // O_EXCL with O_CREAT never follows a link that someone left at the name.
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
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
int process_id() {
  return static_cast<int>(::getpid());
}
void flush_folder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the rename has happened; only its durability is left to the system
  ::fsync(fd);
  ::close(fd);
}
#endif

// A fresh temporary file beside `file`: (path, open descriptor).
std::pair<fs::path, int> create_temporary(const fs::path& file) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path temp =
        file.parent_path() /
        fmt::format(".{}.{}-{}.tmp", file.filename().string(), process_id(), counter++);
    const int fd = open_new(temp);
    if (fd >= 0) return {temp, fd};
    if (errno != EEXIST) {
      throw std::runtime_error(fmt::format("无法写入 {}: {}", temp.string(), last_error()));
    }
  }
  throw std::runtime_error(fmt::format("无法在 {} 中创建临时文件", file.parent_path().string()));
}

}  // namespace

void replace_file(const fs::path& file, std::string_view content) {
  const auto [temp, fd] = create_temporary(file);
  const bool written = write_all(fd, content) && flush_to_disk(fd);
  const std::string reason = written ? std::string() : last_error();
  close_fd(fd);
  std::error_code ignored;
  if (!written) {
    fs::remove(temp, ignored);
    throw std::runtime_error(fmt::format("无法写入 {}: {}", temp.string(), reason));
  }
  try {
    fs::rename(temp, file);
  } catch (...) {
    fs::remove(temp, ignored);
    throw;
  }
  flush_folder(file.parent_path());
}

fs::path back_up_file(const fs::path& file) {
  fs::path backup = file;
  backup += ".bak";
  for (int n = 1;; ++n) {
    std::error_code ec;
    // copy_options::none refuses to overwrite: an existing backup stays.
    if (fs::copy_file(file, backup, fs::copy_options::none, ec)) return backup;
    if (ec != std::errc::file_exists) throw fs::filesystem_error("无法备份", file, backup, ec);
    backup = file;
    backup += fmt::format(".bak.{}", n);
  }
}

}  // namespace config
