#include "vextrel/config/replace_file.h"

#include <fmt/format.h>

#include <atomic>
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
          "{} 是符号链接, 指向 {}。\n为免改写链接所指的文件, 设置不会经由链接写入, "
          "也不会替换链接; 两者都保持原样。",
          file.string(), facts.link_target.empty() ? "(无法读取)" : facts.link_target.string()));
    case files::PathFacts::Type::kOther:
      throw std::runtime_error(fmt::format("{} 不是普通文件, 设置无法保存到这里。", file.string()));
    case files::PathFacts::Type::kRegular:
      break;
  }
  if (facts.read_only) {
    throw std::runtime_error(fmt::format("{} 是只读文件, 设置无法保存。", file.string()));
  }
}

std::pair<fs::path, int> create_temporary(const fs::path& file, unsigned permissions) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path temp =
        file.parent_path() /
        fmt::format(".{}.{}-{}.tmp", file.filename().string(), files::process_id(), counter++);
    const int fd = files::create_exclusive(temp, permissions);
    if (fd >= 0) return {temp, fd};
    if (files::look_at(temp).type == files::PathFacts::Type::kMissing) {
      throw std::runtime_error(fmt::format("无法写入 {}: {}", temp.string(), files::last_error()));
    }
  }
  throw std::runtime_error(fmt::format("无法在 {} 中创建临时文件", file.parent_path().string()));
}

void replace_file(const fs::path& file, std::string_view content) {
  check_replaceable(file);
  const files::PathFacts old = files::look_at(file);
  // The new file keeps the old one's permissions (a 0600 file stays private).
  const unsigned permissions =
      old.type == files::PathFacts::Type::kRegular ? old.permissions : 0644;
  const auto [temp, fd] = create_temporary(file, permissions);
  const bool written = files::write_all(fd, content) && files::flush_to_disk(fd);
  const std::string reason = written ? std::string() : files::last_error();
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

// The process id in a temporary file's name ".<name>.<pid>-<n>.tmp", or
// nothing when the name is not one of ours.
std::optional<int> temporary_owner(const std::string& name) {
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() < 2 || name[0] != '.' || !name.ends_with(kSuffix)) return std::nullopt;
  const std::string_view body(name.data(), name.size() - kSuffix.size());
  const std::size_t dot = body.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view tag = body.substr(dot + 1);  // "<pid>-<n>"
  const std::size_t dash = tag.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == tag.size()) return std::nullopt;
  int pid = 0;
  const auto [end, error] = std::from_chars(tag.data(), tag.data() + dash, pid);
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
    if (!pid || *pid == files::process_id() || files::process_alive(*pid)) continue;
    const files::PathFacts facts = files::look_at(entry.path());
    if (facts.type != files::PathFacts::Type::kRegular || !facts.ours) continue;
    std::error_code gone;
    if (fs::remove(entry.path(), gone)) ++removed;
  }
  return removed;
}

}  // namespace config
