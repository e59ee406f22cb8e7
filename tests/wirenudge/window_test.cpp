// The Wirenudge window on real Tk widgets under Xvfb: every button's exact
// command, the hex checks and error boxes, the port box, and a session with
// the injector simulator on a pseudo-terminal (log lines and their colours).
// The Windows build runs the same tests under Wine, with the simulator behind
// a COM port (tests/windows/run_under_wine.sh).
#include "wirenudge/wirenudge_gui.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "support/serial/sim_links.h"
#include "support/text/text_file.h"
#include "tests/app_gui/fit_check.h"
#include "tests/support/tk_suite.h"
#ifdef _WIN32
#include <windows.h>
// windows.h first: dbt.h needs its types.
#include <dbt.h>
#else
#include "tests/support/runtime_dir.h"  // POSIX: the simulator folder
#endif
#include "tools/board_sim/sim_process.h"

namespace {

using namespace std::chrono_literals;
namespace w = wirenudge::widgets;

class WindowTest : public test_support::TkSuite<WindowTest> {
 public:
  static constexpr const char* kScreen = "1280x800x24";

 protected:
  void TearDown() override {
    window_.reset();
    TkSuite::TearDown();
  }
  void open(std::vector<serial::PortInfo> ports, std::optional<std::string> default_port = {}) {
    open_with([ports] { return ports; }, std::move(default_port));
  }
  void open_with(serial::PortLister lister, std::optional<std::string> default_port = {}) {
    wirenudge::WindowDeps deps;
    deps.lister = std::move(lister);
    deps.error_box = [this](tk::Interp&, const std::string& title, const std::string& message) {
      boxes_.push_back(title + " | " + message);
    };
    deps.choose_save_file = [this](tk::Interp&, const std::string& suggested) {
      save_names_.push_back(suggested);
      std::optional<std::string> answer;
      if (!save_answers_.empty()) {
        answer = save_answers_.front();
        save_answers_.erase(save_answers_.begin());
      }
      return answer;
    };
    window_ = std::make_unique<wirenudge::InjectorWindow>(*interp_, default_port, deps);
  }
  // Serves events until the log holds `text` (or about 5 s have passed).
  bool wait_log(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < end) {
      interp_->update();
      if (log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  std::string log() { return interp_->call({w::kLog, "get", "1.0", "end"}); }
  // The tags on the log line that holds `text`.
  std::string tags_of(const std::string& text) {
    std::istringstream in(log());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      if (line == text) return interp_->call({w::kLog, "tag", "names", std::to_string(n) + ".1"});
    }
    return "<no such line>";
  }
  void set_entry(const char* path, const std::string& text) {
    interp_->call({path, "delete", "0", "end"});
    interp_->call({path, "insert", "0", text});
  }
  void invoke(const std::string& button) { interp_->call({button, "invoke"}); }
  std::size_t listed() {
    return interp_->list_items(interp_->call({w::kPort, "cget", "-values"})).size();
  }
  // Serves events until the port list holds `n` ports; false after a second.
  bool lists_within_a_second(std::size_t n) {
    const auto end = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < end) {
      interp_->update();
      if (listed() == n) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  std::unique_ptr<wirenudge::InjectorWindow> window_;
  std::vector<std::string> boxes_;
  // What the save dialog answers in turn (nothing: cancelled), and the names
  // it was offered.
  std::vector<std::optional<std::string>> save_answers_;
  std::vector<std::string> save_names_;
};

TEST_F(WindowTest, LayoutTexts) {
  open({});
  EXPECT_EQ(interp_->call({"wm", "title", "."}), "Wirenudge — LT8619C 寄存器择机注入器 (静置50ms)");
  EXPECT_EQ(interp_->call({".conn", "cget", "-text"}), "连接与寄存器操作 (十六进制)");
  EXPECT_EQ(interp_->call({".q6e", "cget", "-text"}), "0x606E 快捷操作 (位交换)");
  EXPECT_EQ(interp_->call({w::kBank, "get"}), "60");
  EXPECT_EQ(interp_->call({w::kRegister, "get"}), "6E");
  EXPECT_EQ(interp_->call({w::kValue, "get"}), "00");
  EXPECT_EQ(interp_->call({".q6d.b07", "cget", "-text"}), "07 RGB");
  EXPECT_EQ(interp_->call({w::kLog, "cget", "-state"}), "disabled");
  EXPECT_EQ(interp_->call({w::kLog, "tag", "names"}), "sel rx st ok warn");
}

TEST_F(WindowTest, NoPortsAndTheConnectErrorBox) {
  open({});
  ASSERT_TRUE(wait_log("串口列表: 无"));
  EXPECT_EQ(interp_->call({w::kPort, "get"}), "");
  EXPECT_THAT(tags_of("串口列表: 无"), testing::HasSubstr("st"));
  invoke(w::kConnect);
  EXPECT_THAT(boxes_, testing::ElementsAre("未选择串口 | 请先选择串口(或点刷新扫描)"));
  EXPECT_EQ(interp_->call({w::kConnect, "cget", "-text"}), "连接");
}

TEST_F(WindowTest, DefaultPortShowsEvenWhenNotListed) {
  open({{"/dev/ttyS0", "", "", ""}, {"/dev/ttyUSB0", "", "", ""}}, "COM9");
  ASSERT_TRUE(wait_log("串口列表: /dev/ttyS0, /dev/ttyUSB0"));
  EXPECT_EQ(interp_->call({w::kPort, "get"}), "COM9");
}

TEST_F(WindowTest, ThePortBoxAndItsListShowTheLongestNameWhole) {
  const std::string by_id = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K7XQ2-if00-port0";
  open({{"/dev/ttyUSB0", "", "", ""}, {"/dev/ttyUSB1", "", "", ""}, {by_id, "", "", ""}});
  ASSERT_TRUE(wait_log("串口列表: "));
  interp_->call({"update"});
  const auto px = [&](const std::string& text) {
    return std::stoi(interp_->call({"font", "measure", "TkDefaultFont", text}));
  };
  const int box = std::stoi(interp_->call({"winfo", "width", w::kPort}));
  EXPECT_GT(box, px("/dev/ttyUSB0") + 20);  // the short names whole, beside the arrow
  EXPECT_LT(box, px(by_id));                // the box stays within the row
  // The open list is wide enough for the longest.
  interp_->call({"ttk::combobox::Post", w::kPort});
  interp_->call({"update"});
  const std::string popdown = interp_->call({"ttk::combobox::PopdownWindow", w::kPort});
  EXPECT_GE(std::stoi(interp_->call({"winfo", "width", popdown})), px(by_id));
  interp_->call({"ttk::combobox::Unpost", w::kPort});
  // The row keeps every control on the window.
  const int right = std::stoi(interp_->call({"winfo", "x", w::kRead})) +
                    std::stoi(interp_->call({"winfo", "width", w::kRead}));
  EXPECT_LE(right, std::stoi(interp_->call({"winfo", "width", ".conn"})));
}

TEST_F(WindowTest, EveryButtonsCommand) {
  open({});
  struct Case {
    std::vector<std::pair<const char*, const char*>> entries;
    std::string button;
    const char* command;  // or the error box
  };
  const Case cases[] = {
      {{}, w::kWrite, "w 60 6E 00"},
      {{{w::kBank, "6e"}, {w::kValue, "20"}}, w::kWrite, "w 6e 6E 20"},
      {{{w::kValue, " 0x20 "}}, w::kWrite, "w 60 6E 0x20"},
      {{}, w::kRead, "r 60 6E"},
      {{{w::kBank, "61"}}, ".q6e.w80", "w 61 6E 80"},
      {{{w::kRegister, "6F"}}, ".q6e.w00", "w 60 6F 00"},
      {{{w::kRegister, "6D"}}, ".q6e.read", "r 60 6D"},
      {{{w::kBank, "zz"}, {w::kValue, "100"}}, ".q6d.b07", "w 60 6D 07"},
      {{{w::kBank, "zz"}}, ".q6d.b00", "w 60 6D 00"},
      {{{w::kBank, "zz"}}, ".q6d.read", "r 60 6D"},
      {{{w::kValue, "100"}}, w::kWrite, "输入错误 | bank/寄存器/值 都必须是 00-FF 的十六进制"},
      {{{w::kRegister, ""}}, w::kRead, "输入错误 | bank/寄存器 必须是 00-FF 的十六进制"},
      {{{w::kBank, "G1"}}, ".q6e.w20", "输入错误 | bank/寄存器/值 都必须是 00-FF 的十六进制"},
  };
  for (const Case& c : cases) {
    set_entry(w::kBank, "60");
    set_entry(w::kRegister, "6E");
    set_entry(w::kValue, "00");
    for (const auto& [path, text] : c.entries)
      set_entry(path, text);
    boxes_.clear();
    invoke(c.button);
    if (std::string(c.command).find('|') != std::string::npos) {
      EXPECT_THAT(boxes_, testing::ElementsAre(c.command)) << c.button;
    } else {
      EXPECT_TRUE(boxes_.empty()) << c.button;
      // Without a port every command ends as the worker's status line.
      EXPECT_TRUE(wait_log(std::string("未连接串口, 命令被丢弃: ") + c.command + "\n"))
          << c.command;
    }
  }
  // "写 80" leaves 80 in the value entry.
  invoke(".q6e.w80");
  EXPECT_EQ(interp_->call({w::kValue, "get"}), "80");
}

// Where the window reaches the injector simulator: a link in the temporary
// folder, or under Wine the COM port the runner maps to that link.
std::string injector_link() {
#ifdef _WIN32
  return "COM5";
#else
  return (std::filesystem::temp_directory_path() / ("wirenudge-sim-" + std::to_string(::getpid())))
      .string();
#endif
}

#ifndef _WIN32
// An injector simulator started and stopped while the window is open: its
// port comes and goes within a second, and the chosen port stays chosen.
TEST_F(WindowTest, ThePortListFollowsSimulatorsComingAndGoing) {
  const test_support::RuntimeDir runtime;
  ASSERT_TRUE(runtime.ok());
  open_with([] {
    std::vector<serial::PortInfo> ports = {{"/dev/ttyACM3", "RP2040", "", ""}};
    for (serial::PortInfo& p : serial::list_simulator_links())
      ports.push_back(p);
    return ports;
  });
  ASSERT_EQ(listed(), 1U);
  auto sim = std::make_unique<board_sim::SimProcess>(BOARD_SIM, "",
                                                     std::vector<std::string>{"--injector"});
  ASSERT_TRUE(sim->ok());
  EXPECT_TRUE(lists_within_a_second(2));
  EXPECT_EQ(interp_->call({w::kPort, "get"}), "/dev/ttyACM3");
  sim.reset();
  EXPECT_TRUE(lists_within_a_second(1));
  EXPECT_EQ(interp_->call({w::kPort, "get"}), "/dev/ttyACM3");
}
#endif

#ifdef _WIN32
// Windows tells every top-level window that devices changed when an adapter
// is plugged or pulled (DBT_DEVNODES_CHANGED; the COM port's own arrival goes
// to windows that registered for it). Wine sends none of this for a port
// mapping added while it runs (it reads its mappings when it starts), so the
// test broadcasts what Windows would.
TEST_F(WindowTest, APortWindowsAnnouncesIsListedWithinASecond) {
  auto ports = std::make_shared<std::vector<serial::PortInfo>>(
      std::vector<serial::PortInfo>{{"COM3", "USB Serial Port (COM3)", "", ""}});
  open_with([ports] { return *ports; });
  ASSERT_EQ(listed(), 1U);
  interp_->call({w::kPort, "set", "COM3"});
  ports->push_back({"COM9", "USB Serial Port (COM9)", "", ""});
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(HWND_BROADCAST, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0, SMTO_ABORTIFHUNG,
                      2000, &answer);
  EXPECT_TRUE(lists_within_a_second(2));
  EXPECT_EQ(interp_->call({w::kPort, "get"}), "COM3");
}
#endif

class WindowWithSimulator : public WindowTest {
 protected:
  void start(std::vector<std::string> args) {
    link_ = injector_link();
    args.insert(args.begin(), "--injector");
    sim_ = std::make_unique<board_sim::SimProcess>(BOARD_SIM, link_, args);
    ASSERT_TRUE(sim_->ok());
    open({{link_, "RP2040", "", ""}});
    invoke(w::kConnect);
    ASSERT_TRUE(wait_log("已连接 " + link_));
    EXPECT_EQ(interp_->call({w::kConnect, "cget", "-text"}), "断开");
  }
  void TearDown() override {
    window_.reset();
    sim_.reset();
    WindowTest::TearDown();
  }
  std::string link_;
  std::unique_ptr<board_sim::SimProcess> sim_;
};

TEST_F(WindowWithSimulator, WriteReadAndColours) {
  start({});
  EXPECT_EQ(log().find("RP2040 I2C injector"), std::string::npos);  // chatter dropped
  set_entry(w::kValue, "20");
  invoke(w::kWrite);
  ASSERT_TRUE(wait_log("= OK 60 6E <- 20 读回 20"));
  invoke(w::kRead);
  ASSERT_TRUE(wait_log("= 60 6E -> 20"));
  EXPECT_THAT(tags_of("w 60 6E 20"), testing::Eq("rx"));
  EXPECT_THAT(tags_of("= OK 60 6E <- 20 读回 20"), testing::HasSubstr("ok"));
  EXPECT_THAT(tags_of("= 60 6E -> 20"), testing::HasSubstr("ok"));
  EXPECT_THAT(tags_of("已连接 " + link_), testing::Eq("st"));
  invoke(w::kConnect);
  ASSERT_TRUE(wait_log("已断开"));
  EXPECT_EQ(interp_->call({w::kConnect, "cget", "-text"}), "连接");
}

TEST_F(WindowWithSimulator, SaveLogWritesTheLogAsShown) {
  start({});
  set_entry(w::kValue, "20");
  invoke(w::kWrite);
  ASSERT_TRUE(wait_log("= OK 60 6E <- 20 读回 20"));
  const auto file = std::filesystem::temp_directory_path() / "wirenudge-saved-log.txt";
  save_answers_ = {file.string(), "/nonexistent-folder/log.txt"};
  invoke(w::kSaveLog);
  ASSERT_EQ(save_names_.size(), 1U);
  EXPECT_TRUE(std::regex_match(save_names_[0], std::regex(R"(wirenudge-log-\d{8}-\d{6}\.txt)")))
      << save_names_[0];
  std::string saved;
  {
    std::ifstream in(file, std::ios::binary);  // closed before the file is removed
    saved.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The text widget's own last newline is not a line; CR LF on Windows.
  const std::string shown = log();
  EXPECT_EQ(saved,
            support::with_line_ends(shown.substr(0, shown.size() - 1), support::kNativeLineEnds));
  EXPECT_THAT(support::with_line_ends(saved, support::LineEnds::kLf),
              testing::HasSubstr("= OK 60 6E <- 20 读回 20\n"));
  std::filesystem::remove(file);
  invoke(w::kSaveLog);
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_THAT(boxes_[0], testing::StartsWith("保存日志失败 | "));
}

TEST_F(WindowWithSimulator, FailuresShowInWarningColour) {
  start({"--fail-writes"});
  invoke(".q6d.b07");
  ASSERT_TRUE(wait_log("= FAIL 60 6D <- 07 (重试3次)"));
  EXPECT_THAT(tags_of("= FAIL 60 6D <- 07 (重试3次)"), testing::HasSubstr("warn"));
}

TEST_F(WindowWithSimulator, DroppedCommandsAndALostPort) {
  start({"--drop"});
  invoke(".q6d.read");
  ASSERT_TRUE(wait_log("= 丢弃 (总线持续忙, 未找到静置窗口)"));
  EXPECT_THAT(tags_of("= 丢弃 (总线持续忙, 未找到静置窗口)"), testing::HasSubstr("warn"));
  sim_->stop();  // the device is unplugged
  ASSERT_TRUE(wait_log("串口丢失(设备拔出?), 请重新连接"));
  EXPECT_EQ(interp_->call({w::kConnect, "cget", "-text"}), "断开");  // changes on clicks only
}

// The window on a small laptop panel at 100%, a 2560x1600 panel at 150% and
// a 4K monitor at 200%: it grows with the density, lies on the screen and
// shows every control whole.
struct Screen {
  const char* name;
  const char* xvfb;
  int width;
  int height;
  double scale;
};

class WindowFitTest : public WindowTest, public testing::WithParamInterface<Screen> {
 protected:
  std::string screen() const override { return GetParam().xvfb; }
};

TEST_P(WindowFitTest, GrowsWithTheDensityAndShowsEveryControl) {
  open({{"/dev/ttyACM0", "RP2040 injector", "", ""}});
  ASSERT_TRUE(test_support::serve_until(*interp_, [&] {
    return interp_->try_call({"winfo", "viewable", "."}).value_or("0") == "1";
  }));
  interp_->update();
  const dashboard_test::Box window = dashboard_test::screen_box(*interp_, ".");
  EXPECT_TRUE(dashboard_test::holds({0, 0, GetParam().width, GetParam().height}, window));
  EXPECT_GE(window.width, 0.85 * std::min(860 * GetParam().scale, 1.0 * GetParam().width));
  EXPECT_GE(window.height, 0.85 * std::min(520 * GetParam().scale, 1.0 * GetParam().height));
  EXPECT_THAT(dashboard_test::fit_problems(*interp_, "."), testing::IsEmpty());
}

#ifndef _WIN32
INSTANTIATE_TEST_SUITE_P(
    Screens, WindowFitTest,
    testing::Values(Screen{"laptop_100", "1366x768x24@96", 1366, 768, 1.0},
                    Screen{"qhd_plus_150", "2560x1600x24@144", 2560, 1600, 1.5},
                    Screen{"uhd_200", "3840x2160x24@192", 3840, 2160, 2.0}),
    [](const testing::TestParamInfo<Screen>& p) { return std::string(p.param.name); });
#else
// Under Wine the screens are the runner's; the dashboard's fit test covers them.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(WindowFitTest);
#endif

}  // namespace
