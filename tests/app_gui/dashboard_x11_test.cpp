// The dashboard over the real X11 platform of a private Xvfb server: the
// screen's output with an EDID where the kernel would expose it, and a real
// mode switch and restore, checked with xrandr as a user would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/support/tk_serve.h"
#include "tests/support/x11_modes.h"
#include "tests/support/xvfb_server.h"
#include "vextrel/app_gui/app.h"
#include "vextrel/display/platform_x11.h"

namespace {

namespace fs = std::filesystem;

// What `xrandr` says the output "screen" shows now ("1920x1080+0+0").
std::string xrandr_output_geometry(const std::string& display) {
  const std::string command = "xrandr --display " + display + " 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
  if (!pipe) return "";
  std::array<char, 512> buf{};
  while (fgets(buf.data(), static_cast<int>(buf.size()), pipe.get())) {
    std::istringstream line(buf.data());
    std::string name, state, word;
    line >> name >> state;
    if (name != "screen" || state != "connected") continue;
    while (line >> word)
      if (word.find('x') != std::string::npos && word.find('+') != std::string::npos) return word;
  }
  return "";
}

TEST(DashboardOnX11, ListsTheOutputWithItsEdidAndSwitchesForReal) {
  test_support::XvfbServer server("1920x1080x24");
  if (server.display().empty()) GTEST_SKIP() << "Xvfb could not be started";
  setenv("DISPLAY", server.display().c_str(), 1);
  ASSERT_TRUE(test_support::add_output_mode(server.display(), 1280, 720, 74250000, 1650, 750));

  const fs::path sysfs =
      fs::temp_directory_path() / ("vextrel-dash-sysfs-" + std::to_string(getpid()));
  fs::create_directories(sysfs / "class" / "drm" / "card0-screen");
  fs::copy_file(fs::path(VEXTREL_FIXTURES) / "edid" / "acer-ACR0025-2CB249CB6475.bin",
                sysfs / "class" / "drm" / "card0-screen" / "edid",
                fs::copy_options::overwrite_existing);
  const auto platform = display::make_x11_platform(server.display(), sysfs.string());

  tk::Interp interp;
  test_support::fail_on_background_errors(interp);
  app_gui::AppDeps deps;
  deps.platform = platform.get();
  deps.run_dir = sysfs;
  deps.icon = std::optional<fs::path>();
  std::vector<std::string> boxes;
  deps.message_box = [&](app_gui::BoxKind, const std::string& t, const std::string& m) {
    boxes.push_back(t + " | " + m);
  };
  app_gui::App app(interp, 0, std::move(deps));
  const auto shown = [&] { return interp.get_var(app_gui::DisplayPanel::kCurrentOutputVar); };

  EXPECT_THAT(interp.call({app.display_panel().widgets().displays, "get"}),
              testing::StartsWith("screen  "));
  EXPECT_THAT(interp.call({app.display_panel().widgets().displays, "get"}),
              testing::EndsWith("  [Acer V193W]"));
  EXPECT_EQ(shown(), "当前输出: 1920x1080@0");
  const auto rows = app.display_panel().edid_rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"显示器名称", "Acer V193W"}));
  EXPECT_EQ(xrandr_output_geometry(server.display()), "1920x1080+0+0");

  interp.call({app.display_panel().widgets().modes, "set", "1280x720@60"});
  app.display_panel().apply_mode();  // what "应用" runs
  EXPECT_TRUE(
      test_support::serve_until(interp, [&] { return shown() == "当前输出: 1280x720@60"; }));
  EXPECT_EQ(xrandr_output_geometry(server.display()), "1280x720+0+0");

  // Another program (xrandr here; the desktop's settings alike) switches:
  // shown within a second, without 刷新.
  ASSERT_TRUE(test_support::add_output_mode(server.display(), 1600, 900, 111000000, 2000, 925));
  const std::string command = "xrandr --display " + server.display() +
                              " --output screen --mode 1600x900_test >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(test_support::serve_until(
      interp, [&] { return shown() == "当前输出: 1600x900@60"; }, std::chrono::seconds(1)));
  EXPECT_EQ(interp.call({app.display_panel().widgets().modes, "get"}), "1600x900@60");

  // 恢复 still returns to the mode from before our first switch.
  app.display_panel().restore_mode();  // what "恢复" runs
  EXPECT_TRUE(
      test_support::serve_until(interp, [&] { return shown() == "当前输出: 1920x1080@0"; }));
  EXPECT_EQ(xrandr_output_geometry(server.display()), "1920x1080+0+0");
  EXPECT_TRUE(boxes.empty());
  app.destroy();
  fs::remove_all(sysfs);
}

}  // namespace
