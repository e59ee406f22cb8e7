// The display calls over a Wayland compositor's outputs, with a compositor
// double that records what it is asked and a fixture sysfs tree holding the
// kernel's EDIDs.
#include "vextrel/display/platform_compositor.h"
#include "vextrel/display/switch_codes.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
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
  CompositorDouble(std::vector<CompositorOutput>& outputs, Asked& asked, bool refuse)
      : outputs_(outputs), asked_(asked), refuse_(refuse) {}
  DisplayPlatform::Source source() const override { return DisplayPlatform::Source::kWlroots; }
  std::vector<CompositorOutput> outputs() override { return outputs_; }
  bool set_mode(const std::string& connector, const OutputMode& mode) override {
    asked_.modes.emplace_back(connector, mode);
    return !refuse_;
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
};

constexpr OutputMode k1080p60{1920, 1080, 60000, false, true};
constexpr OutputMode k1080p5994{1920, 1080, 59940, false, false};
constexpr OutputMode k1080p5995{1920, 1080, 59950, false, false};
constexpr OutputMode k720p60{1280, 720, 60000, false, false};
constexpr OutputMode kAnySize{0, 0, 0, false, false};

class CompositorPlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vextrel-sysfs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    sysfs_ = pattern;
    // The desktop: a monitor in 1080p at scale 1, the board's display kept
    // off it, and a 4K panel at scale 2 above the first.
    CompositorOutput monitor{
        "DP-1", "Dell Inc.", "U2720Q",
        true,   0,           0,
        1920,   1080,        {k1080p60, k1080p5994, k1080p5995, k720p60, kAnySize},
        2,      {}};
    CompositorOutput board{"HDMI-A-1", "", "", false, 0, 0, 0, 0, {k720p60, k1080p60}, {}, {}};
    // The panel's EDID comes from the compositor (KWin passes it on).
    CompositorOutput panel{"eDP-1",
                           "BOE",
                           "0x0BCA",
                           true,
                           0,
                           -1080,
                           1920,
                           1080,
                           {{3840, 2160, 60000, false, true}},
                           0,
                           edid_test::base_block()};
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

  std::unique_ptr<DisplayPlatform> platform(bool refuse = false) {
    return make_compositor_platform(std::make_unique<CompositorDouble>(outputs_, asked_, refuse),
                                    sysfs_);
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

TEST_F(CompositorPlatformTest, ModeSwitchesAskTheCompositorAndReportItsAnswer) {
  struct Case {
    const char* what;
    std::string device;
    std::string key;
    bool refuse;
    std::int32_t code;
    std::optional<OutputMode> asked;
  };
  const Case cases[] = {
      {"a listed mode", "DP-1", "1280x720@60", false, switch_code::kDone, k720p60},
      // Of 59.94 and 59.95 Hz, the one shown now stays, so asking for the
      // current mode changes nothing.
      {"the current mode", "DP-1", "1920x1080@59", false, switch_code::kDone, k1080p5995},
      {"refused", "DP-1", "1280x720@60", true, switch_code::kFailed, k720p60},
      {"an unlisted mode", "DP-1", "1024x768@60", false, switch_code::kNoSuchMode, std::nullopt},
      // 1080i at 60 Hz is not what a progressive 1920x1080@60 asks for.
      {"interlaced only", "eDP-1", "3840x2160@30", false, switch_code::kNoSuchMode, std::nullopt},
      {"an output off the desktop", "HDMI-A-1", "1280x720@60", false, switch_code::kFailed,
       std::nullopt},
      {"no such output", "DP-9", "1280x720@60", false, switch_code::kNoSuchOutput, std::nullopt},
  };
  for (const Case& c : cases) {
    asked_ = {};
    const auto p = platform(c.refuse);
    Mode mode;
    std::sscanf(c.key.c_str(), "%ux%u@%u", &mode.width, &mode.height, &mode.hz);
    EXPECT_EQ(p->switch_mode(c.device, mode), c.code) << c.what;
    if (c.asked) {
      ASSERT_EQ(asked_.modes.size(), 1U) << c.what;
      EXPECT_EQ(asked_.modes[0].second, *c.asked) << c.what;
    } else {
      EXPECT_TRUE(asked_.modes.empty()) << c.what;
    }
  }
}

TEST_F(CompositorPlatformTest, TheGuardPutsTheBoardsDisplayRightOfTheDesktop) {
  const auto p = platform();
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

}  // namespace
}  // namespace display
