#include "vextrel/display/platform_compositor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "vextrel/display/display_win.h"
#include "vextrel/display/monitor_registry.h"
#include "vextrel/display/platform_win32_desktop.h"
#include "vextrel/edid/edid_parse.h"

namespace display {

namespace {

constexpr const char* kGenericMonitor = "通用即插即用监视器";
constexpr std::int32_t kErrorGenFailure = 31;
constexpr std::int32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kDmInterlaced = 2;
// Wayland surfaces carry 8 bits a channel; the display logic lists 32-bit modes.
constexpr std::uint32_t kBitsPerPel = 32;

// Whole hertz rounded down, as Windows reports 59.94 Hz: 59.
std::uint32_t refresh_hz(const OutputMode& m) {
  return static_cast<std::uint32_t>(std::max(0, m.refresh_mhz) / 1000);
}

bool usable(const OutputMode& m) {
  return m.width > 0 && m.height > 0;
}

struct Output {
  CompositorOutput out;
  std::optional<std::vector<std::uint8_t>> edid;
  std::string pnp;
};

class CompositorPlatform final : public Win32Calls, public Win32Desktop {
 public:
  CompositorPlatform(std::unique_ptr<Compositor> compositor, std::filesystem::path sysfs_root)
      : Win32Desktop(static_cast<Win32Calls&>(*this)),
        compositor_(std::move(compositor)),
        sysfs_root_(std::move(sysfs_root)) {}

  Source source() override { return compositor_->source(); }
  int change_fd() override { return compositor_->change_fd(); }
  bool take_changes() override { return compositor_->take_changes(); }

  bool EnumDisplayDevicesW(const std::string* device, std::uint32_t index, DISPLAY_DEVICEW& record,
                           std::uint32_t /*flags*/) override {
    const std::vector<Output> outputs = snapshot();
    if (device == nullptr) {
      if (index >= outputs.size()) return false;
      const Output& o = outputs[index];
      set_field(record.DeviceName, o.out.connector);
      set_field(record.DeviceString, source_text(source()));
      record.StateFlags = o.out.enabled ? DISPLAY_DEVICE_ATTACHED_TO_DESKTOP : 0;
      return true;
    }
    const Output* o = find(outputs, *device);
    if (o == nullptr || index != 0) return false;
    set_field(record.DeviceName, o->out.connector + "\\Monitor0");
    set_field(record.DeviceString, monitor_name(*o));
    record.StateFlags = o->out.enabled ? DISPLAY_DEVICE_ACTIVE : 0;
    set_field(record.DeviceID, "MONITOR\\" + o->pnp + "\\" + o->out.connector);
    return true;
  }

  bool EnumDisplaySettingsW(const std::string& device, std::uint32_t index,
                            DEVMODEW& mode) override {
    const std::vector<Output> outputs = snapshot();
    const Output* o = find(outputs, device);
    if (o == nullptr) return false;
    const CompositorOutput& out = o->out;
    if (index == ENUM_CURRENT_SETTINGS) {
      if (!out.enabled || !out.current || *out.current >= out.modes.size()) return false;
      const OutputMode& m = out.modes[*out.current];
      mode.dmPositionX = out.x;
      mode.dmPositionY = out.y;
      fill(mode, m);
      return true;
    }
    // Modes without a size (a virtual output that takes any size) are skipped.
    std::uint32_t seen = 0;
    for (const OutputMode& m : out.modes) {
      if (!usable(m)) continue;
      if (seen++ == index) {
        fill(mode, m);
        return true;
      }
    }
    return false;
  }

  std::optional<Rect> window_rect(const std::string& device) override {
    const std::vector<Output> outputs = snapshot();
    const Output* o = find(outputs, device);
    if (o == nullptr || !o->out.enabled) return std::nullopt;
    return Rect{o->out.x, o->out.y, o->out.logical_width, o->out.logical_height};
  }

  std::int32_t ChangeDisplaySettingsExW(const std::string& device, DEVMODEW& mode,
                                        std::uint32_t /*flags*/) override {
    const std::vector<Output> outputs = snapshot();
    const Output* o = find(outputs, device);
    if (o == nullptr) return DISP_CHANGE_BADPARAM;
    if (!o->out.enabled) return DISP_CHANGE_FAILED;
    const OutputMode* chosen = nullptr;
    for (std::size_t i = 0; i < o->out.modes.size(); ++i) {
      const OutputMode& m = o->out.modes[i];
      if (!usable(m) || static_cast<std::uint32_t>(m.width) != mode.dmPelsWidth ||
          static_cast<std::uint32_t>(m.height) != mode.dmPelsHeight ||
          refresh_hz(m) != mode.dmDisplayFrequency ||
          m.interlaced != ((mode.dmDisplayFlags & kDmInterlaced) != 0)) {
        continue;
      }
      // Of modes that read the same in whole hertz (59.94 and 59.95), the
      // one shown now stays, so that asking for the current mode changes
      // nothing; otherwise the first one the compositor lists.
      if (!chosen || o->out.current == i) chosen = &m;
    }
    if (!chosen) return DISP_CHANGE_BADMODE;
    return compositor_->set_mode(o->out.connector, *chosen) ? DISP_CHANGE_SUCCESSFUL
                                                            : DISP_CHANGE_FAILED;
  }

  std::int32_t SetDisplayConfig(std::uint32_t flags) override {
    if (!(flags & SDC_TOPOLOGY_EXTEND)) return kErrorInvalidParameter;
    // Every output kept off the desktop is put on it in its preferred mode,
    // to the right of the others.
    const std::vector<Output> outputs = snapshot();
    std::int32_t right = 0;
    for (const Output& o : outputs)
      if (o.out.enabled) right = std::max(right, o.out.x + o.out.logical_width);
    bool all = true;
    for (const Output& o : outputs) {
      if (o.out.enabled) continue;
      const OutputMode* mode = nullptr;
      for (const OutputMode& m : o.out.modes) {
        if (!usable(m)) continue;
        if (!mode || (m.preferred && !mode->preferred)) mode = &m;
      }
      // An output without a mode to show cannot be put on the desktop; the
      // others still are, and the answer says that not all of it was done.
      if (!mode || !compositor_->enable(o.out.connector, *mode, right, 0)) {
        all = false;
        continue;
      }
      right += mode->width;
    }
    return all ? 0 : kErrorGenFailure;
  }

  std::optional<RegKey> RegOpenKeyExW(const std::string& path) override {
    std::vector<MonitorEntry> monitors;
    for (Output& o : snapshot())
      monitors.push_back({o.pnp, o.out.connector, std::move(o.edid)});
    return registry_.open(monitors, path);
  }
  std::optional<RegValue> RegQueryValueExW(RegKey key, const std::string& name) override {
    return registry_.query_value(key, name);
  }
  std::optional<std::uint32_t> RegQueryInfoKeyW(RegKey key) override {
    return registry_.subkey_count(key);
  }
  std::optional<std::string> RegEnumKeyExW(RegKey key, std::uint32_t index) override {
    return registry_.subkey(key, index);
  }
  void RegCloseKey(RegKey key) override { registry_.close(key); }

 private:
  static void fill(DEVMODEW& mode, const OutputMode& m) {
    mode.dmPelsWidth = static_cast<std::uint32_t>(m.width);
    mode.dmPelsHeight = static_cast<std::uint32_t>(m.height);
    mode.dmDisplayFrequency = refresh_hz(m);
    mode.dmBitsPerPel = kBitsPerPel;
    mode.dmDisplayFlags = m.interlaced ? kDmInterlaced : 0;
  }

  static const Output* find(const std::vector<Output>& outputs, const std::string& name) {
    const auto it = std::find_if(outputs.begin(), outputs.end(),
                                 [&](const Output& o) { return o.out.connector == name; });
    return it == outputs.end() ? nullptr : &*it;
  }

  static std::string monitor_name(const Output& o) {
    if (o.edid) {
      std::string name = edid::parse_edid(*o.edid).name;
      if (!name.empty()) return name;
    }
    std::string name = o.out.make;
    if (!o.out.model.empty()) name += (name.empty() ? "" : " ") + o.out.model;
    return name.empty() ? std::string(kGenericMonitor) : name;
  }

  std::vector<Output> snapshot() {
    std::vector<Output> outputs;
    for (CompositorOutput& c : compositor_->outputs()) {
      Output o;
      o.edid = c.edid ? std::move(c.edid)
                      : read_connector_edid(sysfs_root_, connector_names(c.connector));
      o.pnp = pnp_id(o.edid);
      o.out = std::move(c);
      outputs.push_back(std::move(o));
    }
    return outputs;
  }

  std::unique_ptr<Compositor> compositor_;
  std::filesystem::path sysfs_root_;
  MonitorRegistry registry_;
};

}  // namespace

void set_logical_size(CompositorOutput& output, std::int32_t transform, double scale) {
  if (!output.current || *output.current >= output.modes.size()) return;
  const OutputMode& m = output.modes[*output.current];
  const bool turned = transform % 2 == 1;  // 90 and 270 degrees, flipped or not
  if (scale <= 0) scale = 1.0;
  output.logical_width =
      static_cast<std::int32_t>(std::lround((turned ? m.height : m.width) / scale));
  output.logical_height =
      static_cast<std::int32_t>(std::lround((turned ? m.width : m.height) / scale));
}

std::unique_ptr<DisplayPlatform> make_compositor_platform(std::unique_ptr<Compositor> compositor,
                                                          std::filesystem::path sysfs_root) {
  return std::make_unique<CompositorPlatform>(std::move(compositor), std::move(sysfs_root));
}

}  // namespace display
