/*
 * Copies the head of a file, at most max_bytes, into the first free name among .bak, .bak.1,
 * .bak.2 and so on, and can find an earlier copy with the same bytes. Both operations read through
 * read_head, refusing links, and walk the same sequence of up to 10000 names. back_up_file does
 * not look for duplicates itself; that takes a call to find_same_backup first.
 */
#include "vextrel/config/backup_file.h"

#include <fmt/format.h>

#include <stdexcept>
#include <string>
#include <variant>

#include "support/files/regular_file.h"
#include "vextrel/config/file_calls.h"

namespace config {

namespace fs = std::filesystem;

namespace {

fs::path backup_name(const fs::path& file, int n) {
  fs::path backup = file;
  backup += n == 0 ? std::string(".bak") : fmt::format(".bak.{}", n);
  return backup;
}

// The first `max_bytes` bytes of a plain file (never through a link).
struct Head {
  std::string bytes;
  std::uintmax_t size = 0;
  unsigned permissions = 0;
};

std::variant<Head, support::FileRefusal> read_head(const fs::path& file, std::uintmax_t max_bytes,
                                                   support::Links links) {
  auto opened = support::RegularFile::open(file, links);
  if (auto* refusal = std::get_if<support::FileRefusal>(&opened)) return *refusal;
  support::RegularFile& f = std::get<support::RegularFile>(opened);
  Head head;
  head.size = f.size();
  head.permissions = f.permissions();
  char chunk[64 * 1024];
  // A read may return less than asked, so the loop runs until the cap or the end of the file. With
  // max_bytes 100000 and full reads it takes 65536 bytes, then 34464.
  while (head.bytes.size() < max_bytes) {
    const std::size_t want = std::min<std::uintmax_t>(sizeof chunk, max_bytes - head.bytes.size());
    auto got = f.read(chunk, want);
    if (auto* error = std::get_if<std::error_code>(&got)) {
      support::FileRefusal r;
      r.why = support::FileRefusal::Why::kReadFailed;
      r.error = *error;
      return r;
    }
    const std::size_t n = std::get<std::size_t>(got);
    if (n == 0) break;
    head.bytes.append(chunk, n);
  }
  return head;
}

}  // namespace

Backup back_up_file(const fs::path& file, std::uintmax_t max_bytes) {
  auto read = read_head(file, max_bytes, support::Links::kRefuse);
  if (auto* refusal = std::get_if<support::FileRefusal>(&read)) {
    throw std::runtime_error(
        fmt::format("{} {}", file.string(), support::refusal_text_zh(*refusal)));
  }
  const Head& head = std::get<Head>(read);
  for (int n = 0; n < 10000; ++n) {
    const fs::path backup = backup_name(file, n);
    // Exclusive creation keeps an existing backup from being overwritten; a taken name only moves
    // the loop on to the next.
    const int fd = files::create_exclusive(backup, head.permissions);
    if (fd >= 0) files::give_owner(fd, files::look_at(file));
    if (fd < 0) {
      if (files::look_at(backup).type != files::PathFacts::Type::kMissing) continue;  // taken
      throw std::runtime_error(
          fmt::format("无法备份到 {}: {}", backup.string(), files::last_error()));
    }
    const bool written = files::write_all(fd, head.bytes) && files::flush_to_disk(fd);
    // Taken before the close and the remove, which could replace the last error.
    const std::string reason = written ? std::string() : files::last_error();
    files::close_fd(fd);
    if (!written) {
      // A partial copy would occupy the name and could pass for a real backup.
      std::error_code ignored;
      fs::remove(backup, ignored);
      throw std::runtime_error(fmt::format("无法备份到 {}: {}", backup.string(), reason));
    }
    return Backup{backup, head.size > head.bytes.size(), head.bytes.size(), head.size};
  }
  throw std::runtime_error(fmt::format("无法备份 {}: 备份名都已被占用", file.string()));
}

std::optional<fs::path> find_same_backup(const fs::path& file, std::uintmax_t max_bytes) {
  auto now = read_head(file, max_bytes, support::Links::kRefuse);
  const Head* head = std::get_if<Head>(&now);
  if (!head) return std::nullopt;
  for (int n = 0; n < 10000; ++n) {
    const fs::path backup = backup_name(file, n);
    const files::PathFacts facts = files::look_at(backup);
    // Backups take the lowest free name, so the first missing one ends the search; copies beyond a
    // gap are not looked at.
    if (facts.type == files::PathFacts::Type::kMissing) return std::nullopt;
    if (facts.type != files::PathFacts::Type::kRegular) continue;
    std::error_code ec;
    // Compared with the bytes read, not head->size: the backup of a larger file holds only its
    // first max_bytes.
    if (fs::file_size(backup, ec) != head->bytes.size() || ec) continue;  // sizes first: cheap
    auto kept = read_head(backup, max_bytes, support::Links::kRefuse);
    if (const Head* k = std::get_if<Head>(&kept); k && k->bytes == head->bytes) return backup;
  }
  return std::nullopt;
}

}  // namespace config
