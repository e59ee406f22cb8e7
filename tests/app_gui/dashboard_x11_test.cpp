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

#include "tests/support/runtime_dir.h"
#include "tests/support/tk_serve.h"
#include "tests/support/x11_modes.h"
#include "tests/support/xvfb_server.h"
#include "tests/support/xwayland_server.h"
#include "vextrel/app_gui/app.h"
#include "vextrel/display/platform_x11.h"
#include "vextrel/display/switch_codes.h"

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
  EXPECT_TRUE(test_support::serve_until(interp, [&] {
    return !app.display_panel().follow_pending() && shown() == "当前输出: 1600x900@60";
  }));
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

// In a Wayland session X clients meet XWayland, which answers a RandR mode
// switch as done and leaves the compositor's output as it was. 应用 and 恢复
// say that this desktop cannot switch here, instead of nothing, and the
// mode stays.
TEST(DashboardOnXWayland, SwitchingSaysTheSessionCannotInsteadOfNothing) {
  const test_support::RuntimeDir runtime;
  ASSERT_TRUE(runtime.ok());
  test_support::XwaylandServer server((runtime.path() / "weston.log").string());
  if (server.display().empty()) GTEST_SKIP() << "Weston with XWayland could not be started";
  setenv("DISPLAY", server.display().c_str(), 1);
  const auto platform = display::make_x11_platform(server.display(), runtime.path().string());

  tk::Interp interp;
  test_support::fail_on_background_errors(interp);
  app_gui::AppDeps deps;
  deps.platform = platform.get();
  deps.run_dir = runtime.path();
  deps.icon = std::optional<fs::path>();
  std::vector<std::string> boxes;
  deps.message_box = [&](app_gui::BoxKind, const std::string& t, const std::string& m) {
    boxes.push_back(t + " | " + m);
  };
  app_gui::App app(interp, 0, std::move(deps));
  const std::string modes_box = app.display_panel().widgets().modes;
  const std::vector<std::string> modes =
      interp.list_items(interp.call({modes_box, "cget", "-values"}));
  ASSERT_GE(modes.size(), 2U);
  const std::string before = interp.get_var(app_gui::DisplayPanel::kCurrentOutputVar);
  ASSERT_EQ(before, "当前输出: " + interp.call({modes_box, "get"}));
  const std::string other = modes.front() == interp.call({modes_box, "get"}) ? modes[1] : modes[0];

  setenv("XDG_CURRENT_DESKTOP", "Weston", 1);
  interp.call({modes_box, "set", other});
  app.display_panel().apply_mode();    // what "应用" runs
  app.display_panel().restore_mode();  // what "恢复" runs
  const std::string said =
      "无法切换模式 | Weston 的 Wayland 会话没有本程序能用的显示配置接口 (GNOME 的 "
      "org.gnome.Mutter.DisplayConfig、wlroots 的 wlr-output-management 或 KDE 的 "
      "kde-output-management-v2), 只经 XWayland 提供显示: XWayland 不能切换显示模式。"
      "请在桌面的显示设置中切换。";
  EXPECT_THAT(boxes, testing::ElementsAre(said, said));
  test_support::serve_for(interp, std::chrono::milliseconds(700));
  EXPECT_EQ(interp.get_var(app_gui::DisplayPanel::kCurrentOutputVar), before);
  EXPECT_EQ(platform->source(), display::DisplayPlatform::Source::kXWayland);
  // Nor does the X11 platform itself count the switch as done.
  const std::string device = app.display_panel().current()->device;
  const std::optional<display::Mode> mode = platform->current_mode(device);
  ASSERT_TRUE(mode);
  EXPECT_EQ(platform->switch_mode(device, *mode), display::switch_code::kFailed);
  unsetenv("XDG_CURRENT_DESKTOP");
  app.destroy();
}

}  // namespace
