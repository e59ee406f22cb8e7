// The entry in process over the fake display platform: start-up order, the
// console EDID dump and its golden output, and the exit codes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "vextrel/display/platform_fake.h"
#include "vextrel/entry/hdmi_gui.h"

namespace {

namespace fs = std::filesystem;
using namespace display;
using testing::HasSubstr;

// Binary mode stops Windows from translating line ends, which would change both EDID bytes and
// golden text. A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> fixture_edid(const std::string& name) {
  const std::string s = read_file(fs::path(VEXTREL_FIXTURES) / "edid" / name);
  return {s.begin(), s.end()};
}

// Two displays: the first with a real monitor's EDID left of the primary, the
// second with a monitor that has no EDID.
FakeFixture two_displays() {
  FakeOutput acer;
  acer.device = "\\\\.\\DISPLAY1";
  acer.adapter = "NVIDIA GeForce RTX 3060";
  acer.monitor = "Acer V193W";
  acer.edid = fixture_edid("acer-ACR0025-2CB249CB6475.bin");
  acer.current = FakeMode{1440, 900, 59000};
  acer.x = -1440;
  FakeOutput without_edid;
  without_edid.device = "\\\\.\\DISPLAY2";
  without_edid.adapter = "Intel(R) UHD Graphics 630";
  without_edid.current = FakeMode{1920, 1080, 60000};
  FakeFixture f;
  f.outputs = {acer, without_edid};
  return f;
}

// What one run leaves behind: the exit code and the text of both streams, kept apart so that tests
// can check where a message went.
struct RunResult {
  int code;
  std::string out, err;
};

// The pattern mode itself opens a window; here only its request is recorded.
RunResult run(FakePlatform& platform, const std::vector<std::string>& args,
              std::vector<entry::PatternRequest>* patterns = nullptr,
              std::function<int()> console_refusal = {}) {
  // The environment writes to these local streams, and their text is copied out only after the
  // program returns.
  std::ostringstream out, err;
  entry::Environment env{platform, out, err};
  env.console_refusal = std::move(console_refusal);
  // The request is stored only when the caller passed a list. Returning 0 lets the exit code show
  // what the entry itself decided.
  env.pattern_mode = [patterns](const entry::PatternRequest& request, auto&, const auto&, auto&) {
    if (patterns) patterns->push_back(request);
    return 0;
  };
  // The marker line with the seconds lets a test see from the output that the dashboard was
  // chosen.
  env.dashboard = [&out](const entry::DashboardRequest& request) {
    out << "dashboard " << request.seconds << "\n";
    return 0;
  };
  const int code = entry::vextrel_main(args, env);
  return {code, out.str(), err.str()};
}

TEST(RunDump, MatchesGoldenOutput) {
  FakePlatform p(two_displays());
  const RunResult r = run(p, {"--dump"});
  EXPECT_EQ(r.code, 0);
  // The display source goes to the error stream, so it is not part of the golden text.
  EXPECT_EQ(r.err, "显示来源: demo displays\n");
  const fs::path golden = fs::path(VEXTREL_FIXTURES) / "entry" / "dump_two_displays.txt";
  // With the variable set, the golden file is rewritten from this run. The temporary stream closes
  // at the end of the statement, so the next line reads the finished file.
  if (std::getenv("VEXTREL_REGEN_GOLDEN")) std::ofstream(golden, std::ios::binary) << r.out;
  EXPECT_EQ(r.out, read_file(golden));
}

TEST(RunDump, FieldTablesWithEitherOrBothFlags) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--edid-fields"}, {"--dump", "--edid-fields"}}) {
    FakePlatform p(two_displays());
    const RunResult r = run(p, args);
    EXPECT_EQ(r.code, 0);
    EXPECT_THAT(r.out, HasSubstr("\n== 显示器 1  \\\\.\\DISPLAY1  显卡[NVIDIA GeForce RTX 3060]  "
                                 "监视器[Acer V193W]  当前输出 1440x900@59\n偏移       含义"));
    EXPECT_THAT(
        r.out,
        HasSubstr(
            "\n== 显示器 2  \\\\.\\DISPLAY2  显卡[Intel(R) UHD Graphics 630]  "
            "监视器[]  当前输出 1920x1080@60\n   EDID 读取失败(显示服务器与内核均无 EDID 数据)\n"));
  }
}

// No display: a desktop without one says only that; a display server that
// could not be reached says so on the next line, in the dump and in the
// pattern mode alike.
TEST(RunDump, NoDisplaysAndWhy) {
  using Why = display::DisplayPlatform::Unreachable::Why;
  const struct {
    std::optional<display::DisplayPlatform::Unreachable> unreachable;
    std::string out;
  } cases[] = {
      {std::nullopt, "未找到活动显示器\n"},
      {{{Why::kNotNamed, ""}}, "未找到活动显示器\n无法连接显示服务器: 未设置 DISPLAY\n"},
      {{{Why::kNoAnswer, ":5"}}, "未找到活动显示器\n无法连接显示服务器: 打不开 X 显示 \":5\"\n"},
      {{{Why::kNoRandr, "host:0.1"}},
       "未找到活动显示器\nX 显示 \"host:0.1\" 没有 RandR 扩展, 无法列出显示器\n"},
  };
  for (const auto& c : cases) {
    FakeFixture f;
    f.unreachable = c.unreachable;
    for (const char* mode : {"--dump", "--edid-fields"}) {
      FakePlatform p(f);
      const RunResult r = run(p, {mode});
      EXPECT_EQ(r.code, 1) << mode;
      EXPECT_EQ(r.out, c.out) << mode;
      EXPECT_EQ(r.err, "显示来源: demo displays\n") << mode;
    }
    FakePlatform p(f);
    std::ostringstream out;
    EXPECT_EQ(entry::run_pattern_mode({"Grid", 1, "full", 1}, p, ".", out), 1);
    EXPECT_EQ(out.str(), c.out);
  }
}

TEST(RunDump, HostileEdidSizes) {
  for (const std::size_t size : {0U, 5U, 127U, 129U, 100000U}) {
    FakeFixture f = two_displays();
    f.outputs[0].edid = std::vector<std::uint8_t>(size, 0xFF);
    for (const bool fields : {false, true}) {
      FakePlatform p(f);
      std::ostringstream out;
      EXPECT_EQ(entry::run_dump(p, fields, out), 0);
      EXPECT_EQ(out.str().find("EDID 读取失败") < out.str().find("== 显示器 2"), size == 0);
    }
  }
}

TEST(VextrelMain, GuardRunsOnceBeforeEveryModeAndNeverStopsStartUp) {
  const std::vector<std::vector<std::string>> modes = {
      {"--dump"}, {"--dlpc-cmd", "M999", "--port", "COM9"}, {"--test-pattern", "Grid"}, {}};
  for (const auto& args : modes) {
    FakeFixture f = two_displays();
    // The board's monitor is connected but kept off the desktop.
    FakeOutput board;
    board.device = "\\\\.\\DISPLAY3";
    board.adapter = "Intel(R) UHD Graphics 630";
    board.monitor = "Vextrel";
    board.edid = std::vector<std::uint8_t>(128, 0);
    (*board.edid)[8] = 0x46;
    (*board.edid)[9] = 0xCB;
    board.on_desktop = false;
    f.outputs.push_back(board);
    f.extend_result = 31;  // the platform refuses: start-up goes on
    FakePlatform p(f);
    (void)run(p, args);
    EXPECT_EQ(p.count("extend_desktop"), 1U);
    ASSERT_FALSE(p.calls().empty());
    EXPECT_EQ(p.calls().front(), "monitors_off_desktop");
  }
}

TEST(VextrelMain, ModeChoiceAndExitCodes) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* out;
  };
  const Case cases[] = {
      {{"--dlpc-cmd", "M999"},
       2,
       "错误: --dlpc-cmd 需要配合 --port 指定串口(如 --port /dev/ttyUSB0)\n"},
      {{"--dlpc-cmd", "M999", "--port", ""},
       2,
       "错误: --dlpc-cmd 需要配合 --port 指定串口(如 --port /dev/ttyUSB0)\n"},
      {{"--dump", "--dlpc-cmd", "M999"}, 0, "\n== 显示器 1"},
      {{"--test-pattern", "Grid", "--dlpc-cmd", "M999"}, 2, "错误: --dlpc-cmd"},
      // No console mode: the dashboard, with its auto-close time.
      {{}, 0, "dashboard 0\n"},
      {{"--port", "COM9"}, 0, "dashboard 0\n"},
      {{"--seconds", "5", "--area", "full"}, 0, "dashboard 5\n"},
      {{"--seconds", "-5"}, 0, "dashboard -5\n"},
      {{"--bogus"}, 2, ""},
  };
  for (const Case& c : cases) {
    FakePlatform p(two_displays());
    const RunResult r = run(p, c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
  }
  // The pattern mode gets the options as given (clamping is its own job).
  std::vector<entry::PatternRequest> patterns;
  FakePlatform pp(two_displays());
  EXPECT_EQ(run(pp, {"--test-pattern", "Custom3", "--mon", "9", "--area", "full", "--sec", "-4"},
                &patterns)
                .code,
            0);
  ASSERT_EQ(patterns.size(), 1U);
  EXPECT_EQ(patterns[0].pattern, "Custom3");
  EXPECT_EQ(patterns[0].monitor, 9);
  EXPECT_EQ(patterns[0].area, "full");
  EXPECT_EQ(patterns[0].seconds, -4);
  // Usage errors and help end before the guard touches the platform.
  FakePlatform p(two_displays());
  (void)run(p, {"--bogus"});
  (void)run(p, {"--help"});
  EXPECT_TRUE(p.calls().empty());
}

// The windowed Windows program refuses the console EDID modes (a message box,
// exit code 1) after the guard, and runs every other mode as usual.
TEST(VextrelMain, WindowedBuildRefusesTheConsoleEdidModes) {
  int refusals = 0;
  // Stands in for the message box: it counts the calls, and its return value becomes the exit code
  // of the run.
  const auto refuse = [&refusals] {
    ++refusals;
    return 1;
  };
  struct Case {
    std::vector<std::string> args;
    int code;
    int refusals;
    const char* out;
  };
  // Both EDID flags together cause one refusal, not two, and it comes before --dlpc-cmd is looked
  // at. The last row ends with code 2 for the missing port, so the refusal did not touch it.
  const Case cases[] = {
      {{"--dump"}, 1, 1, ""},
      {{"--edid-fields"}, 1, 1, ""},
      {{"--dump", "--edid-fields", "--dlpc-cmd", "M999"}, 1, 1, ""},
      {{"--seconds", "3"}, 0, 0, "dashboard 3\n"},
      {{"--dlpc-cmd", "M999"}, 2, 0, "错误: --dlpc-cmd"},
  };
  for (const Case& c : cases) {
    // The counter is shared by all rows through the lambda, so it starts again from zero for each.
    refusals = 0;
    FakePlatform p(two_displays());
    const RunResult r = run(p, c.args, nullptr, refuse);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(refusals, c.refusals);
    EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
    EXPECT_FALSE(p.calls().empty()) << "the topology guard runs first";
  }
}

}  // namespace
