#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "vextrel/config/file_calls.h"

namespace config::files {

namespace fs = std::filesystem;

namespace {

// A symbolic link or a junction; other reparse points (a OneDrive file kept
// online, a deduplicated file) are plain files to the user.
bool is_link(const fs::path& path) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  ::FindClose(search);
  return found.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
         found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
}

}  // namespace

PathFacts look_at(const fs::path& path) {
  PathFacts facts;
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = ::GetLastError();
    facts.type = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND
                     ? PathFacts::Type::kMissing
                     : PathFacts::Type::kOther;
    return facts;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && is_link(path)) {
    facts.type = PathFacts::Type::kLink;
    facts.kind = support::FileKind::kLink;
    std::error_code ec;
    facts.link_target = fs::read_symlink(path, ec);
    return facts;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    facts.type = PathFacts::Type::kOther;
    facts.kind = support::FileKind::kDirectory;
    return facts;
  }
  facts.type = PathFacts::Type::kRegular;
  facts.kind = support::FileKind::kRegular;
  facts.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  facts.permissions = facts.read_only ? 0444 : 0666;
  return facts;
}

int create_exclusive(const fs::path& path, unsigned permissions) {
  // Windows knows only "read-only or not"; a read-only copy is made so once
  // it is complete (a handle opened for writing keeps writing either way).
  const int mode = (permissions & 0200) ? (_S_IREAD | _S_IWRITE) : _S_IREAD;
  return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, mode);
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

std::string last_error() {
  return std::strerror(errno);
}

// NTFS orders the rename after the data written before it; there is no
// folder handle to flush.
void flush_folder(const fs::path&) {}

int process_id() {
  return ::_getpid();
}

bool process_alive(int pid) {
  if (pid <= 0) return true;
  const HANDLE process =
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!process) return ::GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  ::CloseHandle(process);
  return running;
}

void give_owner(int, const PathFacts&) {}

void copy_times(const support::RegularFile& from, int to) {
  const auto source = reinterpret_cast<HANDLE>(::_get_osfhandle(from.descriptor()));
  const auto dest = reinterpret_cast<HANDLE>(::_get_osfhandle(to));
  FILETIME accessed{};
  FILETIME written{};
  if (::GetFileTime(source, nullptr, &accessed, &written)) {
    ::SetFileTime(dest, nullptr, &accessed, &written);
  }
}

bool move_without_replacing(const fs::path& temp, const fs::path& dest) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
  if (::MoveFileExW(temp.c_str(), dest.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  const DWORD err = ::GetLastError();
  if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return false;
  // In the C library's words: Windows' own come in the ANSI code page.
  const std::error_condition reason =
      std::error_code(static_cast<int>(err), std::system_category()).default_error_condition();
  throw fs::filesystem_error("无法改名", temp, dest,
                             std::error_code(reason.value(), reason.category()));
}

}  // namespace config::files
