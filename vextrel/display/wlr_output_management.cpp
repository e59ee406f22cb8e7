/*
 * Lists a compositor's outputs and switches their modes through zwlr_output_manager_v1. Event
 * listeners fill a shared list of heads and modes while the connection is being read, and each
 * done event closes a batch with a serial. The queries and configure() first make a roundtrip, so
 * they work on the state after it. A configuration quotes that serial, its answer arrives through
 * the shared outcome field, and success is checked against the heads reported afterwards. start()
 * must succeed before anything else is called, because it binds the manager and obtains the first
 * serial.
 */
#include "vextrel/display/wlr_output_management.h"

#include <wayland-client.h>

#include <cstring>
#include <functional>
#include <list>
#include <utility>

#include "vextrel/display/wayland_connection.h"
#include "wlr-output-management-unstable-v1-client-protocol.h"

namespace display {

namespace {

// The protocol's version 2 adds make and model; version 1 compositors (older
// wlroots) still answer everything else.
constexpr std::uint32_t kManagerVersion = 2;

class WlrOutputManagement;

// Serves as the user data of its mode proxy, so the mode listeners write straight into it. The
// owner pointer lets on_mode_finished reach the list that holds the entry.
struct Mode {
  WlrOutputManagement* owner = nullptr;
  zwlr_output_mode_v1* proxy = nullptr;
  OutputMode mode;
};

struct Head {
  zwlr_output_head_v1* proxy = nullptr;
  std::string name;
  std::string make;
  std::string model;
  bool enabled = false;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
  double scale = 1.0;
  std::list<Mode> modes;  // the protocol's objects point into it: no moves
  // Compared by address with the proxies in modes. It is null while no mode is known to be shown,
  // so it must be cleared before the proxy it names is destroyed.
  zwlr_output_mode_v1* current = nullptr;
};

// kPending lasts until the compositor answers a configuration. kCancelled is kept apart from
// kFailed because only a cancelled one is worth building again.
enum class Outcome { kPending, kSucceeded, kFailed, kCancelled };

class WlrOutputManagement final : public Compositor {
 public:
  explicit WlrOutputManagement(std::unique_ptr<WaylandConnection> wayland)
      : wayland_(std::move(wayland)) {}
  // The proxies go first, while the connection is still open: wayland_ is a member and is
  // destroyed only after this body has run.
  ~WlrOutputManagement() override {
    for (Head& h : heads_)
      release(h);
    if (manager_) zwlr_output_manager_v1_destroy(manager_);
    if (registry_) wl_registry_destroy(registry_);
  }
  WlrOutputManagement(const WlrOutputManagement&) = delete;
  WlrOutputManagement& operator=(const WlrOutputManagement&) = delete;

  // Binds the manager and reads the heads it announces first.
  bool start() {
    registry_ = wl_display_get_registry(wayland_->get());
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    // The registry's answer makes on_global bind the manager during this roundtrip, so the heads
    // may arrive only after it. Hence the second wait, for the done event that ends the first
    // batch.
    if (!roundtrip() || !manager_) return false;
    return wait_for([this] { return serial_ != 0 || finished_; }) && !finished_;
  }

  DisplayPlatform::Source source() const override { return DisplayPlatform::Source::kWlroots; }

  // An empty list can mean a failed roundtrip as well as a compositor without heads.
  std::vector<CompositorOutput> outputs() override {
    if (!roundtrip()) return {};
    std::vector<CompositorOutput> outputs;
    for (const Head& h : heads_)
      outputs.push_back(describe(h));
    return outputs;
  }

  // Without a position the head must already be enabled, so configure() refuses to wake a disabled
  // one here.
  bool set_mode(const std::string& connector, const OutputMode& mode) override {
    return configure(connector, mode, std::nullopt);
  }

  bool enable(const std::string& connector, const OutputMode& mode, std::int32_t x,
              std::int32_t y) override {
    return configure(connector, mode, std::pair{x, y});
  }

  int change_fd() override { return wayland_->fd(); }

  bool take_changes() override {
    // Done events read by start(), outputs() or configure() also set changed_, so the first call
    // after start() reports a change. When a change and a loss coincide, the short-circuit leaves
    // the loss for the next call.
    wayland_->read_available(0);
    // A compositor that went away (the session ending, a crash) is told
    // once as a change; its descriptor is silenced.
    return std::exchange(changed_, false) || wayland_->take_loss();
  }

 private:
  static CompositorOutput describe(const Head& h) {
    CompositorOutput o;
    o.connector = h.name;
    o.make = h.make;
    o.model = h.model;
    o.enabled = h.enabled;
    o.x = h.x;
    o.y = h.y;
    for (const Mode& m : h.modes) {
      // The size before the push is the index this mode is about to get: with two modes already
      // copied, the third is recorded as 2.
      if (h.enabled && m.proxy == h.current) o.current = o.modes.size();
      o.modes.push_back(m.mode);
    }
    o.scale = h.scale;
    set_logical_size(o, h.transform, h.scale);
    return o;
  }

  // Applies a configuration that keeps every head as it is except
  // `connector`, which is switched to `mode` (and, with `place`, enabled
  // there). A configuration the compositor cancels because the outputs
  // changed meanwhile is built again from the new state, once.
  bool configure(const std::string& connector, const OutputMode& mode,
                 std::optional<std::pair<std::int32_t, std::int32_t>> place) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      // Brings heads_ and serial_ up to date, as a configuration with an outdated serial is
      // cancelled. It may also erase heads and modes, so target and wanted are looked up after it,
      // and nothing is read from the connection until the configuration has been applied.
      if (!roundtrip()) return false;
      Head* target = find(connector);
      if (!target || (!place && !target->enabled)) return false;
      // Of twins (the same timing listed twice), the one shown now, else
      // the first.
      zwlr_output_mode_v1* wanted = nullptr;
      for (const Mode& m : target->modes) {
        if (!(m.mode == mode)) continue;
        // With equal modes A and B, A is taken first and B replaces it only if B is current. If A
        // is current, B fails both tests and A stays.
        if (!wanted || m.proxy == target->current) wanted = m.proxy;
      }
      if (!wanted) return false;

      zwlr_output_configuration_v1* config =
          zwlr_output_manager_v1_create_configuration(manager_, serial_);
      outcome_ = Outcome::kPending;
      zwlr_output_configuration_v1_add_listener(config, &kConfigListener, this);
      // The protocol wants every head named in a configuration, enabled or disabled; leaving one
      // out is a protocol error. Heads other than the target are enabled with no properties set,
      // which keeps their present ones.
      for (Head& h : heads_) {
        if (&h != target && !h.enabled) {
          zwlr_output_configuration_v1_disable_head(config, h.proxy);
          continue;
        }
        zwlr_output_configuration_head_v1* head =
            zwlr_output_configuration_v1_enable_head(config, h.proxy);
        if (&h == target) {
          zwlr_output_configuration_head_v1_set_mode(head, wanted);
          if (place)
            zwlr_output_configuration_head_v1_set_position(head, place->first, place->second);
        }
        zwlr_output_configuration_head_v1_destroy(head);
      }
      zwlr_output_configuration_v1_apply(config);
      const bool answered = wait_for([this] { return outcome_ != Outcome::kPending; });
      // Destroyed even when the wait timed out, so that a late answer cannot reach outcome_ and be
      // taken for that of a later configuration.
      zwlr_output_configuration_v1_destroy(config);
      if (!answered || outcome_ == Outcome::kFailed) return false;
      // A cancelled outcome passes both tests and goes round the loop again; a second cancellation
      // ends in false.
      if (outcome_ == Outcome::kSucceeded) return shows(connector, mode);
    }
    return false;
  }

  // Whether the compositor now reports the head enabled in `mode`: a
  // compositor may accept a configuration and still show something else.
  bool shows(const std::string& connector, const OutputMode& mode) {
    // Lets the head events that follow the success arrive before the state is compared. The head
    // is looked up by name again because the one configured may have been erased meanwhile.
    if (!roundtrip()) return false;
    const Head* h = find(connector);
    if (!h || !h->enabled) return false;
    for (const Mode& m : h->modes)
      if (m.proxy == h->current) return m.mode == mode;
    return false;
  }

  Head* find(const std::string& name) {
    for (Head& h : heads_)
      if (h.name == name) return &h;
    return nullptr;
  }

  // Null for a proxy that is not in the list, in which case the listeners drop the event. The
  // pointer holds until on_head_finished erases that head; adding others does not move it.
  Head* head_of(zwlr_output_head_v1* proxy) {
    for (Head& h : heads_)
      if (h.proxy == proxy) return &h;
    return nullptr;
  }

  // Leaves h.proxy dangling, so the caller must drop the head at once or be the destructor.
  static void release(Head& h) {
    for (Mode& m : h.modes)
      zwlr_output_mode_v1_destroy(m.proxy);
    h.modes.clear();
    zwlr_output_head_v1_destroy(h.proxy);
  }

  bool roundtrip() { return wayland_->roundtrip(); }
  bool wait_for(const std::function<bool()>& ready) { return wayland_->wait_for(ready); }

  // Listeners. The protocol's objects carry `this` (or the head) as user data.
  static void on_global(void* data, wl_registry* registry, std::uint32_t name,
                        const char* interface, std::uint32_t version) {
    auto* self = static_cast<WlrOutputManagement*>(data);
    if (self->manager_ || std::strcmp(interface, zwlr_output_manager_v1_interface.name) != 0) {
      return;
    }
    // Binding above the advertised version is a protocol error, and above kManagerVersion would
    // bring events the listener tables have no entry for. An advertised 1 binds 1, an advertised 4
    // binds 2.
    self->manager_ = static_cast<zwlr_output_manager_v1*>(wl_registry_bind(
        registry, name, &zwlr_output_manager_v1_interface, std::min(version, kManagerVersion)));
    zwlr_output_manager_v1_add_listener(self->manager_, &kManagerListener, self);
  }
  static void on_global_remove(void*, wl_registry*, std::uint32_t) {}

  static void on_head(void* data, zwlr_output_manager_v1*, zwlr_output_head_v1* proxy) {
    auto* self = static_cast<WlrOutputManagement*>(data);
    Head& h = self->heads_.emplace_back();
    h.proxy = proxy;
    // The listener is attached inside the event that announces the head, before its name, modes
    // and other properties are dispatched.
    zwlr_output_head_v1_add_listener(proxy, &kHeadListener, self);
  }
  // Ends a batch of head changes. The serial is what create_configuration must quote for the state
  // just received.
  static void on_done(void* data, zwlr_output_manager_v1*, std::uint32_t serial) {
    auto* self = static_cast<WlrOutputManagement*>(data);
    self->serial_ = serial;
    self->changed_ = true;
  }
  static void on_finished(void* data, zwlr_output_manager_v1*) {
    static_cast<WlrOutputManagement*>(data)->finished_ = true;
  }

  static void on_name(void* data, zwlr_output_head_v1* proxy, const char* name) {
    if (Head* h = static_cast<WlrOutputManagement*>(data)->head_of(proxy)) h->name = name;
  }
  // Events of no interest still need a function, since libwayland aborts on a null listener entry.
  static void on_description(void*, zwlr_output_head_v1*, const char*) {}
  static void on_physical_size(void*, zwlr_output_head_v1*, std::int32_t, std::int32_t) {}
  static void on_mode(void* data, zwlr_output_head_v1* proxy, zwlr_output_mode_v1* mode) {
    auto* self = static_cast<WlrOutputManagement*>(data);
    Head* h = self->head_of(proxy);
    if (!h) {
      zwlr_output_mode_v1_destroy(mode);
      return;
    }
    // The entry goes into the list before the listener is attached, because the address of the
    // stored element, not of the temporary, becomes the user data.
    h->modes.push_back(Mode{self, mode, {}});
    zwlr_output_mode_v1_add_listener(mode, &kModeListener, &h->modes.back());
  }
  static void on_enabled(void* data, zwlr_output_head_v1* proxy, std::int32_t enabled) {
    if (Head* h = static_cast<WlrOutputManagement*>(data)->head_of(proxy)) {
      h->enabled = enabled != 0;
      if (!h->enabled) h->current = nullptr;
    }
  }
  static void on_current_mode(void* data, zwlr_output_head_v1* proxy, zwlr_output_mode_v1* mode) {
    if (Head* h = static_cast<WlrOutputManagement*>(data)->head_of(proxy)) h->current = mode;
  }
  static void on_position(void* data, zwlr_output_head_v1* proxy, std::int32_t x, std::int32_t y) {
    if (Head* h = static_cast<WlrOutputManagement*>(data)->head_of(proxy)) {
      h->x = x;
      h->y = y;
    }
  }
  static void on_transform(void* data, zwlr_output_head_v1* proxy, std::int32_t transform) {
    if (Head* h = static_cast<WlrOutputManagement*>(data)->head_of(proxy)) h->transform = transform;
  }
  static void on_scale(void* data, zwlr_output_head_v1* proxy, wl_fixed_t scale) {
    // The wire carries 24.8 fixed point: 384 becomes 384 / 256 = 1.5.
    if (Head* h = static_cast<WlrOutputManagement*>(data)->head_of(proxy))
      h->scale = wl_fixed_to_double(scale);
  }
  static void on_head_finished(void* data, zwlr_output_head_v1* proxy) {
    auto* self = static_cast<WlrOutputManagement*>(data);
    for (auto it = self->heads_.begin(); it != self->heads_.end(); ++it) {
      if (it->proxy == proxy) {
        // The proxies are released while the entry still holds them. The return must follow the
        // erase, which invalidates the iterator.
        release(*it);
        self->heads_.erase(it);
        return;
      }
    }
  }
  static void on_make(void* data, zwlr_output_head_v1* proxy, const char* make) {
    if (Head* h = static_cast<WlrOutputManagement*>(data)->head_of(proxy)) h->make = make;
  }
  static void on_model(void* data, zwlr_output_head_v1* proxy, const char* model) {
    if (Head* h = static_cast<WlrOutputManagement*>(data)->head_of(proxy)) h->model = model;
  }
  static void on_serial_number(void*, zwlr_output_head_v1*, const char*) {}

  static void on_size(void* data, zwlr_output_mode_v1*, std::int32_t w, std::int32_t h) {
    auto* m = static_cast<Mode*>(data);
    m->mode.width = w;
    m->mode.height = h;
  }
  // The rate is in millihertz, so 59940 stands for 59.94 Hz.
  static void on_refresh(void* data, zwlr_output_mode_v1*, std::int32_t mhz) {
    static_cast<Mode*>(data)->mode.refresh_mhz = mhz;
  }
  static void on_preferred(void* data, zwlr_output_mode_v1*) {
    static_cast<Mode*>(data)->mode.preferred = true;
  }
  // The erase frees the Mode that data points to, so owner is read beforehand and the function
  // returns straight after. Clearing current first keeps a later proxy at the same address from
  // passing as the shown mode.
  static void on_mode_finished(void* data, zwlr_output_mode_v1* proxy) {
    // The mode is gone from the head (a monitor swapped on the connector);
    // the head announces its current mode anew.
    for (Head& h : static_cast<Mode*>(data)->owner->heads_) {
      for (auto it = h.modes.begin(); it != h.modes.end(); ++it) {
        if (it->proxy != proxy) continue;
        if (h.current == proxy) h.current = nullptr;
        zwlr_output_mode_v1_destroy(proxy);
        h.modes.erase(it);
        return;
      }
    }
  }

  static void on_succeeded(void* data, zwlr_output_configuration_v1*) {
    static_cast<WlrOutputManagement*>(data)->outcome_ = Outcome::kSucceeded;
  }
  static void on_failed(void* data, zwlr_output_configuration_v1*) {
    static_cast<WlrOutputManagement*>(data)->outcome_ = Outcome::kFailed;
  }
  static void on_cancelled(void* data, zwlr_output_configuration_v1*) {
    static_cast<WlrOutputManagement*>(data)->outcome_ = Outcome::kCancelled;
  }

  static constexpr wl_registry_listener kRegistryListener = {on_global, on_global_remove};
  static constexpr zwlr_output_manager_v1_listener kManagerListener = {on_head, on_done,
                                                                       on_finished};
  // Entries are matched by position, so they must follow the event order of the protocol header.
  // The last three exist since version 2 and stay silent on version 1, leaving make and model
  // empty.
  static constexpr zwlr_output_head_v1_listener kHeadListener = {
      on_name,         on_description, on_physical_size, on_mode,  on_enabled,
      on_current_mode, on_position,    on_transform,     on_scale, on_head_finished,
      on_make,         on_model,       on_serial_number};
  static constexpr zwlr_output_mode_v1_listener kModeListener = {on_size, on_refresh, on_preferred,
                                                                 on_mode_finished};
  static constexpr zwlr_output_configuration_v1_listener kConfigListener = {on_succeeded, on_failed,
                                                                            on_cancelled};

  std::unique_ptr<WaylandConnection> wayland_;
  wl_registry* registry_ = nullptr;
  zwlr_output_manager_v1* manager_ = nullptr;
  std::list<Head> heads_;
  // Zero means that no done event has arrived yet; start() waits on that.
  std::uint32_t serial_ = 0;
  bool finished_ = false;
  bool changed_ = false;
  Outcome outcome_ = Outcome::kPending;
};

}  // namespace

// Null also when the compositor does not answer in time or finishes the manager during start();
// the destructor then cleans up whatever was bound.
std::unique_ptr<Compositor> connect_wlr_output_management(const std::string& display_name) {
  auto wayland = std::make_unique<WaylandConnection>(display_name);
  if (!wayland->ok()) return nullptr;
  auto compositor = std::make_unique<WlrOutputManagement>(std::move(wayland));
  if (!compositor->start()) return nullptr;
  return compositor;
}

}  // namespace display
