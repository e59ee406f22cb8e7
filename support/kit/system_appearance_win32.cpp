// Windows: the "app mode" of Settings > Personalisation > Colours, which
// Windows keeps as AppsUseLightTheme (DWORD, 0 = dark) under the current
// user's Personalize key. Windows announces a change only as a broadcast
// window message that Tk does not pass on, so the value is read again once a
// second; reading one registry value costs a few microseconds.
#include <windows.h>

#include "support/kit/system_appearance.h"

namespace kit {

namespace {

constexpr int kPollMs = 1000;

Appearance read_app_setting() {
  DWORD value = 1;
  DWORD size = sizeof value;
  const LSTATUS rc = RegGetValueW(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
  // No such value (Windows before 10, or never set): light, as Windows shows.
  if (rc != ERROR_SUCCESS) return Appearance::kLight;
  return value == 0 ? Appearance::kDark : Appearance::kLight;
}

class RegistryAppearance final : public SystemAppearance {
 public:
  explicit RegistryAppearance(tk::Interp& interp) : interp_(interp), value_(read_app_setting()) {}

  Appearance current() override { return value_; }

  void watch(std::function<void()> changed) override {
    changed_ = std::move(changed);
    arm();
  }

 private:
  void arm() {
    timer_ = interp_.after(kPollMs, [this] {
      const Appearance now = read_app_setting();
      if (now != value_) {
        value_ = now;
        if (changed_) changed_();
      }
      arm();
    });
  }

  tk::Interp& interp_;
  Appearance value_;
  std::function<void()> changed_;
  tk::Timer timer_;
};

}  // namespace

std::unique_ptr<SystemAppearance> system_appearance(tk::Interp& interp) {
  return std::make_unique<RegistryAppearance>(interp);
}

}  // namespace kit
