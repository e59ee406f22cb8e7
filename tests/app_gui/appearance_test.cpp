// Light, dark and the system's appearance across every kind of widget, and
// the system appearance followed live (by hand, over a real session bus, and
// on Windows through the registry).
#include "tests/app_gui/dashboard_fixture.h"
#ifdef VEXTREL_TEST_PORTAL
#include "tests/support/fake_portal.h"
#endif
#ifdef _WIN32
#include <windows.h>
#endif

namespace dashboard_test {
namespace {

// What a user sees of the appearance, read from the widgets themselves.
struct Looks {
  std::string theme;
  std::string window;    // the main window's background
  std::string text_box;  // a text box's background
  std::string scroll;    // the scrollable frame's canvas
  std::string dialog;    // an open dialog's background
  std::string dropdown;  // a combo box's open list
  std::string dropdown_fg;
  bool operator==(const Looks&) const = default;
};

class AppearanceTest : public DashboardTest {
 protected:
  Looks looks(const std::string& dialog) {
    // Open the display combo's list as a click would, read it, close it.
    call({"ttk::combobox::Post", app_->display_panel().widgets().displays});
    const std::string list =
        call({"ttk::combobox::PopdownWindow", app_->display_panel().widgets().displays}) + ".f.l";
    Looks l{
        call({"ttk::style", "theme", "use"}),
        call({".", "cget", "-background"}),
        call({app_->display_panel().widgets().mode_list.text, "cget", "-background"}),
        call({app_->display_panel().widgets().edid_rows.frame + ".canvas", "cget", "-background"}),
        call({dialog, "cget", "-background"}),
        call({list, "cget", "-background"}),
        call({list, "cget", "-foreground"})};
    call({"ttk::combobox::Unpost", app_->display_panel().widgets().displays});
    return l;
  }
  void choose(const char* mode) { call({find(mode, ".top.appearance"), "invoke"}); }
  // The dashboard over two fake displays, its "System" appearance read from
  // the platform's real source (the desktop portal, Windows' registry).
  void open_with_the_systems_source() {
    platform_ = std::make_unique<FakePlatform>(two_displays());
    interp_ = std::make_unique<tk::Interp>();
    test_support::fail_on_background_errors(*interp_);
    app_gui::AppDeps deps;
    deps.platform = platform_.get();
    deps.run_dir = run_dir_;
    deps.icon = std::optional<fs::path>();
    app_ = std::make_unique<app_gui::App>(*interp_, 0, std::move(deps));
  }
};

const Looks kLight{"kitlight", "#F3F4F6", "#FFFFFF", "#FFFFFF", "#F3F4F6", "#F2F2F2", "#1A1A1A"};
const Looks kDark{"kitdark", "#1B1C1F", "#1E1F23", "#26282C", "#1B1C1F", "#2B2B2B", "#DADADA"};

TEST_F(AppearanceTest, ChoicesRecolourEveryKindOfWidget) {
  open(two_displays());
  EXPECT_EQ(app_->kit().segment(".top.appearance"), "System");
  press("关于");
  const std::string about = dialogs().at(0);
  call({"grab", "release", about});  // the test drives the main window meanwhile
  EXPECT_EQ(looks(about), kLight);
  choose("Dark");
  EXPECT_EQ(looks(about), kDark);
  choose("Light");
  EXPECT_EQ(looks(about), kLight);
  choose("Dark");
  choose("System");  // the system says light
  EXPECT_EQ(looks(about), kLight);
}

TEST_F(AppearanceTest, SystemFollowsTheOperatingSystemWhileOpen) {
  system_start_ = kit::Appearance::kDark;
  open(two_displays());
  press("关于");
  const std::string about = dialogs().at(0);
  call({"grab", "release", about});
  EXPECT_EQ(looks(about), kDark);
  system_->set(kit::Appearance::kLight);
  EXPECT_EQ(looks(about), kLight);
  // A fixed choice ignores the system.
  choose("Dark");
  system_->set(kit::Appearance::kLight);
  EXPECT_EQ(looks(about), kDark);
  choose("System");
  EXPECT_EQ(looks(about), kLight);
  system_->set(kit::Appearance::kDark);
  EXPECT_EQ(looks(about), kDark);
}

#ifdef VEXTREL_TEST_PORTAL
TEST_F(AppearanceTest, SystemFollowsTheDesktopPortalOnARealSessionBus) {
  test_support::FakePortal portal(1);
  if (portal.address().empty()) GTEST_SKIP() << "no dbus-daemon on this machine";
  setenv("DBUS_SESSION_BUS_ADDRESS", portal.address().c_str(), 1);
  open_with_the_systems_source();
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_EQ(call({"ttk::style", "theme", "use"}), "kitdark");
  portal.set_scheme(2);
  EXPECT_TRUE(serve_until([&] { return call({"ttk::style", "theme", "use"}) == "kitlight"; }));
  portal.set_scheme(1);
  EXPECT_TRUE(serve_until([&] { return call({"ttk::style", "theme", "use"}) == "kitdark"; }));
}
#endif

#ifdef _WIN32
// Windows' app mode, AppsUseLightTheme under the user's Personalize key, set
// for one test and put back as it was afterwards.
class AppModeSetting {
 public:
  AppModeSetting() {
    RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                    nullptr, &key_, nullptr);
    DWORD size = sizeof saved_;
    had_value_ = RegQueryValueExW(key_, kValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&saved_),
                                  &size) == ERROR_SUCCESS;
  }
  ~AppModeSetting() {
    if (had_value_) {
      set(saved_);
    } else {
      remove();
    }
    RegCloseKey(key_);
  }
  AppModeSetting(const AppModeSetting&) = delete;
  AppModeSetting& operator=(const AppModeSetting&) = delete;

  bool set(DWORD light) {
    return RegSetValueExW(key_, kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&light),
                          sizeof light) == ERROR_SUCCESS;
  }
  void remove() { RegDeleteValueW(key_, kValue); }

 private:
  static constexpr const wchar_t* kKey =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  static constexpr const wchar_t* kValue = L"AppsUseLightTheme";
  HKEY key_ = nullptr;
  DWORD saved_ = 1;
  bool had_value_ = false;
};

TEST_F(AppearanceTest, SystemFollowsTheWindowsAppModeWhileOpen) {
  AppModeSetting app_mode;
  ASSERT_TRUE(app_mode.set(0));
  open_with_the_systems_source();
  EXPECT_EQ(app_->kit().segment(".top.appearance"), "System");
  EXPECT_EQ(call({"ttk::style", "theme", "use"}), "kitdark");
  ASSERT_TRUE(app_mode.set(1));
  EXPECT_TRUE(serve_until([&] { return call({"ttk::style", "theme", "use"}) == "kitlight"; }));
  ASSERT_TRUE(app_mode.set(0));
  EXPECT_TRUE(serve_until([&] { return call({"ttk::style", "theme", "use"}) == "kitdark"; }));
  // A fixed choice ignores the setting (it is read once a second).
  choose("Dark");
  ASSERT_TRUE(app_mode.set(1));
  serve_for_ms(1500);
  EXPECT_EQ(call({"ttk::style", "theme", "use"}), "kitdark");
  choose("System");
  EXPECT_EQ(call({"ttk::style", "theme", "use"}), "kitlight");
}

TEST_F(AppearanceTest, NoWindowsAppModeMeansLight) {
  AppModeSetting app_mode;
  app_mode.remove();
  interp_ = std::make_unique<tk::Interp>();
  EXPECT_EQ(kit::system_appearance(*interp_)->current(), kit::Appearance::kLight);
  ASSERT_TRUE(app_mode.set(0));
  EXPECT_EQ(kit::system_appearance(*interp_)->current(), kit::Appearance::kDark);
}
#else
TEST_F(AppearanceTest, NoSessionBusMeansLight) {
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  interp_ = std::make_unique<tk::Interp>();
  const auto source = kit::system_appearance(*interp_);
  EXPECT_EQ(source->current(), kit::Appearance::kLight);
  // A bus address where nothing listens is no bus either.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  EXPECT_EQ(kit::system_appearance(*interp_)->current(), kit::Appearance::kLight);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}
#endif

}  // namespace
}  // namespace dashboard_test
