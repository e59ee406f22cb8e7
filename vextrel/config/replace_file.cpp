/*
 * Writes a file by building the new content in a temporary sibling and renaming that over the
 * target, so the target's name leads to complete content at each step. The path is checked first,
 * then the temporary is created, filled, flushed and closed before the rename. The process id and
 * counter in the temporary's name serve twice: they keep concurrent writers apart, and a later
 * cleanup pass parses them back to find leftovers of processes that have ended. The name format in
 * create_temporary and the parser in temporary_owner must therefore change together.
 */
#include "vextrel/config/replace_file.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>

#include "vextrel/config/file_calls.h"

namespace config {

namespace fs = std::filesystem;

void check_replaceable(const fs::path& file) {
  const files::PathFacts facts = files::look_at(file);
  switch (facts.type) {
    case files::PathFacts::Type::kMissing:
      return;
    case files::PathFacts::Type::kLink:
      throw std::runtime_error(fmt::format(
          "{} 是符号链接, 指向 {}。\n为免改写链接所指的文件, 配置不会经由链接写入, "
          "也不会替换链接; 两者都保持原样。请把它换成普通文件。",
          file.string(), facts.link_target.empty() ? "(无法读取)" : facts.link_target.string()));
    case files::PathFacts::Type::kOther:
      throw std::runtime_error(fmt::format("{} 不是普通文件, 配置无法保存到这里。", file.string()));
    case files::PathFacts::Type::kRegular:
      break;
  }
  if (facts.read_only) {
    throw std::runtime_error(fmt::format("{} 是只读文件, 配置无法保存。", file.string()));
  }
}

namespace {

// At most 64 bytes of `name`, cut at a character boundary: the temporary
// name adds its tag to it and must stay under the system's limit of 255.
std::string short_name(const std::string& name) {
  // Sizes here are bytes. If a three-byte character starts at byte 63, name[64] is a continuation
  // byte (10xxxxxx), so cut steps back to 63 and the whole character is dropped.
  if (name.size() <= 64) return name;
  std::size_t cut = 64;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
    --cut;
  return name.substr(0, cut);
}

}  // namespace

std::pair<fs::path, int> create_temporary(const fs::path& file, unsigned permissions) {
  // Shared by all calls in the process and increased on each attempt, so a retry after a name
  // collision tries a different name.
  static std::atomic<unsigned> counter{0};
  // The same folder as the target keeps the later rename within one file system, where it can
  // replace the name in one step.
  const fs::path folder = file.parent_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path temp =
        folder / fmt::format(".{}.{}-{}.tmp", short_name(file.filename().string()),
                             files::process_id(), counter++);
    const int fd = files::create_exclusive(temp, permissions);
    if (fd >= 0) return {temp, fd};
    // Only a taken name is worth another try; a missing folder or denied access would fail the
    // same way each time. errno must be read before another call can change it.
    if (errno != EEXIST) {
      throw std::runtime_error(fmt::format("无法在 {} 中创建临时文件: {}",
                                           folder.empty() ? "." : folder.string(),
                                           files::last_error()));
    }
  }
  throw std::runtime_error(fmt::format("无法在 {} 中创建临时文件", folder.string()));
}

void replace_file(const fs::path& file, std::string_view content) {
  check_replaceable(file);
  const files::PathFacts old = files::look_at(file);
  // The new file keeps the old one's permissions (a 0600 file stays private).
  const unsigned permissions =
      old.type == files::PathFacts::Type::kRegular ? old.permissions : 0644;
  // The caller of create_temporary owns the descriptor, so from here each path has to close it and
  // either rename or remove temp.
  const auto [temp, fd] = create_temporary(file, permissions);
  if (old.type == files::PathFacts::Type::kRegular) files::give_owner(fd, old);
  // The flush comes before the rename: otherwise the new name could reach the disk ahead of the
  // data, and a power cut would leave an empty or partial file.
  const bool written = files::write_all(fd, content) && files::flush_to_disk(fd);
  // Taken before close_fd and remove, either of which may overwrite errno.
  const std::string reason = written ? std::string() : files::last_error();
  // Closed before the rename and the removal, since Windows normally refuses both while the file
  // is open.
  files::close_fd(fd);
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
  files::flush_folder(file.parent_path());
}

namespace {

// Whether a temporary file for `name` is one this program makes in the run
// directory: the settings file, or a slot image being copied.
bool made_here(std::string_view name) {
  if (name == "pattern_slots.json") return true;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const char* image : {".png", ".gif", ".jpg", ".jpeg", ".bmp", ".webp"})
    if (ext == image) return true;
  return false;
}

// The process id in a temporary file's name ".<name>.<pid>-<n>.tmp", or
// nothing when the name is not one of ours.
std::optional<int> temporary_owner(const std::string& name) {
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() < 2 || name[0] != '.' || !name.ends_with(kSuffix)) return std::nullopt;
  const std::string_view body(name.data(), name.size() - kSuffix.size());
  const std::size_t dot = body.rfind('.');
  // A dot at position 0 means there is no name between the leading dot and the tag, as in
  // ".12-3.tmp"; dot - 1 below would also wrap around.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  // Only what this program writes there: the settings file and slot images.
  if (!made_here(body.substr(1, dot - 1))) return std::nullopt;
  // For ".pattern_slots.json.4120-7.tmp" the last dot of the body precedes "4120-7", so the name
  // is "pattern_slots.json" and the result is 4120.
  const std::string_view tag = body.substr(dot + 1);  // "<pid>-<n>"
  const std::size_t dash = tag.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == tag.size()) return std::nullopt;
  int pid = 0;
  const auto [end, error] = std::from_chars(tag.data(), tag.data() + dash, pid);
  // The number must fill everything up to the dash; "12x-3" stops early and an id too large for
  // int reports an error, and both are rejected.
  if (error != std::errc() || end != tag.data() + dash) return std::nullopt;
  const std::string_view count = tag.substr(dash + 1);
  if (count.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return pid;
}

}  // namespace

int remove_stale_temporaries(const fs::path& folder) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const auto pid = temporary_owner(entry.path().filename().string());
    // Files of this very process may still be in use by another call, so they stay, as do those of
    // any process that still runs.
    if (!pid || *pid == files::process_id() || files::process_alive(*pid)) continue;
    const files::PathFacts facts = files::look_at(entry.path());
    if (facts.type != files::PathFacts::Type::kRegular || !facts.ours) continue;
    std::error_code gone;
    // A file that is already gone or cannot be removed is not counted, and the pass goes on to the
    // next one.
    if (fs::remove(entry.path(), gone)) ++removed;
  }
  return removed;
}

}  // namespace config
