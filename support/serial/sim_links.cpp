#include "support/serial/sim_links.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <tuple>

#include "support/serial/termios_port.h"

namespace serial {

namespace {

// Far more simulators than anyone runs at once; a bound on the search.
constexpr int kMaxNumber = 99;

struct Entry {
  Simulator kind = Simulator::kBoard;
  long number = 1;  // 1 for the bare name
  std::string name;
};

// "board", "board-2", "injector-7", ...: the kind and number, or nothing for
// a name no simulator gives its link.
std::optional<Entry> parse_name(const std::string& name) {
  const std::pair<std::string_view, Simulator> bases[] = {
      {kBoardLinkName, Simulator::kBoard}, {kInjectorLinkName, Simulator::kInjector}};
  for (const auto& [base, kind] : bases) {
    if (!name.starts_with(base)) continue;
    const std::string_view rest = std::string_view(name).substr(base.size());
    if (rest.empty()) return Entry{kind, 1, name};
    if (rest.size() < 2 || rest.size() > 3 || rest[0] != '-' || rest[1] == '0') continue;
    if (!std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    return Entry{kind, std::strtol(std::string(rest.substr(1)).c_str(), nullptr, 10), name};
  }
  return std::nullopt;
}

// Owned by this user, a real folder (not a link to one), and writable by
// nobody else: only then can no one else have put links there.
bool is_private(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool is_private_folder(const std::filesystem::path& dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && is_private(st);
}

std::string reason() {
  return std::strerror(errno);
}

// Takes the first free name for `terminal` in the folder open as `dir_fd`.
SimulatorLink claim_name(int dir_fd, const std::filesystem::path& dir, std::string_view base,
                         const std::string& terminal) {
  for (int n = 1; n <= kMaxNumber; ++n) {
    const std::string name =
        n == 1 ? std::string(base) : std::string(base) + "-" + std::to_string(n);
    if (::symlinkat(terminal.c_str(), dir_fd, name.c_str()) == 0) return {dir / name, {}};
    if (errno != EEXIST) return {{}, "cannot link " + (dir / name).string() + ": " + reason()};
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
      continue;  // not ours to touch
    }
    if (is_pseudo_terminal((dir / name).string())) continue;  // another simulator is running
    // The simulator that made it is gone (killed before it could clean up):
    // the name is free again.
    if (::unlinkat(dir_fd, name.c_str(), 0) == 0 &&
        ::symlinkat(terminal.c_str(), dir_fd, name.c_str()) == 0) {
      return {dir / name, {}};
    }
  }
  return {{}, "no free name for " + std::string(base) + " in " + dir.string()};
}

}  // namespace

std::filesystem::path simulator_link_dir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0') return std::filesystem::path(runtime) / "vextrel-sim";
  return "/tmp/vextrel-sim-" + std::to_string(::geteuid());
}

std::vector<PortInfo> list_simulator_links() {
  try {
    const std::filesystem::path dir = simulator_link_dir();
    if (!is_private_folder(dir)) return {};
    std::vector<Entry> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code link_ec;
      if (!it->is_symlink(link_ec) || link_ec) continue;
      std::optional<Entry> entry = parse_name(it->path().filename().string());
      if (entry && is_pseudo_terminal(it->path().string())) found.push_back(std::move(*entry));
    }
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
      return std::tie(a.kind, a.number, a.name) < std::tie(b.kind, b.number, b.name);
    });
    std::vector<PortInfo> ports;
    for (const Entry& e : found) {
      PortInfo info;
      info.device = (dir / e.name).string();
      info.description = std::string(e.kind == Simulator::kBoard ? kBoardLinkDescription
                                                                 : kInjectorLinkDescription);
      ports.push_back(std::move(info));
    }
    return ports;
  } catch (...) {
    return {};  // out of memory: no simulators rather than no port list
  }
}

std::optional<Simulator> simulator_of(const std::string& device) {
  try {
    const std::filesystem::path path(device);
    if (path.parent_path() != simulator_link_dir()) return std::nullopt;
    const std::optional<Entry> entry = parse_name(path.filename().string());
    if (!entry) return std::nullopt;
    return entry->kind;
  } catch (...) {
    return std::nullopt;  // out of memory: taken for an ordinary port
  }
}

SimulatorLink link_simulator(std::string_view base, const std::string& terminal) {
  try {
    const std::filesystem::path dir = simulator_link_dir();
    if (::mkdir(dir.c_str(), 0700) == 0) {
      ::chmod(dir.c_str(), 0700);  // whatever the umask took away
    } else if (errno != EEXIST) {
      return {{}, "cannot create " + dir.string() + ": " + reason()};
    }
    const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_fd < 0) return {{}, "cannot open " + dir.string() + ": " + reason()};
    struct stat st {};
    SimulatorLink result;
    if (::fstat(dir_fd, &st) != 0 || !is_private(st)) {
      result.error = dir.string() + " is not private to this user (owner or permissions)";
    } else {
      // Two simulators starting together must neither take the same name
      // nor remove, as stale, the link the other has just made.
      ::flock(dir_fd, LOCK_EX);
      result = claim_name(dir_fd, dir, base, terminal);
    }
    ::close(dir_fd);  // and with it the lock
    return result;
  } catch (...) {
    return {{}, "out of memory"};
  }
}

void unlink_simulator(const std::filesystem::path& link, const std::string& terminal) {
  std::error_code ec;
  if (std::filesystem::read_symlink(link, ec) == terminal && !ec) std::filesystem::remove(link, ec);
}

}  // namespace serial
