// The Wirenudge window on real Tk widgets under Xvfb: every button's exact
// command, the hex checks and error boxes, the port box, and a session with
// the injector simulator on a pseudo-terminal (log lines and their colours).
// The Windows build runs the same tests under Wine, with the simulator behind
// a COM port (tests/windows/run_under_wine.sh).
#include "wirenudge/wirenudge_gui.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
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

  // Serves events until the window is on the screen and laid out.
  void show_window() {
    ASSERT_TRUE(test_support::serve_until(*interp_, [&] {
      return interp_->try_call({"winfo", "viewable", "."}).value_or("0") == "1";
    }));
    interp_->update();
  }
  // The controls that run over the edge of their label frame: each must lie
  // inside the frame less its padding, which holds the frame's border (a
  // control drawn over the border is cut by it).
  std::vector<std::string> over_frame_edges() {
    std::vector<std::string> problems;
    for (const char* frame : {".conn", ".q6e", ".q6d", ".logf"}) {
      const dashboard_test::Box f = dashboard_test::screen_box(*interp_, frame);
      const auto padding = interp_->list_items(interp_->call({frame, "cget", "-padding"}));
      const int side = padding.empty() ? 0 : std::stoi(padding[0]);
      const int bottom = padding.size() < 2 ? side : std::stoi(padding[1]);
      std::vector<std::string> todo = {frame};
      while (!todo.empty()) {
        const std::string widget = todo.back();
        todo.pop_back();
        for (const std::string& c :
             interp_->list_items(interp_->call({"winfo", "children", widget})))
          todo.push_back(c);
        const std::string cls = interp_->call({"winfo", "class", widget});
        if (cls == "TFrame" || cls == "TLabelframe") continue;
        if (interp_->call({"winfo", "ismapped", widget}) != "1") continue;
        const dashboard_test::Box b = dashboard_test::screen_box(*interp_, widget);
        if (b.x < f.x + side || b.x + b.width > f.x + f.width - side ||
            b.y + b.height > f.y + f.height - bottom) {
          problems.push_back(fmt::format("{} at {},{} {}x{} runs over {} ({},{} {}x{}, padding {})",
                                         widget, b.x, b.y, b.width, b.height, frame, f.x, f.y,
                                         f.width, f.height, side));
        }
      }
    }
    return problems;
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

TEST_F(WindowTest, ControlAInAnEntrySelectsItsValueForTypingOver) {
  open({});
  for (const char* entry : {w::kBank, w::kRegister, w::kValue}) {
    SCOPED_TRACE(entry);
    interp_->call({entry, "icursor", "1"});
    interp_->call({"focus", "-force", entry});
    interp_->update();
    interp_->call({"event", "generate", entry, "<Control-Key-a>"});
    ASSERT_EQ(interp_->call({entry, "selection", "present"}), "1");
    interp_->call({"event", "generate", entry, "<Key-7>"});
    EXPECT_EQ(interp_->call({entry, "get"}), "7");
  }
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
      {{{w::kValue, "100"}},
       w::kWrite,
       "输入错误 | 值 “100” 超出 00-FF\nbank/寄存器/值 都必须是 00-FF 的十六进制"},
      {{{w::kRegister, ""}},
       w::kRead,
       "输入错误 | 寄存器 为空\nbank/寄存器 必须是 00-FF 的十六进制"},
      {{{w::kBank, "G1"}},
       ".q6e.w20",
       "输入错误 | Bank “G1” 不是十六进制数\nbank/寄存器/值 都必须是 00-FF 的十六进制"},
      // Every wrong field is named, in the order of the row; a value the
      // read does not use is not.
      {{{w::kBank, " "}, {w::kRegister, "0x"}, {w::kValue, "-1"}},
       w::kWrite,
       "输入错误 | Bank 为空\n寄存器 “0x” 不是十六进制数\n值 “-1” 不是十六进制数\n"
       "bank/寄存器/值 都必须是 00-FF 的十六进制"},
      {{{w::kRegister, "6EE"}, {w::kValue, "zz"}},
       ".q6e.read",
       "输入错误 | 寄存器 “6EE” 超出 00-FF\nbank/寄存器 必须是 00-FF 的十六进制"},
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

// The 0x606E row writes and reads where the bank and register entries say;
// its grey label says where whenever that is not 0x606E, as the entries
// change, and the command the row sends goes exactly there.
TEST_F(WindowTest, TheQuickRowShowsItsRealTarget) {
  open({});
  struct Case {
    const char* bank;
    const char* reg;
    const char* shown;
  };
  const Case cases[] = {
      {"60", "6E", ""},
      {"0x60", " 6e ", ""},
      {"061", "05", "→ 61 05"},
      {"61", "5", "→ 61 05"},
      {"60", "6D", "→ 60 6D"},
      {"ff", "0X0", "→ FF 00"},
      {"zz", "6E", "→ Bank 无效"},
      {"60", "", "→ 寄存器 无效"},
      {"", "100", "→ Bank/寄存器 无效"},
  };
  const auto shown = [&] { return interp_->call({w::kQuickTarget, "cget", "-text"}); };
  for (const Case& c : cases) {
    set_entry(w::kBank, c.bank);
    set_entry(w::kRegister, c.reg);
    EXPECT_EQ(shown(), c.shown) << c.bank << " " << c.reg;
  }
  // Typed a key at a time, as a user does: the label follows each key.
  set_entry(w::kBank, "60");
  set_entry(w::kRegister, "6");
  EXPECT_EQ(shown(), "→ 60 06");
  interp_->call({w::kRegister, "insert", "end", "E"});
  EXPECT_EQ(shown(), "");
  interp_->call({w::kRegister, "delete", "1"});
  EXPECT_EQ(shown(), "→ 60 06");
  // A quick button changes the value only: the target stays, and it is
  // where the row writes.
  set_entry(w::kBank, "61");
  set_entry(w::kRegister, "05");
  invoke(".q6e.w20");
  EXPECT_EQ(shown(), "→ 61 05");
  EXPECT_TRUE(wait_log("未连接串口, 命令被丢弃: w 61 05 20\n"));
  invoke(".q6e.read");
  EXPECT_TRUE(wait_log("未连接串口, 命令被丢弃: r 61 05\n"));
  // Grey, in the row of the buttons, right of the last one.
  EXPECT_EQ(interp_->call({w::kQuickTarget, "cget", "-foreground"}), "#666666");
  const auto line_of = [&](const char* widget) {
    std::map<std::string, std::string> info;
    const auto words = interp_->list_items(interp_->call({"pack", "info", widget}));
    for (std::size_t i = 0; i + 1 < words.size(); i += 2)
      info[words[i]] = words[i + 1];
    return info["-in"];
  };
  show_window();
  EXPECT_EQ(line_of(w::kQuickTarget), line_of(".q6e.read"));
  EXPECT_GT(std::stoi(interp_->call({"winfo", "x", w::kQuickTarget})),
            std::stoi(interp_->call({"winfo", "x", ".q6e.read"})));
}

// A wrong entry is named in the box, and the cursor waits in it with its
// text selected; the entries keep their text and nothing is sent.
TEST_F(WindowTest, TheInputErrorBoxNamesTheWrongField) {
  open({});
  show_window();  // the focus goes to windows on the screen
  set_entry(w::kRegister, "6G");
  set_entry(w::kValue, "1FF");
  invoke(w::kWrite);
  EXPECT_THAT(boxes_, testing::ElementsAre("输入错误 | 寄存器 “6G” 不是十六进制数\n值 “1FF” 超出 "
                                           "00-FF\nbank/寄存器/值 都必须是 00-FF 的十六进制"));
  EXPECT_EQ(interp_->call({"focus", "-lastfor", "."}), w::kRegister);
  EXPECT_EQ(interp_->call({w::kRegister, "selection", "present"}), "1");
  EXPECT_EQ(interp_->call({w::kRegister, "get"}), "6G");
  EXPECT_EQ(interp_->call({w::kValue, "get"}), "1FF");
  // A page pasted into the bank entry: the box shows its start, on one line.
  boxes_.clear();
  set_entry(w::kBank, std::string(5000, 'Q') + "\n" + std::string(5000, 'R'));
  invoke(w::kRead);
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_EQ(boxes_[0],
            "输入错误 | Bank “QQQQQQQQQQQQQQQQ…” 不是十六进制数\n寄存器 “6G” 不是十六进制数\n"
            "bank/寄存器 必须是 00-FF 的十六进制");
  EXPECT_EQ(interp_->call({"focus", "-lastfor", "."}), w::kBank);
  // Nothing went to the worker: the next command's refusal is the first.
  invoke(".q6d.read");
  ASSERT_TRUE(wait_log("未连接串口, 命令被丢弃: r 60 6D\n"));
  EXPECT_EQ(log().find("命令被丢弃"), log().find("命令被丢弃: r 60 6D"));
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
  EXPECT_EQ(interp_->call({w::kPort, "get"}), "/dev/ttyACM3  RP2040");
  sim.reset();
  EXPECT_TRUE(lists_within_a_second(1));
  EXPECT_EQ(interp_->call({w::kPort, "get"}), "/dev/ttyACM3  RP2040");
}

// Each port shows its description, as the dashboard's list does; the board
// simulator running beside the injector's is no injector and is left out;
// 连接 opens the device behind the label chosen.
TEST_F(WindowTest, PortsShowTheirDescriptionsAndOnlyInjectorSimulators) {
  const test_support::RuntimeDir runtime;
  ASSERT_TRUE(runtime.ok());
  board_sim::SimProcess board(BOARD_SIM, "");
  board_sim::SimProcess injector(BOARD_SIM, "", std::vector<std::string>{"--injector"});
  ASSERT_TRUE(board.ok());
  ASSERT_TRUE(injector.ok());
  ASSERT_EQ(serial::list_simulator_links().size(), 2U);
  open_with([] {
    std::vector<serial::PortInfo> ports = {{"/dev/ttyACM3", "RP2040 I2C injector", "", ""},
                                           {"/dev/ttyS0", "", "", ""}};
    for (serial::PortInfo& p : serial::list_simulator_links())
      ports.push_back(p);
    return ports;
  });
  const std::string link = (serial::simulator_link_dir() / "injector").string();
  const std::string link_label = link + "  board-sim I2C 注入器模拟";
  EXPECT_THAT(interp_->list_items(interp_->call({w::kPort, "cget", "-values"})),
              testing::ElementsAre("/dev/ttyACM3  RP2040 I2C injector", "/dev/ttyS0", link_label));
  EXPECT_EQ(interp_->call({w::kPort, "get"}), "/dev/ttyACM3  RP2040 I2C injector");
  // The log names the devices, as before.
  ASSERT_TRUE(wait_log("串口列表: /dev/ttyACM3, /dev/ttyS0, " + link + "\n"));
  interp_->call({w::kPort, "set", link_label});
  invoke(w::kConnect);
  ASSERT_TRUE(wait_log("已连接 " + link + "\n"));
  invoke(".q6d.read");
  ASSERT_TRUE(wait_log("r 60 6D\n"));
  invoke(w::kConnect);
  ASSERT_TRUE(wait_log("已断开"));
}
#endif

// The connection row stays on one line while the window is wide enough, and
// breaks into more lines, whole groups first, when it is not: every control
// stays whole inside its frame, and the row is one line again when the
// window grows back.
TEST_F(WindowTest, TheConnectionRowWrapsToFitTheWindow) {
  open({{"/dev/ttyACM0", "RP2040 I2C injector", "", ""}});
  show_window();
  const auto lines = [&] { return window_->connection_lines(); };
  const auto resize_until = [&](const char* geometry, const std::function<bool()>& done) {
    interp_->call({"wm", "geometry", ".", geometry});
    return test_support::serve_until(*interp_, [&] {
      interp_->update();
      return done();
    });
  };
  EXPECT_THAT(over_frame_edges(), testing::IsEmpty()) << "at the default size";
  ASSERT_TRUE(resize_until("1260x520", [&] { return lines().size() == 1; }));
  EXPECT_THAT(lines(), testing::ElementsAre(8U));
  EXPECT_THAT(over_frame_edges(), testing::IsEmpty());
  // The port with its buttons, then the register fields with 写入 and 读取.
  const int needed = std::stoi(interp_->call({"winfo", "reqwidth", ".conn"}));
  ASSERT_TRUE(resize_until(fmt::format("{}x520", needed - 20).c_str(),
                           [&] { return lines().size() == 2; }));
  EXPECT_THAT(lines(), testing::ElementsAre(3U, 5U));
  EXPECT_THAT(over_frame_edges(), testing::IsEmpty());
  const int two_lines = std::stoi(interp_->call({"winfo", "reqwidth", ".conn"}));
  // Narrower than the register fields: they break between fields.
  ASSERT_TRUE(resize_until(fmt::format("{}x520", two_lines - 40).c_str(),
                           [&] { return lines().size() > 2; }));
  EXPECT_THAT(over_frame_edges(), testing::IsEmpty());
  ASSERT_TRUE(resize_until("1260x520", [&] { return lines().size() == 1; }));
}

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
  // Still COM3, shown with its description as the list shows it ("(COM3)"
  // is not repeated).
  EXPECT_EQ(interp_->call({w::kPort, "get"}), "COM3  USB Serial Port");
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

// The window at its default size on a small laptop panel and a full HD
// monitor at 100%, full HD at 125%, a 2560x1600 panel at 150% and a 4K
// monitor at 200%: it grows with the density, lies on the screen and shows
// every control whole, none of them over a frame's border.
struct Screen {
  const char* name;
  const char* xvfb;
  int width;
  int height;
  double scale;
};

void PrintTo(const Screen& s, std::ostream* os) {
  *os << s.xvfb;
}

class WindowFitTest : public WindowTest, public testing::WithParamInterface<Screen> {
 protected:
  std::string screen() const override { return GetParam().xvfb; }
};

TEST_P(WindowFitTest, GrowsWithTheDensityAndShowsEveryControl) {
  // The widest port box there is: a long label, the box at its limit.
  open({{"/dev/ttyACM0", "RP2040 injector", "", ""},
        {"/run/user/1000/vextrel-sim/injector", "board-sim I2C 注入器模拟", "", ""}});
  show_window();
  const dashboard_test::Box window = dashboard_test::screen_box(*interp_, ".");
  EXPECT_TRUE(dashboard_test::holds({0, 0, GetParam().width, GetParam().height}, window));
  EXPECT_GE(window.width, 0.85 * std::min(860 * GetParam().scale, 1.0 * GetParam().width));
  EXPECT_GE(window.height, 0.85 * std::min(520 * GetParam().scale, 1.0 * GetParam().height));
  EXPECT_THAT(dashboard_test::fit_problems(*interp_, "."), testing::IsEmpty());
  EXPECT_THAT(over_frame_edges(), testing::IsEmpty());
  // With the 0x606E row's target shown as well.
  set_entry(w::kBank, "61");
  set_entry(w::kRegister, "05");
  interp_->update();
  EXPECT_THAT(dashboard_test::fit_problems(*interp_, "."), testing::IsEmpty());
  EXPECT_THAT(over_frame_edges(), testing::IsEmpty());
}

#ifndef _WIN32
INSTANTIATE_TEST_SUITE_P(
    Screens, WindowFitTest,
    testing::Values(Screen{"laptop_100", "1366x768x24@96", 1366, 768, 1.0},
                    Screen{"fullhd_100", "1920x1080x24@96", 1920, 1080, 1.0},
                    Screen{"fullhd_125", "1920x1080x24@120", 1920, 1080, 1.25},
                    Screen{"qhd_plus_150", "2560x1600x24@144", 2560, 1600, 1.5},
                    Screen{"uhd_200", "3840x2160x24@192", 3840, 2160, 2.0}),
    [](const testing::TestParamInfo<Screen>& p) { return std::string(p.param.name); });
#else
// Under Wine the screens are the runner's; the dashboard's fit test covers them.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(WindowFitTest);
#endif

}  // namespace
