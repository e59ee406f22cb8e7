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
    std::size_t len = 1;
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead >= 0xF0) {
      len = 4;
    } else if (lead >= 0xE0) {
      len = 3;
    } else if (lead >= 0xC0) {
      len = 2;
    }
    if (len == 1) {
      SERIAL_CFG.parity.assign(1, static_cast<char>(std::toupper(lead)));
    } else {
      SERIAL_CFG.parity.assign(text, 0, len);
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

// The slots and area of a slot file's text, or nothing when the text is not a
// slot file we can read (then the defaults apply, and the file is backed up
// before it is first overwritten).
std::optional<Loaded> read_slots_text(const std::string& text) {
  std::vector<PatternSlot> slots = default_slots();
  std::string area(DEFAULT_AREA);
  if (text.size() > kMaxConfigBytes) return std::nullopt;
  // A byte-order mark is not accepted, nor is text that is not UTF-8.
  if (text.starts_with("\xEF\xBB\xBF") || !support::is_valid_utf8(text) ||
      max_depth(text) > kMaxDepth) {
    return std::nullopt;
  }
  const Json root = Json::parse(text, nullptr, false);
  if (root.is_discarded()) return std::nullopt;

  Json items = Json::array();
  if (root.is_object()) {
    if (given(root, "area")) area = as_text(root["area"]);
    if (given(root, "slots") && root["slots"].is_array()) items = root["slots"];
    if (root.contains("serial") && root["serial"].is_object()) update_serial(root["serial"]);
  } else if (root.is_array()) {
    items = root;
  } else {
    return std::nullopt;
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

// Whether `file` holds something that read_slots_text refuses. A missing
// file does not; the serial settings it may hold are left alone.
bool holds_unreadable_slots(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec) || ec) return false;
  const auto size = fs::file_size(file, ec);
  if (ec) return false;  // a folder or the like: the rename will say what is wrong
  if (size > kMaxConfigBytes) return true;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  const SerialConfig kept = SERIAL_CFG;
  const bool unreadable =
      !read_slots_text({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  SERIAL_CFG = kept;
  return unreadable;
}

}  // namespace

std::pair<std::vector<PatternSlot>, std::string> parse_slots_text(const std::string& text) {
  return read_slots_text(text).value_or(Loaded{default_slots(), std::string(DEFAULT_AREA)});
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
  if (holds_unreadable_slots(file)) {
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
