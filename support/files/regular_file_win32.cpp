#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "support/files/regular_file.h"

namespace support {

namespace {

FileRefusal refusal(FileRefusal::Why why, FileKind kind = FileKind::kOther, DWORD err = 0) {
  FileRefusal r;
  r.why = why;
  r.kind = kind;
  r.error = std::error_code(static_cast<int>(err), std::system_category());
  return r;
}

}  // namespace

std::variant<RegularFile, FileRefusal> RegularFile::open(const std::filesystem::path& path,
                                                         Links links) {
  // A folder cannot be opened as a file at all; say what it is rather than
  // "access denied".
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (links == Links::kRefuse && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      return refusal(FileRefusal::Why::kIsLink, FileKind::kLink);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      return refusal(FileRefusal::Why::kNotRegular, FileKind::kDirectory);
    }
  }
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (links == Links::kRefuse) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return refusal(FileRefusal::Why::kCannotOpen, FileKind::kOther, ::GetLastError());
  }
  // Consoles (CON), NUL and pipes open like files; only a disk file is one.
  const DWORD type = ::GetFileType(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  if (type != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info)) {
    ::CloseHandle(handle);
    const FileKind kind = type == FILE_TYPE_PIPE   ? FileKind::kFifo
                          : type == FILE_TYPE_CHAR ? FileKind::kCharDevice
                                                   : FileKind::kOther;
    return refusal(FileRefusal::Why::kNotRegular, kind);
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    ::CloseHandle(handle);
    return refusal(FileRefusal::Why::kNotRegular, FileKind::kDirectory);
  }
  if (links == Links::kRefuse && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    ::CloseHandle(handle);
    return refusal(FileRefusal::Why::kIsLink, FileKind::kLink);
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    return refusal(FileRefusal::Why::kCannotOpen, FileKind::kOther, ERROR_TOO_MANY_OPEN_FILES);
  }
  const std::uintmax_t size =
      (static_cast<std::uintmax_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  const unsigned permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  return RegularFile(fd, size, permissions);
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::_close(fd_);
}

std::variant<std::size_t, std::error_code> RegularFile::read(void* into, std::size_t n) {
  const unsigned chunk = n > (1U << 30) ? (1U << 30) : static_cast<unsigned>(n);
  const int got = ::_read(fd_, into, chunk);
  if (got >= 0) return static_cast<std::size_t>(got);
  return std::error_code(errno, std::generic_category());
}

}  // namespace support
