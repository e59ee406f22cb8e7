#include "vextrel/entry/cli_options.h"

#include <fmt/format.h>

#include <charconv>
#include <functional>
#include <string_view>

#include "support/text/text.h"
#include "vextrel/config/config.h"
#include "vextrel/dlpc/frame_protocol.h"
#include "vextrel/patterns/pattern_names.h"
#include "vextrel/platform_words/platform_words.h"

namespace entry {

namespace {

constexpr std::string_view kDescription = "HDMI EDID 查看器 + 测试图案 + 光机控制";

// A flag takes no value. For text and integers the last occurrence wins, while append keeps each
// value.
enum class Kind { kFlag, kText, kInteger, kAppend };

struct OptionDef {
  std::string_view name;  // without the leading dashes
  Kind kind;
  std::string_view metavar;
  std::vector<std::string> choices;
  std::string_view help;
};

const std::vector<OptionDef>& option_table() {
  static const std::vector<OptionDef> table = [] {
    std::vector<std::string> patterns;
    for (const auto& [key, label] : patterns::PATTERN_NAMES)
      patterns.emplace_back(key);
    for (int i = 1; i <= config::SLOT_COUNT; ++i)
      patterns.push_back(fmt::format("Custom{}", i));
    const std::vector<std::string> areas(config::AREA_OPTIONS.begin(), config::AREA_OPTIONS.end());
    return std::vector<OptionDef>{
        {"dump", Kind::kFlag, "", {}, "控制台输出 EDID 解算结果, 不开 GUI"},
        {"edid-fields", Kind::kFlag, "", {}, platform_words::EDID_FIELDS_HELP},
        {"test-pattern", Kind::kText, "", patterns,
         "直接全屏出测试图案(不开主窗口; CustomN 为自定义栏位)"},
        {"area", Kind::kText, "", areas,
         "测试卡区域: WxH 黑底居中 或 full 铺满所选显示器(默认 640x360)"},
        {"monitor", Kind::kInteger, "MONITOR", {}, "--test-pattern 用的显示器序号(默认 1)"},
        {"seconds", Kind::kInteger, "SECONDS", {}, "自动退出秒数(GUI/图案冒烟测试)"},
        {"port", Kind::kText, "PORT", {}, platform_words::PORT_HELP},
        {"baud", Kind::kInteger, "BAUD", {}, "光机串口波特率(默认 115200)"},
        {"dlpc-cmd",
         Kind::kAppend,
         "CMD",
         {},
         "RS485 发送光机命令(可多次), 如 --dlpc-cmd M730S0 --dlpc-cmd M999"},
    };
  }();
  return table;
}

// The placeholder after an option name: empty for a flag, the choices in braces as in {a,b},
// otherwise the metavar.
std::string value_hint(const OptionDef& def) {
  if (def.kind == Kind::kFlag) return "";
  if (!def.choices.empty()) return fmt::format("{{{}}}", fmt::join(def.choices, ","));
  return std::string(def.metavar);
}

std::string usage_text(const std::string& prog) {
  // Wrapped at 80 columns, continuation lines aligned under the first option.
  const std::string head = "usage: " + prog + " ";
  std::vector<std::string> parts = {"[-h]"};
  for (const OptionDef& def : option_table()) {
    const std::string hint = value_hint(def);
    parts.push_back(hint.empty() ? fmt::format("[--{}]", def.name)
                                 : fmt::format("[--{} {}]", def.name, hint));
  }
  std::string out = head;
  std::size_t column = head.size();
  const std::string indent(head.size(), ' ');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t width = support::code_points(parts[i]);
    // The 1 is the joining space. After a 15-column head, [-h] ends at column 19 and [--dump]
    // needs 19 + 1 + 8 = 28, so it stays on the line. A part is never split, so a long choice list
    // can run past 80.
    if (i > 0 && column + 1 + width > 80) {
      out += "\n" + indent;
      column = indent.size();
    } else if (i > 0) {
      out += ' ';
      ++column;
    }
    out += parts[i];
    column += width;
  }
  return out + "\n";
}

// Lets "--seconds -5" take -5 as its value instead of an option. Digits and dots pass in any
// arrangement; whether the text is a valid integer is decided later.
bool looks_like_negative_number(std::string_view text) {
  if (text.size() < 2 || text[0] != '-') return false;
  for (const char c : text.substr(1)) {
    if ((c < '0' || c > '9') && c != '.') return false;
  }
  return true;
}

}  // namespace

std::string help_text(const std::string& prog) {
  std::string out = usage_text(prog);
  out += fmt::format("\n{}\n\noptions:\n", kDescription);
  auto line = [&](const std::string& invocation, std::string_view help) {
    // Help texts start at column 24; a longer invocation puts them below.
    const std::string left = "  " + invocation;
    // 22 columns at most, so that at least two spaces separate the option from its help.
    if (support::code_points(left) <= 22) {
      out += support::pad_right(left, 24) + std::string(help) + "\n";
    } else {
      out += left + "\n" + std::string(24, ' ') + std::string(help) + "\n";
    }
  };
  line("-h, --help", "显示此帮助信息并退出");
  for (const OptionDef& def : option_table()) {
    const std::string hint = value_hint(def);
    line(hint.empty() ? fmt::format("--{}", def.name) : fmt::format("--{} {}", def.name, hint),
         def.help);
  }
  return out;
}

ParseResult parse_command_line(const std::vector<std::string>& args, const std::string& prog) {
  ParseResult result;
  Options options;
  std::vector<std::string> unrecognized;
  // Leaves options empty, which is how the caller knows to print and exit.
  auto usage_error = [&](const std::string& message) {
    ParseResult r;
    r.exit_code = 2;
    r.err = usage_text(prog) + fmt::format("{}: error: {}\n", prog, message);
    return r;
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Whatever follows "--" is positional, and the program takes no positionals. A trailing "--"
    // with nothing after it is accepted.
    if (arg == "--") {
      unrecognized.insert(unrecognized.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                          args.end());
      break;
    }
    // Help wins over stray arguments seen so far, but not over a usage error, which has already
    // returned.
    if (arg == "-h" || arg == "--help") {
      result.out = help_text(prog);
      result.exit_code = 0;
      return result;
    }
    if (!arg.starts_with("--") || arg.size() == 2) {
      unrecognized.push_back(arg);
      continue;
    }
    const std::size_t eq = arg.find('=');
    // For "--baud=9600" eq is 6, so 4 characters from position 2 give "baud".
    const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    // Kept optional so that "--port=" (an empty value) differs from "--port" (the value is the
    // next argument).
    std::optional<std::string> inline_value;
    if (eq != std::string::npos) inline_value = arg.substr(eq + 1);

    // Exact names win; otherwise a unique prefix of a name ("--dum").
    std::vector<const OptionDef*> matches;
    for (const OptionDef& def : option_table()) {
      // An exact name also discards prefix matches found in earlier rows.
      if (def.name == name) {
        matches = {&def};
        break;
      }
      if (def.name.starts_with(name)) matches.push_back(&def);
    }
    // Help is not in the table, so its prefixes such as "--he" are matched here. An empty name, as
    // in "--=x", has matched the whole table by now and ends as ambiguous.
    if (std::string_view("help").starts_with(name) && matches.empty()) {
      result.out = help_text(prog);
      return result;
    }
    if (matches.empty()) {
      unrecognized.push_back(arg);
      continue;
    }
    // "--d" fits both dump and dlpc-cmd and is refused; "--du" is enough for dump.
    if (matches.size() > 1) {
      std::vector<std::string> names;
      for (const OptionDef* m : matches)
        names.push_back(fmt::format("--{}", m->name));
      return usage_error(fmt::format("选项不明确: --{} 可匹配 {}", name, fmt::join(names, ", ")));
    }
    const OptionDef& def = *matches.front();
    const std::string option = fmt::format("--{}", def.name);

    // With two flags in the table, one that is not dump sets edid_fields; a third would need its
    // own case.
    if (def.kind == Kind::kFlag) {
      if (inline_value)
        return usage_error(fmt::format("参数 {}: 不接受值 '{}'", option, *inline_value));
      (def.name == "dump" ? options.dump : options.edid_fields) = true;
      continue;
    }
    std::string value;
    if (inline_value) {
      // A following argument that starts with a dash counts as the next option, so "--port --baud"
      // lacks a value. A lone "-" and negative numbers are taken; other dashed values need the "="
      // form.
      value = *inline_value;
    } else if (i + 1 < args.size() && (!args[i + 1].starts_with("-") || args[i + 1] == "-" ||
                                       looks_like_negative_number(args[i + 1]))) {
      value = args[++i];
    } else {
      return usage_error(fmt::format("参数 {}: 需要一个值", option));
    }
    if (!def.choices.empty() &&
        std::find(def.choices.begin(), def.choices.end(), value) == def.choices.end()) {
      std::vector<std::string> quoted;
      for (const std::string& c : def.choices)
        quoted.push_back("'" + c + "'");
      return usage_error(fmt::format("参数 {}: 无效的选择: '{}' (可选 {})", option, value,
                                     fmt::join(quoted, ", ")));
    }
    // Only the form is checked here. The modes handle the range: the pattern mode clamps monitor
    // and seconds, run_dlpc refuses a baud rate of zero or less.
    if (def.kind == Kind::kInteger) {
      const auto number = support::parse_decimal(value);
      if (!number) return usage_error(fmt::format("参数 {}: 无效的整数: '{}'", option, value));
      if (def.name == "monitor") options.monitor = *number;
      if (def.name == "seconds") options.seconds = *number;
      if (def.name == "baud") options.baud = *number;
      continue;
    }
    if (def.kind == Kind::kAppend) {
      // The list exists only once a command was given; vextrel_main chooses the batch mode by its
      // presence.
      if (!options.dlpc_cmds) options.dlpc_cmds.emplace();
      options.dlpc_cmds->push_back(value);
      continue;
    }
    if (def.name == "test-pattern") options.test_pattern = value;
    if (def.name == "area") options.area = value;
    if (def.name == "port") options.port = value;
  }
  // Reported last, so one message names all the strays and an error in a known option comes first.
  if (!unrecognized.empty()) {
    return usage_error(fmt::format("无法识别的参数: {}", fmt::join(unrecognized, " ")));
  }
  result.options = options;
  return result;
}

}  // namespace entry
