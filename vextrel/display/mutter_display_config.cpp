#include "vextrel/display/mutter_display_config.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include "vextrel/display/quiet_descriptor.h"

namespace display {

namespace mutter {

namespace {

// A refresh rate in millihertz as the rest of the program counts it; 0 for
// what no display runs at (and for what is not a number at all).
std::int32_t millihertz(double hz) {
  if (!std::isfinite(hz) || hz <= 0 || hz > 1e6) return 0;
  return static_cast<std::int32_t>(std::llround(hz * 1000));
}

std::int32_t clamp_round(double v) {
  if (!std::isfinite(v)) return 0;
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::lround(std::clamp(v, -kMax, kMax)));
}

bool same_timing(const Mode& m, const OutputMode& o) {
  return m.width == o.width && m.height == o.height && millihertz(m.refresh) == o.refresh_mhz &&
         m.interlaced == o.interlaced;
}

bool usable_scale(double scale) {
  return std::isfinite(scale) && scale > 0;
}

bool supports_scale(const Mode& m, double scale) {
  return std::any_of(m.scales.begin(), m.scales.end(),
                     [&](double s) { return std::fabs(s - scale) < 1e-6; });
}

const Monitor* find_monitor(const State& s, const std::string& connector) {
  for (const Monitor& m : s.monitors) {
    if (m.connector == connector) return &m;
  }
  return nullptr;
}

// The logical monitor showing `connector`, or -1.
std::ptrdiff_t logical_of(const State& s, const std::string& connector) {
  for (std::size_t i = 0; i < s.logical_monitors.size(); ++i) {
    const auto& names = s.logical_monitors[i].connectors;
    if (std::find(names.begin(), names.end(), connector) != names.end()) {
      return static_cast<std::ptrdiff_t>(i);
    }
  }
  return -1;
}

const Mode* current_mode(const Monitor& m) {
  for (const Mode& mode : m.modes) {
    if (mode.current) return &mode;
  }
  return nullptr;
}

// Mutter's mode for `wanted`. A timing can be listed more than once (with a
// fixed and with a variable refresh rate); the one shown now is kept, else
// the fixed one, since that is what the rest of the program means by a mode.
const Mode* mode_for(const Monitor& m, const OutputMode& wanted) {
  const Mode* found = nullptr;
  for (const Mode& mode : m.modes) {
    if (!same_timing(mode, wanted)) continue;
    if (mode.current) return &mode;
    if (!found || (found->variable_refresh && !mode.variable_refresh)) found = &mode;
  }
  return found;
}

struct Size {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The room a mode takes in the layout: turned by a quarter (odd transforms)
// it swaps width and height; in the logical layout mode the scale divides it.
Size layout_size(const Mode& mode, double scale, std::uint32_t transform, LayoutMode layout) {
  double w = mode.width;
  double h = mode.height;
  if (transform & 1U) std::swap(w, h);
  if (layout == LayoutMode::kLogical && usable_scale(scale)) {
    w /= scale;
    h /= scale;
  }
  return {clamp_round(w), clamp_round(h)};
}

// The room a logical monitor takes now: the mode of its first monitor (those
// it mirrors to show the same mode size).
std::optional<Size> layout_size(const State& s, const LogicalMonitor& lm) {
  if (lm.connectors.empty()) return std::nullopt;
  const Monitor* m = find_monitor(s, lm.connectors.front());
  const Mode* mode = m ? current_mode(*m) : nullptr;
  if (!mode) return std::nullopt;
  return layout_size(*mode, lm.scale, lm.transform, s.layout_mode);
}

// The layout exactly as it is: every logical monitor, every monitor in its
// current mode. Nothing when the state does not describe one completely.
std::optional<Config> config_as_now(const State& s) {
  Config c;
  if (s.layout_mode_changeable) c.layout_mode = s.layout_mode;
  for (const LogicalMonitor& lm : s.logical_monitors) {
    if (lm.connectors.empty()) return std::nullopt;
    LogicalConfig l{lm.x, lm.y, lm.scale, lm.transform, lm.primary, {}};
    for (const std::string& connector : lm.connectors) {
      const Monitor* m = find_monitor(s, connector);
      const Mode* mode = m ? current_mode(*m) : nullptr;
      if (!mode) return std::nullopt;
      l.monitors.push_back({connector, mode->id, m->underscanning});
    }
    c.logical_monitors.push_back(std::move(l));
  }
  return c;
}

struct Rect {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t right() const { return x + width; }
  std::int64_t bottom() const { return y + height; }
};

bool spans_overlap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
  return a0 < b1 && b0 < a1;
}

// Whether two rectangles share a piece of an edge, as Mutter wants logical
// monitors to (a shared corner is not enough).
bool touching(const Rect& a, const Rect& b) {
  if ((a.right() == b.x || b.right() == a.x) && spans_overlap(a.y, a.bottom(), b.y, b.bottom())) {
    return true;
  }
  return (a.bottom() == b.y || b.bottom() == a.y) && spans_overlap(a.x, a.right(), b.x, b.right());
}

// Moves the layout so that it starts at (0, 0), as Mutter requires. False
// when a position then leaves what the call can carry.
bool start_at_origin(Config& c) {
  if (c.logical_monitors.empty()) return true;
  std::int64_t min_x = std::numeric_limits<std::int64_t>::max();
  std::int64_t min_y = min_x;
  for (const LogicalConfig& l : c.logical_monitors) {
    min_x = std::min<std::int64_t>(min_x, l.x);
    min_y = std::min<std::int64_t>(min_y, l.y);
  }
  for (LogicalConfig& l : c.logical_monitors) {
    const std::int64_t x = l.x - min_x;
    const std::int64_t y = l.y - min_y;
    if (x > std::numeric_limits<std::int32_t>::max() ||
        y > std::numeric_limits<std::int32_t>::max()) {
      return false;
    }
    l.x = static_cast<std::int32_t>(x);
    l.y = static_cast<std::int32_t>(y);
  }
  return true;
}

// Logical monitor `changed` grows or shrinks from `before` to `after` with its
// top left corner kept. What hangs on its right edge (the group of logical
// monitors touching each other, one of them touching that edge) moves with
// the edge, and what hangs on its bottom edge moves with that one; the rest
// stays. Moving only the direct neighbours would tear a group apart, and
// moving everything right of the old edge would also move what is attached
// to its left or top through another monitor.
bool follow_resize(const State& s, std::size_t changed, Size before, Size after, Config& c) {
  const std::size_t n = s.logical_monitors.size();
  std::vector<Rect> rects(n);
  for (std::size_t i = 0; i < n; ++i) {
    const LogicalMonitor& lm = s.logical_monitors[i];
    const auto size = layout_size(s, lm);
    if (!size) return false;
    rects[i] = {lm.x, lm.y, size->width, size->height};
  }
  rects[changed].width = before.width;
  rects[changed].height = before.height;
  const Rect& old = rects[changed];

  // Groups of the others, joined where they touch.
  std::vector<std::size_t> group(n, n);
  for (std::size_t start = 0; start < n; ++start) {
    if (start == changed || group[start] != n) continue;
    std::vector<std::size_t> todo{start};
    group[start] = start;
    while (!todo.empty()) {
      const std::size_t i = todo.back();
      todo.pop_back();
      for (std::size_t j = 0; j < n; ++j) {
        if (j == changed || group[j] != n || !touching(rects[i], rects[j])) continue;
        group[j] = start;
        todo.push_back(j);
      }
    }
  }
  std::vector<bool> on_right(n, false);
  std::vector<bool> on_bottom(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    if (i == changed) continue;
    const Rect& r = rects[i];
    if (r.x == old.right() && spans_overlap(r.y, r.bottom(), old.y, old.bottom())) {
      on_right[group[i]] = true;
    }
    if (r.y == old.bottom() && spans_overlap(r.x, r.right(), old.x, old.right())) {
      on_bottom[group[i]] = true;
    }
  }
  const std::int64_t dx = std::int64_t{after.width} - before.width;
  const std::int64_t dy = std::int64_t{after.height} - before.height;
  for (std::size_t i = 0; i < n; ++i) {
    if (i == changed) continue;
    LogicalConfig& l = c.logical_monitors[i];
    const std::int64_t x = l.x + (on_right[group[i]] ? dx : 0);
    const std::int64_t y = l.y + (on_bottom[group[i]] ? dy : 0);
    if (std::llabs(x) > std::numeric_limits<std::int32_t>::max() ||
        std::llabs(y) > std::numeric_limits<std::int32_t>::max()) {
      return false;
    }
    l.x = static_cast<std::int32_t>(x);
    l.y = static_cast<std::int32_t>(y);
  }
  return true;
}

}  // namespace

std::vector<CompositorOutput> outputs_of(const State& state) {
  std::vector<CompositorOutput> out;
  for (const Monitor& m : state.monitors) {
    CompositorOutput o;
    o.connector = m.connector;
    o.make = m.vendor;
    o.model = m.product;
    std::optional<std::size_t> current;
    for (const Mode& mode : m.modes) {
      const OutputMode om{mode.width, mode.height, millihertz(mode.refresh), mode.interlaced,
                          mode.preferred};
      const auto same = std::find_if(o.modes.begin(), o.modes.end(), [&](const OutputMode& seen) {
        return seen.width == om.width && seen.height == om.height &&
               seen.refresh_mhz == om.refresh_mhz && seen.interlaced == om.interlaced;
      });
      const auto index = static_cast<std::size_t>(same - o.modes.begin());
      if (same == o.modes.end()) {
        o.modes.push_back(om);
      } else {
        same->preferred = same->preferred || om.preferred;
      }
      if (mode.current) current = index;
    }
    const std::ptrdiff_t li = logical_of(state, m.connector);
    if (li >= 0) {
      const LogicalMonitor& lm = state.logical_monitors[static_cast<std::size_t>(li)];
      o.enabled = true;
      o.x = lm.x;
      o.y = lm.y;
      o.current = current;
      o.scale = lm.scale;
      if (const Mode* mode = current_mode(m)) {
        const Size size = layout_size(*mode, lm.scale, lm.transform, state.layout_mode);
        o.logical_width = size.width;
        o.logical_height = size.height;
      }
    }
    out.push_back(std::move(o));
  }
  return out;
}

std::optional<Config> config_with_mode(const State& state, const std::string& connector,
                                       const OutputMode& mode) {
  const Monitor* monitor = find_monitor(state, connector);
  const std::ptrdiff_t li = logical_of(state, connector);
  if (!monitor || li < 0) return std::nullopt;
  const Mode* target = mode_for(*monitor, mode);
  const Mode* shown = current_mode(*monitor);
  if (!target || !shown) return std::nullopt;
  auto config = config_as_now(state);
  if (!config) return std::nullopt;

  const auto index = static_cast<std::size_t>(li);
  const LogicalMonitor& lm = state.logical_monitors[index];
  LogicalConfig& changed = config->logical_monitors[index];
  for (MonitorAssignment& a : changed.monitors) {
    if (a.connector == connector) a.mode_id = target->id;
  }
  // The scale stays unless the new mode cannot have it; then the one Mutter
  // would pick for the mode.
  if (!supports_scale(*target, lm.scale)) {
    changed.scale = usable_scale(target->preferred_scale) ? target->preferred_scale : 1.0;
  }
  const Size before = layout_size(*shown, lm.scale, lm.transform, state.layout_mode);
  const Size after = layout_size(*target, changed.scale, lm.transform, state.layout_mode);
  if (!follow_resize(state, index, before, after, *config)) return std::nullopt;
  if (!start_at_origin(*config)) return std::nullopt;
  return config;
}

std::optional<Config> config_with_enabled(const State& state, const std::string& connector,
                                          const OutputMode& mode, std::int32_t x, std::int32_t y) {
  const Monitor* monitor = find_monitor(state, connector);
  if (!monitor || logical_of(state, connector) >= 0) return std::nullopt;
  const Mode* target = mode_for(*monitor, mode);
  if (!target) return std::nullopt;
  auto config = config_as_now(state);
  if (!config) return std::nullopt;

  double scale = usable_scale(target->preferred_scale) ? target->preferred_scale : 1.0;
  // Where every logical monitor must share one scale, the new one takes the
  // desktop's.
  if (state.global_scale_required && !state.logical_monitors.empty() &&
      supports_scale(*target, state.logical_monitors.front().scale)) {
    scale = state.logical_monitors.front().scale;
  }
  const bool has_primary =
      std::any_of(config->logical_monitors.begin(), config->logical_monitors.end(),
                  [](const LogicalConfig& l) { return l.primary; });
  config->logical_monitors.push_back(
      {x, y, scale, 0, !has_primary, {{connector, target->id, monitor->underscanning}}});
  if (!start_at_origin(*config)) return std::nullopt;
  return config;
}

}  // namespace mutter

namespace {

using namespace mutter;
using mutter::Mode;

constexpr const char* kService = "org.gnome.Mutter.DisplayConfig";
constexpr const char* kPath = "/org/gnome/Mutter/DisplayConfig";
constexpr const char* kInterface = "org.gnome.Mutter.DisplayConfig";
constexpr const char* kStateSignature = "ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}";
// Long enough for a real modeset (some monitors take seconds to sync); short
// enough that a compositor that hangs does not hang the program for long.
constexpr std::uint64_t kCallTimeoutUs = 10'000'000;

// ApplyMonitorsConfig's methods: check only, or apply for this session. The
// third (persistent) would write the user's monitors.xml, and GNOME Shell
// asks the user to keep such a layout; neither is wanted for a bring-up.
constexpr std::uint32_t kVerify = 0;
constexpr std::uint32_t kTemporary = 1;

struct BusClose {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusClose>;

struct MessageUnref {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

struct BusError {
  sd_bus_error error{};  // no name, no message: what SD_BUS_ERROR_NULL spells
  BusError() = default;
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  ~BusError() { sd_bus_error_free(&error); }
};

BusPtr open_bus(const std::string& address) {
  sd_bus* raw = nullptr;
  BusPtr bus;
  if (address.empty()) {
    // The session bus named by $DBUS_SESSION_BUS_ADDRESS or found under
    // $XDG_RUNTIME_DIR; sd-bus never starts one.
    if (sd_bus_open_user(&raw) < 0) return nullptr;
    bus.reset(raw);
  } else {
    if (sd_bus_new(&raw) < 0) return nullptr;
    bus.reset(raw);
    if (sd_bus_set_address(raw, address.c_str()) < 0 || sd_bus_set_bus_client(raw, 1) < 0 ||
        sd_bus_start(raw) < 0) {
      return nullptr;
    }
  }
  if (sd_bus_set_method_call_timeout(bus.get(), kCallTimeoutUs) < 0) return nullptr;
  return bus;
}

// Reads an a{sv} at the cursor. `take(key, type)` is called inside each
// variant and reads the value when it wants it (returning 1), or leaves it
// (0) to be skipped; a negative answer stops the reading.
template <typename Take>
bool read_properties(sd_bus_message* m, Take&& take) {
  if (sd_bus_message_enter_container(m, 'a', "{sv}") <= 0) return false;
  for (;;) {
    const int entered = sd_bus_message_enter_container(m, 'e', "sv");
    if (entered < 0) return false;
    if (entered == 0) break;
    const char* key = nullptr;
    char type = 0;
    const char* contents = nullptr;
    if (sd_bus_message_read(m, "s", &key) < 0) return false;
    if (sd_bus_message_peek_type(m, &type, &contents) <= 0 || type != 'v' || !contents) {
      return false;
    }
    if (sd_bus_message_enter_container(m, 'v', contents) <= 0) return false;
    const int taken = take(std::string_view(key), std::string_view(contents));
    if (taken < 0) return false;
    if (taken == 0 && sd_bus_message_skip(m, contents) < 0) return false;
    if (sd_bus_message_exit_container(m) < 0 || sd_bus_message_exit_container(m) < 0) {
      return false;
    }
  }
  return sd_bus_message_exit_container(m) >= 0;
}

// A boolean property's value into `out`; a value of another type is left.
int take_bool(sd_bus_message* m, std::string_view type, bool& out) {
  if (type != "b") return 0;
  int v = 0;
  if (sd_bus_message_read(m, "b", &v) < 0) return -1;
  out = v != 0;
  return 1;
}

// (s id, i width, i height, d refresh, d preferred scale, ad scales, a{sv})
bool read_mode(sd_bus_message* m, Mode& mode) {
  const char* id = nullptr;
  if (sd_bus_message_read(m, "siidd", &id, &mode.width, &mode.height, &mode.refresh,
                          &mode.preferred_scale) < 0) {
    return false;
  }
  mode.id = id;
  const void* scales = nullptr;
  std::size_t size = 0;
  if (sd_bus_message_read_array(m, 'd', &scales, &size) < 0) return false;
  mode.scales.resize(size / sizeof(double));
  if (!mode.scales.empty())
    std::memcpy(mode.scales.data(), scales, mode.scales.size() * sizeof(double));
  return read_properties(m, [&](std::string_view key, std::string_view type) {
    if (key == "is-current") return take_bool(m, type, mode.current);
    if (key == "is-preferred") return take_bool(m, type, mode.preferred);
    if (key == "is-interlaced") return take_bool(m, type, mode.interlaced);
    if (key == "refresh-rate-mode" && type == "s") {
      const char* v = nullptr;
      if (sd_bus_message_read(m, "s", &v) < 0) return -1;
      mode.variable_refresh = std::string_view(v) == "variable";
      return 1;
    }
    return 0;
  });
}

// ((ssss) monitor, a(siiddada{sv}) modes, a{sv} properties)
bool read_monitor(sd_bus_message* m, Monitor& monitor) {
  const char* connector = nullptr;
  const char* vendor = nullptr;
  const char* product = nullptr;
  const char* serial = nullptr;
  if (sd_bus_message_read(m, "(ssss)", &connector, &vendor, &product, &serial) < 0) return false;
  monitor.connector = connector;
  monitor.vendor = vendor;
  monitor.product = product;
  monitor.serial = serial;
  if (sd_bus_message_enter_container(m, 'a', "(siiddada{sv})") <= 0) return false;
  for (;;) {
    const int entered = sd_bus_message_enter_container(m, 'r', "siiddada{sv}");
    if (entered < 0) return false;
    if (entered == 0) break;
    Mode mode;
    if (!read_mode(m, mode) || sd_bus_message_exit_container(m) < 0) return false;
    monitor.modes.push_back(std::move(mode));
  }
  if (sd_bus_message_exit_container(m) < 0) return false;
  return read_properties(m, [&](std::string_view key, std::string_view type) {
    if (key == "is-underscanning") {
      bool on = false;
      const int r = take_bool(m, type, on);
      if (r > 0) monitor.underscanning = on;
      return r;
    }
    return 0;
  });
}

// (i x, i y, d scale, u transform, b primary, a(ssss) monitors, a{sv})
bool read_logical_monitor(sd_bus_message* m, LogicalMonitor& lm) {
  int primary = 0;
  if (sd_bus_message_read(m, "iidub", &lm.x, &lm.y, &lm.scale, &lm.transform, &primary) < 0) {
    return false;
  }
  lm.primary = primary != 0;
  if (sd_bus_message_enter_container(m, 'a', "(ssss)") <= 0) return false;
  for (;;) {
    const char* connector = nullptr;
    const char* vendor = nullptr;
    const char* product = nullptr;
    const char* serial = nullptr;
    const int r = sd_bus_message_read(m, "(ssss)", &connector, &vendor, &product, &serial);
    if (r < 0) return false;
    if (r == 0) break;
    lm.connectors.emplace_back(connector);
  }
  return sd_bus_message_exit_container(m) >= 0 && sd_bus_message_skip(m, "a{sv}") >= 0;
}

std::optional<State> read_state(sd_bus_message* m) {
  if (sd_bus_message_has_signature(m, kStateSignature) <= 0) return std::nullopt;
  State s;
  if (sd_bus_message_read(m, "u", &s.serial) < 0) return std::nullopt;

  if (sd_bus_message_enter_container(m, 'a', "((ssss)a(siiddada{sv})a{sv})") <= 0) {
    return std::nullopt;
  }
  for (;;) {
    const int entered = sd_bus_message_enter_container(m, 'r', "(ssss)a(siiddada{sv})a{sv}");
    if (entered < 0) return std::nullopt;
    if (entered == 0) break;
    Monitor monitor;
    if (!read_monitor(m, monitor) || sd_bus_message_exit_container(m) < 0) return std::nullopt;
    s.monitors.push_back(std::move(monitor));
  }
  if (sd_bus_message_exit_container(m) < 0) return std::nullopt;

  if (sd_bus_message_enter_container(m, 'a', "(iiduba(ssss)a{sv})") <= 0) return std::nullopt;
  for (;;) {
    const int entered = sd_bus_message_enter_container(m, 'r', "iiduba(ssss)a{sv}");
    if (entered < 0) return std::nullopt;
    if (entered == 0) break;
    LogicalMonitor lm;
    if (!read_logical_monitor(m, lm) || sd_bus_message_exit_container(m) < 0) {
      return std::nullopt;
    }
    s.logical_monitors.push_back(std::move(lm));
  }
  if (sd_bus_message_exit_container(m) < 0) return std::nullopt;

  const bool read = read_properties(m, [&](std::string_view key, std::string_view type) {
    if (key == "layout-mode" && type == "u") {
      std::uint32_t v = 0;
      if (sd_bus_message_read(m, "u", &v) < 0) return -1;
      // A mode this program does not know is taken as the one Mutter assumes
      // when it says nothing.
      s.layout_mode = v == 2 ? LayoutMode::kPhysical : LayoutMode::kLogical;
      return 1;
    }
    if (key == "supports-changing-layout-mode") {
      return take_bool(m, type, s.layout_mode_changeable);
    }
    if (key == "global-scale-required") return take_bool(m, type, s.global_scale_required);
    return 0;
  });
  if (!read) return std::nullopt;
  return s;
}

// ApplyMonitorsConfig(u serial, u method, a(iiduba(ssa{sv})) layout, a{sv})
int append_config(sd_bus_message* m, std::uint32_t serial, std::uint32_t method, const Config& c) {
  int r = sd_bus_message_append(m, "uu", serial, method);
  if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(iiduba(ssa{sv}))");
  for (const LogicalConfig& l : c.logical_monitors) {
    if (r >= 0) r = sd_bus_message_open_container(m, 'r', "iiduba(ssa{sv})");
    if (r >= 0) {
      r = sd_bus_message_append(m, "iidub", l.x, l.y, l.scale, l.transform,
                                static_cast<int>(l.primary));
    }
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(ssa{sv})");
    for (const MonitorAssignment& a : l.monitors) {
      if (r >= 0) r = sd_bus_message_open_container(m, 'r', "ssa{sv}");
      if (r >= 0) r = sd_bus_message_append(m, "ss", a.connector.c_str(), a.mode_id.c_str());
      if (r >= 0) r = sd_bus_message_open_container(m, 'a', "{sv}");
      // Left out, underscanning would be switched off.
      if (a.underscanning && r >= 0) {
        r = sd_bus_message_append(m, "{sv}", "enable_underscanning", "b",
                                  static_cast<int>(*a.underscanning));
      }
      if (r >= 0) r = sd_bus_message_close_container(m);
      if (r >= 0) r = sd_bus_message_close_container(m);
    }
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
  }
  if (r >= 0) r = sd_bus_message_close_container(m);
  if (r >= 0) r = sd_bus_message_open_container(m, 'a', "{sv}");
  if (c.layout_mode && r >= 0) {
    r = sd_bus_message_append(m, "{sv}", "layout-mode", "u",
                              static_cast<std::uint32_t>(*c.layout_mode));
  }
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

int on_monitors_changed(sd_bus_message*, void* data, sd_bus_error*) {
  *static_cast<bool*>(data) = true;
  return 0;
}

class MutterDisplayConfig final : public Compositor {
 public:
  MutterDisplayConfig(BusPtr bus, std::string address, State state)
      : bus_(std::move(bus)), address_(std::move(address)), last_(std::move(state)) {}

  DisplayPlatform::Source source() const override { return DisplayPlatform::Source::kMutter; }

  std::vector<CompositorOutput> outputs() override {
    try {
      if (!refresh()) return {};
      return outputs_of(*last_);
    } catch (...) {
      return {};
    }
  }

  bool set_mode(const std::string& connector, const OutputMode& mode) override {
    try {
      if (!refresh()) return false;
      const auto config = config_with_mode(*last_, connector, mode);
      return config && apply(*config) && shows(connector, mode);
    } catch (...) {
      return false;
    }
  }

  bool enable(const std::string& connector, const OutputMode& mode, std::int32_t x,
              std::int32_t y) override {
    try {
      if (!refresh()) return false;
      const auto config = config_with_enabled(*last_, connector, mode, x, y);
      return config && apply(*config) && shows(connector, mode);
    } catch (...) {
      return false;
    }
  }

  // The signal comes on a connection of its own, on which no call ever
  // waits: a synchronous call reads whatever arrives meanwhile into sd-bus'
  // queue, where the descriptor would no longer show it.
  int change_fd() override {
    if (!watch_) {
      BusPtr watch = open_bus(address_);
      if (!watch || sd_bus_match_signal(watch.get(), nullptr, kService, kPath, kInterface,
                                        "MonitorsChanged", on_monitors_changed, &changed_) < 0) {
        return -1;
      }
      watch_ = std::move(watch);
    }
    return sd_bus_get_fd(watch_.get());
  }

  bool take_changes() override {
    if (!watch_) return false;
    for (;;) {
      const int r = sd_bus_process(watch_.get(), nullptr);
      if (r < 0) {
        // The bus is gone (the session is ending): what was known may be
        // stale, and nothing more will come. Told once; the descriptor,
        // readable at its end for ever, is silenced.
        if (quiet_.silenced()) return false;
        quiet_.silence(sd_bus_get_fd(watch_.get()));
        changed_ = true;
        break;
      }
      if (r == 0) break;
    }
    return std::exchange(changed_, false);
  }

 private:
  // Reads the state again: the serial a new layout must name, and the mode
  // IDs it is built from.
  bool refresh() {
    BusError error;
    sd_bus_message* raw = nullptr;
    if (sd_bus_call_method(bus_.get(), kService, kPath, kInterface, "GetCurrentState", &error.error,
                           &raw, "") < 0) {
      return false;
    }
    const MessagePtr reply(raw);
    auto state = read_state(reply.get());
    if (!state) return false;
    last_ = std::move(state);
    return true;
  }

  // Asks Mutter to check the layout, then to apply it for this session.
  bool apply(const Config& config) {
    for (const std::uint32_t method : {kVerify, kTemporary}) {
      sd_bus_message* raw = nullptr;
      if (sd_bus_message_new_method_call(bus_.get(), &raw, kService, kPath, kInterface,
                                         "ApplyMonitorsConfig") < 0) {
        return false;
      }
      const MessagePtr call(raw);
      if (append_config(call.get(), last_->serial, method, config) < 0) return false;
      BusError error;
      if (sd_bus_call(bus_.get(), call.get(), 0, &error.error, nullptr) < 0) return false;
    }
    return true;
  }

  // Whether Mutter, asked again, shows `mode` on `connector`.
  bool shows(const std::string& connector, const OutputMode& mode) {
    if (!refresh()) return false;
    const Monitor* monitor = find_monitor(*last_, connector);
    if (!monitor || logical_of(*last_, connector) < 0) return false;
    const Mode* shown = current_mode(*monitor);
    return shown && same_timing(*shown, mode);
  }

  BusPtr bus_;
  std::string address_;
  std::optional<State> last_;
  BusPtr watch_;
  QuietDescriptor quiet_;
  bool changed_ = false;
};

}  // namespace

std::unique_ptr<Compositor> connect_mutter(const std::string& bus_address) {
  try {
    BusPtr bus = open_bus(bus_address);
    if (!bus) return nullptr;
    // Asking the bus first answers at once where no Mutter runs; a call to
    // the missing name could otherwise start a service of that name.
    BusError error;
    sd_bus_message* raw = nullptr;
    if (sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner", &error.error, &raw, "s",
                           kService) < 0) {
      return nullptr;
    }
    const MessagePtr owner(raw);
    int has_owner = 0;
    if (sd_bus_message_read(owner.get(), "b", &has_owner) < 0 || !has_owner) return nullptr;

    // A Mutter too old for GetCurrentState cannot be configured this way.
    BusError state_error;
    raw = nullptr;
    if (sd_bus_call_method(bus.get(), kService, kPath, kInterface, "GetCurrentState",
                           &state_error.error, &raw, "") < 0) {
      return nullptr;
    }
    const MessagePtr reply(raw);
    auto state = read_state(reply.get());
    if (!state) return nullptr;
    return std::make_unique<MutterDisplayConfig>(std::move(bus), bus_address, std::move(*state));
  } catch (...) {
    return nullptr;
  }
}

}  // namespace display
