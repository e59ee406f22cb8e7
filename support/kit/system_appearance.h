// Where the "System" appearance comes from: the operating system's light or
// dark setting, followed while the program runs.
//   Linux: the desktop portal's org.freedesktop.appearance color-scheme on
//   the session bus (1 dark, 2 light, 0 no preference), with GNOME's own
//   org.gnome.desktop.interface color-scheme, read through the same portal,
//   when the portal has no preference. No session bus means light.
//   Windows: AppsUseLightTheme under HKEY_CURRENT_USER (0 means dark).
#pragma once

#include <functional>
#include <memory>

#include "support/kit/palette.h"
#include "support/tk/tk.h"

namespace kit {

class SystemAppearance {
 public:
  virtual ~SystemAppearance() = default;
  // The system's current setting.
  virtual Appearance current() = 0;
  // From now on calls `changed` on the UI thread whenever the setting may
  // have changed (current() tells the new value).
  virtual void watch(std::function<void()> changed) = 0;
};

// The source of this platform, serving its events through `interp`'s loop.
std::unique_ptr<SystemAppearance> system_appearance(tk::Interp& interp);

// A source set by hand: for tests, and where the system has no setting.
class ManualAppearance : public SystemAppearance {
 public:
  explicit ManualAppearance(Appearance initial = Appearance::kLight) : value_(initial) {}
  Appearance current() override { return value_; }
  void watch(std::function<void()> changed) override { changed_ = std::move(changed); }
  void set(Appearance a) {
    value_ = a;
    if (changed_) changed_();
  }

 private:
  Appearance value_;
  std::function<void()> changed_;
};

}  // namespace kit
