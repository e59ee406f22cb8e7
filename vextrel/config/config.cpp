#include "vextrel/config/config.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <tuple>
#include <variant>

#include "support/rundir/run_dir.h"
#include "support/text/text.h"
#include "vextrel/config/replace_file.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace config {

const bool HAS_IMAGE_DECODER = VEXTREL_HAS_IMAGE_DECODER;

SerialConfig SERIAL_CFG;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A slot file is a few hundred bytes; anything far larger is not ours.
constexpr std::uintmax_t kMaxConfigBytes = 1024 * 1024;
// Three levels are used; deeper nesting is not ours either.
constexpr int kMaxDepth = 32;

// Nesting depth of brackets outside strings.
int max_depth(std::string_view s) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// Present and not null, false, 0, "", [] or {}.
bool given(const Json& obj, const char* key) {
  const auto it = obj.find(key);
  if (it == obj.end()) return false;
  const Json& v = *it;
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer() || v.is_number_unsigned()) return v.get<long long>() != 0;
  if (v.is_number_float()) return v.get<double>() != 0.0;
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();
  return !v.empty();  // arrays and objects
}

std::string as_text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<long long> as_whole(const Json& v) {
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<unsigned long long>();
    if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
      return std::nullopt;
    return static_cast<long long>(u);
  }
  if (v.is_number_float()) {
    const double d = std::trunc(v.get<double>());
    if (!std::isfinite(d) || std::fabs(d) > 9.0e18) return std::nullopt;
    return static_cast<long long>(d);
  }
  if (v.is_string()) return support::parse_decimal(v.get_ref<const std::string&>());
  return std::nullopt;  // booleans, arrays, objects
}

void update_serial(const Json& s) {
  SERIAL_CFG.port = given(s, "port") ? as_text(s["port"]) : "";
  const auto whole = [&](const char* key, long long fallback, long long& field) {
    if (!given(s, key)) {
      field = fallback;
    } else if (const auto n = as_whole(s[key])) {
      field = *n;
    }  // unreadable: the field keeps its previous value
  };
  whole("baud", 115200, SERIAL_CFG.baud);
  whole("bytesize", 8, SERIAL_CFG.bytesize);
  whole("stopbits", 1, SERIAL_CFG.stopbits);
  if (given(s, "parity")) {
    const std::string text = as_text(s["parity"]);
    // The first character (code point), upper-cased.
    const std::string_view first = support::first_character(text);
    if (first.size() <= 1) {
      SERIAL_CFG.parity.assign(
          1, static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))));
    } else {
      SERIAL_CFG.parity.assign(first);
    }
  } else {
    SERIAL_CFG.parity.assign(1, 'N');
  }
}

// POSIX-style normalisation for the same-file test; on Windows letter case
// and slash direction do not matter.
std::string normcase(const fs::path& p) {
  std::string s = p.lexically_normal().string();
#ifdef _WIN32
  std::replace(s.begin(), s.end(), '/', '\\');
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
#endif
  return s;
}

bool name_taken(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

std::vector<std::string> img_exts() {
  std::vector<std::string> exts = {".png", ".gif"};
  if (HAS_IMAGE_DECODER) exts.insert(exts.end(), {".jpg", ".jpeg", ".bmp", ".webp"});
  return exts;
}

fs::path base_dir() {
  // Computed once: the folder must not change under a running program.
  static const fs::path dir = support::run_dir("vextrel");
  return dir;
}

fs::path slot_config() {
  return base_dir() / "pattern_slots.json";
}

std::vector<PatternSlot> default_slots() {
  std::vector<PatternSlot> slots;
  for (int i = 1; i <= SLOT_COUNT; ++i)
    slots.push_back({fmt::format("自定义{}", i), std::nullopt});
  return slots;
}

std::pair<std::vector<PatternSlot>, std::string> load_slots(const fs::path& file) {
  const auto defaults = [] { return std::make_pair(default_slots(), std::string(DEFAULT_AREA)); };

  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec || size > kMaxConfigBytes) return defaults();
  std::ifstream in(file, std::ios::binary);
  if (!in) return defaults();
  return parse_slots_text({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

namespace {

using Loaded = std::pair<std::vector<PatternSlot>, std::string>;

// Line and column (both from 1, the column in characters) of byte `at`.
std::pair<int, int> line_and_column(std::string_view text, std::size_t at) {
  at = std::min(at, text.size());
  int line = 1;
  int column = 1;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;  // continuation bytes belong to the character before
    }
  }
  return {line, column};
}

// The slots and area of a slot file's text, or why the text is not a slot
// file we can read (then the defaults apply, and the file is backed up before
// it can be overwritten).
std::variant<Loaded, std::string> read_slots_text(const std::string& text) {
  std::vector<PatternSlot> slots = default_slots();
  std::string area(DEFAULT_AREA);
  if (text.size() > kMaxConfigBytes) {
    return fmt::format("文件过大({} 字节, 最多 {} 字节)", text.size(), kMaxConfigBytes);
  }
  // A byte-order mark is not accepted, nor is text that is not UTF-8.
  if (text.starts_with("\xEF\xBB\xBF")) return std::string("文件以字节顺序标记(BOM)开头");
  if (!support::is_valid_utf8(text)) return std::string("文件不是 UTF-8 文本");
  if (max_depth(text) > kMaxDepth) return fmt::format("嵌套超过 {} 层", kMaxDepth);
  Json root;
  try {
    root = Json::parse(text);
  } catch (const Json::parse_error& e) {
    // `byte` counts from 1 and names the character the reader stopped at.
    const auto [line, column] = line_and_column(text, e.byte > 0 ? e.byte - 1 : 0);
    return fmt::format("第 {} 行第 {} 列不是有效的 JSON", line, column);
  } catch (const Json::exception&) {
    // The reader refuses more than syntax: a number too large for any type
    // (1e500) ends the reading too, with no position to name.
    return std::string("含有超出范围的数字");
  }

  Json items = Json::array();
  if (root.is_object()) {
    if (given(root, "area")) area = as_text(root["area"]);
    if (given(root, "slots") && root["slots"].is_array()) items = root["slots"];
    if (root.contains("serial") && root["serial"].is_object()) update_serial(root["serial"]);
  } else if (root.is_array()) {
    items = root;
  } else {
    return std::string("顶层既不是对象也不是列表");
  }
  for (std::size_t k = 0; k < items.size() && k < slots.size(); ++k) {
    const Json& item = items[k];
    if (!item.is_object()) continue;
    if (given(item, "name")) slots[k].name = as_text(item["name"]);
    if (given(item, "file") && item["file"].is_string())
      slots[k].file = item["file"].get<std::string>();
  }
  return Loaded{slots, area};
}

// What is wrong with `file` as a slot file, or nothing when it is missing or
// readable. The serial settings it may hold are left alone.
std::optional<std::string> slot_file_fault(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec) || ec) return std::nullopt;
  const auto size = fs::file_size(file, ec);
  if (ec) return std::nullopt;  // a folder or the like: the rename will say what is wrong
  if (size > kMaxConfigBytes) {
    return fmt::format("文件过大({} 字节, 最多 {} 字节)", size, kMaxConfigBytes);
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::string("无法打开文件");
  const SerialConfig kept = SERIAL_CFG;
  auto read =
      read_slots_text({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  SERIAL_CFG = kept;
  if (const auto* why = std::get_if<std::string>(&read)) return *why;
  return std::nullopt;
}

// Whole bytes of a file, or nothing when it cannot be read.
std::optional<std::string> file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A backup of `file` that holds the same bytes as it does now, if one exists:
// a file still broken at the next start or save is not copied again.
std::optional<fs::path> same_backup(const fs::path& file) {
  const auto now = file_bytes(file);
  if (!now) return std::nullopt;
  fs::path backup = file;
  backup += ".bak";
  for (int n = 1;; ++n) {
    std::error_code ec;
    if (!fs::exists(backup, ec)) return std::nullopt;
    if (file_bytes(backup) == now) return backup;
    backup = file;
    backup += fmt::format(".bak.{}", n);
  }
}

// Keeps an unreadable slot file's content in a backup; returns where.
fs::path keep_unreadable(const fs::path& file) {
  if (auto existing = same_backup(file)) return *existing;
  return back_up_file(file);
}

}  // namespace

std::pair<std::vector<PatternSlot>, std::string> parse_slots_text(const std::string& text) {
  auto read = read_slots_text(text);
  if (auto* loaded = std::get_if<Loaded>(&read)) return std::move(*loaded);
  return Loaded{default_slots(), std::string(DEFAULT_AREA)};
}

SlotFile open_slot_file(const fs::path& file) {
  SlotFile out;
  std::tie(out.slots, out.area) = load_slots(file);
  const auto fault = slot_file_fault(file);
  if (!fault) return out;
  SlotFileFault& f = out.fault.emplace();
  f.file = file;
  f.reason = *fault;
  try {
    f.backup = keep_unreadable(file);
  } catch (const std::exception& e) {
    f.backup_error = e.what();
  }
  return out;
}

std::string describe(const SlotFileFault& fault) {
  std::string text = fmt::format("{}\n无法读取: {}。\n\n", fault.file.string(), fault.reason);
  if (fault.backup) {
    text +=
        fmt::format("原文件已备份为 {}, 本次使用默认的栏位和串口设置。", fault.backup->string());
  } else {
    text += fmt::format("原文件无法备份({}), 请先自行备份, 否则下次保存设置时会被覆盖。",
                        fault.backup_error);
  }
  return text;
}

std::string slots_json_text(const std::vector<PatternSlot>& slots, const std::string& area,
                            const SerialConfig& serial) {
  Json root;
  root["area"] = area;
  Json list = Json::array();
  for (const PatternSlot& s : slots) {
    Json item;
    item["name"] = s.name;
    item["file"] = s.file ? Json(*s.file) : Json(nullptr);
    list.push_back(std::move(item));
  }
  root["slots"] = std::move(list);
  Json ser;
  ser["port"] = serial.port;
  ser["baud"] = serial.baud;
  ser["bytesize"] = serial.bytesize;
  ser["parity"] = serial.parity;
  ser["stopbits"] = serial.stopbits;
  root["serial"] = std::move(ser);
  std::string text = root.dump(2, ' ', false, Json::error_handler_t::replace);
#ifdef _WIN32
  std::string crlf;
  for (const char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  text = std::move(crlf);
#endif
  return text;
}

void save_slots(const std::vector<PatternSlot>& slots, const std::string& area,
                const fs::path& file) {
  const std::string text = slots_json_text(slots, area, SERIAL_CFG);
  // A file the user broke by hand (a trailing comma, an editor's byte-order
  // mark) loaded as the defaults; overwriting it would lose every slot the
  // user had, so it is kept beside the new one first.
  // One already kept at start (same bytes) is not copied again.
  if (slot_file_fault(file) && !same_backup(file)) {
    const fs::path backup = back_up_file(file);
    std::fprintf(stderr, "%s 无法读取, 已备份为 %s\n", file.filename().string().c_str(),
                 backup.filename().string().c_str());
  }
  replace_file(file, text);
}

std::string copy_image_into_script_dir(const fs::path& src, const fs::path& run_dir) {
  std::string name = src.filename().string();
  if (name.empty()) throw std::runtime_error(fmt::format("不是文件: {}", src.string()));
  fs::path dest = run_dir / name;
  if (normcase(fs::absolute(src)) == normcase(fs::absolute(dest))) return name;

  // Split at the last dot; leading dots (".hidden") are not an extension.
  std::string stem = name;
  std::string ext;
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && name.find_first_not_of('.') < dot) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  for (int n = 1; name_taken(dest); ++n) {
    name = fmt::format("{}_{}{}", stem, n, ext);
    dest = run_dir / name;
  }
  fs::copy_file(src, dest, fs::copy_options::none);  // fails rather than overwrite
  fs::permissions(dest, fs::status(src).permissions());
#ifdef _WIN32
  fs::last_write_time(dest, fs::last_write_time(src));
#else
  struct stat st {};
  if (::stat(src.c_str(), &st) == 0) {
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, dest.c_str(), times, 0);
  }
#endif
  return name;
}

}  // namespace config
