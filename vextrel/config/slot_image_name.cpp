#include "vextrel/config/slot_image_name.h"

#include <fmt/format.h>

namespace config {

namespace fs = std::filesystem;

namespace {

// Whether `p` (already lexically normal) climbs out of its starting folder.
bool climbs_out(const fs::path& p) {
  return !p.empty() && *p.begin() == "..";
}

}  // namespace

SlotImageName judge_slot_image_name(const std::string& stored, const fs::path& run_dir) {
  if (stored.find('\0') != std::string::npos) return {{}, "含有空字符(NUL)"};
  const fs::path path(stored);
  fs::path relative;
  // On Windows "C:x.png" and "\x.png" name places outside the folder too.
  if (path.has_root_name() || path.has_root_directory()) {
    if (run_dir.empty()) return {{}, "是绝对路径, 不在运行目录内"};
    relative = path.lexically_normal().lexically_relative(run_dir.lexically_normal());
    if (relative.empty() || climbs_out(relative)) return {{}, "是绝对路径, 不在运行目录内"};
  } else {
    relative = path.lexically_normal();
    if (climbs_out(relative)) return {{}, "经由 .. 指向运行目录之外"};
  }
  if (relative.empty() || relative == "." || !relative.has_filename()) {
    return {{}, "不是文件名"};
  }
  // Names that needed no folding stay exactly as stored.
  if (relative == path) return {stored, {}};
  return {relative.generic_string(), {}};
}

std::string shown_name(const std::string& stored) {
  std::string out;
  for (const char c : stored) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      out += fmt::format("\\u{:04x}", b);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace config
