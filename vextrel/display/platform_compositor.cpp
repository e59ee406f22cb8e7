#include "vextrel/display/platform_compositor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "vextrel/display/display_win.h"
#include "vextrel/display/kernel_edid.h"
#include "vextrel/display/switch_codes.h"
#include "vextrel/edid/edid_parse.h"

namespace display {

namespace {

namespace fs = std::filesystem;

constexpr const char* kGenericMonitor = "通用即插即用监视器";

// Listing, matching and enabling all filter with this test, so a mode that cannot be listed cannot
// be chosen either. It also keeps negative sizes away from the casts to unsigned.
bool usable(const OutputMode& m) {
  return m.width > 0 && m.height > 0;
}

// A rate below zero is nonsense from the compositor; it counts as unknown.
std::uint64_t refresh_mhz(const OutputMode& m) {
  return static_cast<std::uint64_t>(std::max(0, m.refresh_mhz));
}

Mode mode_of(const OutputMode& m) {
  Mode mode;
  mode.width = static_cast<std::uint32_t>(m.width);
  mode.height = static_cast<std::uint32_t>(m.height);
  // Whole hertz rounded down, as the mode key counts 59.94 Hz: 59.
  mode.refresh_mhz = refresh_mhz(m);
  mode.hz = static_cast<std::uint32_t>(mode.refresh_mhz / 1000);
  // Wayland surfaces carry 8 bits a channel: every mode is a 32-bit one.
  mode.bits_per_pixel = 32;
  mode.interlaced = m.interlaced;
  mode.preferred = m.preferred;
  return mode;
}

// The compositor's mode of exactly this timing. Nothing else names a mode
// here, so the timing is compared whole, to the millihertz.
bool same_timing(const OutputMode& m, const Mode& mode) {
  return usable(m) && static_cast<std::uint32_t>(m.width) == mode.width &&
         static_cast<std::uint32_t>(m.height) == mode.height &&
         refresh_mhz(m) == mode.refresh_mhz && m.interlaced == mode.interlaced;
}

const OutputMode* current_of(const CompositorOutput& out) {
  if (!out.enabled || !out.current || *out.current >= out.modes.size()) return nullptr;
  return &out.modes[*out.current];
}

// The interface through which a compositor passes a monitor's EDID on. Only
// KWin's does; the others are named in case one starts to.
std::string edid_interface(DisplayPlatform::Source source) {
  switch (source) {
    case DisplayPlatform::Source::kKde:
      return "kde-output-device-v2";
    case DisplayPlatform::Source::kMutter:
      return "org.gnome.Mutter.DisplayConfig";
    case DisplayPlatform::Source::kWlroots:
      return "wlr-output-management";
    case DisplayPlatform::Source::kWin32:
    case DisplayPlatform::Source::kX11:
    case DisplayPlatform::Source::kXWayland:
    case DisplayPlatform::Source::kDemo:
      break;
  }
  return "the compositor";
}

// One compositor output with the EDID of its monitor and where that was found.
struct Seen {
  CompositorOutput out;
  std::optional<std::vector<std::uint8_t>> edid;
  bool edid_from_compositor = false;
  std::optional<fs::path> kernel_path;  // the sysfs file the EDID was read from
};

class CompositorPlatform final : public DisplayPlatform {
 public:
  CompositorPlatform(std::unique_ptr<Compositor> compositor, fs::path sysfs_root)
      : compositor_(std::move(compositor)), sysfs_root_(std::move(sysfs_root)) {}

  Source source() override { return compositor_->source(); }
  int change_fd() override { return compositor_->change_fd(); }
  bool take_changes() override { return compositor_->take_changes(); }

  std::vector<Output> outputs() override {
    std::vector<Output> outputs;
    const std::string adapter = source_text(source());
    for (Seen& s : seen_with_edids()) {
      if (!s.out.enabled) continue;
      Output o;
      o.device = s.out.connector;
      o.adapter = adapter;
      o.monitor = monitor_name(s);
      if (const OutputMode* m = current_of(s.out)) {
        o.current = mode_of(*m);
        o.desktop = Rect{s.out.x, s.out.y, s.out.logical_width, s.out.logical_height};
      }
      // A scale of zero, below or not a number would divide by nothing.
      o.scale = std::isfinite(s.out.scale) && s.out.scale > 0 ? s.out.scale : 1.0;
      o.edid = std::move(s.edid);
      outputs.push_back(std::move(o));
    }
    return outputs;
  }

  std::vector<Mode> modes(const std::string& device) override {
    std::vector<Mode> modes;
    const std::vector<CompositorOutput> outputs = compositor_->outputs();
    const CompositorOutput* out = find(outputs, device);
    if (out == nullptr) return modes;
    // Modes without a size (a virtual output that takes any size) cannot be
    // switched to by their timing.
    for (const OutputMode& m : out->modes)
      if (usable(m)) modes.push_back(mode_of(m));
    return modes;
  }

  std::optional<Mode> current_mode(const std::string& device) override {
    const std::vector<CompositorOutput> outputs = compositor_->outputs();
    const CompositorOutput* out = find(outputs, device);
    const OutputMode* m = out ? current_of(*out) : nullptr;
    if (m == nullptr) return std::nullopt;
    return mode_of(*m);
  }

  std::int32_t switch_mode(const std::string& device, const Mode& mode) override {
    const std::vector<CompositorOutput> outputs = compositor_->outputs();
    const CompositorOutput* out = find(outputs, device);
    if (out == nullptr) return switch_code::kNoSuchOutput;
    if (!out->enabled) return switch_code::kFailed;
    // The record listed with exactly this timing and flag; of two records
    // that differ in nothing else, the first serves.
    auto it = std::find_if(out->modes.begin(), out->modes.end(), [&](const OutputMode& m) {
      return same_timing(m, mode) && m.preferred == mode.preferred;
    });
    if (it == out->modes.end()) {
      it = std::find_if(out->modes.begin(), out->modes.end(),
                        [&](const OutputMode& m) { return same_timing(m, mode); });
    }
    if (it == out->modes.end()) return switch_code::kNoSuchMode;
    // The compositor's own record: wlroots and KWin find the mode again by
    // comparing every field of it, `preferred` included.
    return compositor_->set_mode(out->connector, *it) ? switch_code::kDone : switch_code::kFailed;
  }

  std::vector<OffDesktopMonitor> monitors_off_desktop() override {
    std::vector<OffDesktopMonitor> off;
    for (Seen& s : seen_with_edids())
      if (!s.out.enabled) off.push_back({s.out.connector, std::move(s.edid)});
    return off;
  }

  std::int32_t extend_desktop() override {
    // Every output kept off the desktop is put on it in its preferred mode,
    // to the right of the others.
    const std::vector<CompositorOutput> outputs = compositor_->outputs();
    std::int32_t right = 0;
    for (const CompositorOutput& o : outputs)
      if (o.enabled) right = std::max(right, o.x + o.logical_width);
    bool all = true;
    for (const CompositorOutput& o : outputs) {
      if (o.enabled) continue;
      const OutputMode* mode = nullptr;
      for (const OutputMode& m : o.modes) {
        if (!usable(m)) continue;
        if (!mode || (m.preferred && !mode->preferred)) mode = &m;
      }
      // An output without a mode to show cannot be put on the desktop; the
      // others still are, and the answer says that not all of it was done.
      if (!mode || !compositor_->enable(o.connector, *mode, right, 0)) {
        all = false;
        continue;
      }
      right += mode->width;
    }
    return all ? switch_code::kDone : switch_code::kExtendFailed;
  }

  std::vector<std::string> identity_lines(const std::string& device) override {
    const std::vector<Seen> seen = seen_with_edids();
    const auto it = std::find_if(seen.begin(), seen.end(),
                                 [&](const Seen& s) { return s.out.connector == device; });
    if (it == seen.end()) return {};
    if (it->edid_from_compositor)
      return {"edid source: compositor (" + edid_interface(source()) + ")"};
    if (it->kernel_path) return {"edid source: kernel (" + it->kernel_path->string() + ")"};
    std::string places;
    if (source() == Source::kKde) places = edid_interface(source());
    for (const std::string& name : connector_names(device)) {
      if (!places.empty()) places += ", ";
      places += (sysfs_root_ / "class" / "drm" / ("card*-" + name) / "edid").string();
    }
    return {"edid source: none (looked in " + places + ")"};
  }

 private:
  static const CompositorOutput* find(const std::vector<CompositorOutput>& outputs,
                                      const std::string& connector) {
    const auto it = std::find_if(outputs.begin(), outputs.end(), [&](const CompositorOutput& o) {
      return o.connector == connector;
    });
    return it == outputs.end() ? nullptr : &*it;
  }

  static std::string monitor_name(const Seen& s) {
    if (s.edid) {
      std::string name = edid::parse_edid(*s.edid).name;
      if (!name.empty()) return name;
    }
    std::string name = s.out.make;
    if (!s.out.model.empty()) name += (name.empty() ? "" : " ") + s.out.model;
    return name.empty() ? std::string(kGenericMonitor) : name;
  }

  // One reading of the compositor's outputs, each with its monitor's EDID:
  // the compositor's when it passes one on, else the kernel's. An empty one
  // from the compositor tells nothing, so the kernel is asked then too.
  std::vector<Seen> seen_with_edids() {
    std::vector<Seen> seen;
    for (CompositorOutput& c : compositor_->outputs()) {
      Seen s;
      if (c.edid && !c.edid->empty()) {
        s.edid = std::move(c.edid);
        s.edid_from_compositor = true;
      } else if (auto kernel = find_connector_edid(sysfs_root_, connector_names(c.connector))) {
        s.edid = std::move(kernel->bytes);
        s.kernel_path = std::move(kernel->path);
      }
      s.out = std::move(c);
      seen.push_back(std::move(s));
    }
    return seen;
  }

  std::unique_ptr<Compositor> compositor_;
  fs::path sysfs_root_;
};

}  // namespace

void set_logical_size(CompositorOutput& output, std::int32_t transform, double scale) {
  // Without a valid current mode the logical size keeps its earlier value.
  if (!output.current || *output.current >= output.modes.size()) return;
  const OutputMode& m = output.modes[*output.current];
  const bool turned = transform % 2 == 1;  // 90 and 270 degrees, flipped or not
  if (scale <= 0) scale = 1.0;
  // A 3840x2160 mode turned by 90 degrees at scale 1.5 becomes 1440x2560. Rounding matters for
  // uneven results: 2560 / 1.5 gives 1707, where truncation would give 1706.
  output.logical_width =
      static_cast<std::int32_t>(std::lround((turned ? m.height : m.width) / scale));
  output.logical_height =
      static_cast<std::int32_t>(std::lround((turned ? m.width : m.height) / scale));
}

std::unique_ptr<DisplayPlatform> make_compositor_platform(std::unique_ptr<Compositor> compositor,
                                                          fs::path sysfs_root) {
  return std::make_unique<CompositorPlatform>(std::move(compositor), std::move(sysfs_root));
}

}  // namespace display
