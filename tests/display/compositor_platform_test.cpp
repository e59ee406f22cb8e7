// The display calls over a Wayland compositor's outputs, with a compositor
// double that records what it is asked and a fixture sysfs tree holding the
// kernel's EDIDs.
#include "vextrel/display/platform_compositor.h"
#include "vextrel/display/switch_codes.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "tests/edid/edid_builder.h"
#include "tests/support/golden.h"
#include "vextrel/display/display_win.h"
#include "vextrel/entry/hdmi_gui.h"

namespace display {
namespace {

namespace fs = std::filesystem;

struct Asked {
  std::vector<std::pair<std::string, OutputMode>> modes;
  std::vector<std::string> enabled;  // "connector WxH@mHz at x,y"
};

class CompositorDouble final : public Compositor {
 public:
  CompositorDouble(std::vector<CompositorOutput>& outputs, Asked& asked, bool refuse,
                   DisplayPlatform::Source source)
      : outputs_(outputs), asked_(asked), refuse_(refuse), source_(source) {}
  DisplayPlatform::Source source() const override { return source_; }
  std::vector<CompositorOutput> outputs() override { return outputs_; }
  // As wlroots and KWin do, the mode is found by comparing whole records; a
  // switch that is done shows it afterwards.
  bool set_mode(const std::string& connector, const OutputMode& mode) override {
    asked_.modes.emplace_back(connector, mode);
    if (refuse_) return false;
    for (CompositorOutput& o : outputs_) {
      if (o.connector != connector) continue;
      const auto it = std::find(o.modes.begin(), o.modes.end(), mode);
      if (it == o.modes.end()) return false;
      o.current = static_cast<std::size_t>(it - o.modes.begin());
    }
    return true;
  }
  bool enable(const std::string& connector, const OutputMode& mode, std::int32_t x,
              std::int32_t y) override {
    asked_.enabled.push_back(connector + " " + std::to_string(mode.width) + "x" +
                             std::to_string(mode.height) + "@" + std::to_string(mode.refresh_mhz) +
                             " at " + std::to_string(x) + "," + std::to_string(y));
    return !refuse_;
  }

 private:
  std::vector<CompositorOutput>& outputs_;
  Asked& asked_;
  bool refuse_;
  DisplayPlatform::Source source_;
};

constexpr OutputMode k1080p60{1920, 1080, 60000, false, true};
constexpr OutputMode k1080p5994{1920, 1080, 59940, false, false};
constexpr OutputMode k1080p5995{1920, 1080, 59950, false, false};
constexpr OutputMode k720p60{1280, 720, 60000, false, false};
constexpr OutputMode kAnySize{0, 0, 0, false, false};

// An output as a compositor reports it; what a case needs besides is set on it.
CompositorOutput output(const char* connector, bool enabled, std::vector<OutputMode> modes,
                        std::optional<std::size_t> current) {
  CompositorOutput o;
  o.connector = connector;
  o.enabled = enabled;
  o.modes = std::move(modes);
  o.current = current;
  return o;
}

class CompositorPlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vextrel-sysfs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    sysfs_ = pattern;
    // The desktop: a monitor in 1080p at scale 1, the board's display kept
    // off it, and a 4K panel at scale 2 above the first.
    CompositorOutput monitor =
        output("DP-1", true, {k1080p60, k1080p5994, k1080p5995, k720p60, kAnySize}, 2);
    monitor.make = "Dell Inc.";
    monitor.model = "U2720Q";
    monitor.logical_width = 1920;
    monitor.logical_height = 1080;
    const CompositorOutput board = output("HDMI-A-1", false, {k720p60, k1080p60}, std::nullopt);
    // The panel's EDID comes from the compositor (KWin passes it on).
    CompositorOutput panel = output("eDP-1", true, {{3840, 2160, 60000, false, true}}, 0);
    panel.make = "BOE";
    panel.model = "0x0BCA";
    panel.y = -1080;
    panel.logical_width = 1920;
    panel.logical_height = 1080;
    panel.scale = 2.0;
    panel.edid = edid_test::base_block();
    outputs_ = {monitor, board, panel};
    add_connector("card1-HDMI-A-1", edid_test::base_block());
    add_connector("card1-DP-1", {});  // a connector the kernel found nothing on
  }
  void TearDown() override { fs::remove_all(sysfs_); }

  void add_connector(const std::string& name, const edid_test::ByteVec& edid) {
    fs::create_directories(sysfs_ / "class" / "drm" / name);
    std::ofstream(sysfs_ / "class" / "drm" / name / "edid", std::ios::binary)
        .write(reinterpret_cast<const char*>(edid.data()),
               static_cast<std::streamsize>(edid.size()));
  }

  std::unique_ptr<DisplayPlatform> platform(
      bool refuse = false, DisplayPlatform::Source source = DisplayPlatform::Source::kWlroots) {
    return make_compositor_platform(
        std::make_unique<CompositorDouble>(outputs_, asked_, refuse, source), sysfs_);
  }

  std::string drm(const std::string& entry) const {
    return (sysfs_ / "class" / "drm" / entry / "edid").string();
  }

  fs::path sysfs_;
  std::vector<CompositorOutput> outputs_;
  Asked asked_;
};

TEST_F(CompositorPlatformTest, OutputsAreListedAsTheDesktopShowsThem) {
  const auto p = platform();
  const std::vector<DisplayRecord> displays = get_displays(*p);
  ASSERT_EQ(displays.size(), 2U);  // the board's display is off the desktop
  EXPECT_EQ(displays[0].device, "DP-1");
  EXPECT_EQ(displays[0].mon_name, "Dell Inc. U2720Q");  // no EDID: the compositor's names
  EXPECT_EQ(displays[0].edid, std::nullopt);
  EXPECT_EQ(displays[0].cur_mode, "1920x1080@59");
  EXPECT_EQ(displays[0].rect, (Rect{0, 0, 1920, 1080}));
  // A scaled output: the mode's pixels, and the smaller rectangle that
  // windows of the session are placed in.
  EXPECT_EQ(displays[1].device, "eDP-1");
  EXPECT_EQ(displays[1].cur_mode, "3840x2160@60");
  EXPECT_EQ(displays[1].rect, (Rect{0, -1080, 1920, 1080}));
  EXPECT_EQ(displays[1].edid, edid_test::base_block());
  EXPECT_EQ(displays[1].mon_name, "HDMI");
  EXPECT_EQ(source_text(p->source()), "Wayland: wlr-output-management");

  // Modes without a size (an output that takes any size) are not offered;
  // 59.94 and 59.95 Hz are one entry, as Windows lists them.
  const ModeList modes = enum_modes(*p, "DP-1");
  EXPECT_EQ(modes.keys, (std::vector<std::string>{"1920x1080@60", "1920x1080@59", "1280x720@60"}));
  // The key keeps the first of them, to the millihertz.
  EXPECT_EQ(modes.modes.at("1920x1080@59").refresh_mhz, 59940U);

  // The compositor's scale, which the rectangle above is divided by.
  const std::vector<Output> outputs = p->outputs();
  ASSERT_EQ(outputs.size(), 2U);
  EXPECT_EQ(outputs[0].scale, 1.0);
  EXPECT_EQ(outputs[1].scale, 2.0);
  EXPECT_EQ(outputs[0].adapter, "Wayland: wlr-output-management");
}

// Modes are the compositor's, in its order and at its precision; the timing
// names them, so nothing else is carried.
TEST_F(CompositorPlatformTest, ModesKeepTheCompositorsRates) {
  const auto p = platform();
  std::vector<std::uint64_t> rates;
  for (const Mode& m : p->modes("DP-1")) {
    rates.push_back(m.refresh_mhz);
    EXPECT_TRUE(m.native.empty());
    EXPECT_EQ(m.bits_per_pixel, 32U);
  }
  EXPECT_EQ(rates, (std::vector<std::uint64_t>{60000, 59940, 59950, 60000}));
  EXPECT_TRUE(p->modes("DP-9").empty());
  // An output off the desktop still has modes; it has no current one.
  EXPECT_EQ(p->modes("HDMI-A-1").size(), 2U);
  EXPECT_EQ(p->current_mode("HDMI-A-1"), std::nullopt);
  EXPECT_EQ(p->current_mode("DP-9"), std::nullopt);

  const std::optional<Mode> shown = p->current_mode("DP-1");
  ASSERT_TRUE(shown);
  EXPECT_EQ(mode_key(*shown), "1920x1080@59");
  EXPECT_EQ(shown->refresh_mhz, 59950U);
  EXPECT_EQ(p->outputs()[0].current, shown);
  // The preferred flag is passed on.
  EXPECT_TRUE(p->modes("DP-1")[0].preferred);
  EXPECT_FALSE(shown->preferred);
}

TEST_F(CompositorPlatformTest, TheKernelsEdidNamesTheMonitor) {
  outputs_[1].enabled = true;
  outputs_[1].current = 0;
  outputs_[1].x = 1920;
  outputs_[1].logical_width = 1280;
  outputs_[1].logical_height = 720;
  const auto p = platform();
  const std::vector<DisplayRecord> displays = get_displays(*p);
  ASSERT_EQ(displays.size(), 3U);
  EXPECT_EQ(displays[1].device, "HDMI-A-1");
  EXPECT_EQ(displays[1].mon_name, "HDMI");
  EXPECT_EQ(displays[1].edid, edid_test::base_block());
}

// GNOME's Mutter (like X's modesetting driver) says HDMI-1 where the kernel
// says HDMI-A-1.
TEST_F(CompositorPlatformTest, AnHdmiOutputNamedWithoutItsTypeLetterFindsItsEdid) {
  outputs_[1].connector = "HDMI-1";
  outputs_[1].enabled = true;
  outputs_[1].current = 0;
  const auto p = platform();
  const std::vector<DisplayRecord> displays = get_displays(*p);
  ASSERT_EQ(displays.size(), 3U);
  EXPECT_EQ(displays[1].device, "HDMI-1");
  EXPECT_EQ(displays[1].edid, edid_test::base_block());
}

Mode made_up(std::uint32_t width, std::uint32_t height, std::uint64_t refresh_mhz,
             bool interlaced = false) {
  return Mode{.width = width,
              .height = height,
              .hz = static_cast<std::uint32_t>(refresh_mhz / 1000),
              .refresh_mhz = refresh_mhz,
              .interlaced = interlaced,
              .native = {}};
}

TEST_F(CompositorPlatformTest, ModeSwitchesAskTheCompositorAndReportItsAnswer) {
  // The modes as the display logic is handed them.
  const auto lister = platform();
  const ModeList dp1 = enum_modes(*lister, "DP-1");
  const std::optional<Mode> dp1_shown = lister->current_mode("DP-1");
  const std::vector<Mode> panel = lister->modes("eDP-1");
  const std::vector<Mode> board = lister->modes("HDMI-A-1");
  ASSERT_TRUE(dp1_shown);
  ASSERT_EQ(panel.size(), 1U);
  ASSERT_FALSE(board.empty());
  Mode panel_interlaced = panel[0];
  panel_interlaced.interlaced = true;

  struct Case {
    const char* what;
    std::string device;
    Mode mode;
    bool refuse;
    std::int32_t code;
    std::optional<OutputMode> asked;
  };
  const Case cases[] = {
      {"a listed mode", "DP-1", dp1.modes.at("1280x720@60"), false, switch_code::kDone, k720p60},
      // 59.94 and 59.95 Hz share the key; the list kept 59.94, and that is
      // what the key applies, whichever of them is shown.
      {"the key of two rates", "DP-1", dp1.modes.at("1920x1080@59"), false, switch_code::kDone,
       k1080p5994},
      {"the current mode", "DP-1", *dp1_shown, false, switch_code::kDone, k1080p5995},
      // The compositor's own record goes back, with its preferred flag: the
      // compositor compares whole records.
      {"the timing without the flag", "DP-1", made_up(1920, 1080, 60000), false, switch_code::kDone,
       k1080p60},
      {"refused", "DP-1", dp1.modes.at("1280x720@60"), true, switch_code::kFailed, k720p60},
      {"an unlisted mode", "DP-1", made_up(1024, 768, 60000), false, switch_code::kNoSuchMode,
       std::nullopt},
      // Neither a rate a hundredth of a hertz off nor one rounded to whole
      // hertz is taken for a listed one.
      {"a nearby rate", "DP-1", made_up(1920, 1080, 59960), false, switch_code::kNoSuchMode,
       std::nullopt},
      {"whole hertz", "DP-1", made_up(1920, 1080, 59000), false, switch_code::kNoSuchMode,
       std::nullopt},
      {"a mode of another output", "DP-1", panel[0], false, switch_code::kNoSuchMode, std::nullopt},
      // The output takes any size, but not by a timing without one.
      {"no size", "DP-1", made_up(0, 0, 0), false, switch_code::kNoSuchMode, std::nullopt},
      {"unlisted rate", "eDP-1", made_up(3840, 2160, 30000), false, switch_code::kNoSuchMode,
       std::nullopt},
      // 2160i at 60 Hz is not what the progressive 3840x2160@60 is.
      {"interlaced only", "eDP-1", panel_interlaced, false, switch_code::kNoSuchMode, std::nullopt},
      {"an output off the desktop", "HDMI-A-1", board[0], false, switch_code::kFailed,
       std::nullopt},
      {"no such output", "DP-9", dp1.modes.at("1280x720@60"), false, switch_code::kNoSuchOutput,
       std::nullopt},
  };
  const std::vector<CompositorOutput> before = outputs_;
  for (const Case& c : cases) {
    asked_ = {};
    outputs_ = before;
    const auto p = platform(c.refuse);
    EXPECT_EQ(p->switch_mode(c.device, c.mode), c.code) << c.what;
    if (c.asked) {
      ASSERT_EQ(asked_.modes.size(), 1U) << c.what;
      EXPECT_EQ(asked_.modes[0].first, c.device) << c.what;
      EXPECT_EQ(asked_.modes[0].second, *c.asked) << c.what;
    } else {
      EXPECT_TRUE(asked_.modes.empty()) << c.what;
    }
  }
}

// What the dashboard does: the mode shown is kept before the first switch
// and switched back to afterwards, exactly, though 59.94 Hz reads the same.
TEST_F(CompositorPlatformTest, ARestoreReturnsToTheRateThatWasShown) {
  const auto p = platform();
  const std::optional<Mode> saved = p->current_mode("DP-1");
  ASSERT_TRUE(saved);
  EXPECT_EQ(p->switch_mode("DP-1", enum_modes(*p, "DP-1").modes.at("1280x720@60")),
            switch_code::kDone);
  EXPECT_EQ(mode_key(*p->current_mode("DP-1")), "1280x720@60");
  EXPECT_EQ(p->switch_mode("DP-1", *saved), switch_code::kDone);
  ASSERT_EQ(asked_.modes.size(), 2U);
  EXPECT_EQ(asked_.modes[1].second, k1080p5995);
  EXPECT_EQ(p->current_mode("DP-1"), saved);
}

// display-probe's line on where each monitor's EDID was found.
TEST_F(CompositorPlatformTest, IdentityLinesSayWhereTheEdidCameFrom) {
  outputs_[1].enabled = true;
  outputs_[1].current = 0;
  CompositorOutput bare = outputs_[0];
  bare.connector = "HDMI-2";  // the kernel would say HDMI-A-2
  outputs_.push_back(bare);
  struct Case {
    DisplayPlatform::Source source;
    std::string device;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {DisplayPlatform::Source::kWlroots,
       "HDMI-A-1",
       {"edid source: kernel (" + drm("card1-HDMI-A-1") + ")"}},
      // An empty file is nothing connected.
      {DisplayPlatform::Source::kWlroots,
       "DP-1",
       {"edid source: none (looked in " + drm("card*-DP-1") + ")"}},
      {DisplayPlatform::Source::kMutter,
       "HDMI-2",
       {"edid source: none (looked in " + drm("card*-HDMI-2") + ", " + drm("card*-HDMI-A-2") +
        ")"}},
      {DisplayPlatform::Source::kKde, "eDP-1", {"edid source: compositor (kde-output-device-v2)"}},
      {DisplayPlatform::Source::kKde,
       "DP-1",
       {"edid source: none (looked in kde-output-device-v2, " + drm("card*-DP-1") + ")"}},
      {DisplayPlatform::Source::kWlroots, "DP-9", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform(false, c.source)->identity_lines(c.device), c.lines) << c.device;
}

// What a compositor may report that makes no sense is shown as it is or left
// out, never trusted for a division or an index.
TEST_F(CompositorPlatformTest, NonsenseFromTheCompositorIsHeldInBounds) {
  CompositorOutput odd =
      output("X-1", true, {{-5, -5, 60000, false, false}, {640, 480, -1, false, false}}, 7);
  odd.scale = std::numeric_limits<double>::quiet_NaN();
  CompositorOutput huge =
      output("X-2", true, {{800, 600, std::numeric_limits<std::int32_t>::max(), false, false}}, 0);
  huge.logical_width = 800;
  huge.logical_height = 600;
  huge.scale = -2;
  huge.edid = std::vector<std::uint8_t>{};
  outputs_ = {odd, huge};
  add_connector("card0-X-2", edid_test::base_block());
  const auto p = platform();
  const std::vector<Output> outputs = p->outputs();
  ASSERT_EQ(outputs.size(), 2U);
  EXPECT_EQ(outputs[0].current, std::nullopt);
  EXPECT_EQ(outputs[0].desktop, std::nullopt);
  EXPECT_EQ(outputs[0].scale, 1.0);
  EXPECT_EQ(outputs[0].monitor, "通用即插即用监视器");
  EXPECT_EQ(outputs[1].scale, 1.0);
  EXPECT_EQ(mode_key(*outputs[1].current), "800x600@2147483");
  // An empty EDID from the compositor tells nothing; the kernel's is read.
  EXPECT_EQ(outputs[1].edid, edid_test::base_block());
  EXPECT_EQ(outputs[1].monitor, "HDMI");

  const std::vector<Mode> modes = p->modes("X-1");
  ASSERT_EQ(modes.size(), 1U);
  EXPECT_EQ(mode_key(modes[0]), "640x480@0");
  EXPECT_EQ(modes[0].refresh_mhz, 0U);
  EXPECT_EQ(p->current_mode("X-1"), std::nullopt);
  // The rate below zero was shown as unknown, and switching to it asks for
  // exactly that record.
  EXPECT_EQ(p->switch_mode("X-1", modes[0]), switch_code::kDone);
  ASSERT_EQ(asked_.modes.size(), 1U);
  EXPECT_EQ(asked_.modes[0].second, (OutputMode{640, 480, -1, false, false}));
}

TEST_F(CompositorPlatformTest, TheGuardPutsTheBoardsDisplayRightOfTheDesktop) {
  const auto p = platform();
  const std::vector<OffDesktopMonitor> off = p->monitors_off_desktop();
  ASSERT_EQ(off.size(), 1U);
  EXPECT_EQ(off[0].id, "HDMI-A-1");
  EXPECT_EQ(off[0].edid, edid_test::base_block());
  EXPECT_EQ(ensure_display_extend(*p), 0);
  // The preferred mode, not the first listed one.
  EXPECT_EQ(asked_.enabled, (std::vector<std::string>{"HDMI-A-1 1920x1080@60000 at 1920,0"}));
}

TEST_F(CompositorPlatformTest, TheGuardReportsARefusal) {
  const auto p = platform(/*refuse=*/true);
  EXPECT_EQ(ensure_display_extend(*p), 31);  // ERROR_GEN_FAILURE
}

// What `vextrel --dump` and `--edid-fields` print of this desktop, byte for
// byte, with the board's display on it too: an output without an EDID, one
// with the kernel's and one with the compositor's.
TEST_F(CompositorPlatformTest, ConsoleDumpMatchesGoldenText) {
  outputs_[1].enabled = true;
  outputs_[1].current = 0;
  outputs_[1].x = 1920;
  outputs_[1].logical_width = 1280;
  outputs_[1].logical_height = 720;
  for (const auto& [mode, golden] : {std::pair{"--dump", "display/compositor.dump.txt"},
                                     std::pair{"--edid-fields", "display/compositor.fields.txt"}}) {
    SCOPED_TRACE(golden);
    const auto p = platform();
    std::ostringstream out, err;
    EXPECT_EQ(entry::vextrel_main({mode}, entry::Environment{*p, out, err}), 0);
    EXPECT_EQ(err.str(), "显示来源: Wayland: wlr-output-management\n");
    test_support::expect_golden(out.str(), golden);
  }
}

// An output without a mode to show stays off; the others are still put on.
TEST_F(CompositorPlatformTest, TheGuardPutsOnWhatItCan) {
  CompositorOutput second = outputs_[1];
  second.connector = "DP-2";
  second.modes = {k720p60};
  outputs_[1].modes = {kAnySize};
  outputs_.push_back(second);
  const auto p = platform();
  EXPECT_EQ(ensure_display_extend(*p), switch_code::kExtendFailed);
  EXPECT_EQ(asked_.enabled, (std::vector<std::string>{"DP-2 1280x720@60000 at 1920,0"}));
}

}  // namespace
}  // namespace display
