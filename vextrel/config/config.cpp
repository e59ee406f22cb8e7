#include "vextrel/config/config.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <tuple>
#include <variant>

#include "support/files/regular_file.h"
#include "support/rundir/run_dir.h"
#include "support/text/text.h"
#include "vextrel/config/backup_file.h"
#include "vextrel/config/file_calls.h"
#include "vextrel/config/replace_file.h"
#include "vextrel/config/slot_image_name.h"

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
  return files::look_at(p).type != files::PathFacts::Type::kMissing;
}

// Copies what is left of `source` to the descriptor `to` (the file `temp`).
void copy_content(support::RegularFile& source, int to, const fs::path& temp) {
  std::vector<char> chunk(1024 * 1024);
  for (;;) {
    auto got = source.read(chunk.data(), chunk.size());
    if (const auto* error = std::get_if<std::error_code>(&got)) {
      throw std::runtime_error(fmt::format("无法读取图片: {}", error->message()));
    }
    const std::size_t n = std::get<std::size_t>(got);
    if (n == 0) return;
    if (!files::write_all(to, std::string_view(chunk.data(), n))) {
      throw std::runtime_error(fmt::format("无法写入 {}: {}", temp.string(), files::last_error()));
    }
  }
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

namespace {

struct Loaded {
  std::vector<PatternSlot> slots;
  std::string area;
  std::vector<RefusedSlotImage> refused;
};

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
// it can be overwritten). `run_dir` is the folder the file lies in, for the
// image names (empty: unknown).
std::variant<Loaded, std::string> read_slots_text(const std::string& text,
                                                  const fs::path& run_dir) {
  Loaded out{default_slots(), std::string(DEFAULT_AREA), {}};
  if (text.size() > kMaxConfigBytes) {
    return fmt::format("文件过大({} 字节, 最多 {} 字节)", text.size(), kMaxConfigBytes);
  }
  // A byte-order mark is not accepted, nor is text that is not UTF-8.
  if (text.starts_with("\xEF\xBB\xBF")) return std::string("文件以字节顺序标记(BOM)开头");
  if (!support::is_valid_utf8(text)) return std::string("文件不是 UTF-8 文本");
  // JSON has no place for a raw NUL, and the reader would take one for the
  // end of the text, accepting whatever garbage follows.
  if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
    const auto [line, column] = line_and_column(text, nul);
    return fmt::format("第 {} 行第 {} 列含有空字符(NUL)", line, column);
  }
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
    if (given(root, "area")) out.area = as_text(root["area"]);
    if (given(root, "slots") && root["slots"].is_array()) items = root["slots"];
    if (root.contains("serial") && root["serial"].is_object()) update_serial(root["serial"]);
  } else if (root.is_array()) {
    items = root;
  } else {
    return std::string("顶层既不是对象也不是列表");
  }
  for (std::size_t k = 0; k < items.size() && k < out.slots.size(); ++k) {
    const Json& item = items[k];
    if (!item.is_object()) continue;
    PatternSlot& slot = out.slots[k];
    if (given(item, "name")) slot.name = as_text(item["name"]);
    if (!given(item, "file") || !item["file"].is_string()) continue;
    const std::string& stored = item["file"].get_ref<const std::string&>();
    SlotImageName judged = judge_slot_image_name(stored, run_dir);
    if (judged.taken()) {
      slot.file = std::move(judged.name);
    } else {
      out.refused.push_back({static_cast<int>(k), slot.name, stored, std::move(judged.refusal)});
    }
  }
  return out;
}

}  // namespace

std::pair<std::vector<PatternSlot>, std::string> parse_slots_text(const std::string& text) {
  auto read = read_slots_text(text, {});
  if (auto* loaded = std::get_if<Loaded>(&read))
    return {std::move(loaded->slots), std::move(loaded->area)};
  return {default_slots(), std::string(DEFAULT_AREA)};
}

namespace {

// The slot file read and judged: what it holds, or why it cannot be read.
// Nothing at all is read of a file above the limit, and nothing blocks: a
// FIFO or a device in the file's place is refused, not opened for reading.
struct Inspected {
  bool missing = false;
  std::optional<Loaded> loaded;
  std::string fault;  // when neither missing nor loaded
};

Inspected inspect_slot_file(const fs::path& file) {
  Inspected out;
  if (files::look_at(file).type == files::PathFacts::Type::kMissing) {
    out.missing = true;
    return out;
  }
  auto read = support::read_regular_file(file, kMaxConfigBytes);
  if (const auto* refusal = std::get_if<support::FileRefusal>(&read)) {
    out.fault = support::refusal_text_zh(*refusal);
    return out;
  }
  auto parsed = read_slots_text(std::get<std::string>(read), file.parent_path());
  if (auto* why = std::get_if<std::string>(&parsed)) {
    out.fault = std::move(*why);
  } else {
    out.loaded = std::move(std::get<Loaded>(parsed));
  }
  return out;
}

// What is wrong with `file` as a slot file, or nothing when it is missing or
// readable. The serial settings it may hold are left alone.
std::optional<std::string> slot_file_fault(const fs::path& file) {
  const SerialConfig kept = SERIAL_CFG;
  Inspected inspected = inspect_slot_file(file);
  SERIAL_CFG = kept;
  if (inspected.missing || inspected.loaded) return std::nullopt;
  return std::move(inspected.fault);
}

}  // namespace

std::pair<std::vector<PatternSlot>, std::string> load_slots(const fs::path& file) {
  Inspected inspected = inspect_slot_file(file);
  if (!inspected.loaded) return {default_slots(), std::string(DEFAULT_AREA)};
  return {std::move(inspected.loaded->slots), std::move(inspected.loaded->area)};
}

SlotFile open_slot_file(const fs::path& file) {
  // Saves that a kill cut short leave their temporary files here.
  remove_stale_temporaries(file.parent_path());
  SlotFile out{default_slots(), std::string(DEFAULT_AREA), std::nullopt, {}};
  Inspected inspected = inspect_slot_file(file);
  if (inspected.missing) return out;
  if (inspected.loaded) {
    out.slots = std::move(inspected.loaded->slots);
    out.area = std::move(inspected.loaded->area);
    out.refused = std::move(inspected.loaded->refused);
    return out;
  }
  SlotFileFault& f = out.fault.emplace();
  f.file = file;
  f.reason = std::move(inspected.fault);
  // A link or something other than a plain file is never replaced by a
  // save, so it needs no backup (and a link is never read for one).
  f.left_alone = files::look_at(file).type != files::PathFacts::Type::kRegular;
  if (f.left_alone) return out;
  try {
    if (auto existing = find_same_backup(file, kMaxConfigBytes)) {
      f.backup = *existing;
    } else {
      const Backup made = back_up_file(file, kMaxConfigBytes);
      f.backup = made.path;
      if (made.cut) f.backup_cut = std::make_pair(made.kept_bytes, made.file_bytes);
    }
  } catch (const std::exception& e) {
    f.backup_error = e.what();
  }
  return out;
}

std::string describe(const SlotFileFault& fault) {
  std::string text = fmt::format("{}\n无法读取: {}。\n\n", fault.file.string(), fault.reason);
  if (fault.left_alone) {
    text += "它不是普通文件, 保存配置时不会改动它; 本次使用默认的栏位和串口设置。";
  } else if (fault.backup) {
    text +=
        fmt::format("原文件已备份为 {}, 本次使用默认的栏位和串口设置。", fault.backup->string());
    if (fault.backup_cut) {
      text += fmt::format("\n(备份只保留了原文件 {} 字节中的前 {} 字节。)",
                          fault.backup_cut->second, fault.backup_cut->first);
    }
  } else {
    text += fmt::format("原文件无法备份({}), 请先自行备份, 否则下次保存设置时会被覆盖。",
                        fault.backup_error);
  }
  return text;
}

std::string describe(const RefusedSlotImage& refused) {
  return fmt::format("栏位 {}({}): 图片文件名 “{}” {}, 按未配置处理", refused.slot + 1,
                     refused.name, shown_name(refused.stored), refused.reason);
}

std::string describe(const std::vector<RefusedSlotImage>& refused) {
  std::string text = "配置文件中以下栏位的图片文件名未被采用(栏位的图片只能是运行目录中的文件):";
  for (const RefusedSlotImage& r : refused) {
    text += '\n';
    text += describe(r);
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
    // A name outside the run directory is never written: a slot set in
    // memory to an image elsewhere (a test, a bench) works for this run only.
    const bool inside = s.file && judge_slot_image_name(*s.file, {}).taken();
    item["file"] = inside ? Json(*s.file) : Json(nullptr);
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
  // A link, a read-only file or a folder at the name is refused before
  // anything, the backup included, is made of it.
  check_replaceable(file);
  // A file the user broke by hand (a trailing comma, an editor's byte-order
  // mark) loaded as the defaults; overwriting it would lose every slot the
  // user had, so it is kept beside the new one first.
  // One already kept at start (same bytes) is not copied again.
  if (slot_file_fault(file) && !find_same_backup(file, kMaxConfigBytes)) {
    const Backup backup = back_up_file(file, kMaxConfigBytes);
    std::fprintf(stderr, "%s 无法读取, 已备份为 %s%s\n", file.filename().string().c_str(),
                 backup.path.filename().string().c_str(),
                 backup.cut ? fmt::format("(只保留前 {} 字节)", backup.kept_bytes).c_str() : "");
  }
  replace_file(file, text);
}

std::string copy_image_into_script_dir(const fs::path& src, const fs::path& run_dir) {
  std::string name = src.filename().string();
  if (name.empty()) throw std::runtime_error(fmt::format("不是文件: {}", src.string()));
  fs::path dest = run_dir / name;
  if (normcase(fs::absolute(src)) == normcase(fs::absolute(dest))) return name;

  // Only a plain file is copied: a FIFO would block here until someone
  // writes to it, and a device never ends.
  auto opened = support::RegularFile::open(src);
  if (auto* refusal = std::get_if<support::FileRefusal>(&opened)) {
    throw std::runtime_error(
        fmt::format("{} {}", src.string(), support::refusal_text_zh(*refusal)));
  }
  support::RegularFile& source = std::get<support::RegularFile>(opened);

  // The copy is made under a temporary name and only then given its own, so
  // a kill midway never leaves a cut-off image under the name a slot uses.
  const auto [temp, fd] = create_temporary(dest, source.permissions());
  std::error_code ignored;
  try {
    copy_content(source, fd, temp);
    files::copy_times(source, fd);
    if (!files::flush_to_disk(fd)) {
      throw std::runtime_error(fmt::format("无法写入 {}: {}", temp.string(), files::last_error()));
    }
    files::close_fd(fd);
  } catch (...) {
    files::close_fd(fd);
    fs::remove(temp, ignored);
    throw;
  }
  try {
    // Split at the last dot; leading dots (".hidden") are not an extension.
    std::string stem = name;
    std::string ext;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.find_first_not_of('.') < dot) {
      stem = name.substr(0, dot);
      ext = name.substr(dot);
    }
    // Taken names are passed over; the move itself never replaces a file
    // that appeared meanwhile.
    for (int n = 1; name_taken(dest) || !files::move_without_replacing(temp, dest); ++n) {
      name = fmt::format("{}_{}{}", stem, n, ext);
      dest = run_dir / name;
    }
  } catch (...) {
    fs::remove(temp, ignored);
    throw;
  }
  files::flush_folder(run_dir);
  return name;
}

}  // namespace config
