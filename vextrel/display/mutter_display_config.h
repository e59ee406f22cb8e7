// GNOME Mutter's own interface for configuring its monitors: the D-Bus object
// /org/gnome/Mutter/DisplayConfig (interface org.gnome.Mutter.DisplayConfig)
// on the session bus, the one GNOME Settings uses. GetCurrentState lists the
// connected monitors with their modes and the logical monitors (the desktop's
// rectangles) they show; ApplyMonitorsConfig replaces the whole layout at
// once, checked against the serial of the state it was built from.
//
// Mutter only accepts complete layouts: every logical monitor that should stay
// on the desktop is listed with its position, scale and transform, and each
// monitor in it by connector and by the mode ID Mutter gave that mode. The
// layout must start at (0, 0), and its rectangles must touch without
// overlapping. Changes here use the "temporary" method: they last for this
// session, and the desktop's saved layout (monitors.xml) stays as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vextrel/display/compositor.h"

namespace display {

// The Mutter of the user's session bus (`bus_address` empty) or of the bus at
// `bus_address` ("unix:path=..."). Nothing when that bus cannot be reached or
// no Mutter answers on it; callers then try the next interface.
std::unique_ptr<Compositor> connect_mutter(const std::string& bus_address);

// What the bus calls carry, and the layout rules applied to them, kept apart
// from the bus so that they can be checked without a compositor.
namespace mutter {

struct Mode {
  std::string id;  // Mutter's name for the mode ("1920x1080@60.000"), asked for by it
  std::int32_t width = 0;
  std::int32_t height = 0;
  double refresh = 0;  // Hz
  double preferred_scale = 1;
  std::vector<double> scales;  // the scales Mutter supports with this mode
  bool current = false;
  bool preferred = false;
  bool interlaced = false;
  bool variable_refresh = false;  // the same timing with variable refresh rate
};

struct Monitor {
  std::string connector;
  std::string vendor;  // the EDID's manufacturer, as Mutter names it
  std::string product;
  std::string serial;
  std::vector<Mode> modes;
  std::optional<bool> underscanning;  // nothing when the connector cannot underscan
};

struct LogicalMonitor {
  std::int32_t x = 0;
  std::int32_t y = 0;
  double scale = 1;
  std::uint32_t transform = 0;  // 0-3: rotated by 90° steps; 4-7: the same, flipped
  bool primary = false;
  std::vector<std::string> connectors;  // more than one when they mirror each other
};

// How a logical monitor's size follows from its mode: divided by its scale
// (logical), or the mode's size whatever the scale (physical).
enum class LayoutMode : std::uint32_t { kLogical = 1, kPhysical = 2 };

struct State {
  std::uint32_t serial = 0;
  std::vector<Monitor> monitors;
  std::vector<LogicalMonitor> logical_monitors;
  LayoutMode layout_mode = LayoutMode::kLogical;  // what Mutter assumes when it says nothing
  bool layout_mode_changeable = false;
  bool global_scale_required = false;
};

// A layout for ApplyMonitorsConfig.
struct MonitorAssignment {
  std::string connector;
  std::string mode_id;
  std::optional<bool> underscanning;  // sent only where the connector supports it
};

struct LogicalConfig {
  std::int32_t x = 0;
  std::int32_t y = 0;
  double scale = 1;
  std::uint32_t transform = 0;
  bool primary = false;
  std::vector<MonitorAssignment> monitors;
};

struct Config {
  std::vector<LogicalConfig> logical_monitors;
  // Sent only when Mutter lets the layout mode be changed (and then as it is).
  std::optional<LayoutMode> layout_mode;
};

// The outputs the state describes. Modes that look the same to the rest of
// the program (a rate listed twice, fixed and variable) are listed once.
std::vector<CompositorOutput> outputs_of(const State& state);

// The layout as it is, with `connector` showing `mode` instead: outputs to
// the right of (and below) it move with its new edge so the layout stays
// closed. Nothing when the connector is not on the desktop or has no such
// mode.
std::optional<Config> config_with_mode(const State& state, const std::string& connector,
                                       const OutputMode& mode);

// The layout as it is, with the disabled `connector` added in `mode` at
// (x, y). Since Mutter's layout starts at (0, 0), a place left of or above
// the desktop moves everything so that it does. Nothing when the connector is
// unknown, already on the desktop, or has no such mode.
std::optional<Config> config_with_enabled(const State& state, const std::string& connector,
                                          const OutputMode& mode, std::int32_t x, std::int32_t y);

}  // namespace mutter

}  // namespace display
