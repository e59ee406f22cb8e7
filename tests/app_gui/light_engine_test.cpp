// The light-engine column on real widgets, against the board simulator on a
// real pseudo-terminal: connecting, every button's frame as the simulator
// received it, the log, the read-outs, the power self-test, the sliders, a
// lost and regained port, and hostile replies. The Windows build runs the same
// tests under Wine, with the simulator behind a COM port
// (tests/windows/run_under_wine.sh).
#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "support/serial/sim_links.h"
#include "support/text/text_file.h"
#include "tests/app_gui/dashboard_fixture.h"
#include "tests/support/tk_serve.h"
#include "tests/support/wait_for.h"
#ifndef _WIN32
#include "tests/support/runtime_dir.h"  // POSIX: the simulator folder
#endif
#include "tools/board_sim/sim_process.h"
#include "vextrel/app_gui/app_constants.h"
#include "vextrel/app_gui/light_engine_text.h"
#include "vextrel/config/config.h"

namespace dashboard_test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// Where the panel reaches the simulator: its link in the run folder, or under
// Wine the COM port the runner maps to that link.
std::string board_link([[maybe_unused]] const fs::path& run_dir) {
#ifdef _WIN32
  return "COM5";
#else
  return (run_dir / "board").string();
#endif
}

class LightEngineTest : public DashboardTest {
 protected:
  void SetUp() override {
    DashboardTest::SetUp();
    if (IsSkipped()) return;
    config::SERIAL_CFG = {};  // the remembered settings are process-wide
    link_ = board_link(run_dir_);
    sim_log_ = (run_dir_ / "sim.err").string();
  }
  void TearDown() override {
    DashboardTest::TearDown();
    sim_.reset();
  }

  // Starts (or restarts) the simulator with `args`; its received commands
  // go to sim_log_.
  void start_sim(std::vector<std::string> args = {}) {
    sim_.reset();
    sim_ = std::make_unique<board_sim::SimProcess>(BOARD_SIM, link_, std::move(args), sim_log_);
    ASSERT_TRUE(sim_->ok());
  }
  // A canned-reply script for the simulator.
  std::vector<std::string> script(const std::string& text) {
    const auto path = run_dir_ / "script.txt";
    std::ofstream(path, std::ios::binary) << text;
    return {"--script", path.string()};
  }
  void open_panel() { open(two_displays(), true); }
  void connect() {
    call({app_->light_engine()->widgets().port, "set", link_});
    call({app_->light_engine()->widgets().connect, "invoke"});
    ASSERT_TRUE(serve_until([&] { return button_text() == "断开"; }));
    ASSERT_TRUE(serve_until([&] { return status() == "已连接 " + link_ + " @ 115200 8N1"; }));
  }
  // Return in an entry, typed as a user types it: key events go to the focus.
  void press_return(const std::string& entry) {
    call({"focus", "-force", entry});
    call({"update"});
    call({"event", "generate", entry, "<Return>"});
  }
  std::string button_text() {
    return call({app_->light_engine()->widgets().connect, "cget", "-text"});
  }
  std::string status() { return call({app_->light_engine()->widgets().status, "cget", "-text"}); }
  std::string status_colour() {
    return call({app_->light_engine()->widgets().status, "cget", "-foreground"});
  }
  std::string var(const char* name) { return interp_->get_var(name); }
  std::string log() { return text_of(app_->light_engine()->widgets().log); }
  // The commands the simulator received, in order.
  std::vector<std::string> sim_got() {
    std::ifstream in(sim_log_);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("board-sim: <- ")) out.push_back(line.substr(14));
    return out;
  }
  bool sim_got_count(std::size_t n) {
    return serve_until([&] { return sim_got().size() >= n; });
  }
  bool log_has(const std::string& text) {
    return serve_until([&] { return log().find(text) != std::string::npos; });
  }
  std::size_t log_count(const std::string& text) { return log_count_in(log(), text); }
  static std::size_t log_count_in(const std::string& all, const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
      ++n;
    return n;
  }
  // Waits until the link has acted on everything queued before this call
  // (two whole worker turns: one may have been under way) and the panel has
  // shown what the worker reported. What has not been written by then was
  // never going to be: absence is proven by the worker, not by a sleep.
  [[nodiscard]] bool settle() {
    const std::uint64_t now = app_->link().turns();
    if (!serve_until([&] { return app_->link().turns() >= now + 2; })) return false;
    app_->poll_link();
    return true;
  }
  // The commands the log says were written, in order.
  std::vector<std::string> written() {
    std::vector<std::string> out;
    std::istringstream in(log());
    for (std::string line; std::getline(in, line);) {
      const std::size_t arrow = line.find("  → ");
      if (arrow == std::string::npos) continue;
      const std::size_t from = arrow + std::string("  → ").size();
      out.push_back(line.substr(from, line.find("  [", from) - from));
    }
    return out;
  }
  // settle(), then waits until the simulator has received all that was
  // written: the two lists can then be compared whole.
  [[nodiscard]] bool all_received() {
    return settle() && serve_until([&] { return sim_got().size() >= written().size(); });
  }
  // Presses 查版本 `pressed` times and then 关光机: the light-off reaches the
  // board behind at most the command in flight and the one of that turn, and
  // only the commands past the queue's bound are refused.
  void light_off_behind(int pressed) {
    // A board that never answers: the first command holds the line for its
    // whole wait, so the queue fills however slowly the buttons are pressed.
    start_sim({"--no-reply"});
    open_panel();
    connect();
    for (int i = 0; i < pressed; ++i)
      press("查版本");
    app_->poll_link();
    const std::size_t refused = log_count("命令队列已满");
    if (pressed > int(dlpc::kMaxQueued) + 4) {
      EXPECT_GT(refused, 0U);
    }
    // What had gone out as 关光机 was pressed: all that was not refused or
    // still waiting.
    const std::size_t waiting = app_->link().queued();
    const std::size_t gone = std::size_t(pressed) - refused - waiting;
    press("关光机");
    const auto light_off_at = [&] {
      const auto got = sim_got();
      return std::size_t(std::find(got.begin(), got.end(), "M730S1") - got.begin());
    };
    ASSERT_TRUE(serve_until([&] { return light_off_at() < sim_got().size(); }));
    // Behind the one in flight and one the worker may have been writing.
    EXPECT_LE(light_off_at(), gone + 2) << testing::PrintToString(sim_got());
    EXPECT_GT(waiting, 10U);  // it really overtook a queue
    ASSERT_TRUE(settle());
    EXPECT_EQ(log_count("命令队列已满"), refused);  // the light-off itself was never refused
  }
  // Closes the dashboard as its window's close button does.
  void close_app() { app_.reset(); }
  std::string chip_fill() {
    return call({"ttk::style", "lookup",
                 call({app_->light_engine()->power().chip(), "cget", "-style"}), "-background"});
  }

  std::string link_;
  std::string sim_log_;
  std::unique_ptr<board_sim::SimProcess> sim_;
};

TEST_F(LightEngineTest, ColumnShowsItsCardsRememberedFramingAndFirstLogLine) {
  std::ofstream(run_dir_ / "pattern_slots.json")
      << R"({"slots": [], "serial": {"port": "/dev/ttyFAKE1", "baud": 57600, "bytesize": 7,
              "parity": "E", "stopbits": 2}})";
  open_panel();
  for (const char* title :
       {"串口 — RS485 → 板载 GD32 网关 → DLPC3421", "串口数据 — 收发日志(译码 + 原始 hex)",
        "电源检查 — PD 自检 / 功率读数", "光机命令 — 预设 / 自定义 / TEC",
        "快捷滑条 — 光强 / 定时投光 / TEC 温度"})
    EXPECT_FALSE(find(title).empty()) << title;
  EXPECT_EQ(call({app_->light_engine()->widgets().baud, "get"}), "57600");
  EXPECT_EQ(call({app_->light_engine()->widgets().databits, "get"}), "7");
  EXPECT_EQ(call({app_->light_engine()->widgets().parity, "get"}), "E");
  EXPECT_EQ(call({app_->light_engine()->widgets().stopbits, "get"}), "2");
  EXPECT_EQ(status(), "未连接");
  EXPECT_EQ(status_colour(), "gray60");
  EXPECT_EQ(call({app_->light_engine()->widgets().presets, "get"}), "开光机  M730S0");
  EXPECT_EQ(var(app_gui::LightEngineColumn::kCurrentVar), "电流: —");
  EXPECT_EQ(var(app_gui::LightEngineColumn::kDmdVar), "DMD: —");
  EXPECT_EQ(var(app_gui::LightEngineColumn::kLampVar), "LAMP: —");
  EXPECT_EQ(var(app_gui::PowerCard::kFpdoVar), "FPDO: —");
  EXPECT_EQ(var(app_gui::PowerCard::kPowerVar), "电压: —   电流: —   功率: —");
  // std::regex, not MatchesRegex: GoogleTest on Windows knows no repetition counts.
  EXPECT_TRUE(std::regex_match(
      log(), std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}  帧格式: D5 01 LEN <命令> CRC / B5 TYPE LEN "
                        "<payload> CRC, 累加和校验; 全部命令见 README\"光机控制\"\n")))
      << log();
}

TEST_F(LightEngineTest, EveryButtonSendsItsExactCommand) {
  start_sim();
  open_panel();
  connect();
  EXPECT_EQ(status_colour(), "#2FA574");
  // 关光机 comes last: it overtakes whatever waits, and takes the light-on
  // commands still queued out of the queue.
  for (const char* b : {"开光机", "查版本", "软件重启", "开TEC", "关TEC", "TEC33.0°C", "查电流",
                        "查DMD温度", "查LAMP温度"})
    press(b);
  pick(app_->light_engine()->widgets().presets, "查版本  M999");
  press("发送", parent_of(app_->light_engine()->widgets().presets));
  interp_->set_var(app_gui::LightEngineColumn::kCustomCommandVar, "  M1 ");
  press_return(app_->light_engine()->widgets().custom);
  interp_->set_var(app_gui::LightEngineColumn::kCustomCommandVar, "   ");  // blanks send nothing
  press_return(app_->light_engine()->widgets().custom);
  interp_->set_var(app_gui::LightEngineColumn::kCustomCommandVar, "M737");
  press("发送", parent_of(app_->light_engine()->widgets().custom));
  EXPECT_EQ(var(app_gui::LightEngineColumn::kCustomCommandVar),
            "M737");  // the entry keeps its text
  press("下发电流值");
  press("开光机(定时)");
  press("下发温度值");
  ASSERT_TRUE(sim_got_count(15)) << testing::PrintToString(sim_got());
  ASSERT_TRUE(all_received());
  press("关光机");
  ASSERT_TRUE(sim_got_count(16)) << testing::PrintToString(sim_got());
  ASSERT_TRUE(all_received());
  EXPECT_EQ(written(), sim_got());
  EXPECT_THAT(sim_got(), ElementsAre("M730S0", "M999", "M888", "M7S0", "M7S1", "M8S330", "M732",
                                     "M201", "M202", "M999", "M1", "M737", "M731S100",
                                     "M730S0T2000", "M8S330", "M730S1"));
  // Every frame sent and every reply is a time-stamped log line.
  ASSERT_TRUE(log_has("okv20.0.0.1"));
  const std::regex stamped("[0-9]{2}:[0-9]{2}:[0-9]{2}  .*");
  std::istringstream lines(log());
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(std::regex_match(line, stamped)) << line;
  EXPECT_THAT(log(), HasSubstr("  → M730S0"));
}

TEST_F(LightEngineTest, TemperaturesFollowTheOrderOfTheQueries) {
  start_sim(script("M201 F0 okTL:246\nM202 F0 okTL:-5\n"));
  open_panel();
  connect();
  press("查DMD温度");
  press("查LAMP温度");
  ASSERT_TRUE(serve_until([&] { return var(app_gui::LightEngineColumn::kLampVar) != "LAMP: —"; }));
  EXPECT_EQ(var(app_gui::LightEngineColumn::kDmdVar), "DMD: 24.6°C");
  EXPECT_EQ(var(app_gui::LightEngineColumn::kLampVar), "LAMP: -0.5°C");
  // The temperature text is logged just before its reply line.
  const std::string text = log();
  const auto at = text.find("DMD: 24.6°C");
  ASSERT_NE(at, std::string::npos);
  EXPECT_LT(at, text.find("← okTL:246"));

  // A temperature query typed by hand has no pending label: only the log shows it.
  interp_->set_var(app_gui::LightEngineColumn::kCustomCommandVar, "M202");
  press("发送", parent_of(app_->light_engine()->widgets().custom));
  ASSERT_TRUE(sim_got_count(3));
  // Its reply is in the log, so the panel has handled it.
  ASSERT_TRUE(serve_until([&] { return log_count("← okTL:-5") >= 2; }));
  EXPECT_EQ(var(app_gui::LightEngineColumn::kLampVar), "LAMP: -0.5°C");
  EXPECT_EQ(var(app_gui::LightEngineColumn::kDmdVar), "DMD: 24.6°C");
}

TEST_F(LightEngineTest, AnErrorReplyEndsItsQueryAndTheNextTemperatureGoesWhereItBelongs) {
  start_sim(script("M201 F1 err:NR\nM202 F0 okTL:-5\nM1 F0 okR1200G1100B1000\n"));
  open_panel();
  press("查DMD温度");  // refused: no port, and no label recorded
  EXPECT_EQ(status(), "未连接串口");
  EXPECT_EQ(status_colour(), "#E07A3F");
  connect();
  press("查DMD温度");
  ASSERT_TRUE(log_has("err:NR"));
  EXPECT_EQ(var(app_gui::LightEngineColumn::kDmdVar), "DMD: —");
  press("查LAMP温度");
  ASSERT_TRUE(serve_until([&] { return var(app_gui::LightEngineColumn::kLampVar) != "LAMP: —"; }));
  EXPECT_EQ(var(app_gui::LightEngineColumn::kLampVar), "LAMP: -0.5°C");
  EXPECT_EQ(var(app_gui::LightEngineColumn::kDmdVar), "DMD: —");
  // A current reply to any command sets the current read-out.
  interp_->set_var(app_gui::LightEngineColumn::kCustomCommandVar, "M1");
  press_return(app_->light_engine()->widgets().custom);
  ASSERT_TRUE(
      serve_until([&] { return var(app_gui::LightEngineColumn::kCurrentVar) != "电流: —"; }));
  EXPECT_EQ(var(app_gui::LightEngineColumn::kCurrentVar), "电流 R:1200 G:1100 B:1000");
}

TEST_F(LightEngineTest, ALostReplyBetweenTemperatureQueriesShiftsNothing) {
  // The board never answers M201: LAMP's reply must not be shown as DMD.
  start_sim(script("M201 --\nM202 F0 okTL:312\n"));
  open_panel();
  connect();
  press("查DMD温度");
  press("查LAMP温度");
  press("查DMD温度");
  ASSERT_TRUE(log_has("(无应答: M201)"));
  ASSERT_TRUE(serve_until([&] { return var(app_gui::LightEngineColumn::kLampVar) != "LAMP: —"; }));
  EXPECT_EQ(var(app_gui::LightEngineColumn::kLampVar), "LAMP: 31.2°C");
  ASSERT_TRUE(serve_until([&] { return log_count("(无应答: M201)") == 2; }));
  EXPECT_EQ(var(app_gui::LightEngineColumn::kDmdVar), "DMD: —");
}

TEST_F(LightEngineTest, AReplyAfterItsNoReplyLineSettlesNothing) {
  // Every reply comes 2.5 s late: after its command was given up.
  start_sim({"--reply-delay", "2500"});
  open_panel();
  connect();
  press("查DMD温度");
  ASSERT_TRUE(log_has("(无应答: M201)"));
  press("查版本");  // waits for the line to settle, so the late reply finds nothing
  ASSERT_TRUE(log_has("← okTL:246"));
  ASSERT_TRUE(log_has("(无应答: M999)"));
  ASSERT_TRUE(log_has("← okv20.0.0.1"));
  EXPECT_EQ(var(app_gui::LightEngineColumn::kDmdVar), "DMD: —");
  // The late temperature came before M999 went out.
  const std::string text = log();
  EXPECT_LT(text.find("← okTL:246"), text.find("→ M999"));
}

TEST_F(LightEngineTest, ReadOutsBelongToTheBoardTheyCameFrom) {
  start_sim();
  open_panel();
  connect();
  press("查DMD温度");
  press("查LAMP温度");
  press("查电流");
  press("电源自检");
  ASSERT_TRUE(log_has("电源自检: 完成"));
  ASSERT_TRUE(
      serve_until([&] { return var(app_gui::LightEngineColumn::kCurrentVar) != "电流: —"; }));
  EXPECT_NE(var(app_gui::LightEngineColumn::kDmdVar), "DMD: —");
  EXPECT_NE(var(app_gui::PowerCard::kFpdoVar), "FPDO: —");
  call({app_->light_engine()->widgets().connect, "invoke"});  // 断开
  ASSERT_TRUE(serve_until([&] { return button_text() == "连接"; }));
  connect();  // perhaps another board: nothing of the last one is shown as its own
  EXPECT_EQ(var(app_gui::LightEngineColumn::kDmdVar), "DMD: —");
  EXPECT_EQ(var(app_gui::LightEngineColumn::kLampVar), "LAMP: —");
  EXPECT_EQ(var(app_gui::LightEngineColumn::kCurrentVar), "电流: —");
  EXPECT_EQ(var(app_gui::PowerCard::kFpdoVar), "FPDO: —");
  EXPECT_EQ(call({app_->light_engine()->power().chip(), "cget", "-text"}), "PD");
}

TEST_F(LightEngineTest, ARefusedCommandSaysSoUntilTheNextOneGoesOut) {
  start_sim();
  open_panel();
  connect();
  interp_->set_var(app_gui::LightEngineColumn::kCustomCommandVar, std::string(40, 'M'));
  press_return(app_->light_engine()->widgets().custom);
  ASSERT_TRUE(serve_until([&] { return status().starts_with("命令非法: "); }));
  EXPECT_EQ(status_colour(), "#E07A3F");
  ASSERT_TRUE(log_has("命令非法: 命令过长"));
  // Full-width blanks an input method types are trimmed like ASCII ones.
  interp_->set_var(app_gui::LightEngineColumn::kCustomCommandVar, "\u3000M999\u3000");
  press_return(app_->light_engine()->widgets().custom);
  ASSERT_TRUE(serve_until([&] { return status() == "已连接 " + link_ + " @ 115200 8N1"; }));
  EXPECT_EQ(status_colour(), "#2FA574");
  ASSERT_TRUE(sim_got_count(1));
  EXPECT_THAT(sim_got(), ElementsAre("M999"));
}

TEST_F(LightEngineTest, LightOffOvertakes31QueuedCommands) {
  light_off_behind(31);
}

TEST_F(LightEngineTest, LightOffIsNeverRefusedByAFullQueue) {
  light_off_behind(45);
}

TEST_F(LightEngineTest, LightOnCommandsQueuedBeforeALightOffAreDropped) {
  // M999 is never answered, so the light-on commands are still queued behind
  // the version queries however slowly the buttons are pressed.
  start_sim(script("M999 --\n"));
  open_panel();
  connect();
  for (int i = 0; i < 20; ++i)
    press("查版本");
  press("开光机");
  press("开光机(定时)");
  interp_->set_var(app_gui::LightEngineColumn::kCustomCommandVar, " m730s0t500");
  press_return(app_->light_engine()->widgets().custom);
  press("关光机");
  ASSERT_TRUE(log_has("已丢弃 3 条排在关光机之前的开光命令"));
  ASSERT_TRUE(serve_until([&] {
    const auto got = sim_got();
    return std::find(got.begin(), got.end(), "M730S1") != got.end();
  }));
  // Taken out of the queue as 关光机 was pressed: none can go out later.
  app_->link().discard_queued();
  ASSERT_TRUE(settle());
  for (const std::string& cmd : sim_got())
    EXPECT_FALSE(cmd.starts_with("M730S0")) << cmd;
}

TEST_F(LightEngineTest, DisconnectingWithTheLightOnSwitchesItOffFirst) {
  start_sim();
  open_panel();
  connect();
  press("开光机");
  ASSERT_TRUE(log_has("← ok"));
  call({app_->light_engine()->widgets().connect, "invoke"});  // 断开
  ASSERT_TRUE(serve_until([&] { return status() == "已断开"; }));
  ASSERT_TRUE(log_has("(光机可能仍亮着: 断开前先关光机)"));
  EXPECT_THAT(sim_got(), ElementsAre("M730S0", "M730S1"));
  // Off already: the next disconnect sends nothing.
  connect();
  call({app_->light_engine()->widgets().connect, "invoke"});
  ASSERT_TRUE(serve_until([&] { return button_text() == "连接"; }));
  EXPECT_THAT(sim_got(), ElementsAre("M730S0", "M730S1"));
}

TEST_F(LightEngineTest, ClosingTheWindowWithTheLightOnSwitchesItOff) {
  start_sim();
  open_panel();
  connect();
  press("开光机(定时)");  // a 2 s exposure, still running as the window closes
  ASSERT_TRUE(log_has("← ok"));
  close_app();
  ASSERT_TRUE(test_support::wait_for([&] { return sim_got().size() >= 2; }));
  EXPECT_THAT(sim_got(), ElementsAre("M730S0T2000", "M730S1"));
}

TEST_F(LightEngineTest, TheSelfTestTakesOnlyItsOwnReplies) {
  start_sim();
  open_panel();
  connect();
  press("电源自检");
  press("查DMD温度");
  press("查DMD温度");
  ASSERT_TRUE(log_has("电源自检: 完成"));
  EXPECT_EQ(var(app_gui::PowerCard::kFpdoVar), "FPDO: 20V / 3.25A (65W)");
  EXPECT_EQ(call({app_->light_engine()->power().chip(), "cget", "-text"}), "PD3.0");
  ASSERT_TRUE(serve_until([&] { return log_count("DMD: 24.6°C") == 2; }));
  EXPECT_EQ(var(app_gui::LightEngineColumn::kDmdVar), "DMD: 24.6°C");
}

TEST_F(LightEngineTest, ASelfTestStepHasItsWholeThreeSeconds) {
  // Each reply 2.5 s late: past the link's own wait, inside the step's.
  start_sim({"--reply-delay", "2500"});
  open_panel();
  connect();
  press("电源自检");
  ASSERT_TRUE(log_has("电源自检: 完成"));
  EXPECT_EQ(call({app_->light_engine()->power().chip(), "cget", "-text"}), "PD3.0");
  EXPECT_EQ(var(app_gui::PowerCard::kFpdoVar), "FPDO: 20V / 3.25A (65W)");
}

TEST_F(LightEngineTest, ATemperatureQueryRefusedByAFullQueueLeavesNothingWaiting) {
  // M999 is never answered: the queue fills however slowly the buttons are
  // pressed.
  start_sim(script("M999 --\n"));
  open_panel();
  connect();
  for (std::size_t i = 0; i < dlpc::kMaxQueued + 4; ++i)
    press("查版本");
  press("查DMD温度");  // refused: the queue is full
  ASSERT_TRUE(serve_until([&] { return status() == "命令队列已满"; }));
  app_->link().discard_queued();  // as 断开 would, without a new connection
  press("查LAMP温度");
  ASSERT_TRUE(serve_until([&] { return var(app_gui::LightEngineColumn::kLampVar) != "LAMP: —"; }));
  EXPECT_EQ(var(app_gui::LightEngineColumn::kLampVar), "LAMP: 31.2°C");
  EXPECT_EQ(var(app_gui::LightEngineColumn::kDmdVar), "DMD: —");
  // A command sent after the refusal put the status back.
  EXPECT_EQ(status(), "已连接 " + link_ + " @ 115200 8N1");
}

TEST_F(LightEngineTest, ALongProtocolNameWidensTheChip) {
  start_sim(script("M301 F0 okPD3.1 EPR AVS 48V\n"));
  open_panel();
  connect();
  press("电源自检");
  ASSERT_TRUE(log_has("电源自检: 完成"));
  const std::string chip = app_->light_engine()->power().chip();
  EXPECT_EQ(call({chip, "cget", "-text"}), "PD3.1 EPR AVS 48V");
  call({"update", "idletasks"});
  // As wide as its text asks: nothing of it is cut.
  EXPECT_GE(std::stoi(call({"winfo", "width", chip})),
            std::stoi(call({"winfo", "reqwidth", chip})));
  EXPECT_EQ(call({chip, "cget", "-anchor"}), "center");
}

TEST_F(LightEngineTest, PowerSelfTestPasses) {
  start_sim();  // answers M301 "okPD3.0" and M302 "ok20V3.25A"
  open_panel();
  press("电源自检");
  EXPECT_EQ(status(), "未连接串口");
  connect();
  press("电源自检");
  press("电源自检");  // ignored while the first runs
  ASSERT_TRUE(log_has("电源自检: 完成"));
  EXPECT_EQ(call({app_->light_engine()->power().chip(), "cget", "-text"}), "PD3.0");
  EXPECT_EQ(chip_fill(), "#2FA574");
  EXPECT_EQ(var(app_gui::PowerCard::kFpdoVar), "FPDO: 20V / 3.25A (65W)");
  EXPECT_THAT(sim_got(), ElementsAre("M301", "M302"));
  const std::string text = log();
  EXPECT_LT(text.find("电源自检: 开始"), text.find("← okPD3.0"));
  EXPECT_LT(text.find("← ok20V3.25A"), text.find("电源自检: 完成"));
  // The power read-out only logs: the board has no command for it yet.
  press("功率检测");
  ASSERT_TRUE(log_has("功率检测: 命令待固件实现"));
  EXPECT_EQ(var(app_gui::PowerCard::kPowerVar), "电压: —   电流: —   功率: —");
}

TEST_F(LightEngineTest, PowerSelfTestTimesOutWithoutAReply) {
  start_sim({"--no-reply"});
  open_panel();
  connect();
  press("电源自检");
  ASSERT_TRUE(log_has("电源自检: 超时无应答, 序列中止"));
  EXPECT_EQ(chip_fill(), "#D9534F");
  EXPECT_EQ(call({app_->light_engine()->power().chip(), "cget", "-text"}), "PD");
  EXPECT_EQ(var(app_gui::PowerCard::kFpdoVar), "FPDO: —");
  ASSERT_TRUE(all_received());
  EXPECT_THAT(written(), ElementsAre("M301"));  // M302 never sent
  EXPECT_THAT(sim_got(), ElementsAre("M301"));
}

TEST_F(LightEngineTest, PowerSelfTestStopsOnAnErrorReplyToTheSecondStep) {
  start_sim(script("M302 F1 err:PD\n"));
  open_panel();
  connect();
  press("电源自检");
  ASSERT_TRUE(log_has("电源自检: 应答错误, 序列中止"));
  EXPECT_EQ(chip_fill(), "#2FA574");
  EXPECT_EQ(var(app_gui::PowerCard::kFpdoVar), "FPDO: 应答错误");
  EXPECT_THAT(log(), Not(HasSubstr("电源自检: 完成")));
}

TEST_F(LightEngineTest, LostPortThenRegained) {
  start_sim();
  open_panel();
  connect();
  sim_->stop();
  ASSERT_TRUE(serve_until([&] { return button_text() == "连接"; }));
  ASSERT_TRUE(serve_until([&] { return status() == "串口丢失(设备拔出?), 请重新连接"; }));
  EXPECT_EQ(status_colour(), "#E07A3F");
  start_sim();
  connect();
  press("查版本");
  ASSERT_TRUE(log_has("okv20.0.0.1"));
  call({app_->light_engine()->widgets().connect, "invoke"});
  ASSERT_TRUE(serve_until([&] { return status() == "已断开"; }));
  EXPECT_EQ(status_colour(), "gray60");
  EXPECT_EQ(button_text(), "连接");
}

TEST_F(LightEngineTest, ACommandWithoutAReplyIsLoggedInTheFailureColour) {
  start_sim({"--no-reply"});
  open_panel();
  connect();
  press("查版本");
  ASSERT_TRUE(log_has("(无应答: M999)"));
  const auto ranges = interp_->list_items(
      call({app_->light_engine()->widgets().log.text, "tag", "ranges", "alert"}));
  ASSERT_EQ(ranges.size(), 2U);
  EXPECT_THAT(call({app_->light_engine()->widgets().log.text, "get", ranges[0], ranges[1]}),
              testing::EndsWith("  (无应答: M999)\n"));
  EXPECT_EQ(call({app_->light_engine()->widgets().log.text, "tag", "cget", "alert", "-foreground"}),
            "#E07A3F");
}

TEST_F(LightEngineTest, UnsentCommandsAreCountedCappedAndDroppedOnDisconnect) {
  // Unanswered, so the queue fills however slowly the buttons are pressed.
  start_sim({"--no-reply"});
  open_panel();
  connect();
  // Pressed far faster than the link writes (about six a second).
  for (int i = 0; i < 40; ++i)
    press("查版本");
  ASSERT_TRUE(serve_until([&] { return status() == "命令队列已满"; }));
  EXPECT_EQ(status_colour(), "#E07A3F");
  const std::string waiting = app_->light_engine()->widgets().waiting;
  ASSERT_TRUE(serve_until([&] { return call({waiting, "cget", "-text"}).starts_with("待发送 "); }));
  call({app_->light_engine()->widgets().connect, "invoke"});  // 断开
  ASSERT_TRUE(log_has("条未发送的命令"));
  const std::regex dropped("已丢弃 (\\d+) 条未发送的命令");
  std::smatch m;
  const std::string text = log();
  ASSERT_TRUE(std::regex_search(text, m, dropped));
  EXPECT_GT(std::stoul(m[1]), 20U);
  ASSERT_TRUE(serve_until([&] { return call({waiting, "cget", "-text"}).empty(); }));
  ASSERT_TRUE(serve_until([&] { return button_text() == "连接"; }));
  ASSERT_TRUE(settle());
  const std::size_t before = written().size();
  EXPECT_EQ(before + std::stoul(m[1]) + log_count("命令队列已满"), 40U);

  // The next connection starts with nothing queued from the last one.
  connect();
  ASSERT_TRUE(all_received());
  EXPECT_EQ(written().size(), before);
  EXPECT_EQ(sim_got().size(), before);
}

TEST_F(LightEngineTest, TheFramingShownAndSavedIsTheOneOpened) {
  start_sim();
  open_panel();
  call({app_->light_engine()->widgets().port, "set", link_});
  call({app_->light_engine()->widgets().databits, "set", "9"});
  call({app_->light_engine()->widgets().parity, "set", "M"});
  call({app_->light_engine()->widgets().connect, "invoke"});
  ASSERT_TRUE(serve_until([&] { return status() == "已连接 " + link_ + " @ 115200 8N1"; }));
  EXPECT_EQ(call({app_->light_engine()->widgets().databits, "get"}), "8");
  EXPECT_EQ(call({app_->light_engine()->widgets().parity, "get"}), "N");
  EXPECT_EQ(config::SERIAL_CFG.bytesize, 8);
  std::ifstream saved(run_dir_ / "pattern_slots.json");
  const std::string json((std::istreambuf_iterator<char>(saved)), {});
  EXPECT_THAT(json, HasSubstr("\"bytesize\": 8"));
  EXPECT_THAT(json, HasSubstr("\"parity\": \"N\""));
}

TEST_F(LightEngineTest, FramingIsReadAndSavedBeforeConnecting) {
  start_sim();
  open_panel();
  call({app_->light_engine()->widgets().port, "set", "  "});
  call({app_->light_engine()->widgets().connect, "invoke"});
  EXPECT_EQ(status(), "未选择串口");
  EXPECT_EQ(status_colour(), "#E07A3F");

  call({app_->light_engine()->widgets().port, "set", link_});
  call({app_->light_engine()->widgets().baud, "set", "abc"});
  call({app_->light_engine()->widgets().connect, "invoke"});
  EXPECT_EQ(status(), "串口参数非法");
  EXPECT_FALSE(fs::exists(run_dir_ / "pattern_slots.json"));  // nothing saved

  call({app_->light_engine()->widgets().baud, "set", " 57600 "});
  call({app_->light_engine()->widgets().parity, "set", "even"});
  call({app_->light_engine()->widgets().connect, "invoke"});
  ASSERT_TRUE(serve_until([&] { return status() == "已连接 " + link_ + " @ 57600 8E1"; }));
  EXPECT_EQ(config::SERIAL_CFG.parity, "E");
  std::ifstream saved(run_dir_ / "pattern_slots.json");
  const std::string json((std::istreambuf_iterator<char>(saved)), {});
  EXPECT_THAT(json, HasSubstr("57600"));
  EXPECT_THAT(json, HasSubstr(link_));
}

TEST_F(LightEngineTest, ASaveFailureStopsTheConnection) {
  start_sim();
  open_panel();
  fs::remove_all(run_dir_ / "pattern_slots.json");
  fs::create_directory(run_dir_ / "pattern_slots.json");  // cannot be replaced by a file
  call({app_->light_engine()->widgets().port, "set", link_});
  call({app_->light_engine()->widgets().connect, "invoke"});
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_THAT(boxes_[0], testing::StartsWith("保存配置失败 | "));
  ASSERT_TRUE(settle());  // an open asked for would have been made by now
  EXPECT_FALSE(app_->link().is_connected());
  EXPECT_EQ(button_text(), "连接");
  EXPECT_EQ(config::SERIAL_CFG.port, link_);  // the new values are kept in memory
}

TEST_F(LightEngineTest, PortListRefreshPicksTheRememberedOrFirstPort) {
  std::vector<serial::PortInfo> ports = {{"/dev/ttyUSB0", "CP2102", "", ""},
                                         {"/dev/ttyUSB1", "CH340", "", ""}};
  lister_ = [&] { return ports; };
  config::SERIAL_CFG.port = "/dev/ttyUSB1";
  std::ofstream(run_dir_ / "pattern_slots.json")
      << R"({"slots": [], "serial": {"port": "/dev/ttyUSB1"}})";
  open_panel();
  EXPECT_THAT(values(app_->light_engine()->widgets().port),
              ElementsAre("/dev/ttyUSB0  CP2102", "/dev/ttyUSB1  CH340"));
  EXPECT_EQ(call({app_->light_engine()->widgets().port, "get"}), "/dev/ttyUSB1  CH340");
  EXPECT_EQ(app_->light_engine()->selected_port(), "/dev/ttyUSB1");

  ports = {{"/dev/ttyACM3", "", "", ""}};
  press("刷新", parent_of(app_->light_engine()->widgets().port));
  EXPECT_EQ(call({app_->light_engine()->widgets().port, "get"}), "/dev/ttyACM3");

  ports.clear();
  press("刷新",
        parent_of(app_->light_engine()->widgets().port));  // nothing listed: the text stays and is
                                                           // tried as a name
  EXPECT_EQ(call({app_->light_engine()->widgets().port, "get"}), "/dev/ttyACM3");
  EXPECT_EQ(app_->light_engine()->selected_port(), "/dev/ttyACM3");
}

TEST_F(LightEngineTest, SlidersAndTheirEntries) {
  start_sim();
  open_panel();
  EXPECT_EQ(var(app_gui::SliderCard::kLightVar), "100");
  EXPECT_EQ(var(app_gui::SliderCard::kTimerVar), "2000");
  EXPECT_EQ(var(app_gui::SliderCard::kTecVar), "330");
  const auto slider = [&](const std::string& s) { return std::stod(call({s, "get"})); };
  const auto enter = [&](const std::string& entry, const char* v, const std::string& text) {
    interp_->set_var(v, text);
    press_return(entry);
  };
  enter(app_->light_engine()->sliders().light().entry, app_gui::SliderCard::kLightVar, "900");
  EXPECT_EQ(var(app_gui::SliderCard::kLightVar), "800");
  EXPECT_DOUBLE_EQ(slider(app_->light_engine()->sliders().light().slider), 800);
  enter(app_->light_engine()->sliders().light().entry, app_gui::SliderCard::kLightVar, "abc");
  EXPECT_EQ(var(app_gui::SliderCard::kLightVar), "800");
  enter(app_->light_engine()->sliders().tec().entry, app_gui::SliderCard::kTecVar, " 10 ");
  EXPECT_EQ(var(app_gui::SliderCard::kTecVar), "200");
  // Moving a slider shows the nearest whole number of its step position.
  call({app_->light_engine()->sliders().light().slider, "set", "60"});
  EXPECT_NEAR(slider(app_->light_engine()->sliders().light().slider), 54 + 746.0 / 149, 1e-9);
  EXPECT_EQ(var(app_gui::SliderCard::kLightVar), "59");

  connect();
  interp_->set_var(app_gui::SliderCard::kLightVar, "53");
  press("下发电流值");
  interp_->set_var(app_gui::SliderCard::kLightVar, "x");
  press("下发电流值");
  interp_->set_var(app_gui::SliderCard::kTecVar, "351");
  press("下发温度值");
  interp_->set_var(app_gui::SliderCard::kTimerVar, "2.5");
  press("开光机(定时)");
  EXPECT_THAT(boxes_,
              ElementsAre("光强越界 | 光强范围 54-800(越界固件会回 err:OL)",
                          "光强非法 | 光强需为 54-800 的整数",
                          "TEC 温度越界 | TEC 凝露点范围 200-350(0.1°C), 越界固件会回 err:OL",
                          "定时非法 | 定时投光需为 0-32700 的整数毫秒(0=不限时)"));
  for (const char* t : {"0", "-5", "40000", "2000"}) {
    interp_->set_var(app_gui::SliderCard::kTimerVar, t);
    press("开光机(定时)");
  }
  ASSERT_TRUE(sim_got_count(4));
  ASSERT_TRUE(all_received());
  EXPECT_THAT(sim_got(), ElementsAre("M730S0", "M730S0", "M730S0T40000", "M730S0T2000"));
}

TEST_F(LightEngineTest, HostileRepliesAreShownNotEvaluated) {
  start_sim(
      script("M999 F0 ok[set ::pwned 1]{%s}$x \\\n"
             "M1 F0 ok\x01\x7f\xff\xfe tail\n"));
  open_panel();
  // A port name is outside input too.
  call({app_->light_engine()->widgets().port, "set", "/nonexistent/[set ::pwned 2]"});
  call({app_->light_engine()->widgets().connect, "invoke"});
  ASSERT_TRUE(serve_until([&] { return status().starts_with("连接失败: "); }));
  EXPECT_THAT(status(), HasSubstr("/nonexistent/[set ::pwned 2]"));
  connect();
  press("查版本");
  ASSERT_TRUE(log_has("ok[set ::pwned 1]{%s}$x \\")) << log();
  interp_->set_var(app_gui::LightEngineColumn::kCustomCommandVar, "M1");
  press_return(app_->light_engine()->widgets().custom);
  ASSERT_TRUE(log_has(" tail"));
  EXPECT_THAT(log(), HasSubstr("\xEF\xBF\xBD"));  // replacement characters, not raw bytes
  EXPECT_FALSE(interp_->try_call({"set", "::pwned"}).has_value());
}

#ifndef _WIN32
// One USB adapter and the board simulators running now, as the port list
// finds them.
std::vector<serial::PortInfo> adapter_and_simulators() {
  std::vector<serial::PortInfo> ports = {{"/dev/ttyUSB7", "USB-RS485", "", ""}};
  for (serial::PortInfo& p : serial::list_simulator_links())
    ports.push_back(p);
  return ports;
}

// A board simulator started and stopped while the dashboard runs: its port
// comes and goes in the list within a second, without 刷新, and the chosen
// port stays chosen.
TEST_F(LightEngineTest, ThePortListFollowsSimulatorsComingAndGoing) {
  // A private simulator folder, made by the first simulator after the
  // dashboard has started.
  const test_support::RuntimeDir runtime;
  ASSERT_TRUE(runtime.ok());
  lister_ = adapter_and_simulators;
  open_panel();
  const std::string combo = app_->light_engine()->widgets().port;
  const auto listed = [&] { return values(combo).size(); };
  // Once the list has been read again: the debounce has fired, however slow
  // the machine (the speed is the benchmark's business).
  const auto followed = [&](std::size_t n) {
    return serve_until([&] { return !app_->light_engine()->follow_pending() && listed() == n; });
  };
  ASSERT_EQ(listed(), 1U);
  const std::string chosen = call({combo, "get"});
  EXPECT_THAT(chosen, HasSubstr("/dev/ttyUSB7"));

  auto first = std::make_unique<board_sim::SimProcess>(BOARD_SIM, "");
  ASSERT_TRUE(first->ok());
  EXPECT_TRUE(followed(2));
  EXPECT_EQ(call({combo, "get"}), chosen);
  auto second = std::make_unique<board_sim::SimProcess>(BOARD_SIM, "");
  ASSERT_TRUE(second->ok());
  EXPECT_TRUE(followed(3));

  // The simulator's port chosen, then another one stopped: still chosen.
  call({combo, "set", values(combo)[1]});
  const std::string sim_chosen = call({combo, "get"});
  second.reset();
  EXPECT_TRUE(followed(2));
  EXPECT_EQ(call({combo, "get"}), sim_chosen);
  first.reset();
  EXPECT_TRUE(followed(1));
}

// An injector simulator running beside the board's is no light-engine board:
// the list offers the board simulator only, at start, after 刷新 and when the
// list follows a simulator that comes later.
TEST_F(LightEngineTest, TheInjectorSimulatorIsNotOffered) {
  const test_support::RuntimeDir runtime;
  ASSERT_TRUE(runtime.ok());
  lister_ = adapter_and_simulators;
  auto injector = std::make_unique<board_sim::SimProcess>(BOARD_SIM, "",
                                                          std::vector<std::string>{"--injector"});
  ASSERT_TRUE(injector->ok());
  ASSERT_EQ(serial::list_simulator_links().size(), 1U);
  open_panel();
  const std::string combo = app_->light_engine()->widgets().port;
  EXPECT_THAT(values(combo), ElementsAre("/dev/ttyUSB7  USB-RS485"));
  auto board = std::make_unique<board_sim::SimProcess>(BOARD_SIM, "");
  ASSERT_TRUE(board->ok());
  const std::string board_label =
      (serial::simulator_link_dir() / "board").string() + "  board-sim 模拟器";
  EXPECT_TRUE(serve_until(
      [&] { return !app_->light_engine()->follow_pending() && values(combo).size() == 2; }));
  EXPECT_THAT(values(combo), ElementsAre("/dev/ttyUSB7  USB-RS485", board_label));
  app_->light_engine()->refresh_ports();
  EXPECT_THAT(values(combo), ElementsAre("/dev/ttyUSB7  USB-RS485", board_label));
}
#endif

TEST_F(LightEngineTest, SaveLogWritesTheLinesAsShown) {
  open_panel();
  app_->light_engine()->clear_log();
  app_->light_engine()->add_log("← ok 光机已开");
  app_->light_engine()->add_log("(无应答: M999)", true);
  const fs::path file = run_dir_ / "saved log.txt";
  save_answers_ = {std::nullopt, file.string(), (run_dir_ / "no such folder" / "x.txt").string()};

  press("保存日志");  // cancelled: nothing written
  EXPECT_FALSE(fs::exists(file));
  ASSERT_EQ(save_calls_.size(), 1U);
  EXPECT_TRUE(std::regex_match(
      save_calls_[0],
      std::regex(R"(\. \| 保存日志 \| 文本文件 \*\.txt \| vextrel-log-\d{8}-\d{6}\.txt)")))
      << save_calls_[0];

  press("保存日志");
  std::ifstream in(file, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(written, support::with_line_ends(log(), support::kNativeLineEnds));
  const std::string saved = support::with_line_ends(written, support::LineEnds::kLf);
  EXPECT_TRUE(std::regex_match(saved, std::regex("\\d\\d:\\d\\d:\\d\\d  ← ok 光机已开\n"
                                                 "\\d\\d:\\d\\d:\\d\\d  \\(无应答: M999\\)\n")))
      << saved;
  EXPECT_TRUE(boxes_.empty());

  press("保存日志");  // a folder that is not there: said, not ignored
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_THAT(boxes_[0], StartsWith("保存日志失败 | "));
}

TEST_F(LightEngineTest, EachRunKeepsItsLogInAFileOfItsOwnAsLinesArrive) {
  start_sim();
  open_panel();
  const fs::path folder = run_dir_ / "logs";
  EXPECT_FALSE(fs::exists(folder));  // nothing but the frame format said yet
  connect();
  press("查版本");
  ASSERT_TRUE(log_has("← okv20.0.0.1"));
  app_->poll_link();
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder))
    files.push_back(e.path());
  ASSERT_EQ(files.size(), 1U);
  const std::string name = files[0].filename().string();
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(vextrel-log-\d{8}-\d{6}\.txt)"))) << name;
  const auto contents = [&] {
    std::ifstream in(files[0], std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  // While the window is open: the lines as shown, after a first line that
  // names the program and the day (the lines carry the time of day only).
  const std::string shown = log();
  const std::string banner = shown.substr(0, shown.find('\n') + 1);
  const std::string on_disk = contents();
  const std::string text = support::with_line_ends(on_disk, support::LineEnds::kLf);
  const std::size_t header_end = text.find('\n') + 1;
  const std::string title = fmt::format("Vextrel v{} 光机收发日志, 开始于 ", app_gui::APP_VERSION);
  EXPECT_THAT(text, StartsWith(title));
  EXPECT_TRUE(std::regex_match(text.substr(title.size(), header_end - title.size()),
                               std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n")))
      << text;
  EXPECT_EQ(text.substr(header_end), shown.substr(banner.size()));
  EXPECT_EQ(on_disk, support::with_line_ends(text, support::kNativeLineEnds));
  // 清空 empties the window, not the record; and the record outlives it.
  app_->light_engine()->clear_log();
  press("查版本");
  ASSERT_TRUE(log_has("← okv20.0.0.1"));
  app_->poll_link();
  close_app();
  const std::string after = support::with_line_ends(contents(), support::LineEnds::kLf);
  EXPECT_THAT(after, StartsWith(text));
  EXPECT_EQ(log_count_in(after, "→ M999"), 2U);
}

TEST_F(LightEngineTest, ALogFolderThatCannotBeWrittenIsSaidOnceAndTheLinkGoesOn) {
  std::ofstream(run_dir_ / "logs", std::ios::binary) << "a file where the folder goes";
  start_sim();
  open_panel();
  connect();
  press("查版本");
  ASSERT_TRUE(log_has("← okv20.0.0.1"));
  press("查版本");
  ASSERT_TRUE(serve_until([&] { return log_count("← okv20.0.0.1") == 2; }));
  EXPECT_EQ(log_count("日志文件无法写入, 本次的收发日志只留在窗口中: "), 1U);
  const auto ranges = interp_->list_items(
      call({app_->light_engine()->widgets().log.text, "tag", "ranges", "alert"}));
  ASSERT_EQ(ranges.size(), 2U);
  EXPECT_THAT(call({app_->light_engine()->widgets().log.text, "get", ranges[0], ranges[1]}),
              HasSubstr("日志文件无法写入"));
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(fs::is_regular_file(run_dir_ / "logs"));
}

TEST_F(LightEngineTest, LogKeepsTheNewest499EntriesThroughABurst) {
  open_panel();
  app_->light_engine()->clear_log();
  for (int i = 1; i <= 499; ++i)
    app_->light_engine()->add_log("line " + std::to_string(i));
  EXPECT_EQ(call({app_->light_engine()->widgets().log.text, "index", "end-1c"}), "500.0");
  app_->light_engine()->add_log("line 500");
  EXPECT_EQ(call({app_->light_engine()->widgets().log.text, "index", "end-1c"}), "500.0");
  EXPECT_THAT(call({app_->light_engine()->widgets().log.text, "get", "1.0", "1.end"}),
              testing::EndsWith("  line 2"));
  // A burst from the worker: drained in one poll, still bounded.
  for (int i = 0; i < 5000; ++i)
    app_->link_events().put(dlpc::Received{{dlpc::TYPE_OK, "ok burst " + std::to_string(i), {}}});
  app_->poll_link();
  EXPECT_EQ(call({app_->light_engine()->widgets().log.text, "index", "end-1c"}), "500.0");
  EXPECT_THAT(call({app_->light_engine()->widgets().log.text, "get", "499.0", "499.end"}),
              testing::EndsWith("← ok burst 4999  []"));
}

}  // namespace
}  // namespace dashboard_test
