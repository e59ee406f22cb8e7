// The X11 display platform against a private Xvfb server and a fixture tree
// of the kernel's DRM connectors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/x11_modes.h"
#include "tests/support/xvfb_server.h"
#include "vextrel/display/display_win.h"
#include "vextrel/display/platform_x11.h"
#include "vextrel/display/switch_codes.h"

namespace {

namespace fs = std::filesystem;
using namespace display;
using testing::Contains;

const fs::path kEdidFile = fs::path(VEXTREL_FIXTURES) / "edid" / "acer-ACR0025-2CB249CB6475.bin";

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
  }
  void TearDown() override { fs::remove_all(sysfs_); }

  // Puts an EDID file where the kernel would expose it for a connector.
  void add_connector(const std::string& name, const std::vector<std::uint8_t>& edid) {
    const fs::path dir = sysfs_ / "class" / "drm" / ("card0-" + name);
    fs::create_directories(dir);
    std::ofstream(dir / "edid", std::ios::binary)
        .write(reinterpret_cast<const char*>(edid.data()),
               static_cast<std::streamsize>(edid.size()));
  }

  std::unique_ptr<DisplayPlatform> platform() {
    return make_x11_platform(server_->display(), sysfs_.string());
  }

  static test_support::XvfbServer* server_;
  fs::path sysfs_;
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

  EXPECT_EQ(p->identity_lines("screen"),
            std::vector<std::string>{"monitor 0: id [MONITOR\\ACR0025\\screen] flags 0x1"});
}

TEST_F(X11PlatformTest, ModesListAndSwitch) {
  ASSERT_TRUE(test_support::add_output_mode(server_->display(), 1280, 720, 74250000, 1650, 750));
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

}  // namespace
