// What every display platform answers, in the words of displays rather than
// of any one system's calls: the outputs on the desktop with their monitors
// and EDIDs, each output's modes at the platform's own precision, a mode
// switch for this session, the monitors kept off the desktop and putting them
// on it, and being told of changes. The display logic (display_win) runs over
// any implementation: Windows' display settings, an X server's RandR, a
// Wayland compositor's output interface, or a list of outputs for tests.
//
// Names are UTF-8. All methods are called on one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace display {

// Desktop rectangle of a display on the virtual desktop.
struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const Rect&) const = default;
};

// One display mode as the platform offers it.
struct Mode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The refresh rate in whole hertz as this platform counts it for the mode
  // key, rounded down (59.94 Hz is 59) as Windows reports it. Set by the
  // platform, because how a rate rounds depends on what it was made from.
  std::uint32_t hz = 0;
  // The same rate as precisely as the platform knows it (0: unknown).
  std::uint64_t refresh_mhz = 0;
  std::uint32_t bits_per_pixel = 32;
  bool interlaced = false;
  bool preferred = false;
  // What only the platform that listed the mode reads back when it is
  // switched to: Windows' display-mode record, an X server's mode ID. Empty
  // where the timing itself names the mode. The display logic never looks
  // inside; it hands the mode back as it got it.
  std::vector<std::uint8_t> native;
  bool operator==(const Mode&) const = default;
};

// One output on the desktop, with the monitor it drives.
struct Output {
  std::string device;   // the platform's name for it: "\\.\DISPLAY1", "HDMI-1"
  std::string adapter;  // what drives it
  std::string monitor;  // the monitor's name; empty when none is active on it
  std::optional<std::vector<std::uint8_t>> edid;  // the monitor's, when it was read
  std::optional<Mode> current;                    // absent when it cannot be read
  // Where this program's windows see the output on the virtual desktop
  // (a Wayland output at scale 2 takes half its pixels); absent exactly
  // when `current` is.
  std::optional<Rect> desktop;
  double scale = 1.0;  // the compositor's scale; 1 where there is none
};

// A monitor that is connected but kept off the desktop.
struct OffDesktopMonitor {
  std::string id;  // how the platform names it: a device ID, a connector
  std::optional<std::vector<std::uint8_t>> edid;
};

class DisplayPlatform {
 public:
  virtual ~DisplayPlatform() = default;

  // The outputs that are part of the desktop, in the platform's order.
  virtual std::vector<Output> outputs() = 0;
  // Every mode the platform offers `device`, in its order, none filtered out;
  // empty for a device it does not know.
  virtual std::vector<Mode> modes(const std::string& device) = 0;
  // The mode `device` shows now, read afresh; what a restore goes back to.
  virtual std::optional<Mode> current_mode(const std::string& device) = 0;
  // Switches `device` to `mode` (one that modes() or current_mode() gave) for
  // this session only. 0 when done; otherwise the platform's result code,
  // which the dashboard shows. A platform hands the system exactly that mode
  // (Windows: the driver's own record of it, with depth, size and rate asked
  // for, among whose records of one key the driver then chooses), or
  // refuses: it never picks a similar one itself.
  virtual std::int32_t switch_mode(const std::string& device, const Mode& mode) = 0;

  // The monitors that are connected but kept off the desktop, with their EDIDs.
  virtual std::vector<OffDesktopMonitor> monitors_off_desktop() = 0;
  // Puts every such monitor on the desktop, beside what is there (Windows'
  // "extend" topology). 0 when done, the platform's error code otherwise.
  virtual std::int32_t extend_desktop() = 0;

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

  // Lines display-probe prints under a display (it indents them) to show
  // where its monitor and EDID were found; empty when there is nothing to say.
  virtual std::vector<std::string> identity_lines(const std::string& /*device*/) { return {}; }
};

// The platform of this build: Win32 on Windows; on Linux the session's
// compositor, else the X server named by $DISPLAY (and the kernel's DRM
// connectors). Created on first use; lives until the process ends.
DisplayPlatform& system_display_platform();

}  // namespace display
