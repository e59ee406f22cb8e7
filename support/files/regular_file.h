// Opening a file that came from outside (a slot image, an EDID file, the
// settings file) only when it is a plain file on disk. A FIFO would block the
// open until someone writes to it, a device such as /dev/zero never ends, and
// opening a serial device toggles its lines; none of them is refused by a
// size check. So: never block on the open, look at what was opened (on the
// descriptor, so nothing can be swapped in between), and refuse the rest with
// the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>

namespace support {

// What a path is, for the refusal's words.
enum class FileKind {
  kRegular,
  kDirectory,
  kFifo,
  kSocket,
  kCharDevice,
  kBlockDevice,
  kLink,
  kOther
};

struct FileRefusal {
  enum class Why {
    kCannotOpen,  // missing, no access: `error` says which
    kNotRegular,  // a folder, FIFO, device...: `kind` says which
    kIsLink,      // a symbolic link where links are refused
    kTooLarge,    // `size` is above `limit`
    kReadFailed,  // the system's `error`
  };
  Why why = Why::kCannotOpen;
  FileKind kind = FileKind::kOther;
  std::error_code error;
  std::uintmax_t size = 0;
  std::uintmax_t limit = 0;
};

// Whether the last component may be a symbolic link (followed) or not.
enum class Links { kFollow, kRefuse };

// An open plain file, read from its start. Move-only; closes itself.
class RegularFile {
 public:
  static std::variant<RegularFile, FileRefusal> open(const std::filesystem::path& path,
                                                     Links links = Links::kFollow);
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  // The size when it was opened.
  std::uintmax_t size() const { return size_; }
  // Permission bits (rwx for owner, group, others) when it was opened.
  unsigned permissions() const { return permissions_; }
  // The C runtime's descriptor (for copying times and the like).
  int descriptor() const { return fd_; }

  // Up to `n` bytes into `into`: the count, 0 at the end, or a failure.
  std::variant<std::size_t, std::error_code> read(void* into, std::size_t n);

 private:
  RegularFile(int fd, std::uintmax_t size, unsigned permissions)
      : fd_(fd), size_(size), permissions_(permissions) {}
  int fd_ = -1;
  std::uintmax_t size_ = 0;
  unsigned permissions_ = 0;
};

// The whole content of a plain file of at most `max_bytes` bytes. A larger
// one is refused from its size alone, before anything is read; one that grows
// past the limit while it is read is refused too.
std::variant<std::string, FileRefusal> read_regular_file(const std::filesystem::path& path,
                                                         std::uintmax_t max_bytes,
                                                         Links links = Links::kFollow);

// The refusal in one short phrase, as the dashboard and the Chinese console
// messages put it after a file's name: "不是普通文件, 而是命名管道(FIFO)".
std::string refusal_text_zh(const FileRefusal& refusal);
// The same for the English tools: "not a regular file but a FIFO (named pipe)".
std::string refusal_text_en(const FileRefusal& refusal);

}  // namespace support
