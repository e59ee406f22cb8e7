// What the Wirenudge window says about typed entries, and where its rows
// break into lines: without a window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "wirenudge/hex_field.h"
#include "wirenudge/row_lines.h"
#include "wirenudge/window_text.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using wirenudge::HexProblem;

TEST(HexField, ProblemsAndValues) {
  struct Case {
    const char* text;
    HexProblem problem;
    unsigned value;  // when valid
  };
  const Case cases[] = {
      {"6E", HexProblem::kNone, 0x6E},
      {" 0x0f ", HexProblem::kNone, 0x0F},
      {"0001", HexProblem::kNone, 1},
      {"", HexProblem::kEmpty, 0},
      {" \t\r\n", HexProblem::kEmpty, 0},
      {"0x", HexProblem::kNotHex, 0},
      {"G1", HexProblem::kNotHex, 0},
      {"-1", HexProblem::kNotHex, 0},
      {"6 E", HexProblem::kNotHex, 0},
      {"100", HexProblem::kTooLarge, 0},
      {"0x100", HexProblem::kTooLarge, 0},
      // A thousand digits neither overflow nor pass; a bad digit after
      // enough for too large is still not hex.
      {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
       HexProblem::kTooLarge, 0},
      {"FFFZ", HexProblem::kNotHex, 0},
      {"６E", HexProblem::kNotHex, 0},  // a full-width digit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wirenudge::hex_problem(c.text), c.problem) << c.text;
    EXPECT_EQ(wirenudge::is_hex_byte(c.text), c.problem == HexProblem::kNone) << c.text;
    if (c.problem == HexProblem::kNone) {
      EXPECT_EQ(wirenudge::hex_byte_value(c.text), c.value) << c.text;
    } else {
      EXPECT_EQ(wirenudge::hex_byte_value(c.text), std::nullopt) << c.text;
    }
  }
  EXPECT_EQ(wirenudge::hex_problem(std::string(100000, '7')), HexProblem::kTooLarge);
}

TEST(InputErrorMessage, NamesEachWrongField) {
  const char* rule = "bank/寄存器/值 都必须是 00-FF 的十六进制";
  struct Case {
    const char* bank;
    std::string reg;
    const char* value;
    std::string message;
  };
  const Case cases[] = {
      {"60", "6E", "00", rule},  // nothing wrong: the rule alone
      {"60", "6E", "100", std::string("值 “100” 超出 00-FF\n") + rule},
      {"", "6E", "00", std::string("Bank 为空\n") + rule},
      {" 6G ", "", "1FF",
       std::string("Bank “6G” 不是十六进制数\n寄存器 为空\n值 “1FF” 超出 00-FF\n") + rule},
      // Sixteen characters shown, Chinese as characters, never cut inside one.
      {"寄存器寄存器寄存器寄存器寄存器寄存器", "6E", "00",
       std::string("Bank “寄存器寄存器寄存器寄存器寄存器寄…” 不是十六进制数\n") + rule},
      {"0123456789ABCDEF", "6E", "00", std::string("Bank “0123456789ABCDEF” 超出 00-FF\n") + rule},
      // Pasted control characters and bytes that are no UTF-8.
      {"6\tE\x1b[2J", "6E", "00", std::string("Bank “6?E?[2J” 不是十六进制数\n") + rule},
      {"60", "\xff\xfe", "00",
       std::string("寄存器 “\xEF\xBF\xBD\xEF\xBF\xBD” 不是十六进制数\n") + rule},
      {"60", std::string(100000, 'x'), "00",
       std::string("寄存器 “xxxxxxxxxxxxxxxx…” 不是十六进制数\n") + rule},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wirenudge::input_error_message({{"Bank", c.bank}, {"寄存器", c.reg}, {"值", c.value}},
                                             rule),
              c.message)
        << c.bank << " / " << c.reg.substr(0, 20) << " / " << c.value;
  }
}

TEST(Quick606eTarget, SaysWhereTheRowWrites) {
  struct Case {
    const char* bank;
    const char* reg;
    const char* shown;
  };
  const Case cases[] = {
      {"60", "6E", ""},
      {"0x60", "0X6e", ""},
      {" 060 ", "6e", ""},
      {"61", "05", "→ 61 05"},
      {"61", "5", "→ 61 05"},
      {"0", "0", "→ 00 00"},
      {"60", "6D", "→ 60 6D"},
      {"6F", "6E", "→ 6F 6E"},
      {"zz", "6E", "→ Bank 无效"},
      {"100", "6E", "→ Bank 无效"},
      {"60", "", "→ 寄存器 无效"},
      {"", " ", "→ Bank/寄存器 无效"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wirenudge::quick_606e_target(c.bank, c.reg), c.shown) << c.bank << " " << c.reg;
}

TEST(RowLines, GroupsStayTogetherWhileTheyFit) {
  using wirenudge::row_lines;
  using Lines = std::vector<std::size_t>;
  struct Case {
    const char* what;
    std::vector<std::vector<int>> groups;
    int room;
    Lines lines;
  };
  const std::vector<std::vector<int>> connection = {{100, 60, 60}, {80, 80, 60, 70, 70}};
  const Case cases[] = {
      {"not laid out yet", connection, 0, {8}},
      {"room for all", connection, 580, {8}},
      {"one short: the second group goes under", connection, 579, {3, 5}},
      {"each group on a line of its own", connection, 360, {3, 5}},
      {"the wider group breaks between units", connection, 300, {3, 4, 1}},
      {"a unit per line", connection, 100, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"a unit wider than the room still gets its line", {{500}, {10}}, 100, {1, 1}},
      {"a group that fits behind", {{50}, {50}, {50}}, 160, {3}},
      {"empty groups take nothing", {{}, {50}, {}}, 160, {1}},
      {"no units", {}, 100, {}},
      {"widths that would overflow an int", {{INT_MAX, INT_MAX}, {INT_MAX}}, INT_MAX, {1, 1, 1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(row_lines(c.groups, c.room), c.lines) << c.what;
}

}  // namespace
