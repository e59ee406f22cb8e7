// A wlroots session for real: a headless phoc announces its outputs over
// wlr-output-management, and the program lists them, switches them and
// places its pattern windows on them through phoc's XWayland.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/edid/edid_builder.h"
#include "tests/support/golden.h"
#include "tests/support/phoc_session.h"
#include "tests/support/runtime_dir.h"
#include "tests/support/shell_output.h"
#include "tests/support/tk_serve.h"
#include "tests/support/wait_for.h"
#include "vextrel/app_gui/app.h"
#include "vextrel/app_gui/display_panel.h"
#include "vextrel/display/display_win.h"
#include "vextrel/display/platform_compositor.h"
#include "vextrel/display/switch_codes.h"
#include "vextrel/display/wlr_output_management.h"
#include "vextrel/entry/hdmi_gui.h"
#include "vextrel/patterns/patterns.h"

namespace display {
namespace {

namespace fs = std::filesystem;

// HEADLESS-1 in 1920x1080 at scale 1; HEADLESS-2 (1280x720, phoc's size for
// a headless output) to its right at scale 2: 640x360 of the layout.
constexpr const char* kConfig =
    "[core]\nxwayland=true\n"
    "[output:HEADLESS-1]\nmode = 1920x1080@60Hz\nx = 0\ny = 0\n"
    "[output:HEADLESS-2]\nx = 1920\ny = 0\nscale = 2\n";

// All tests here share one phoc and its two outputs, so a test that changes a mode must put it
// back before it ends. Each test gets its own connection and its own sysfs tree.
class WlrSessionTest : public testing::Test {
 protected:
  // The display variables are set for the whole process. The probe, wlr-randr, xrandr and Tk find
  // phoc through them, as no test passes them a display. If phoc did not start, they are left
  // alone and each SetUp() skips.
  static void SetUpTestSuite() {
    runtime_ = new test_support::RuntimeDir();
    ::chmod(runtime_->path().c_str(), 0700);
    session_ = new test_support::PhocSession(runtime_->path(), 2, kConfig);
    if (!session_->wayland_display().empty()) {
      ::setenv("WAYLAND_DISPLAY", session_->wayland_display().c_str(), 1);
      ::setenv("DISPLAY", session_->x_display().c_str(), 1);
    }
  }
  static void TearDownTestSuite() {
    // Reverse order of creation: the session was built on the runtime directory's path, so it goes
    // first.
    delete session_;
    delete runtime_;
  }
  // A skip returns from here at once, but TearDown() still runs, with sysfs_ empty.
  void SetUp() override {
    if (session_->wayland_display().empty()) GTEST_SKIP() << "phoc could not be started";
    // mkdtemp replaces the X's in the string itself, hence the mutable copy. sysfs_ is set only
    // once the directory exists, so TearDown() never removes a path that was not made here.
    std::string pattern = (fs::temp_directory_path() / "vextrel-sysfs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    sysfs_ = pattern;
    // The board's display on HEADLESS-2, as the kernel would show it.
    const edid_test::ByteVec edid = edid_test::base_block();
    // The directory name ends in the connector's name, which ties the EDID to the output.
    // HEADLESS-1 gets none, so both cases, with and without an EDID, are covered.
    fs::create_directories(sysfs_ / "class/drm/card0-HEADLESS-2");
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before the test body reads it.
    std::ofstream(sysfs_ / "class/drm/card0-HEADLESS-2/edid", std::ios::binary)
        .write(reinterpret_cast<const char*>(edid.data()),
               static_cast<std::streamsize>(edid.size()));
  }
  void TearDown() override {
    if (!sysfs_.empty()) fs::remove_all(sysfs_);
  }

  // Opens a new connection for the calling test and reads EDIDs from the fixture's tree. The
  // result is null when the compositor offers no connection, so callers assert on it before use.
  std::unique_ptr<DisplayPlatform> platform() {
    auto wlr = connect_wlr_output_management(session_->wayland_display());
    if (!wlr) return nullptr;
    return make_compositor_platform(std::move(wlr), sysfs_);
  }

  // wlr-randr, the wlroots tool, as a second opinion on the outputs.
  static std::string wlr_randr(const std::string& args = "") {
    return test_support::shell_output("wlr-randr " + args + " 2>&1");
  }

  static inline test_support::RuntimeDir* runtime_ = nullptr;
  static inline test_support::PhocSession* session_ = nullptr;
  fs::path sysfs_;
};

TEST_F(WlrSessionTest, OutputsAreListedWithTheirConnectorsModesAndEdids) {
  const auto p = platform();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->source(), DisplayPlatform::Source::kWlroots);
  const std::vector<DisplayRecord> displays = get_displays(*p);
  ASSERT_EQ(displays.size(), 2U);
  // Keyed by connector, so the order in which outputs are announced does not matter. A missing
  // device would give a default record here and fail the comparisons below instead of crashing.
  std::map<std::string, DisplayRecord> by_device;
  for (const DisplayRecord& d : displays)
    by_device[d.device] = d;
  EXPECT_EQ(by_device["HEADLESS-1"].cur_mode, "1920x1080@60");
  EXPECT_EQ(by_device["HEADLESS-1"].rect, (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(by_device["HEADLESS-1"].mon_name, "headless headless");
  EXPECT_EQ(by_device["HEADLESS-2"].cur_mode, "1280x720@60");
  // The rectangle is in layout units while cur_mode stays in pixels: 1280/2 = 640 and 720/2 = 360,
  // starting at HEADLESS-1's right edge, 1920.
  EXPECT_EQ(by_device["HEADLESS-2"].rect, (Rect{1920, 0, 640, 360}));
  EXPECT_EQ(by_device["HEADLESS-2"].mon_name, "HDMI");  // from the fixture's EDID
  EXPECT_EQ(by_device["HEADLESS-2"].edid, edid_test::base_block());
  EXPECT_EQ(enum_modes(*p, "HEADLESS-1").keys, std::vector<std::string>{"1920x1080@60"});
}

// The probe is a separate process that finds phoc through the environment. It is not given the
// fixture's sysfs tree, so nothing is checked about EDIDs here.
TEST_F(WlrSessionTest, DisplayProbeSaysItTalksToTheCompositor) {
  const std::string out = test_support::shell_output(std::string(VEXTREL_DISPLAY_PROBE) + " 2>&1");
  EXPECT_NE(out.find("display source: Wayland: wlr-output-management\n"), std::string::npos) << out;
  EXPECT_NE(out.find("device [HEADLESS-2]"), std::string::npos) << out;
  EXPECT_NE(out.find("rect 1920,0 640x360"), std::string::npos) << out;
}

TEST_F(WlrSessionTest, TheConsoleDumpListsTheOutputsAndNamesItsSource) {
  const std::string out = test_support::shell_output(std::string(VEXTREL_PROGRAM) + " --dump 2>&1");
  EXPECT_NE(out.find("显示来源: Wayland: wlr-output-management\n"), std::string::npos) << out;
  EXPECT_NE(out.find("HEADLESS-1"), std::string::npos) << out;
  EXPECT_NE(out.find("HEADLESS-2"), std::string::npos) << out;
}

// "Without a word" means without a message box: applying and restoring the mode already shown must
// neither open a box nor change the current output's text.
TEST_F(WlrSessionTest, TheDashboardSwitchesWithoutAWord) {
  const auto p = platform();
  ASSERT_TRUE(p);
  tk::Interp interp;
  test_support::fail_on_background_errors(interp);
  app_gui::AppDeps deps;
  // The app gets a bare pointer; p is declared before it and so outlives it.
  deps.platform = p.get();
  deps.run_dir = runtime_->path();
  deps.icon = std::optional<fs::path>();
  std::vector<std::string> boxes;
  // Records each box instead of showing it, so no dialog can block the test waiting for a click.
  deps.message_box = [&](app_gui::BoxKind, const std::string& t, const std::string& m) {
    boxes.push_back(t + " | " + m);
  };
  app_gui::App app(interp, 0, std::move(deps));
  const std::string displays_box = app.display_panel().widgets().displays;
  const std::vector<std::string> listed =
      interp.list_items(interp.call({displays_box, "cget", "-values"}));
  ASSERT_EQ(listed.size(), 2U);
  EXPECT_NE(listed[0].find("HEADLESS-"), std::string::npos) << listed[0];
  const std::string before = interp.get_var(app_gui::DisplayPanel::kCurrentOutputVar);
  app.display_panel().apply_mode();    // what "应用" runs, on the mode shown
  app.display_panel().restore_mode();  // what "恢复" runs
  // Keeps the event loop running for half a second, so that a box or a text change that comes late
  // is still caught by the checks below.
  test_support::serve_for(interp, std::chrono::milliseconds(500));
  // boxes.front() is evaluated only when the check fails, that is, when there is a box to name.
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(interp.get_var(app_gui::DisplayPanel::kCurrentOutputVar), before);
  app.destroy();
}

TEST_F(WlrSessionTest, ApplyingAModeIsConfirmedByTheCompositor) {
  const auto p = platform();
  ASSERT_TRUE(p);
  const fs::path saved = runtime_->path() / "phoc.ini";
  const auto before = fs::last_write_time(saved);
  const Mode mode = enum_modes(*p, "HEADLESS-1").modes.at("1920x1080@60");
  EXPECT_EQ(apply_mode(*p, "HEADLESS-1", mode), std::pair(true, 0));
  EXPECT_NE(wlr_randr().find("1920x1080 px, 60.000000 Hz (current)"), std::string::npos);
  // The protocol applies for the session: the compositor's settings stay.
  EXPECT_EQ(fs::last_write_time(saved), before);
  // A mode the output does not list is refused before the compositor is asked.
  const Mode other{.width = 1024, .height = 768, .hz = 60, .refresh_mhz = 60000, .native = {}};
  EXPECT_EQ(apply_mode(*p, "HEADLESS-1", other).second, switch_code::kNoSuchMode);
}

TEST_F(WlrSessionTest, AnotherProgramsChangeIsTold) {
  const auto p = platform();
  ASSERT_TRUE(p);
  const int fd = p->change_fd();
  ASSERT_GE(fd, 0);
  // Drains what connecting has already queued, so that the wait below can only end on wlr-randr's
  // change.
  while (p->take_changes()) {
  }
  wlr_randr("--output HEADLESS-1 --custom-mode 1600x900@60Hz");
  EXPECT_TRUE(test_support::wait_for([&] { return p->take_changes(); }));
  // Compares the first eight characters, "1600x900", and leaves the refresh rate out.
  EXPECT_EQ(get_displays(*p).at(0).cur_mode.substr(0, 8), "1600x900");
  // Puts the shared session's mode back and waits until it is seen, so the next test does not
  // start in the middle of the change.
  wlr_randr("--output HEADLESS-1 --custom-mode 1920x1080@60Hz");
  EXPECT_TRUE(
      test_support::wait_for([&] { return get_displays(*p).at(0).cur_mode == "1920x1080@60"; }));
}

// A compositor that hangs costs one wait, not one per call, and is used
// again once it answers; one that goes away is told once, and its
// descriptor then stays quiet instead of waking its watcher for ever.
TEST_F(WlrSessionTest, AHungOrLostCompositorIsNeitherWaitedForAgainNorPolledForEver) {
  // Uses its own compositor, as it is stopped and then ended here, which the suite's shared one
  // must not be.
  const test_support::RuntimeDir runtime;
  ASSERT_TRUE(runtime.ok());
  ::chmod(runtime.path().c_str(), 0700);
  auto own = std::make_unique<test_support::PhocSession>(runtime.path(), 1, "[core]\n");
  ASSERT_FALSE(own->wayland_display().empty());
  auto wlr = connect_wlr_output_management(own->wayland_display());
  ASSERT_TRUE(wlr);
  ASSERT_EQ(wlr->outputs().size(), 1U);

  // A stopped process keeps its socket open but answers nothing, so this is a hang and not a lost
  // connection.
  own->signal("STOP");
  EXPECT_TRUE(wlr->outputs().empty());  // after one full wait
  EXPECT_TRUE(wlr->outputs().empty());  // after a short one
  own->signal("CONT");
  // The same connection object recovers; nothing reconnects it here.
  EXPECT_TRUE(test_support::wait_for([&] { return wlr->outputs().size() == 1U; }));

  const int fd = wlr->change_fd();
  // Drains older changes, so the next one told can only be the loss of the connection.
  while (wlr->take_changes()) {
  }
  own.reset();  // phoc ends
  EXPECT_TRUE(test_support::wait_for([&] { return wlr->take_changes(); }));
  EXPECT_FALSE(wlr->take_changes());
  // poll also reports hang-ups, errors and closed descriptors without being asked. A return of 0
  // with no timeout therefore rules those out as well as readable data, any of which would wake a
  // watcher in a loop.
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "the lost connection's descriptor is quiet";
  EXPECT_TRUE(wlr->outputs().empty());
}

TEST_F(WlrSessionTest, PatternWindowsCoverEachOutputExactlyAtItsScale) {
  const auto p = platform();
  ASSERT_TRUE(p);
  // XWayland's own view of the outputs: the scale-2 one takes half its
  // mode's size in the layout.
  const std::string xrandr = test_support::shell_output("xrandr 2>&1");
  EXPECT_NE(xrandr.find("640x360+1920+0"), std::string::npos) << xrandr;
  struct Case {
    const char* output;
    const char* at;
    const char* size;
  };
  for (const Case& c :
       {Case{"HEADLESS-1", "0,0", "1920x1080"}, Case{"HEADLESS-2", "1920,0", "640x360"}}) {
    SCOPED_TRACE(c.output);
    std::optional<Rect> rect;
    for (const DisplayRecord& d : get_displays(*p))
      if (d.device == c.output) rect = d.rect;
    ASSERT_TRUE(rect);
    tk::Interp interp;
    interp.call({"wm", "withdraw", "."});
    patterns::PatternWindows windows(interp);
    const std::string w = windows.show_pattern(
        ".", patterns::Box{rect->x, rect->y, rect->width, rect->height}, "Red");
    ASSERT_TRUE(test_support::serve_until(interp, [&] {
      return interp.try_call({"winfo", "viewable", w}).value_or("0") == "1";
    }));
    interp.call({"update"});
    EXPECT_EQ(interp.call({"winfo", "rootx", w}) + "," + interp.call({"winfo", "rooty", w}), c.at);
    EXPECT_EQ(interp.call({"winfo", "width", w}) + "x" + interp.call({"winfo", "height", w}),
              c.size);
    windows.close_all();
  }
}

// What `vextrel --dump` and `--edid-fields` print of phoc's outputs, byte for
// byte.
TEST_F(WlrSessionTest, ConsoleDumpMatchesGoldenText) {
  const auto p = platform();
  ASSERT_TRUE(p);
  for (const auto& [mode, golden] : {std::pair{"--dump", "display/phoc.dump.txt"},
                                     std::pair{"--edid-fields", "display/phoc.fields.txt"}}) {
    SCOPED_TRACE(golden);
    std::ostringstream out, err;
    EXPECT_EQ(entry::vextrel_main({mode}, entry::Environment{*p, out, err}), 0);
    EXPECT_EQ(err.str(), "显示来源: Wayland: wlr-output-management\n");
    test_support::expect_golden(out.str(), golden);
  }
}

}  // namespace
}  // namespace display

#include "tests/display/seam_contract.h"

namespace display {
namespace {

// The display platform's contract over phoc, whose headless outputs show
// one mode each and cannot be turned off (phoc refuses the configuration),
// so the guard has nothing to put back here. wlr-randr's changes are told.
TEST_F(WlrSessionTest, TheDisplayContractHolds) {
  const auto p = platform();
  ASSERT_TRUE(p);
  const auto rects = [&] {
    std::map<std::string, std::optional<Rect>> by_device;
    for (const DisplayRecord& d : get_displays(*p))
      by_device[d.device] = d.rect;
    return by_device;
  };
  const auto before = rects();
  seam_contract::ContractTarget target("phoc", *p);
  target.change_from_outside = [&](const std::string& device) {
    wlr_randr("--output " + device + " --custom-mode 1600x900@60Hz");
    wlr_randr("--output " + device + " --custom-mode 1920x1080@60Hz");
    return wlr_randr().find("1920x1080 px, 60.000000 Hz (current)") != std::string::npos;
  };
  EXPECT_EQ(
      seam_contract::run_contract(target),
      (std::set<std::string>{"switch-and-restore", "twins", "guard-board-off", "blocked-session"}));
  EXPECT_TRUE(test_support::wait_for([&] { return rects() == before; }));
}

}  // namespace
}  // namespace display
