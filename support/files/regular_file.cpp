/*
 * Moves an open file's descriptor between owners, reads a whole file under a byte limit, and puts
 * refusals into words. A read opens the file first and hands on any refusal unchanged; otherwise
 * it collects chunks until a read returns 0. Each refusal carries its cause in `why`, and the two
 * text functions use that to choose which other fields to print.
 */
#include "support/files/regular_file.h"

#include <fmt/format.h>

#include <utility>

namespace support {

// The source is left with -1, which its destructor skips, so the descriptor is closed once, by the
// new owner.
RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), permissions_(other.permissions_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  // Without this test a self-move would hand the descriptor to `gone` and close the file.
  if (this != &other) {
    // Takes over the old descriptor and closes it at the end of this block; overwriting fd_
    // directly would leak it.
    RegularFile gone(std::move(*this));
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    permissions_ = other.permissions_;
  }
  return *this;
}

std::variant<std::string, FileRefusal> read_regular_file(const std::filesystem::path& path,
                                                         std::uintmax_t max_bytes, Links links) {
  auto opened = RegularFile::open(path, links);
  if (auto* refusal = std::get_if<FileRefusal>(&opened)) return std::move(*refusal);
  RegularFile& file = std::get<RegularFile>(opened);
  const auto too_large = [&](std::uintmax_t size) {
    FileRefusal r;
    r.why = FileRefusal::Why::kTooLarge;
    r.kind = FileKind::kRegular;
    r.size = size;
    r.limit = max_bytes;
    return r;
  };
  if (file.size() > max_bytes) return too_large(file.size());
  std::string content;
  // Reserved only after the limit check, so a huge file cannot force a huge allocation. The size
  // is just a hint, as the loop reads to the real end.
  content.reserve(static_cast<std::size_t>(file.size()));
  char chunk[64 * 1024];
  for (;;) {
    auto got = file.read(chunk, sizeof chunk);
    if (auto* error = std::get_if<std::error_code>(&got)) {
      FileRefusal r;
      r.why = FileRefusal::Why::kReadFailed;
      r.kind = FileKind::kRegular;
      r.error = *error;
      return r;
    }
    const std::size_t n = std::get<std::size_t>(got);
    if (n == 0) break;
    // Checked before appending, so the content never exceeds the limit. With a limit of 100000,
    // chunks of 65536 and 40000 bytes are refused at 105536, which is the count so far and not the
    // file's full size.
    if (content.size() + n > max_bytes) return too_large(content.size() + n);
    content.append(chunk, n);
  }
  return content;
}

namespace {

// The system's reason in the C library's words on every platform: Windows'
// own messages come in the ANSI code page, which the dashboard would show
// garbled.
std::string reason_of(const std::error_code& error) {
  // Maps a system code to its portable counterpart: Windows error 5 becomes EACCES.
  return error.default_error_condition().message();
}

const char* kind_zh(FileKind kind) {
  switch (kind) {
    case FileKind::kRegular:
      return "普通文件";
    case FileKind::kDirectory:
      return "文件夹";
    case FileKind::kFifo:
      return "命名管道(FIFO)";
    case FileKind::kSocket:
      return "套接字";
    case FileKind::kCharDevice:
      return "字符设备";
    case FileKind::kBlockDevice:
      return "块设备";
    case FileKind::kLink:
      return "符号链接";
    case FileKind::kOther:
      break;
  }
  return "特殊文件";
}

const char* kind_en(FileKind kind) {
  switch (kind) {
    case FileKind::kRegular:
      return "a regular file";
    case FileKind::kDirectory:
      return "a folder";
    case FileKind::kFifo:
      return "a FIFO (named pipe)";
    case FileKind::kSocket:
      return "a socket";
    case FileKind::kCharDevice:
      return "a character device";
    case FileKind::kBlockDevice:
      return "a block device";
    case FileKind::kLink:
      return "a symbolic link";
    case FileKind::kOther:
      break;
  }
  return "a special file";
}

}  // namespace

std::string refusal_text_zh(const FileRefusal& r) {
  switch (r.why) {
    case FileRefusal::Why::kCannotOpen:
      return fmt::format("无法打开文件: {}", reason_of(r.error));
    case FileRefusal::Why::kNotRegular:
      return fmt::format("不是普通文件, 而是{}", kind_zh(r.kind));
    case FileRefusal::Why::kIsLink:
      return "是符号链接, 不会经由链接读取";
    case FileRefusal::Why::kTooLarge:
      return fmt::format("文件过大({} 字节, 最多 {} 字节)", r.size, r.limit);
    case FileRefusal::Why::kReadFailed:
      break;
  }
  return fmt::format("无法读取文件: {}", reason_of(r.error));
}

std::string refusal_text_en(const FileRefusal& r) {
  switch (r.why) {
    case FileRefusal::Why::kCannotOpen:
      return reason_of(r.error);
    case FileRefusal::Why::kNotRegular:
      return fmt::format("not a regular file but {}", kind_en(r.kind));
    case FileRefusal::Why::kIsLink:
      return "a symbolic link, which is not followed here";
    // The limit comes first here, unlike in the Chinese text.
    case FileRefusal::Why::kTooLarge:
      return fmt::format("file is larger than {} bytes ({} bytes)", r.limit, r.size);
    case FileRefusal::Why::kReadFailed:
      break;
  }
  return fmt::format("read failed: {}", reason_of(r.error));
}

}  // namespace support
