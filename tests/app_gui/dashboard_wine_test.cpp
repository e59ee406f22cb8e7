// The Windows dashboard over the real Win32 display calls (run under Wine):
// a monitor's EDID written where Windows keeps it is found, listed, decoded
// into the EDID rows and shown in the field dialog.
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

  const std::vector<std::string> displays = values(app_->cbo);
  ASSERT_FALSE(displays.empty());
  EXPECT_THAT(displays.at(0), HasSubstr("\\\\.\\DISPLAY1  "));
  EXPECT_EQ(call({app_->cbo, "get"}), displays.at(0));
  EXPECT_THAT(app_->edid_rows(), Contains(Pair("显示器名称", "Acer V193W")));
  EXPECT_THAT(app_->edid_rows(), Contains(Pair("厂商 / 产品码", "ACR / 0x0025")));
  EXPECT_THAT(text_of(app_->txt_hex), HasSubstr("0000:  00 FF FF FF FF FF FF 00  04 72 25 00"));

  press("逐字节解析");
  ASSERT_EQ(dialogs().size(), 1U);
  const std::string table = call({dialogs().at(0) + ".text.text", "get", "1.0", "end"});
  EXPECT_THAT(table, HasSubstr("Acer V193W"));
  EXPECT_THAT(table, HasSubstr("ACR"));
}

}  // namespace
}  // namespace dashboard_test
