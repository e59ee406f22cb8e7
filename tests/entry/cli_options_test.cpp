// The main program's option parser.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vextrel/entry/cli_options.h"

namespace {

using entry::parse_command_line;
using testing::ElementsAre;
using testing::HasSubstr;

// Uses EXPECT_TRUE rather than ASSERT_TRUE because gtest's fatal assertions only work in functions
// returning void. If the parse fails, the parser's own message is logged and default Options come
// back, so the caller's checks still run instead of reading an empty optional.
entry::Options parse_ok(const std::vector<std::string>& args) {
  const auto r = parse_command_line(args, "vextrel");
  EXPECT_TRUE(r.options) << r.err;
  return r.options.value_or(entry::Options{});
}

TEST(CliOptions, Defaults) {
  const auto o = parse_ok({});
  EXPECT_FALSE(o.dump);
  EXPECT_FALSE(o.edid_fields);
  EXPECT_EQ(o.test_pattern, std::nullopt);
  EXPECT_EQ(o.area, "640x360");
  EXPECT_EQ(o.monitor, 1);
  EXPECT_EQ(o.seconds, 0);
  EXPECT_EQ(o.port, std::nullopt);
  EXPECT_EQ(o.baud, 115200);
  EXPECT_EQ(o.dlpc_cmds, std::nullopt);
}

TEST(CliOptions, ValuesPrefixesAndRepeats) {
  // Shortened names work while they match one option: --dum can only be --dump, whereas the --d in
  // UsageErrors also fits --dlpc-cmd. A value may start with a dash if it is a number, so -2
  // belongs to --mon.
  const auto o = parse_ok({"--dum", "--edid", "--test-pattern", "Custom10", "--area=full", "--mon",
                           "-2", "--seconds", " 7 ", "--port=COM9", "--baud", "+9600", "--dlpc-cmd",
                           "M730S0", "--dlpc-cmd= M999 ", "--dlpc", ""});
  EXPECT_TRUE(o.dump);
  EXPECT_TRUE(o.edid_fields);
  EXPECT_EQ(o.test_pattern, "Custom10");
  EXPECT_EQ(o.area, "full");
  EXPECT_EQ(o.monitor, -2);
  EXPECT_EQ(o.seconds, 7);
  EXPECT_EQ(o.port, "COM9");
  EXPECT_EQ(o.baud, 9600);
  // Repeats add up in command-line order, and the values are kept untrimmed, empty ones included,
  // unlike the integer " 7 " above.
  EXPECT_THAT(*o.dlpc_cmds, ElementsAre("M730S0", " M999 ", ""));
  // An empty port is still a given port: it yields "", not the nullopt that Defaults expects.
  EXPECT_EQ(parse_ok({"--port", ""}).port, "");
  EXPECT_EQ(parse_ok({"--seconds", "-5"}).seconds, -5);
}

TEST(CliOptions, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Messages are matched as substrings, so a row may pin just the start or middle of one. After a
  // bare "--" even --dump counts as a stray argument. The 20-digit baud is beyond 64 bits and must
  // be refused, not wrapped.
  const Case cases[] = {
      {{"--bogus"}, "无法识别的参数: --bogus"},
      {{"stray", "--dump"}, "无法识别的参数: stray"},
      {{"-x"}, "无法识别的参数: -x"},
      {{"--", "--dump"}, "无法识别的参数: --dump"},
      {{"--d"}, "选项不明确: --d 可匹配 --dump, --dlpc-cmd"},
      {{"--area", "1024x768"},
       "参数 --area: 无效的选择: '1024x768' (可选 '640x360', '800x600', 'full')"},
      {{"--test-pattern", "red"}, "参数 --test-pattern: 无效的选择: 'red'"},
      {{"--test-pattern", "Custom11"}, "无效的选择: 'Custom11'"},
      {{"--monitor", "abc"}, "参数 --monitor: 无效的整数: 'abc'"},
      {{"--seconds", "1.5"}, "参数 --seconds: 无效的整数: '1.5'"},
      {{"--baud", "99999999999999999999"}, "参数 --baud: 无效的整数"},
      {{"--baud", ""}, "参数 --baud: 无效的整数: ''"},
      {{"--port"}, "参数 --port: 需要一个值"},
      {{"--port", "--dump"}, "参数 --port: 需要一个值"},
      {{"--dump=1"}, "参数 --dump: 不接受值"},
  };
  for (const Case& c : cases) {
    const auto r = parse_command_line(c.args, "vextrel");
    EXPECT_FALSE(r.options) << c.message;
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr(c.message));
    // The usage text comes first, and the newline in the next check makes the error start its own
    // line.
    EXPECT_TRUE(r.err.starts_with("usage: vextrel [-h] [--dump]")) << r.err;
    EXPECT_THAT(r.err, HasSubstr("\nvextrel: error: "));
  }
}

TEST(CliOptions, Help) {
  // In the last row --help wins over the later --bogus, which would otherwise exit with 2.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-h"}, {"--help"}, {"--he"}, {"--dump", "--help", "--bogus"}}) {
    const auto r = parse_command_line(args, "vextrel");
    EXPECT_FALSE(r.options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_THAT(r.out, HasSubstr("\nHDMI EDID 查看器 + 测试图案 + 光机控制\n"));
    EXPECT_THAT(r.out, HasSubstr("  --dlpc-cmd CMD        RS485 发送光机命令(可多次), 如 "
                                 "--dlpc-cmd M730S0 --dlpc-cmd M999\n"));
    EXPECT_THAT(r.out, HasSubstr("  --baud BAUD           光机串口波特率(默认 115200)\n"));
    EXPECT_THAT(r.out, HasSubstr("--test-pattern {Red,Green,Blue,Checker,Grid,Custom1,"));
  }
}

// Linux has no registry, no COMn ports and no windowed build without a
// console: the help names a Linux port and leaves the Windows remark out.
TEST(CliOptions, HelpSpeaksOfThisPlatform) {
  const auto r = parse_command_line({"--help"}, "vextrel");
  EXPECT_THAT(r.out, HasSubstr("  --port PORT           光机 RS485 串口(如 /dev/ttyUSB0), 配合 "
                               "--dlpc-cmd\n"));
  EXPECT_THAT(r.out,
              HasSubstr("  --edid-fields         控制台输出 EDID 逐字节字段解析表(配合 --dump "
                        "风格, 不开 GUI)\n"));
  // The search is case-sensitive over the whole help text, so even a placeholder such as COMMAND
  // would fail it.
  for (const char* windows_word : {"COM", "exe", "注册表"})
    EXPECT_THAT(r.out, testing::Not(HasSubstr(windows_word))) << windows_word;
}

}  // namespace
