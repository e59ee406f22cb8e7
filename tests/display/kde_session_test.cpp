// A KDE Plasma session for real: a headless KWin with two virtual outputs
// announces them over kde-output-device-v2, and the program lists them,
// switches them and puts the board's display back through
// kde-output-management-v2. kscreen-doctor, Plasma's own tool, checks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "tests/edid/edid_builder.h"
#include "tests/support/golden.h"
#include "tests/support/kwin_session.h"
#include "tests/support/runtime_dir.h"
#include "tests/support/shell_output.h"
#include "tests/support/wait_for.h"
#include "vextrel/display/display_win.h"
#include "vextrel/display/kde_output_management.h"
#include "vextrel/display/platform_compositor.h"
#include "vextrel/entry/hdmi_gui.h"

namespace display {
namespace {

namespace fs = std::filesystem;

// kscreen-doctor, without its colours; absent when it is not installed.
std::string kscreen_doctor(const std::string& args) {
  // Error output is dropped, so a missing tool gives an empty string; have_doctor() relies on
  // that.
  const std::string out =
      test_support::shell_output("QT_QPA_PLATFORM=wayland kscreen-doctor " + args + " 2>/dev/null");
  // Removes sequences such as ESC[01;32m, which would otherwise sit between the words that the
  // tests look for, as in " enabled ".
  return std::regex_replace(out, std::regex("\x1b\\[[0-9;]*m"), "");
}

// What kscreen-doctor -o says of one output: "enabled ... Geometry: x,y WxH".
std::string doctor_line(const std::string& output) {
  std::istringstream lines(kscreen_doctor("-o"));
  // The name is matched with a space on both sides, so "Virtual-1" would not match a line about
  // "Virtual-10".
  for (std::string line; std::getline(lines, line);)
    if (line.find(" " + output + " ") != std::string::npos) return line;
  return "";
}

// Every file below `dir` with its contents: what the session saved.
std::map<std::string, std::string> files_below(const fs::path& dir) {
  std::map<std::string, std::string> files;
  // With an error code the iterator does not throw for a directory that does not exist; the map is
  // then empty. Comparing two maps shows files added, removed or altered.
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    files[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// One KWin serves the whole suite, while the sysfs tree is made anew for each test. A test that
// scales or disables an output therefore has to leave it as it was, or the tests after it start
// from another layout.
class KdeSessionTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime_ = new test_support::RuntimeDir();
    ::chmod(runtime_->path().c_str(), 0700);
    // Starts KWin after its runtime directory exists with mode 0700. The name of its socket then
    // goes into the environment, where child processes such as kscreen-doctor and the display
    // probe find it.
    session_ = new test_support::KwinSession(runtime_->path(), 2, 1920, 1080);
    if (!session_->wayland_display().empty())
      ::setenv("WAYLAND_DISPLAY", session_->wayland_display().c_str(), 1);
  }
  static void TearDownTestSuite() {
    // The session goes first, because it was started with the directory that runtime_ holds.
    delete session_;
    delete runtime_;
  }
  void SetUp() override {
    // A skip here leaves sysfs_ empty, which TearDown() checks before it removes anything.
    if (session_->wayland_display().empty()) GTEST_SKIP() << "KWin could not be started";
    // mkdtemp writes the final name over the X characters, so the string has to be writable and
    // sysfs_ is set only after the call.
    std::string pattern = (fs::temp_directory_path() / "vextrel-sysfs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    sysfs_ = pattern;
    // The board's display on Virtual-1, as the kernel would show it.
    const edid_test::ByteVec edid = edid_test::base_block();
    // Virtual-0 gets no entry, so an EDID from this tree can belong to Virtual-1 alone.
    fs::create_directories(sysfs_ / "class/drm/card0-Virtual-1");
    std::ofstream(sysfs_ / "class/drm/card0-Virtual-1/edid", std::ios::binary)
        .write(reinterpret_cast<const char*>(edid.data()),
               static_cast<std::streamsize>(edid.size()));
  }
  void TearDown() override {
    if (!sysfs_.empty()) fs::remove_all(sysfs_);
  }

  // Null when no connection to KWin's output management comes about; the tests assert on the
  // result before they use it.
  std::unique_ptr<DisplayPlatform> platform() {
    auto kde = connect_kde_output_management(session_->wayland_display());
    if (!kde) return nullptr;
    return make_compositor_platform(std::move(kde), sysfs_);
  }
  static bool have_doctor() { return !kscreen_doctor("-o").empty(); }

  static inline test_support::RuntimeDir* runtime_ = nullptr;
  static inline test_support::KwinSession* session_ = nullptr;
  fs::path sysfs_;
};

TEST_F(KdeSessionTest, OutputsAreListedWithTheirConnectorsModesAndEdids) {
  const auto p = platform();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->source(), DisplayPlatform::Source::kKde);
  const std::vector<DisplayRecord> displays = get_displays(*p);
  ASSERT_EQ(displays.size(), 2U);
  EXPECT_EQ(displays[0].device, "Virtual-0");
  EXPECT_EQ(displays[0].cur_mode, "1920x1080@60");
  EXPECT_EQ(displays[0].rect, (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(displays[1].device, "Virtual-1");
  EXPECT_EQ(displays[1].rect, (Rect{1920, 0, 1920, 1080}));
  EXPECT_EQ(displays[1].mon_name, "HDMI");  // from the fixture's EDID
  EXPECT_EQ(displays[1].edid, edid_test::base_block());
}

TEST_F(KdeSessionTest, DisplayProbeSaysItTalksToKwin) {
  // The bus address leads nowhere, so a desktop on the developer's own session bus cannot answer
  // in KWin's place.
  const std::string out =
      test_support::shell_output("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent " +
                                 std::string(VEXTREL_DISPLAY_PROBE) + " 2>&1");
  EXPECT_NE(out.find("display source: Wayland: KDE KWin (kde-output-management-v2)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("device [Virtual-1]"), std::string::npos) << out;
}

TEST_F(KdeSessionTest, ASwitchIsConfirmedByKscreenAndSavesNothing) {
  if (!have_doctor()) GTEST_SKIP() << "kscreen-doctor is not installed";
  const auto p = platform();
  ASSERT_TRUE(p);
  // Taken before the switch, to be compared with the same files after it.
  const auto saved = files_below(runtime_->path() / "home");
  // This is the mode that Virtual-0 already shows. at() throws when it is not listed, which fails
  // the test.
  const Mode mode = enum_modes(*p, "Virtual-0").modes.at("1920x1080@60");
  EXPECT_EQ(apply_mode(*p, "Virtual-0", mode), std::pair(true, 0));
  // The star after the mode is kscreen-doctor's mark for the current one.
  EXPECT_NE(doctor_line("Virtual-0").find("1920x1080@60*"), std::string::npos)
      << doctor_line("Virtual-0");
  EXPECT_EQ(files_below(runtime_->path() / "home"), saved);
}

TEST_F(KdeSessionTest, AScaledOutputTakesItsLogicalRectangle) {
  if (!have_doctor()) GTEST_SKIP() << "kscreen-doctor is not installed";
  const auto p = platform();
  ASSERT_TRUE(p);
  const int fd = p->change_fd();
  ASSERT_GE(fd, 0);
  // Empties what is already pending, so that the wait below can end only on a change that comes
  // later.
  while (p->take_changes()) {
  }
  kscreen_doctor("output.Virtual-1.scale.2");
  EXPECT_TRUE(test_support::wait_for([&] { return p->take_changes(); }));
  // At scale 2 the 1920x1080 mode covers 960x540 logical units; the left edge stays at 1920.
  EXPECT_EQ(get_displays(*p).at(1).rect, (Rect{1920, 0, 960, 540}));
  // Puts the scale back for the tests that share this KWin, and waits until the full rectangle is
  // seen again.
  kscreen_doctor("output.Virtual-1.scale.1");
  EXPECT_TRUE(test_support::wait_for([&] {
    return get_displays(*p).at(1).rect == Rect{1920, 0, 1920, 1080};
  }));
}

TEST_F(KdeSessionTest, TheGuardPutsTheBoardsDisplayBack) {
  if (!have_doctor()) GTEST_SKIP() << "kscreen-doctor is not installed";
  kscreen_doctor("output.Virtual-1.disable");
  // Without this check a disable that failed would let the guard pass with nothing to do.
  ASSERT_NE(doctor_line("Virtual-1").find("disabled"), std::string::npos);
  const auto p = platform();
  ASSERT_TRUE(p);
  // A disabled output is not among the displays, so only Virtual-0 is left until the guard has
  // run.
  EXPECT_EQ(get_displays(*p).size(), 1U);
  EXPECT_EQ(ensure_display_extend(*p), 0);
  const std::string line = doctor_line("Virtual-1");
  EXPECT_NE(line.find(" enabled "), std::string::npos) << line;
  // The output has to return to its old place, right of Virtual-0, and at its old size.
  EXPECT_NE(line.find("Geometry: 1920,0 1920x1080"), std::string::npos) << line;
}

// What `vextrel --dump` and `--edid-fields` print of KWin's outputs, byte for
// byte.
TEST_F(KdeSessionTest, ConsoleDumpMatchesGoldenText) {
  const auto p = platform();
  ASSERT_TRUE(p);
  for (const auto& [mode, golden] : {std::pair{"--dump", "display/kwin.dump.txt"},
                                     std::pair{"--edid-fields", "display/kwin.fields.txt"}}) {
    SCOPED_TRACE(golden);
    std::ostringstream out, err;
    EXPECT_EQ(entry::vextrel_main({mode}, entry::Environment{*p, out, err}), 0);
    // The source line goes to the error stream, which keeps the golden text to the dump itself.
    EXPECT_EQ(err.str(), "显示来源: Wayland: KDE KWin (kde-output-management-v2)\n");
    test_support::expect_golden(out.str(), golden);
  }
}

}  // namespace
}  // namespace display

#include "tests/display/seam_contract.h"

namespace display {
namespace {

// The display platform's contract over KWin: kscreen-doctor's changes are
// told, and the guard puts the board's display (the kernel's EDID of
// Virtual-1) back where it was.
TEST_F(KdeSessionTest, TheDisplayContractHolds) {
  ASSERT_TRUE(have_doctor()) << "kscreen-doctor is not installed";
  const auto p = platform();
  ASSERT_TRUE(p);
  seam_contract::ContractTarget target("KWin", *p);
  // Two changes that end at scale 1: there is something to be told, yet the layout is the same
  // afterwards.
  target.change_from_outside = [&](const std::string& device) {
    kscreen_doctor("output." + device + ".scale.2");
    kscreen_doctor("output." + device + ".scale.1");
    return doctor_line(device).find(" enabled ") != std::string::npos;
  };
  target.put_board_off_desktop = [&]() -> std::optional<std::string> {
    kscreen_doctor("output.Virtual-1.disable");
    // Reports a board off the desktop only when kscreen-doctor confirms it.
    if (doctor_line("Virtual-1").find("disabled") == std::string::npos) return std::nullopt;
    return "Virtual-1";
  };
  // The sets are compared whole, so one name more or one fewer fails the test.
  EXPECT_EQ(seam_contract::run_contract(target),
            (std::set<std::string>{"switch-and-restore", "twins", "blocked-session"}));
  EXPECT_NE(doctor_line("Virtual-1").find("Geometry: 1920,0 1920x1080"), std::string::npos)
      << doctor_line("Virtual-1");
}

}  // namespace
}  // namespace display
