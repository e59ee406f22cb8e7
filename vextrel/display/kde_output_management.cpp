#include "vextrel/display/kde_output_management.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"
#include "kde-output-order-v1-client-protocol.h"
#include "support/text/base64.h"
#include "vextrel/display/wayland_connection.h"

namespace display {

namespace {

// Version 2 of the output device adds its connector name; later versions
// (Plasma 6) only add properties this program does not change. Version 3 of
// the management adds output priorities, which are not needed either.
constexpr std::uint32_t kDeviceVersion = 2;
constexpr std::uint32_t kManagementVersion = 3;

class KdeOutputManagement;
struct Device;

struct Mode {
  Device* device = nullptr;
  kde_output_device_mode_v2* proxy = nullptr;
  OutputMode mode;
};

struct Device {
  KdeOutputManagement* owner = nullptr;
  std::uint32_t global = 0;
  kde_output_device_v2* proxy = nullptr;
  bool announced = false;  // a first done has come: the description is whole
  std::string name;
  std::string make;
  std::string model;
  bool enabled = false;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t transform = 0;
  double scale = 1.0;
  std::optional<std::vector<std::uint8_t>> edid;
  std::list<Mode> modes;  // the protocol's objects point into it: no moves
  kde_output_device_mode_v2* current = nullptr;
};

enum class Outcome { kPending, kApplied, kFailed };

class KdeOutputManagement final : public Compositor {
 public:
  explicit KdeOutputManagement(std::unique_ptr<WaylandConnection> wayland)
      : wayland_(std::move(wayland)) {}
  ~KdeOutputManagement() override {
    for (Device& d : devices_)
      release(d);
    if (order_) kde_output_order_v1_destroy(order_);
    if (management_) kde_output_management_v2_destroy(management_);
    if (registry_) wl_registry_destroy(registry_);
  }
  KdeOutputManagement(const KdeOutputManagement&) = delete;
  KdeOutputManagement& operator=(const KdeOutputManagement&) = delete;

  // Binds the globals and reads the devices' first descriptions.
  bool start() {
    registry_ = wl_display_get_registry(wayland_->get());
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    if (!wayland_->roundtrip() || !management_ || devices_.empty()) return false;
    return wayland_->wait_for([this] {
      return std::all_of(devices_.begin(), devices_.end(),
                         [](const Device& d) { return d.announced; });
    });
  }

  DisplayPlatform::Source source() const override { return DisplayPlatform::Source::kKde; }

  std::vector<CompositorOutput> outputs() override {
    if (!wayland_->roundtrip()) return {};
    std::vector<CompositorOutput> outputs;
    for (const Device& d : devices_)
      if (d.announced) outputs.push_back(describe(d));
    return outputs;
  }

  bool set_mode(const std::string& connector, const OutputMode& mode) override {
    return configure(connector, mode, std::nullopt);
  }

  bool enable(const std::string& connector, const OutputMode& mode, std::int32_t x,
              std::int32_t y) override {
    return configure(connector, mode, std::pair{x, y});
  }

  int change_fd() override { return wayland_->fd(); }

  bool take_changes() override {
    wayland_->read_available(0);
    // A compositor that went away (the session ending, a crash) is told
    // once as a change; its descriptor is silenced.
    return std::exchange(changed_, false) || wayland_->take_loss();
  }

 private:
  static CompositorOutput describe(const Device& d) {
    CompositorOutput o;
    o.connector = d.name;
    o.make = d.make;
    o.model = d.model;
    o.enabled = d.enabled;
    o.x = d.x;
    o.y = d.y;
    o.edid = d.edid;
    for (const Mode& m : d.modes) {
      if (d.enabled && m.proxy == d.current) o.current = o.modes.size();
      o.modes.push_back(m.mode);
    }
    o.scale = d.scale;
    set_logical_size(o, d.transform, d.scale);
    return o;
  }

  // Applies a configuration that changes only `connector`: its mode and,
  // with `place`, its being on the desktop there. KWin keeps every property
  // a configuration does not name.
  bool configure(const std::string& connector, const OutputMode& mode,
                 std::optional<std::pair<std::int32_t, std::int32_t>> place) {
    if (!wayland_->roundtrip()) return false;
    Device* target = find(connector);
    if (!target || (!place && !target->enabled)) return false;
    // Of twins (the same timing listed twice), the one shown now, else the
    // first.
    kde_output_device_mode_v2* wanted = nullptr;
    for (const Mode& m : target->modes) {
      if (!(m.mode == mode)) continue;
      if (!wanted || m.proxy == target->current) wanted = m.proxy;
    }
    if (!wanted) return false;

    kde_output_configuration_v2* config =
        kde_output_management_v2_create_configuration(management_);
    outcome_ = Outcome::kPending;
    kde_output_configuration_v2_add_listener(config, &kConfigListener, this);
    if (place) {
      kde_output_configuration_v2_enable(config, target->proxy, 1);
      kde_output_configuration_v2_position(config, target->proxy, place->first, place->second);
      set_order_with_last(config, *target);
    }
    kde_output_configuration_v2_mode(config, target->proxy, wanted);
    kde_output_configuration_v2_apply(config);
    const bool answered = wayland_->wait_for([this] { return outcome_ != Outcome::kPending; });
    kde_output_configuration_v2_destroy(config);
    if (!answered || outcome_ != Outcome::kApplied) return false;
    return shows(connector, mode);
  }

  // Plasma orders its outputs by priority (1 is the primary one) and keeps
  // an output enabled without one out of that order: its panels and
  // wallpaper never come there, and Plasma's own tools call it off. So an
  // output put on the desktop is given the last place. KWin takes an order
  // only when it names every output, with the enabled ones numbered 1, 2,
  // ... in the new order; the others' numbers come after and do not count.
  void set_order_with_last(kde_output_configuration_v2* config, const Device& added) {
    if (kde_output_configuration_v2_get_version(config) <
            KDE_OUTPUT_CONFIGURATION_V2_SET_PRIORITY_SINCE_VERSION ||
        !order_) {
      return;
    }
    std::uint32_t next = 1;
    for (const std::string& name : order_names_) {
      if (const Device* d = find(name); d && d != &added && d->enabled)
        kde_output_configuration_v2_set_priority(config, d->proxy, next++);
    }
    kde_output_configuration_v2_set_priority(config, added.proxy, next++);
    for (const Device& d : devices_) {
      if (!d.announced || &d == &added) continue;
      const bool ordered = d.enabled && std::find(order_names_.begin(), order_names_.end(),
                                                  d.name) != order_names_.end();
      if (!ordered) kde_output_configuration_v2_set_priority(config, d.proxy, next++);
    }
  }

  // Whether KWin now reports the device enabled in `mode`.
  bool shows(const std::string& connector, const OutputMode& mode) {
    if (!wayland_->roundtrip()) return false;
    const Device* d = find(connector);
    if (!d || !d->enabled) return false;
    for (const Mode& m : d->modes)
      if (m.proxy == d->current) return m.mode == mode;
    return false;
  }

  Device* find(const std::string& name) {
    for (Device& d : devices_)
      if (d.announced && d.name == name) return &d;
    return nullptr;
  }

  static void release(Device& d) {
    for (Mode& m : d.modes)
      kde_output_device_mode_v2_destroy(m.proxy);
    d.modes.clear();
    kde_output_device_v2_destroy(d.proxy);
  }

  // Registry: a device global per display device, added and removed as
  // monitors are plugged.
  static void on_global(void* data, wl_registry* registry, std::uint32_t name,
                        const char* interface, std::uint32_t version) {
    auto* self = static_cast<KdeOutputManagement*>(data);
    if (std::strcmp(interface, kde_output_device_v2_interface.name) == 0) {
      Device& d = self->devices_.emplace_back();
      d.owner = self;
      d.global = name;
      d.proxy = static_cast<kde_output_device_v2*>(wl_registry_bind(
          registry, name, &kde_output_device_v2_interface, std::min(version, kDeviceVersion)));
      kde_output_device_v2_add_listener(d.proxy, &kDeviceListener, &d);
    } else if (!self->order_ && std::strcmp(interface, kde_output_order_v1_interface.name) == 0) {
      self->order_ = static_cast<kde_output_order_v1*>(
          wl_registry_bind(registry, name, &kde_output_order_v1_interface, 1));
      kde_output_order_v1_add_listener(self->order_, &kOrderListener, self);
    } else if (!self->management_ &&
               std::strcmp(interface, kde_output_management_v2_interface.name) == 0) {
      self->management_ = static_cast<kde_output_management_v2*>(
          wl_registry_bind(registry, name, &kde_output_management_v2_interface,
                           std::min(version, kManagementVersion)));
    }
  }
  static void on_global_remove(void* data, wl_registry*, std::uint32_t name) {
    auto* self = static_cast<KdeOutputManagement*>(data);
    for (auto it = self->devices_.begin(); it != self->devices_.end(); ++it) {
      if (it->global != name) continue;
      release(*it);
      self->devices_.erase(it);
      self->changed_ = true;
      return;
    }
  }

  static void on_geometry(void* data, kde_output_device_v2*, std::int32_t x, std::int32_t y,
                          std::int32_t, std::int32_t, std::int32_t, const char* make,
                          const char* model, std::int32_t transform) {
    auto* d = static_cast<Device*>(data);
    d->x = x;
    d->y = y;
    d->make = make ? make : "";
    d->model = model ? model : "";
    d->transform = transform;
  }
  static void on_current_mode(void* data, kde_output_device_v2*, kde_output_device_mode_v2* mode) {
    static_cast<Device*>(data)->current = mode;
  }
  static void on_mode(void* data, kde_output_device_v2*, kde_output_device_mode_v2* mode) {
    auto* d = static_cast<Device*>(data);
    d->modes.push_back(Mode{d, mode, {}});
    kde_output_device_mode_v2_add_listener(mode, &kModeListener, &d->modes.back());
  }
  static void on_done(void* data, kde_output_device_v2*) {
    auto* d = static_cast<Device*>(data);
    d->announced = true;
    d->owner->changed_ = true;
  }
  static void on_scale(void* data, kde_output_device_v2*, wl_fixed_t factor) {
    static_cast<Device*>(data)->scale = wl_fixed_to_double(factor);
  }
  static void on_edid(void* data, kde_output_device_v2*, const char* raw) {
    // An EDID that does not decode is treated as none: the kernel's copy is
    // read instead.
    Device& d = *static_cast<Device*>(data);
    d.edid.reset();
    std::optional<std::vector<std::uint8_t>> bytes = support::decode_base64(raw ? raw : "");
    if (bytes && !bytes->empty()) d.edid.emplace(std::move(*bytes));
  }
  static void on_enabled(void* data, kde_output_device_v2*, std::int32_t enabled) {
    static_cast<Device*>(data)->enabled = enabled != 0;
  }
  static void on_uuid(void*, kde_output_device_v2*, const char*) {}
  static void on_serial_number(void*, kde_output_device_v2*, const char*) {}
  static void on_eisa_id(void*, kde_output_device_v2*, const char*) {}
  static void on_capabilities(void*, kde_output_device_v2*, std::uint32_t) {}
  static void on_overscan(void*, kde_output_device_v2*, std::uint32_t) {}
  static void on_vrr_policy(void*, kde_output_device_v2*, std::uint32_t) {}
  static void on_rgb_range(void*, kde_output_device_v2*, std::uint32_t) {}
  static void on_name(void* data, kde_output_device_v2*, const char* name) {
    static_cast<Device*>(data)->name = name ? name : "";
  }

  static void on_size(void* data, kde_output_device_mode_v2*, std::int32_t w, std::int32_t h) {
    auto* m = static_cast<Mode*>(data);
    m->mode.width = w;
    m->mode.height = h;
  }
  static void on_refresh(void* data, kde_output_device_mode_v2*, std::int32_t mhz) {
    static_cast<Mode*>(data)->mode.refresh_mhz = mhz;
  }
  static void on_preferred(void* data, kde_output_device_mode_v2*) {
    static_cast<Mode*>(data)->mode.preferred = true;
  }
  static void on_removed(void* data, kde_output_device_mode_v2* proxy) {
    // KWin destroys the mode right after this (a monitor swapped on the
    // connector); the device announces its current mode anew.
    Device& d = *static_cast<Mode*>(data)->device;
    for (auto it = d.modes.begin(); it != d.modes.end(); ++it) {
      if (it->proxy != proxy) continue;
      if (d.current == proxy) d.current = nullptr;
      kde_output_device_mode_v2_destroy(proxy);
      d.modes.erase(it);
      return;
    }
  }

  // The order comes as one output event per enabled output, then done.
  static void on_order_output(void* data, kde_output_order_v1*, const char* name) {
    static_cast<KdeOutputManagement*>(data)->order_pending_.emplace_back(name ? name : "");
  }
  static void on_order_done(void* data, kde_output_order_v1*) {
    auto* self = static_cast<KdeOutputManagement*>(data);
    self->order_names_ = std::exchange(self->order_pending_, {});
  }

  static void on_applied(void* data, kde_output_configuration_v2*) {
    static_cast<KdeOutputManagement*>(data)->outcome_ = Outcome::kApplied;
  }
  static void on_failed(void* data, kde_output_configuration_v2*) {
    static_cast<KdeOutputManagement*>(data)->outcome_ = Outcome::kFailed;
  }

  static constexpr wl_registry_listener kRegistryListener = {on_global, on_global_remove};
  static constexpr kde_output_device_v2_listener kDeviceListener = {
      on_geometry,     on_current_mode, on_mode,       on_done,          on_scale,
      on_edid,         on_enabled,      on_uuid,       on_serial_number, on_eisa_id,
      on_capabilities, on_overscan,     on_vrr_policy, on_rgb_range,     on_name};
  static constexpr kde_output_device_mode_v2_listener kModeListener = {on_size, on_refresh,
                                                                       on_preferred, on_removed};
  static constexpr kde_output_order_v1_listener kOrderListener = {on_order_output, on_order_done};
  static constexpr kde_output_configuration_v2_listener kConfigListener = {on_applied, on_failed};

  std::unique_ptr<WaylandConnection> wayland_;
  wl_registry* registry_ = nullptr;
  kde_output_management_v2* management_ = nullptr;
  kde_output_order_v1* order_ = nullptr;  // absent before Plasma 5.27
  std::vector<std::string> order_names_;
  std::vector<std::string> order_pending_;
  std::list<Device> devices_;
  bool changed_ = false;
  Outcome outcome_ = Outcome::kPending;
};

}  // namespace

std::unique_ptr<Compositor> connect_kde_output_management(const std::string& display_name) {
  auto wayland = std::make_unique<WaylandConnection>(display_name);
  if (!wayland->ok()) return nullptr;
  auto compositor = std::make_unique<KdeOutputManagement>(std::move(wayland));
  if (!compositor->start()) return nullptr;
  return compositor;
}

}  // namespace display
