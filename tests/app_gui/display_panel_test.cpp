// The dashboard's window and display panel, driven as a user drives them.
#include <fmt/format.h>

#include <sstream>

#include "tests/app_gui/dashboard_fixture.h"
#include "tests/support/x11_props.h"
#include "vextrel/app_gui/display_text.h"
#include "vextrel/edid/edid_console.h"

namespace dashboard_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Drives the dashboard through its Tk widgets over a fake display platform and checks what the
// widgets, the recorded message boxes and the platform's call log then hold. A test builds a
// fixture, opens the window on it, then either presses buttons or edits the live fixture and
// triggers a new reading. Most results of a reading arrive later through the event loop, so tests
// serve events until the expected text appears before they check further. One test calls the text
// formatting functions directly, without a window.
const std::string kFirst = "\\\\.\\DISPLAY1  NVIDIA GeForce RTX 3060  [Acer V193W]";
// The brackets stay empty because this monitor's description in the fixture is an empty string.
const std::string kSecond = "\\\\.\\DISPLAY2  Intel(R) UHD Graphics 630  []";

// Reads the bytes untranslated, so line endings count in a comparison. A file that cannot be
// opened gives an empty string, which makes the comparison fail instead of throwing.
std::string read_text(const fs::path& path) {
  const auto bytes = read_bytes(path);
  return {bytes.begin(), bytes.end()};
}

TEST_F(DashboardTest, WindowShellAndFirstDisplay) {
  open(two_displays());
  EXPECT_EQ(call({"wm", "title", "."}),
            "Vextrel v0.3.4 — 3D 光固化光机调试台 (EDID · 测试图案 · RS485 光机控制)");
  EXPECT_EQ(call({"wm", "minsize", "."}), "1180 860");
  // Tk appends the window's position to the size ("1440x1010+X+Y"), and that part depends on the
  // window manager, so just the size is compared.
  EXPECT_THAT(call({"wm", "geometry", "."}), testing::StartsWith("1440x1010"));
  EXPECT_THAT(values(app_->display_panel().widgets().displays), ElementsAre(kFirst, kSecond));
  EXPECT_EQ(call({app_->display_panel().widgets().displays, "get"}), kFirst);
  EXPECT_EQ(current_output(), "当前输出: 1440x900@60");
  EXPECT_THAT(values(app_->display_panel().widgets().modes),
              ElementsAre("1440x900@60", "1280x720@60", "1024x768@60", "800x600@60"));
  // The box starts on the entry equal to the display's current mode. The fixture's current mode
  // also carries a colour depth and a desktop position, which do not appear in the text.
  EXPECT_EQ(call({app_->display_panel().widgets().modes, "get"}), "1440x900@60");
  // The card titles of the left column, top to bottom.
  for (const char* title :
       {"显示器选择区域", "支持的模式 (EDID 解算)", "EDID 信息", "EDID 原始数据",
        "测试图案 — 黑底 1:1 居中, 投屏按 ESC 或\"停止测试图像\"退出"})
    EXPECT_FALSE(find(title).empty()) << title;
  // Read-only boxes.
  EXPECT_EQ(call({app_->display_panel().widgets().mode_list.text, "cget", "-state"}), "disabled");
  EXPECT_EQ(call({app_->display_panel().widgets().hex.text, "cget", "-state"}), "disabled");
  // Without wrapping each row of the dump stays on one line, which keeps its columns aligned.
  EXPECT_EQ(call({app_->display_panel().widgets().hex.text, "cget", "-wrap"}), "none");
}

// The mode list and the EDID rows of a known monitor against golden text; the
// hex dump is the console dump's.
TEST_F(DashboardTest, KnownEdidMatchesGoldenText) {
  open(two_displays());
  const fs::path golden = fs::path(VEXTREL_FIXTURES) / "app_gui" / "acer-ACR0025.dashboard.txt";
  std::string shown =
      "== mode list\n" + text_of(app_->display_panel().widgets().mode_list) + "\n== EDID rows\n";
  for (const auto& [key, value] : app_->display_panel().edid_rows())
    shown += key + " = " + value + "\n";
  // With the variable set, the golden file is rewritten from the present output. The temporary
  // stream closes at the end of this statement, so the read below sees the complete file and a
  // regenerating run compares the text with itself. Check the file's diff after such a run.
  if (std::getenv("VEXTREL_REGEN_GOLDEN")) std::ofstream(golden, std::ios::binary) << shown;
  EXPECT_EQ(shown, read_text(golden));

  const auto edid = fixture_edid("acer-ACR0025-2CB249CB6475.bin");
  // A final newline is not part of the comparison: the widget's text gets one added, and the dump
  // gets one if it does not end with one.
  EXPECT_EQ(text_of(app_->display_panel().widgets().hex) + "\n",
            edid::hex_dump(edid) + (edid::hex_dump(edid).ends_with("\n") ? "" : "\n"));
  EXPECT_THAT(edid::edid_console_text(edid, false),
              HasSubstr(text_of(app_->display_panel().widgets().hex)));
}

TEST_F(DashboardTest, DisplayWithoutEdidKeepsItsDriverModes) {
  open(two_displays());
  pick(app_->display_panel().widgets().displays, kSecond);
  EXPECT_EQ(current_output(), "当前输出: 1920x1080@60");
  EXPECT_THAT(app_->display_panel().edid_rows(),
              ElementsAre(std::pair<std::string, std::string>{
                  "EDID", "读取失败(显示服务器与内核均无 EDID 数据)"}));
  EXPECT_EQ(text_of(app_->display_panel().widgets().mode_list), "");
  EXPECT_EQ(text_of(app_->display_panel().widgets().hex), "");
  EXPECT_THAT(values(app_->display_panel().widgets().modes),
              ElementsAre("1920x1080@60", "1280x720@60"));
  // The field view has nothing to show.
  press("逐字节解析");
  EXPECT_THAT(boxes_,
              ElementsAre("无 EDID | 显示服务器与内核均没有该显示器的 EDID 数据, 无法逐字节解析"));
  EXPECT_TRUE(dialogs().empty());
}

TEST_F(DashboardTest, CurrentModeNotOfferedShowsTheWidestMode) {
  FakeFixture f = two_displays();
  f.outputs[0].current = FakeMode{1366, 768, 60000};
  open(f);
  EXPECT_EQ(current_output(), "当前输出: 1366x768@60");
  EXPECT_EQ(call({app_->display_panel().widgets().modes, "get"}), "1440x900@60");
}

TEST_F(DashboardTest, RefreshKeepsTheSelectionOrFallsBackToTheFirst) {
  open(two_displays());
  pick(app_->display_panel().widgets().displays, kSecond);
  press("刷新");
  EXPECT_EQ(call({app_->display_panel().widgets().displays, "get"}), kSecond);
  // A renamed adapter is another display: the first one is chosen.
  platform_->fixture().outputs[1].adapter = "Intel(R) Iris Xe";
  press("刷新");
  EXPECT_EQ(call({app_->display_panel().widgets().displays, "get"}), kFirst);
  EXPECT_EQ(current_output(), "当前输出: 1440x900@60");
}

// A reading of the displays is one question to the platform (on Windows each
// one walks every adapter and the registry); choosing a display asks only
// for its modes.
TEST_F(DashboardTest, ReadingAsksOnceAndChoosingAsksOnlyForModes) {
  open(two_displays());
  EXPECT_EQ(platform_->count("outputs"), 1U);
  pick(app_->display_panel().widgets().displays, kSecond);
  EXPECT_EQ(platform_->count("outputs"), 1U);
  EXPECT_EQ(platform_->count("modes \\\\.\\DISPLAY2"), 1U);
  press("刷新");
  EXPECT_EQ(platform_->count("outputs"), 2U);
}

TEST_F(DashboardTest, RefreshWithoutDisplaysLeavesTheLastOnScreen) {
  open(two_displays());
  const std::string modes = text_of(app_->display_panel().widgets().mode_list);
  const auto rows = app_->display_panel().edid_rows();
  platform_->fixture().outputs.clear();
  press("刷新");
  EXPECT_EQ(current_output(), "未找到活动显示器");
  EXPECT_EQ(call({app_->display_panel().widgets().displays, "get"}), kFirst);
  EXPECT_TRUE(values(app_->display_panel().widgets().displays).empty());
  EXPECT_EQ(text_of(app_->display_panel().widgets().mode_list), modes);
  EXPECT_EQ(app_->display_panel().edid_rows(), rows);
  // With no display chosen these do nothing at all.
  const std::size_t calls = platform_->calls().size();
  press("应用");
  press("恢复");
  press("逐字节解析");
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(dialogs().empty());
  EXPECT_EQ(platform_->calls().size(), calls);
}

TEST_F(DashboardTest, ApplyWithAnEmptyModeBoxDoesNothing) {
  FakeFixture f = two_displays();
  f.outputs[0].modes.clear();
  open(f);
  EXPECT_EQ(call({app_->display_panel().widgets().modes, "get"}), "");
  const std::size_t calls = platform_->calls().size();
  press("应用");
  EXPECT_EQ(platform_->calls().size(), calls);
  EXPECT_TRUE(boxes_.empty());
}

// Two switches, then restore: back to the mode from before the first one,
// and only once.
TEST_F(DashboardTest, RestoreReturnsToTheModeBeforeTheFirstSwitch) {
  open(two_displays());
  for (const char* mode : {"1280x720@60", "1024x768@60"}) {
    call({app_->display_panel().widgets().modes, "set", mode});
    press("应用");
    ASSERT_TRUE(serve_until([&] { return current_output() == std::string("当前输出: ") + mode; }));
  }
  press("恢复");
  ASSERT_TRUE(serve_until([&] { return current_output() == "当前输出: 1440x900@60"; }));
  EXPECT_EQ(platform_->count("switch_mode \\\\.\\DISPLAY1 1440x900@60"), 1U);
  press("恢复");
  EXPECT_THAT(boxes_, ElementsAre("无可恢复 | 该显示器没有记录切改前的模式"));
}

TEST_F(DashboardTest, StoredModesArePerDisplay) {
  open(two_displays());
  call({app_->display_panel().widgets().modes, "set", "800x600@60"});
  press("应用");
  EXPECT_TRUE(app_->display_panel().refresh_pending());  // a success reads the list again
  ASSERT_TRUE(serve_until([&] { return current_output() == "当前输出: 800x600@60"; }));
  pick(app_->display_panel().widgets().displays, kSecond);
  press("恢复");  // the second display was never switched
  EXPECT_THAT(boxes_, ElementsAre("无可恢复 | 该显示器没有记录切改前的模式"));
  pick(app_->display_panel().widgets().displays, kFirst);
  press("恢复");
  ASSERT_TRUE(serve_until([&] { return current_output() == "当前输出: 1440x900@60"; }));
  // The one box is still that of the second display: the refused restore there left the first
  // display's stored mode in place.
  EXPECT_EQ(boxes_.size(), 1U);
}

TEST_F(DashboardTest, FailedFirstSwitchCanStillBeRestored) {
  FakeFixture f = two_displays();
  f.outputs[0].switch_result = -2;  // the number Windows gives a mode it refuses
  open(f);
  call({app_->display_panel().widgets().modes, "set", "1024x768@60"});
  press("应用");
  EXPECT_THAT(boxes_, ElementsAre("切换失败 | ChangeDisplaySettingsEx 返回码 -2"));
  // No refresh follows a failure: none is scheduled.
  EXPECT_FALSE(app_->display_panel().refresh_pending());
  EXPECT_EQ(platform_->count("outputs"), 1U);
  press("恢复");
  EXPECT_EQ(platform_->count("switch_mode \\\\.\\DISPLAY1 1440x900@60"), 1U);
  // A failed restore says so, as a failed switch does, and keeps the mode
  // for another try.
  EXPECT_THAT(boxes_, ElementsAre("切换失败 | ChangeDisplaySettingsEx 返回码 -2",
                                  "恢复失败 | ChangeDisplaySettingsEx 返回码 -2"));
  platform_->fixture().outputs[0].switch_result = 0;
  press("恢复");
  ASSERT_TRUE(serve_until([&] { return current_output() == "当前输出: 1440x900@60"; }));
  EXPECT_EQ(boxes_.size(), 2U);
  press("恢复");
  EXPECT_EQ(boxes_.back(), "无可恢复 | 该显示器没有记录切改前的模式");
}

// Why a session cannot switch, as 应用 and 恢复 say it: a compositor without
// any interface of ours, or one whose interface shows every output off.
TEST_F(DashboardTest, ABlockedSwitchSaysWhatTheSessionLacks) {
  using Blocker = display::DisplayPlatform::SwitchBlocker;
  using Source = display::DisplayPlatform::Source;
  const struct {
    Blocker blocker;
    std::optional<Source> passed_over;
    const char* says;
  } cases[] = {
      {Blocker::kXWaylandOnly, std::nullopt,
       "无法切换模式 | 此 Wayland 会话没有本程序能用的显示配置接口 (GNOME 的 "
       "org.gnome.Mutter.DisplayConfig、wlroots 的 wlr-output-management 或 KDE 的 "
       "kde-output-management-v2), 只经 XWayland 提供显示: XWayland 不能切换显示模式。"
       "请在桌面的显示设置中切换。"},
      {Blocker::kCompositorShowsNoOutput, Source::kWlroots,
       "无法切换模式 | 此 Wayland 会话的合成器提供 wlroots 的 wlr-output-management, "
       "但它报告所有输出都已关闭 (sway 1.7 对没有固定模式的输出如此报告), 因此只经 XWayland "
       "提供显示: XWayland 不能切换显示模式。请在桌面的显示设置中切换。"},
  };
  unsetenv("XDG_CURRENT_DESKTOP");
  for (const auto& c : cases) {
    FakeFixture f = two_displays();
    f.switch_blocker = c.blocker;
    f.compositor_without_outputs = c.passed_over;
    open(f);
    boxes_.clear();
    call({app_->display_panel().widgets().modes, "set", "1280x720@60"});
    press("应用");
    press("恢复");
    EXPECT_THAT(boxes_, ElementsAre(c.says, c.says));
  }
}

TEST_F(DashboardTest, EscapeClosesAPatternWindow) {
  open(two_displays());
  // Escape anywhere in the main window: the binding every widget of it shares.
  const std::string escape = call({"bind", ".", "<Escape>"});
  // The binding's script is fetched and run directly, which needs no keyboard focus or real key
  // press. An empty script would mean that Escape is not bound at all.
  ASSERT_FALSE(escape.empty());
  const std::string w = app_->pattern_windows().show_pattern(".", {0, 0, 800, 600}, "Grid");
  call({escape});
  EXPECT_FALSE(interp_->exists(w));
  call({escape});  // none open: nothing happens
  // The stop button does the same.
  const std::string w2 = app_->pattern_windows().show_pattern(".", {0, 0, 800, 600}, "Red");
  press("停止测试图像");
  EXPECT_FALSE(interp_->exists(w2));
}

TEST_F(DashboardTest, AutoCloseGoesThroughTheShutdown) {
  // Taken before the window opens, so the measured span includes the whole delay of the timer.
  const auto start = std::chrono::steady_clock::now();  // the timer starts as the window opens
  open(two_displays(), false, 1);
  EXPECT_TRUE(app_->auto_close_pending());
  ASSERT_TRUE(serve_until([&] { return app_->destroyed(); }));
  // The delay is one second; the bound of 900 ms leaves room for timer and clock granularity while
  // still catching a window that closes at once.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_FALSE(interp_->exists(".top"));
  EXPECT_FALSE(app_->link().is_connected());
}

TEST_F(DashboardTest, NoAutoCloseWithZero) {
  open(two_displays(), false, 0);
  // Runs the events already due, so a zero wrongly taken as "close immediately" would have closed
  // the window before the checks.
  interp_->update();
  EXPECT_FALSE(app_->auto_close_pending());
  EXPECT_FALSE(app_->destroyed());
}

TEST_F(DashboardTest, IconWhenPresentAndSilenceWhenMissing) {
  // Tk cannot tell the icon back; the photo made from the logo shows it was set.
  const auto icon_photos = [&] {
    int n = 0;
    // An image that cannot answer the query counts as 0 through the empty default. The match is on
    // the PNG although the configured icon is the .ico, since the photo is made from the PNG that
    // lies beside it.
    for (const std::string& img : interp_->list_items(call({"image", "names"})))
      n += interp_->try_call({img, "cget", "-file"}).value_or("").ends_with("logo_vextrel.png");
    return n;
  };
  icon_ = fs::path(VEXTREL_SOURCE_DIR) / "logos" / "logo_vextrel.ico";
  open(two_displays());
  EXPECT_EQ(icon_photos(), 1);
  // What the window manager is given: the 64x64 logo on the main window, and
  // on the windows made later, a dialog and a pattern window.
  const auto icon_of = [&](const std::string& w) {
    // The window has to be on screen before its icon property is read, because a new window is
    // mapped through the event loop.
    EXPECT_TRUE(serve_until([&] { return call({"winfo", "viewable", w}) == "1"; }));
    const auto id = std::strtoul(call({"winfo", "id", w}).c_str(), nullptr, 16);
    const auto icon = test_support::x11_cardinals(display_, id, "_NET_WM_ICON");
    // The property holds width, height and then the pixels of an image, so its first two values
    // are the size. Fewer than two values means that no icon was set.
    return icon.size() >= 2 ? fmt::format("{}x{}", icon[0], icon[1]) : std::string("none");
  };
  EXPECT_EQ(icon_of("."), "64x64");
  app_->top_bar().show_about();
  ASSERT_EQ(dialogs().size(), 1U);
  EXPECT_EQ(icon_of(dialogs()[0]), "64x64");
  call({"destroy", dialogs()[0]});
  press("纯红");
  ASSERT_EQ(app_->pattern_windows().open_windows().size(), 1U);
  EXPECT_EQ(icon_of(app_->pattern_windows().open_windows()[0]), "64x64");
  app_->pattern_windows().close_all();
  // The app works on the interpreter it was given, so it is destroyed first. The new interpreter
  // then starts without the logo's photo, which lets the count below prove that the missing file
  // added none.
  app_.reset();
  interp_.reset();
  icon_ = run_dir_ / "missing.ico";
  open(two_displays());
  EXPECT_EQ(icon_photos(), 0);
}

TEST_F(DashboardTest, RightColumnWithoutSerialSupport) {
  open(two_displays(), false);
  const std::string title = find("光机控制不可用");
  ASSERT_FALSE(title.empty());
  // Title label, title row, card, column.
  const std::string column = parent_of(parent_of(parent_of(title)));
  // One card; beside it only the kit's empty filler under it.
  int cards = 0;
  for (const std::string& child : interp_->list_items(call({"winfo", "children", column})))
    cards += !call({"winfo", "children", child}).empty();
  EXPECT_EQ(cards, 1);
  bool explained = false;
  for (const std::string& w : widgets(column)) {
    const auto t = interp_->try_call({w, "cget", "-text"});
    if (t && t->find("libserialport") != std::string::npos) {
      explained = t->find("\n\n") != std::string::npos;
      EXPECT_EQ(call({w, "cget", "-justify"}), "left");
    }
  }
  EXPECT_TRUE(explained);
}

TEST_F(DashboardTest, RightColumnWithSerialSupportHasTheLightEngineCards) {
  open(two_displays(), true);
  for (const char* title :
       {"串口 — RS485 → 板载 GD32 网关 → DLPC3421", "串口数据 — 收发日志(译码 + 原始 hex)",
        "光机命令 — 预设 / 自定义 / TEC"})
    EXPECT_FALSE(find(title).empty()) << title;
}

// Names and EDID text descriptors from outside are shown as they are and
// never run as Tcl.
TEST_F(DashboardTest, HostileNamesAreShownVerbatim) {
  const fs::path marker = run_dir_ / "evaluated";
  const std::string evil =
      fmt::format("[exec touch {}] $env(HOME) {{x}} \"q\" \\ %W 100%", marker.string());
  const std::string bad_utf8 = "\xFF\xFE bad";
  FakeFixture f = two_displays();
  f.outputs[0].device = "\\\\.\\D[1]$x{\"%";
  f.outputs[0].adapter = evil;
  f.outputs[0].monitor = evil + bad_utf8;
  // A monitor-name descriptor holding the same text (as far as 13 bytes go).
  auto edid = fixture_edid("acer-ACR0025-2CB249CB6475.bin");
  const std::string name13 = "[exec ls] {a}";
  for (std::size_t d = 54; d < 126; d += 18) {
    if (edid[d] == 0 && edid[d + 1] == 0 && edid[d + 3] == 0xFC) {
      for (std::size_t i = 0; i < 13; ++i)
        edid[d + 5 + i] = static_cast<std::uint8_t>(name13[i]);
    }
  }
  unsigned sum = 0;
  for (std::size_t i = 0; i < 127; ++i)
    sum += edid[i];
  edid[127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
  f.outputs[0].edid = edid;
  open(f);

  const std::string label = values(app_->display_panel().widgets().displays).at(0);
  EXPECT_THAT(label, HasSubstr(evil));
  EXPECT_THAT(label, HasSubstr("\xEF\xBF\xBD"));  // bytes that are not UTF-8 as U+FFFD
  EXPECT_THAT(label, testing::StartsWith(f.outputs[0].device + "  "));
  EXPECT_EQ(call({app_->display_panel().widgets().displays, "get"}), label);
  bool name_row = false;
  for (const auto& [key, value] : app_->display_panel().edid_rows())
    name_row |= value.find(name13) != std::string::npos;
  EXPECT_TRUE(name_row);
  press("逐字节解析");
  ASSERT_EQ(dialogs().size(), 1U);
  EXPECT_THAT(call({"wm", "title", dialogs()[0]}), HasSubstr(evil));
  test_support::serve_for(*interp_, std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(marker));
}

TEST(DisplayText, LinesAndNumbers) {
  struct Case {
    double refresh;
    const char* text;
  };
  for (const Case c : {Case{60.0, "60"}, Case{59.9, "59.9"}, Case{0.0, "0"},
                       Case{143.981, "143.981"}, Case{74.973, "74.973"}, Case{100000.0, "100000"}})
    EXPECT_EQ(app_gui::refresh_hz_text(c.refresh), c.text) << c.refresh;

  edid::EdidSummary s;
  edid::DetailedTiming t;
  t.hact = 1920;
  t.vact = 1080;
  t.refresh = 60.0;
  t.clk_khz = 148500;
  s.dtds = {t, t};
  s.dtds[1].clk_khz = 25170;
  s.cea_video = {"1920x1080p@60"};
  s.est = {"800x600@60"};
  s.std = {"1280x1024@60"};
  EXPECT_EQ(app_gui::mode_list_text(s),
            "1920x1080 @60Hz  148.50MHz  DTD 首选\n1920x1080 @60Hz  25.17MHz  DTD\n"
            "1920x1080p@60  [CEA-VIC]\n800x600@60  [已建立时序]\n1280x1024@60  [标准时序]");
  EXPECT_EQ(app_gui::mode_list_text({}), "");

  display::DisplayRecord r;
  r.device = "\\\\.\\DISPLAY9";
  r.adapter = "GPU";
  EXPECT_EQ(app_gui::display_label(r), "\\\\.\\DISPLAY9  GPU  []");
  EXPECT_EQ(app_gui::field_view_title(r), "EDID 逐字节解析 — \\\\.\\DISPLAY9  []");

  const std::vector<edid::FieldRow> rows = {{"0x10", "0C", "生产周", "第 12 周", "0 = 不指定"},
                                            {"0x11", "", "年", "2019", ""}};
  EXPECT_THAT(app_gui::field_view_lines(rows),
              ElementsAre(app_gui::TaggedLine{"0x10  生产周  第 12 周", "field"},
                          app_gui::TaggedLine{"        原始: 0C", "raw"},
                          app_gui::TaggedLine{"        0 = 不指定", "note"},
                          app_gui::TaggedLine{"0x11  年  2019", "field"}));
}

#ifndef _WIN32
// The desktop tells of changes (here: the fake platform, as X11 RandR or
// Windows would): the panel follows within a second, without 刷新.
TEST_F(DashboardTest, DisplaysFollowTheDesktopWithoutRefresh) {
  open(two_displays());
  // Once the panel has followed: its debounce has fired and `done` holds,
  // however slow the machine (how fast is bench/desktop_follow_bench's).
  const auto once_followed = [&](const std::function<bool()>& done) {
    return serve_until([&] { return !app_->display_panel().follow_pending() && done(); });
  };
  pick(app_->display_panel().widgets().displays, kSecond);
  const std::size_t reads = platform_->count("outputs");

  // A display added: listed; the choice stays.
  FakeOutput third = platform_->fixture().outputs[1];
  third.device = "\\\\.\\DISPLAY3";
  platform_->fixture().outputs.push_back(third);
  platform_->announce_change();
  ASSERT_TRUE(
      once_followed([&] { return values(app_->display_panel().widgets().displays).size() == 3; }));
  EXPECT_EQ(call({app_->display_panel().widgets().displays, "get"}), kSecond);

  // The second display's monitor renamed, and its mode changed, between two
  // notifications: one reading, still the same device, its new mode shown.
  platform_->fixture().outputs[1].monitor = "LG HDR 4K";
  platform_->fixture().outputs[1].current = FakeMode{1280, 720, 60000};
  const std::size_t before = platform_->count("outputs");
  platform_->announce_change();
  platform_->announce_change();
  ASSERT_TRUE(once_followed([&] { return current_output() == "当前输出: 1280x720@60"; }));
  EXPECT_EQ(call({app_->display_panel().widgets().displays, "get"}),
            "\\\\.\\DISPLAY2  Intel(R) UHD Graphics 630  [LG HDR 4K]");
  EXPECT_EQ(call({app_->display_panel().widgets().modes, "get"}), "1280x720@60");
  serve_for_ms(300);
  EXPECT_EQ(platform_->count("outputs"), before + 1);

  // The chosen display removed: back to the first, as 刷新 does.
  platform_->fixture().outputs.erase(platform_->fixture().outputs.begin() + 1);
  platform_->announce_change();
  ASSERT_TRUE(
      once_followed([&] { return values(app_->display_panel().widgets().displays).size() == 2; }));
  EXPECT_EQ(call({app_->display_panel().widgets().displays, "get"}), kFirst);
  EXPECT_GT(platform_->count("outputs"), reads);
}

TEST_F(DashboardTest, OurOwnSwitchReadsTheDisplaysOnce) {
  open(two_displays());
  const std::size_t before = platform_->count("outputs");
  call({app_->display_panel().widgets().modes, "set", "1280x720@60"});
  app_->display_panel().apply_mode();
  platform_->announce_change();  // what the system tells of our own switch
  ASSERT_TRUE(serve_until([&] { return current_output() == "当前输出: 1280x720@60"; }));
  EXPECT_FALSE(app_->display_panel().follow_pending());
  serve_for_ms(300);
  EXPECT_EQ(platform_->count("outputs"), before + 1);
  // 恢复 still knows the mode from before the first switch.
  app_->display_panel().restore_mode();
  ASSERT_TRUE(serve_until([&] { return current_output() == "当前输出: 1440x900@60"; }));
}
#endif

}  // namespace
}  // namespace dashboard_test
