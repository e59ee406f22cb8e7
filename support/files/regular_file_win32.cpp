#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <string_view>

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

namespace {

// Whether `path` names one of DOS's devices (COM3, NUL, CON, "COM3.png" in
// any folder on Windows 10) or a pipe: the system turns such names into
// \\.\ paths, and opening one opens the device (a serial adapter's lines
// toggle) before any handle could be looked at.
bool names_a_device(const std::filesystem::path& path) {
  wchar_t full[4096];
  const DWORD n = ::GetFullPathNameW(path.c_str(), 4096, full, nullptr);
  if (n == 0 || n >= 4096) return false;
  return std::wstring_view(full, n).starts_with(L"\\\\.\\");
}

// A symbolic link or a junction: the reparse points that point elsewhere.
// Others (a OneDrive file kept online, a deduplicated file) are files.
bool is_link_tag(DWORD tag) {
  return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

}  // namespace

std::variant<RegularFile, FileRefusal> RegularFile::open(const std::filesystem::path& path,
                                                         Links links) {
  if (names_a_device(path)) return refusal(FileRefusal::Why::kNotRegular, FileKind::kCharDevice);
  // A folder cannot be opened as a file at all; say what it is rather than
  // "access denied".
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return refusal(FileRefusal::Why::kNotRegular, FileKind::kDirectory);
  }
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // Where links are refused, the reparse point itself is opened and judged
  // by its tag; one that is no link is then opened as the file it is.
  HANDLE handle = ::CreateFileW(
      path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
      links == Links::kRefuse ? FILE_FLAG_OPEN_REPARSE_POINT : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE && links == Links::kRefuse) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      ::CloseHandle(handle);
      if (is_link_tag(tag.ReparseTag)) return refusal(FileRefusal::Why::kIsLink, FileKind::kLink);
      handle = ::CreateFileW(path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    }
  }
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
