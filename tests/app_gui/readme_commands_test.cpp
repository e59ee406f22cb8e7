// The README section that the serial log's first line sends the engineer to:
// it is there under the name the log gives, its table lists every command the
// program sends (and no other), each with replies that the link really takes
// as that command's answer, and it names every reply type and DLPC error as
// the log does. A new preset, a changed reply form or a renamed section shows
// here instead of on the bench.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/text/text.h"
#include "vextrel/app_gui/light_engine_text.h"
#include "vextrel/dlpc/board_commands.h"
#include "vextrel/dlpc/frame_protocol.h"

namespace app_gui {
namespace {

std::string readme() {
  std::ifstream in(std::string(VEXTREL_SOURCE_DIR) + "/README.md", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The name between the quotation marks after "README" in the log's line.
std::string section_named_by_the_log() {
  const std::string line = FRAME_FORMAT_LINE;
  const std::size_t open = line.find("README\"");
  if (open == std::string::npos) return "";
  const std::size_t from = open + 7;
  return line.substr(from, line.find('"', from) - from);
}

// The text under "## {name}" up to the next section of that level.
std::string section(const std::string& text, const std::string& name) {
  const std::string heading = "\n## " + name + "\n";
  const std::size_t at = text.find(heading);
  if (at == std::string::npos) return "";
  const std::size_t from = at + heading.size();
  return text.substr(from, text.find("\n## ", from) - from);
}

// A table row's cells, trimmed.
std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> out;
  std::size_t from = 1;  // after the leading "|"
  for (std::size_t bar = row.find('|', from); bar != std::string::npos; bar = row.find('|', from)) {
    out.emplace_back(support::trim_space(std::string_view(row).substr(from, bar - from)));
    from = bar + 1;
  }
  return out;
}

// The texts between backticks.
std::vector<std::string> quoted(const std::string& cell) {
  std::vector<std::string> out;
  for (std::size_t open = cell.find('`'); open != std::string::npos;) {
    const std::size_t close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    out.push_back(cell.substr(open + 1, close - open - 1));
    open = cell.find('`', close + 1);
  }
  return out;
}

// The table rows of `text` whose first cell begins with `lead`.
std::vector<std::vector<std::string>> rows(const std::string& text, const std::string& lead) {
  std::vector<std::vector<std::string>> out;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(from, end - from);
    if (line.starts_with("| " + lead)) out.push_back(cells(line));
    from = end + 1;
  }
  return out;
}

// Whether the command `cmd` is written as `pattern` ("M731S{v}": any digits
// in place of {v}).
bool written_as(const std::string& pattern, const std::string& cmd) {
  const std::size_t value = pattern.find("{v}");
  if (value == std::string::npos) return pattern == cmd;
  const std::string prefix = pattern.substr(0, value);
  if (!cmd.starts_with(prefix) || cmd.size() == prefix.size()) return false;
  return cmd.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

dlpc::Frame success(const std::string& payload) {
  return {dlpc::TYPE_OK, payload, {}};
}

class ReadmeCommands : public testing::Test {
 protected:
  void SetUp() override {
    name_ = section_named_by_the_log();
    text_ = section(readme(), name_);
    ASSERT_EQ(name_, "光机控制");
    ASSERT_FALSE(text_.empty()) << "README has no section \"" << name_ << "\"";
  }
  std::string name_;
  std::string text_;
};

TEST_F(ReadmeCommands, EveryCommandSentHasARowWithRepliesTheLinkTakes) {
  // Each command the program sends, as the commands are made.
  std::vector<std::string> sent;
  for (const dlpc::Preset& p : dlpc::PRESETS)
    sent.emplace_back(p.command);
  sent.push_back(dlpc::led_current_command(dlpc::LED_MIN));
  sent.push_back(dlpc::dew_point_command(dlpc::DEW_MAX));
  sent.push_back(dlpc::timed_light_command("2000"));
  sent.push_back("M301");  // the power self-test's two steps
  sent.push_back("M302");

  std::map<std::string, std::vector<std::string>> table;  // pattern -> cells
  for (const auto& row : rows(text_, "`M")) {
    ASSERT_EQ(row.size(), 5U) << row.front();
    const auto command = quoted(row[0]);
    ASSERT_EQ(command.size(), 1U) << row[0];
    table[command[0]] = row;
  }
  for (const std::string& cmd : sent) {
    SCOPED_TRACE(cmd);
    const auto row = std::find_if(table.begin(), table.end(),
                                  [&](const auto& r) { return written_as(r.first, cmd); });
    ASSERT_TRUE(row != table.end()) << "no row for the command";
    const std::vector<std::string>& c = row->second;
    // Every success reply the row shows is one the link pairs with it.
    for (const std::string& reply : quoted(c[3])) {
      if (!reply.starts_with("ok") || reply.find('{') != std::string::npos) continue;
      EXPECT_TRUE(dlpc::may_answer(cmd, success(reply))) << reply;
    }
    // "only" a form of its own, or any reply.
    if (c[4].starts_with("only")) {
      // A success of no form the row names is refused.
      EXPECT_FALSE(dlpc::may_answer(cmd, success("okZZ"))) << c[4];
      const auto forms = quoted(c[4]);
      ASSERT_FALSE(forms.empty()) << c[4];
      for (std::string form : forms) {
        if (form.ends_with("…")) form.resize(form.size() - std::string("…").size());
        EXPECT_TRUE(dlpc::may_answer(cmd, success(form))) << form;
      }
    } else {
      EXPECT_THAT(c[4], testing::StartsWith("any reply"));
      EXPECT_TRUE(dlpc::may_answer(cmd, success("ok")));
      EXPECT_TRUE(dlpc::may_answer(cmd, success("okv1.0")));
    }
  }
  // And no row for a command the program never sends.
  for (const auto& [pattern, row] : table) {
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const std::string& cmd) {
      return written_as(pattern, cmd);
    })) << pattern;
  }
}

TEST_F(ReadmeCommands, EveryReplyTypeAndDlpcErrorIsNamedAsTheLogNamesIt) {
  std::map<unsigned long, std::string> shown;  // type -> the log cell's name
  for (const auto& row : rows(text_, "0x")) {
    ASSERT_EQ(row.size(), 3U) << row.front();
    const auto names = quoted(row[1]);
    shown[std::stoul(row[0], nullptr, 16)] = names.empty() ? "" : names.front();
  }
  for (const auto& [code, name] : dlpc::TYPE_NAMES) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(shown.count(code));
    if (code != dlpc::TYPE_OK) {
      EXPECT_EQ(shown[code], name);
    }
  }
  EXPECT_EQ(shown.size(), dlpc::TYPE_NAMES.size());
  for (const std::string_view name : dlpc::DLPC_ERR_NAMES)
    EXPECT_THAT(text_, testing::HasSubstr("`" + std::string(name) + "`"));
}

}  // namespace
}  // namespace app_gui
