// The Windows dashboard over the real Win32 display calls (run under Wine):
// a monitor's EDID written where Windows keeps it is found, listed, decoded
// into the EDID rows and shown in the field dialog; every window carries the
// program's icon, read back through the window's icon handle; a mode
// switched by another program reaches the display panel.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app_gui/dashboard_fixture.h"

// After our headers: its macros (SDC_APPLY, DM_PELSWIDTH, ...) would rewrite
// the display layer's own constants of the same names.
#include <windows.h>

namespace dashboard_test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Pair;

// The EDID value of Wine's only monitor. Its device ID names a class GUID
// instead of an instance, so the dashboard finds this key through the walk
// of Default_Monitor's instances, as on Windows for indirect displays.
bool write_monitor_edid(const std::vector<std::uint8_t>& edid) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                      L"SYSTEM\\CurrentControlSet\\Enum\\DISPLAY\\Default_Monitor\\0000&0000"
                      L"\\Device Parameters",
                      0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const bool ok = RegSetValueExW(key, L"EDID", 0, REG_BINARY, edid.data(),
                                 static_cast<DWORD>(edid.size())) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

TEST_F(DashboardTest, RegistryEdidOfTheSystemsMonitor) {
  ASSERT_TRUE(write_monitor_edid(fixture_edid("acer-ACR0025-2CB249CB6475.bin")));
  open_on(display::system_display_platform());

  const std::vector<std::string> displays = values(app_->display_panel().widgets().displays);
  ASSERT_FALSE(displays.empty());
  EXPECT_THAT(displays.at(0), HasSubstr("\\\\.\\DISPLAY1  "));
  EXPECT_EQ(call({app_->display_panel().widgets().displays, "get"}), displays.at(0));
  EXPECT_THAT(app_->display_panel().edid_rows(), Contains(Pair("显示器名称", "Acer V193W")));
  EXPECT_THAT(app_->display_panel().edid_rows(), Contains(Pair("厂商 / 产品码", "ACR / 0x0025")));
  EXPECT_THAT(text_of(app_->display_panel().widgets().hex),
              HasSubstr("0000:  00 FF FF FF FF FF FF 00  04 72 25 00"));

  press("逐字节解析");
  ASSERT_EQ(dialogs().size(), 1U);
  const std::string table = call({dialogs().at(0) + ".text.text", "get", "1.0", "end"});
  EXPECT_THAT(table, HasSubstr("Acer V193W"));
  EXPECT_THAT(table, HasSubstr("ACR"));
}

// Another program switches the mode (a small one of the test's, as the
// desktop's display settings would; the runner gave the X screen 1280x720
// beside its own 1600x1200): Windows tells every top-level window
// (WM_DISPLAYCHANGE, a broadcast) and the panel shows the new mode within a
// second, without 刷新.
//
// The panel reads the demo displays, told the same new mode: Wine's display
// driver keeps each process's own copy of the current mode, and a running
// program's calls go on returning the mode it first read (the screen metrics
// do follow).
TEST_F(DashboardTest, AModeSwitchedByAnotherProgramIsShownWithoutRefresh) {
  open(two_displays());
  ASSERT_EQ(current_output(), "当前输出: 1440x900@60");
  platform_->fixture().outputs[0].current = display::FakeMode{1280, 720, 60000};

  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring command = exe;
  command = command.substr(0, command.find_last_of(L'\\') + 1) + L"switch_mode.exe 1280 720";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process))
      << "cannot start switch_mode.exe: " << GetLastError();
  // Served meanwhile: the switch waits for every window to take the broadcast.
  DWORD exit_code = STILL_ACTIVE;
  EXPECT_TRUE(serve_until([&] {
    GetExitCodeProcess(process.hProcess, &exit_code);
    return exit_code != STILL_ACTIVE;
  }));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ASSERT_EQ(exit_code, 0U) << "Windows refused the other program's switch";
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);

  EXPECT_TRUE(serve_until([&] {
    return !app_->display_panel().follow_pending() && current_output() == "当前输出: 1280x720@60";
  }));
  EXPECT_EQ(call({app_->display_panel().widgets().modes, "get"}), "1280x720@60");
}

// The icon a window shows in its title bar and task bar: its own, else its
// class's (where Tk puts the icon it was given for every window).
HICON window_icon(HWND w) {
  auto icon = reinterpret_cast<HICON>(SendMessageW(w, WM_GETICON, ICON_BIG, 0));
  if (!icon) icon = reinterpret_cast<HICON>(GetClassLongPtrW(w, GCLP_HICON));
  return icon;
}

// An icon drawn at 32x32 onto white, as 0xRRGGBB pixels.
std::vector<std::uint32_t> drawn(HICON icon) {
  constexpr int kSide = 32;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = kSide;
  info.bmiHeader.biHeight = -kSide;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::vector<std::uint32_t> out;
  if (bitmap && bits) {
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, kSide, kSide};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawIconEx(dc, 0, 0, icon, kSide, kSide, 0, nullptr, DI_NORMAL);
    GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    out.assign(p, p + kSide * kSide);
    for (auto& px : out)
      px &= 0xFFFFFF;
    SelectObject(dc, old);
  }
  if (bitmap) DeleteObject(bitmap);
  DeleteDC(dc);
  return out;
}

// How far apart two drawings are: the mean difference per colour channel.
double difference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (int shift : {0, 8, 16})
      sum += std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                      static_cast<int>((b[i] >> shift) & 0xFF));
  return sum / (3.0 * static_cast<double>(a.size()));
}

TEST_F(DashboardTest, EveryWindowCarriesTheProgramsIcon) {
  // As the zip ships it: the .ico alone, no PNG beside it.
  icon_ = run_dir_ / "logo_vextrel.ico";
  fs::copy_file(fs::path(VEXTREL_SOURCE_DIR) / "logos" / "logo_vextrel.ico", *icon_);
  open(two_displays());
  HICON file_icon = static_cast<HICON>(
      LoadImageW(nullptr, icon_->wstring().c_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE));
  ASSERT_NE(file_icon, nullptr);
  const std::vector<std::uint32_t> expected = drawn(file_icon);
  const auto check = [&](const std::string& window, const std::string& what) {
    ASSERT_TRUE(serve_until([&] { return call({"winfo", "ismapped", window}) == "1"; })) << what;
    const auto frame = std::strtoull(call({"wm", "frame", window}).c_str(), nullptr, 16);
    const HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(frame));
    // Given as the window appears: once its <Map> has been handled.
    double off = 255;
    EXPECT_TRUE(serve_until(
        [&] {
          const HICON icon = window_icon(hwnd);
          off = icon ? difference(drawn(icon), expected) : 255;
          return off < 8.0;
        },
        std::chrono::seconds(5)))
        << what << " shows another icon (" << off << " apart)";
  };
  check(".", "the main window");
  app_->pattern_card().configure_slot(0);
  check(dialogs().at(0), "the slot dialog");
  call({"destroy", dialogs().at(0)});
  app_->top_bar().show_about();
  check(dialogs().at(0), "About");
  call({"destroy", dialogs().at(0)});
  // A pattern window: a test image shown on the first display.
  press("纯红");
  ASSERT_TRUE(serve_until([&] { return !app_->pattern_windows().open_windows().empty(); }));
  check(app_->pattern_windows().open_windows().at(0), "the pattern window");
  app_->pattern_windows().close_all();
  DestroyIcon(file_icon);
}

// The settings file and slot images on Windows: a slot naming a file outside
// the run directory (a drive path) starts unconfigured and the user is told;
// a read-only settings file is a save failure, and stays as it was.
TEST_F(DashboardTest, SettingsFilesThatCannotHurtOnWindows) {
  const fs::path file = run_dir_ / "pattern_slots.json";
  std::ofstream(file, std::ios::binary)
      << R"({"area": "800x600", "slots": [{"name": "甲", "file": "C:\\Windows\\win.ini"},)"
      << R"( {"name": "乙", "file": "ok.png"}]})";
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Slot 2's image, read by this build's loader (Tk's, from the bytes read
  // here as a plain file).
  interp_->call({"image", "create", "photo", "::dot", "-width", "4", "-height", "4"});
  interp_->call({"::dot", "put", "#FF0000", "-to", "0", "0", "4", "4"});
  interp_->call({"::dot", "write", (run_dir_ / "ok.png").string(), "-format", "png"});
  open(two_displays());
  ASSERT_TRUE(serve_until([&] { return !boxes_.empty(); }));
  EXPECT_THAT(boxes_.at(0), HasSubstr("栏位 1(甲): 图片文件名 “C:\\Windows\\win.ini” 是绝对路径"));
  EXPECT_EQ(app_->settings().slot(0).file, std::nullopt);
  boxes_.clear();
  call({app_->pattern_card().slot_buttons()[1], "invoke"});
  ASSERT_EQ(app_->pattern_windows().open_windows().size(), 1U);
  const tk::Scene shown = app_->pattern_windows().scene(app_->pattern_windows().open_windows()[0]);
  ASSERT_TRUE(shown.picture);
  EXPECT_EQ(shown.picture->width, 4);
  EXPECT_EQ(shown.picture->bgrx[2], 0xFF);
  app_->pattern_windows().close_all();
  const std::string before = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  for (const std::string& w : widgets())
    if (w.ends_with(".area_group.area.s2")) call({w, "invoke"});  // "full"
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_THAT(boxes_[0], HasSubstr("是只读文件, 配置无法保存。"));
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            before);
  in.close();
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
}  // namespace dashboard_test
