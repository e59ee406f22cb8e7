// A Wayland compositor's view of its outputs, as the interfaces through which
// a compositor lets a client configure them describe it (GNOME Mutter's
// DisplayConfig over D-Bus, wlroots' output-management protocol, KDE KWin's
// output-device and output-management protocols). The compositor platform
// answers the display interface from it, so each of these only has to read
// and change outputs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vextrel/display/display_platform.h"

namespace display {

struct OutputMode {
  std::int32_t width = 0;  // pixels
  std::int32_t height = 0;
  std::int32_t refresh_mhz = 0;  // 59940 for 59.94 Hz; 0 when unknown
  bool interlaced = false;
  bool preferred = false;
  bool operator==(const OutputMode&) const = default;
};

struct CompositorOutput {
  std::string connector;  // the kernel's connector name: "HDMI-A-1", "DP-2"
  std::string make;       // as the compositor reports them (from the EDID)
  std::string model;
  bool enabled = false;  // part of the desktop
  // Where windows of the session see it: the logical rectangle, which is the
  // mode's size divided by the output's scale.
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t logical_width = 0;
  std::int32_t logical_height = 0;
  // How many of the mode's pixels make one logical pixel (2 on a 4K panel
  // shown at the size of 1080p); 1 where the compositor scales nothing.
  double scale = 1.0;
  std::vector<OutputMode> modes;
  std::optional<std::size_t> current;  // index into modes while enabled
  // The monitor's EDID when the compositor passes it on (KDE's KWin does);
  // otherwise the kernel's copy is read by connector name.
  std::optional<std::vector<std::uint8_t>> edid;
};

// Sets the logical size of an output that shows `modes[current]` under
// `transform` (a wl_output transform: odd ones turn it by a quarter) and
// `scale` (0 or less counts as 1), as the Wayland protocols describe it.
void set_logical_size(CompositorOutput& output, std::int32_t transform, double scale);

class Compositor {
 public:
  virtual ~Compositor() = default;

  virtual DisplayPlatform::Source source() const = 0;
  // The outputs as the compositor reports them now; empty when it cannot be
  // reached.
  virtual std::vector<CompositorOutput> outputs() = 0;
  // Switches an enabled output to `mode` (one of its modes) for this session
  // only: the desktop's saved configuration stays as it is. True when the
  // compositor confirms that the output shows the mode.
  virtual bool set_mode(const std::string& connector, const OutputMode& mode) = 0;
  // Puts a connected, disabled output on the desktop in `mode` with its top
  // left corner at (x, y) of the layout, for this session only.
  virtual bool enable(const std::string& connector, const OutputMode& mode, std::int32_t x,
                      std::int32_t y) = 0;
  // Being told of changes, as DisplayPlatform::change_fd and take_changes.
  virtual int change_fd() { return -1; }
  virtual bool take_changes() { return false; }
};

}  // namespace display
