// The platform operations that display access needs, shaped after the Win32
// calls they stand for. The display logic (display_win) runs unchanged over
// any implementation: the real Win32 calls, an X11 desktop, or a fake built
// from a fixture for tests.
//
// Device names and registry paths are UTF-8 here; records carry UTF-16 as on
// Windows. All methods are called on one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vextrel/display/win_records.h"

namespace display {

// Desktop rectangle of a display on the virtual desktop.
struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const Rect&) const = default;
};

class DisplayPlatform {
 public:
  virtual ~DisplayPlatform() = default;

  // With `device` null: the display adapter at `index`; with an adapter's
  // DeviceName: the monitor at `index` on it. Fills DeviceName, DeviceString,
  // StateFlags and DeviceID; false when no device exists at that index.
  virtual bool EnumDisplayDevicesW(const std::string* device, std::uint32_t index,
                                   DISPLAY_DEVICEW& record, std::uint32_t flags) = 0;

  // Mode `index` of the display (0, 1, ...), or its current settings with
  // ENUM_CURRENT_SETTINGS. False after the last mode or on failure.
  virtual bool EnumDisplaySettingsW(const std::string& device, std::uint32_t index,
                                    DEVMODEW& mode) = 0;

  // Changes the display's mode (flags 0: for this session only). 0 on
  // success, DISP_CHANGE_RESTART or a negative DISP_CHANGE_* code otherwise.
  virtual std::int32_t ChangeDisplaySettingsExW(const std::string& device, DEVMODEW& mode,
                                                std::uint32_t flags) = 0;

  // Applies a display topology (SDC_* flags, no path or mode arrays). 0 on
  // success, a Windows error code otherwise.
  virtual std::int32_t SetDisplayConfig(std::uint32_t flags) = 0;

  // Read-only registry under HKEY_LOCAL_MACHINE. A key handle is valid until
  // RegCloseKey; every opened key must be closed.
  using RegKey = std::uint64_t;
  struct RegValue {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
  };
  virtual std::optional<RegKey> RegOpenKeyExW(const std::string& path) = 0;
  virtual std::optional<RegValue> RegQueryValueExW(RegKey key, const std::string& name) = 0;
  virtual std::optional<std::uint32_t> RegQueryInfoKeyW(RegKey key) = 0;  // sub-key count
  virtual std::optional<std::string> RegEnumKeyExW(RegKey key, std::uint32_t index) = 0;
  virtual void RegCloseKey(RegKey key) = 0;

  // Being told of changes (a display connected or removed, a mode changed
  // by anyone). A POSIX descriptor that becomes readable when something may
  // have changed, -1 when this platform tells nothing that way (Windows tells
  // a window of the program instead); the first call starts the
  // notifications.
  virtual int change_fd() { return -1; }
  // Reads what is pending: true when any of it may change the displays, their
  // modes or their EDIDs. Never blocks.
  virtual bool take_changes() { return false; }

  // Where the displays come from: display-probe names it, so that whoever
  // wonders why a mode cannot be switched sees what the program talks to.
  enum class Source {
    kWin32,     // Windows' display settings
    kX11,       // an X server's RandR
    kXWayland,  // XWayland's RandR, inside a Wayland session
    kMutter,    // GNOME Mutter's org.gnome.Mutter.DisplayConfig over D-Bus
    kWlroots,   // wlroots' wlr-output-management (sway, Hyprland, labwc, river)
    kKde,       // KDE KWin's kde-output-device-v2 and kde-output-management-v2
    kDemo,      // displays made up for tests and demonstrations
  };
  virtual Source source() = 0;

  // Why modes cannot be switched in this session, when they cannot; the
  // platform knows before it tries (XWayland, for one, answers a RandR
  // switch as done and leaves the compositor's output as it was).
  enum class SwitchBlocker {
    kXWaylandOnly,  // an X server inside a Wayland session, nothing more
    // XWayland, where the compositor does offer a configuration interface
    // but reports every output as off (sway 1.7 with outputs that have no
    // fixed modes): compositor_without_outputs() names the interface.
    kCompositorShowsNoOutput,
  };
  virtual std::optional<SwitchBlocker> switch_blocker() { return std::nullopt; }
  // The configuration interface the session's compositor offers while it
  // shows no output on the desktop, so that XWayland's view was taken
  // instead.
  virtual std::optional<Source> compositor_without_outputs() { return std::nullopt; }

  // Why the platform sees no display at all, when it could not reach its
  // display server: without this, "no display" would read as a desktop
  // without monitors. Absent when the server answered (an empty list is then
  // the desktop's own).
  struct Unreachable {
    enum class Why {
      kNotNamed,  // no X display named: $DISPLAY unset or empty
      kNoAnswer,  // the named X display could not be opened
      kNoRandr,   // it opened, but has no RandR extension to list outputs with
    };
    Why why = Why::kNoAnswer;
    std::string name;  // the X display as named (":5"); empty for kNotNamed
    bool operator==(const Unreachable&) const = default;
  };
  virtual std::optional<Unreachable> unreachable() { return std::nullopt; }

  // Where this program's windows see the display, when that differs from its
  // position and its mode's pixels: a Wayland output scaled by 2 holds a
  // 1920x1080 mode and takes 960x540 of the layout that XWayland's windows
  // are placed in. Absent: the current settings' position and size.
  virtual std::optional<Rect> window_rect(const std::string& /*device*/) { return std::nullopt; }
};

// The platform of this build: Win32 on Windows, the X server named by
// $DISPLAY (and the kernel's DRM connectors) elsewhere. Created on first use;
// lives until the process ends.
DisplayPlatform& system_display_platform();

}  // namespace display
