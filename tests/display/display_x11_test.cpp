// The X11 display platform against a private Xvfb server and a fixture tree
// of the kernel's DRM connectors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>

#include "tests/support/golden.h"
#include "tests/support/shell_output.h"
#include "tests/support/x11_modes.h"
#include "tests/support/xvfb_server.h"
#include "vextrel/display/display_win.h"
#include "vextrel/display/platform_x11.h"
#include "vextrel/display/switch_codes.h"
#include "vextrel/entry/hdmi_gui.h"

namespace display {
// Modes in failure messages as a reader compares them.
void PrintTo(const Mode& m, std::ostream* out) {
  *out << m.width << "x" << m.height << "@" << m.hz << " (" << m.refresh_mhz << " mHz, id";
  for (const std::uint8_t b : m.native)
    *out << " " << static_cast<int>(b);
  *out << ")";
}
}  // namespace display

namespace {

namespace fs = std::filesystem;
using namespace display;
using testing::Contains;

const fs::path kEdidFile = fs::path(VEXTREL_FIXTURES) / "edid" / "acer-ACR0025-2CB249CB6475.bin";

// A file that cannot be opened gives an empty vector, not an error, so a wrong fixture path shows
// up only in the expectations that use the bytes.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class X11PlatformTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new test_support::XvfbServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (server_->display().empty()) GTEST_SKIP() << "Xvfb could not be started";
    sysfs_ = fs::temp_directory_path() / ("vextrel-sysfs-" + std::to_string(::getpid()));
    fs::create_directories(sysfs_ / "class" / "drm");
    shown_before_ = platform()->current_mode("screen");
  }
  // The server is the suite's: each test leaves it as it found it.
  void TearDown() override {
    if (server_->display().empty()) return;
    const auto p = platform();
    if (shown_before_ && p->current_mode("screen") != shown_before_) {
      EXPECT_EQ(p->switch_mode("screen", *shown_before_), switch_code::kDone);
    }
    for (const std::string& name : added_modes_)
      test_support::remove_output_mode(server_->display(), name);
    if (edid_property_set_) {
      EXPECT_TRUE(test_support::remove_output_edid(server_->display()));
    }
    fs::remove_all(sysfs_);
  }

  // Puts an EDID file where the kernel would expose it for a connector.
  void add_connector(const std::string& name, const std::vector<std::uint8_t>& edid) {
    const fs::path dir = sysfs_ / "class" / "drm" / ("card0-" + name);
    fs::create_directories(dir);
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before any platform reads it.
    std::ofstream(dir / "edid", std::ios::binary)
        .write(reinterpret_cast<const char*>(edid.data()),
               static_cast<std::streamsize>(edid.size()));
  }

  // Gives the output a mode of this timing under `name`, for this test only.
  bool add_mode(const std::string& name, unsigned width, unsigned height, unsigned long dot_clock,
                unsigned htotal, unsigned vtotal, unsigned long flags = 0) {
    added_modes_.push_back(name);
    return test_support::add_output_mode(server_->display(), width, height, dot_clock, htotal,
                                         vtotal, name, flags);
  }

  bool set_edid_property(const std::vector<std::uint8_t>& edid) {
    edid_property_set_ = true;
    return test_support::set_output_edid(server_->display(), edid);
  }

  std::unique_ptr<DisplayPlatform> platform() {
    return make_x11_platform(server_->display(), sysfs_.string());
  }

  static test_support::XvfbServer* server_;
  fs::path sysfs_;
  std::optional<Mode> shown_before_;
  std::vector<std::string> added_modes_;
  bool edid_property_set_ = false;
};
test_support::XvfbServer* X11PlatformTest::server_ = nullptr;

TEST_F(X11PlatformTest, OutputWithoutEdidListsWithEdidAbsent) {
  const auto p = platform();
  const auto displays = get_displays(*p);
  ASSERT_EQ(displays.size(), 1U);
  EXPECT_EQ(displays[0].device, "screen");
  EXPECT_FALSE(displays[0].adapter.empty());
  EXPECT_EQ(displays[0].mon_name, "通用即插即用监视器");
  EXPECT_EQ(displays[0].edid, std::nullopt);
  EXPECT_EQ(displays[0].cur_mode, "1920x1080@0");
  EXPECT_EQ(displays[0].rect, (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(ensure_display_extend(*p), -1);
  const std::string kernel_place = (sysfs_ / "class" / "drm" / "card*-screen" / "edid").string();
  EXPECT_EQ(p->identity_lines("screen"),
            std::vector<std::string>{"edid source: none (looked in RandR output property EDID, " +
                                     kernel_place + ")"});
  // A plain X server: modes can be switched.
  EXPECT_EQ(p->source(), DisplayPlatform::Source::kX11);
  EXPECT_EQ(p->switch_blocker(), std::nullopt);
}

TEST_F(X11PlatformTest, ConnectorEdidNamesTheMonitor) {
  const auto edid = read_bytes(kEdidFile);
  add_connector("screen", edid);
  add_connector("HDMI-A-1", {0x01, 0x02});  // another connector, not this output
  const auto p = platform();
  const auto displays = get_displays(*p);
  ASSERT_EQ(displays.size(), 1U);
  EXPECT_EQ(displays[0].mon_name, "Acer V193W");
  EXPECT_EQ(displays[0].edid, edid);

  const fs::path read = sysfs_ / "class" / "drm" / "card0-screen" / "edid";
  EXPECT_EQ(p->identity_lines("screen"),
            std::vector<std::string>{"edid source: kernel (" + read.string() + ")"});
  EXPECT_TRUE(p->identity_lines("HDMI-9").empty());
}

// A display driver puts the monitor's EDID on the output itself; that one
// counts before the kernel's copy, and an empty property is none at all.
TEST_F(X11PlatformTest, TheServersEdidPropertyComesBeforeTheKernels) {
  const auto acer = read_bytes(kEdidFile);
  const auto dell =
      read_bytes(fs::path(VEXTREL_FIXTURES) / "edid" / "dell-DEL4284-5044E717F8EB.bin");
  add_connector("screen", acer);
  const std::string from_server = "edid source: X server (RandR output property EDID)";
  const std::string from_kernel =
      "edid source: kernel (" + (sysfs_ / "class" / "drm" / "card0-screen" / "edid").string() + ")";
  struct Case {
    const char* what;
    std::vector<std::uint8_t> property;
    std::vector<std::uint8_t> edid;
    std::string monitor;
    std::string source;
  };
  const Case cases[] = {
      {"a monitor's EDID", dell, dell, "DELL G3223Q", from_server},
      {"three bytes of nothing",
       {0x00, 0xff, 0x7f},
       {0x00, 0xff, 0x7f},
       "通用即插即用监视器",
       from_server},
      {"an empty property", {}, acer, "Acer V193W", from_kernel},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(set_edid_property(c.property)) << c.what;
    const auto p = platform();
    const auto displays = get_displays(*p);
    ASSERT_EQ(displays.size(), 1U) << c.what;
    EXPECT_EQ(displays[0].edid, c.edid) << c.what;
    EXPECT_EQ(displays[0].mon_name, c.monitor) << c.what;
    EXPECT_EQ(p->identity_lines("screen"), std::vector<std::string>{c.source}) << c.what;
  }
}

TEST_F(X11PlatformTest, ModesListAndSwitch) {
  ASSERT_TRUE(add_mode("1280x720_test", 1280, 720, 74250000, 1650, 750));
  const auto p = platform();
  ModeList list = enum_modes(*p, "screen");
  EXPECT_THAT(list.keys, Contains("1280x720@60"));
  EXPECT_THAT(list.keys, Contains("1920x1080@0"));
  EXPECT_EQ(list.modes.at("1280x720@60").bits_per_pixel, 32U);

  const std::optional<Mode> saved = p->current_mode("screen");
  ASSERT_TRUE(saved);
  const auto [ok, code] = apply_mode(*p, "screen", list.modes.at("1280x720@60"));
  EXPECT_TRUE(ok) << code;
  EXPECT_EQ(get_displays(*p)[0].cur_mode, "1280x720@60");
  EXPECT_EQ(apply_mode(*p, "screen", *saved), std::make_pair(true, 0));
  EXPECT_EQ(get_displays(*p)[0].cur_mode, "1920x1080@0");

  Mode unknown = *saved;
  unknown.width = 1234;
  unknown.native.clear();
  EXPECT_EQ(apply_mode(*p, "screen", unknown), std::make_pair(false, switch_code::kNoSuchMode));
  EXPECT_EQ(apply_mode(*p, "HDMI-9", unknown), std::make_pair(false, switch_code::kNoSuchOutput));
}

// 60.00 and 60.04 Hz share the key 1280x720@60. The list keeps the first in
// RandR order; a switch sets exactly the mode handed over, and a restore
// returns to exactly the twin that was shown, never its sibling.
TEST_F(X11PlatformTest, ModesSharingAKeySwitchToExactlyTheOneHandedOver) {
  ASSERT_TRUE(add_mode("1280x720_60.00", 1280, 720, 74250000, 1650, 750));
  ASSERT_TRUE(add_mode("1280x720_60.04", 1280, 720, 74300000, 1650, 750));
  const auto p = platform();
  std::vector<Mode> twins;
  for (const Mode& m : p->modes("screen"))
    if (m.width == 1280 && m.height == 720) twins.push_back(m);
  ASSERT_EQ(twins.size(), 2U);
  EXPECT_EQ(twins[0].refresh_mhz, 60000U);
  EXPECT_EQ(twins[1].refresh_mhz, 60040U);
  EXPECT_EQ(mode_key(twins[0]), "1280x720@60");
  EXPECT_EQ(mode_key(twins[1]), "1280x720@60");
  ASSERT_NE(twins[0].native, twins[1].native);
  const std::optional<Mode> original = p->current_mode("screen");
  ASSERT_TRUE(original);

  const ModeList list = enum_modes(*p, "screen");
  ASSERT_EQ(list.modes.at("1280x720@60"), twins[0]);
  EXPECT_EQ(apply_mode(*p, "screen", list.modes.at("1280x720@60")), std::make_pair(true, 0));
  std::optional<Mode> shown = p->current_mode("screen");
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->native, twins[0].native);
  EXPECT_EQ(shown->refresh_mhz, 60000U);

  ASSERT_EQ(apply_mode(*p, "screen", twins[1]), std::make_pair(true, 0));
  const std::optional<Mode> saved = p->current_mode("screen");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->native, twins[1].native);
  ASSERT_EQ(apply_mode(*p, "screen", *original), std::make_pair(true, 0));
  EXPECT_EQ(get_displays(*p)[0].cur_mode, "1920x1080@0");
  EXPECT_EQ(apply_mode(*p, "screen", *saved), std::make_pair(true, 0));
  shown = p->current_mode("screen");
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->native, twins[1].native);
  EXPECT_EQ(shown->refresh_mhz, 60040U);
  EXPECT_EQ(get_displays(*p)[0].cur_mode, "1280x720@60");
}

// A mode names its X mode by ID; one the output does not have now (from
// another platform, made up, or removed with its monitor since it was
// listed) is refused, not replaced by one of the same size.
TEST_F(X11PlatformTest, AModeTheOutputDoesNotHaveNowIsRefusedAndNothingChanges) {
  ASSERT_TRUE(add_mode("1024x768_gone", 1024, 768, 65000000, 1344, 806));
  const auto p = platform();
  std::optional<Mode> gone;
  for (const Mode& m : p->modes("screen"))
    if (m.width == 1024 && m.height == 768) gone = m;
  ASSERT_TRUE(gone);
  ASSERT_TRUE(test_support::remove_output_mode(server_->display(), "1024x768_gone"));
  // Another mode of the same size and rate that the output does have.
  ASSERT_TRUE(add_mode("1024x768_kept", 1024, 768, 65000000, 1344, 806));
  const std::optional<Mode> shown = p->current_mode("screen");
  ASSERT_TRUE(shown);

  struct Case {
    const char* what;
    std::vector<std::uint8_t> native;
  };
  const Case cases[] = {
      {"no ID", {}},
      {"too short for an ID", {0x01, 0x02, 0x03}},
      {"a Windows display-mode record", std::vector<std::uint8_t>(220, 0x00)},
      {"the ID of no mode", {0x00, 0x00, 0x00, 0x00}},
      {"an ID the server never gave", {0xff, 0xff, 0xff, 0xff}},
      {"a mode destroyed since it was listed", gone->native},
  };
  for (const Case& c : cases) {
    Mode m = *gone;
    m.native = c.native;
    EXPECT_EQ(p->switch_mode("screen", m), switch_code::kNoSuchMode) << c.what;
    EXPECT_EQ(p->current_mode("screen"), shown) << c.what;
  }
}

// Timings no monitor has, as a server may still report them: the rates
// stay within what a mode carries and the list is read without fault.
TEST_F(X11PlatformTest, ModesOfHostileTimingsAreListedWithinBounds) {
  constexpr unsigned long kInterlace = 0x10;
  constexpr unsigned long kDoubleScan = 0x20;
  ASSERT_TRUE(add_mode("hostile_fast", 16, 16, 4294967295UL, 1, 1, kInterlace));
  ASSERT_TRUE(add_mode("hostile_no_totals", 24, 24, 74250000, 0, 0));
  ASSERT_TRUE(add_mode("hostile_slow", 32, 32, 1, 65535, 65535, kDoubleScan));
  const auto p = platform();
  std::map<std::uint32_t, Mode> by_width;
  for (const Mode& m : p->modes("screen"))
    by_width[m.width] = m;
  ASSERT_EQ(by_width.count(16) + by_width.count(24) + by_width.count(32), 3U);
  EXPECT_EQ(by_width[16].hz, 4000000000U);
  EXPECT_TRUE(by_width[16].interlaced);
  EXPECT_EQ(by_width[24].hz, 0U);
  EXPECT_EQ(by_width[24].refresh_mhz, 0U);
  EXPECT_EQ(by_width[32].hz, 0U);
  EXPECT_THAT(enum_modes(*p, "screen").keys, Contains("16x16@4000000000"));
}

TEST_F(X11PlatformTest, AReachedServerIsNotUnreachable) {
  EXPECT_EQ(platform()->unreachable(), std::nullopt);
}

TEST(X11PlatformWithoutServer, NoDisplayNamedAtAll) {
  const char* display = std::getenv("DISPLAY");
  const std::string kept = display ? display : "";
  ::unsetenv("DISPLAY");
  const auto p = make_x11_platform("", "/nonexistent");
  if (display) ::setenv("DISPLAY", kept.c_str(), 1);
  EXPECT_TRUE(get_displays(*p).empty());
  EXPECT_EQ(p->unreachable(),
            (DisplayPlatform::Unreachable{DisplayPlatform::Unreachable::Why::kNotNamed, ""}));
}

TEST_F(X11PlatformTest, ExtendWithNothingOffTheDesktopSucceeds) {
  const auto p = platform();
  EXPECT_TRUE(p->monitors_off_desktop().empty());
  EXPECT_EQ(p->extend_desktop(), 0);
}

TEST(X11PlatformWithoutServer, ReportsNoAdapters) {
  const auto p = make_x11_platform(":9999", "/nonexistent");
  EXPECT_TRUE(get_displays(*p).empty());
  EXPECT_EQ(p->unreachable(),
            (DisplayPlatform::Unreachable{DisplayPlatform::Unreachable::Why::kNoAnswer, ":9999"}));
  EXPECT_EQ(ensure_display_extend(*p), -1);
  EXPECT_TRUE(enum_modes(*p, "screen").keys.empty());
  EXPECT_EQ(p->switch_mode("screen", Mode{.width = 1920, .height = 1080, .hz = 60, .native = {}}),
            switch_code::kFailed);
}

// What `vextrel --dump` and `--edid-fields` print of this X display, byte for
// byte: its one output with the kernel's EDID of a known monitor, and
// without any EDID.
TEST_F(X11PlatformTest, ConsoleDumpMatchesGoldenText) {
  const struct {
    const char* golden;
    const char* mode;
    bool edid;
  } cases[] = {
      {"display/x11-acer.dump.txt", "--dump", true},
      {"display/x11-acer.fields.txt", "--edid-fields", true},
      // Without an EDID there is no field table: the same two lines.
      {"display/x11-no-edid.dump.txt", "--dump", false},
      {"display/x11-no-edid.dump.txt", "--edid-fields", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    fs::remove_all(sysfs_ / "class" / "drm" / "card0-screen");
    if (c.edid) add_connector("screen", read_bytes(kEdidFile));
    const auto p = platform();
    std::ostringstream out, err;
    EXPECT_EQ(entry::vextrel_main({c.mode}, entry::Environment{*p, out, err}), 0);
    EXPECT_EQ(err.str(), "显示来源: X11 (RandR)\n");
    test_support::expect_golden(out.str(), c.golden);
  }
}

#ifdef VEXTREL_DISPLAY_PROBE
// display-probe on an X display of its own (no mode added by another test),
// the kernel's EDID given through a private /sys (umockdev's preload), with
// and without an EDID for the output: every line, where the EDID was found
// among them.
TEST(DisplayProbeOnX11, MatchesGoldenText) {
  test_support::XvfbServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb could not be started";
  std::string bed = (fs::temp_directory_path() / "vextrel-umockdev-XXXXXX").string();
  ASSERT_NE(::mkdtemp(bed.data()), nullptr);
  const fs::path drm = fs::path(bed) / "sys" / "class" / "drm";
  for (const auto& [golden, edid] : {std::pair{"display/x11-acer.probe.txt", true},
                                     std::pair{"display/x11-no-edid.probe.txt", false}}) {
    SCOPED_TRACE(golden);
    fs::remove_all(drm);
    fs::create_directories(drm / "card0-screen");
    if (edid) fs::copy_file(kEdidFile, drm / "card0-screen" / "edid");
    const std::string out = test_support::shell_output(
        "env -u WAYLAND_DISPLAY DISPLAY=" + server.display() + " UMOCKDEV_DIR=" + bed + " bash " +
        VEXTREL_SOURCE_DIR + "/tests/support/under_umockdev.sh " + VEXTREL_DISPLAY_PROBE +
        " 2>&1; echo \"exit $?\"");
    if (!out.ends_with("\nexit 0\n")) {
      ADD_FAILURE() << out;
      continue;
    }
    test_support::expect_golden(out.substr(0, out.size() - std::string("exit 0\n").size()), golden);
  }
  fs::remove_all(bed);
}
#endif

}  // namespace
