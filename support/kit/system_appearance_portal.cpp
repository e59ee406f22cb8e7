// The desktop portal's colour scheme over the session bus (sd-bus). Only an
// existing bus named by DBUS_SESSION_BUS_ADDRESS is used: a tool must never
// start a bus of its own.
#include <systemd/sd-bus.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "support/kit/system_appearance.h"

namespace kit {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr std::uint64_t kCallTimeoutUs = 500'000;  // a missing portal must not stall start-up

// A value read from the portal: the appearance's number or GNOME's text.
struct SchemeValue {
  std::optional<std::uint32_t> number;
  std::optional<std::string> text;
};

// Reads a variant holding "u" or "s", possibly wrapped in one more variant
// (the portal's older Read answers v(v(x))).
SchemeValue read_scheme_variant(sd_bus_message* m) {
  SchemeValue out;
  char type = 0;
  const char* contents = nullptr;
  if (sd_bus_message_peek_type(m, &type, &contents) <= 0 || type != 'v' || !contents) return out;
  if (sd_bus_message_enter_container(m, 'v', contents) < 0) return out;
  if (std::string_view(contents) == "v") {
    out = read_scheme_variant(m);
  } else if (std::string_view(contents) == "u") {
    std::uint32_t v = 0;
    if (sd_bus_message_read_basic(m, 'u', &v) >= 0) out.number = v;
  } else if (std::string_view(contents) == "s") {
    const char* s = nullptr;
    if (sd_bus_message_read_basic(m, 's', &s) >= 0 && s) out.text = s;
  }
  sd_bus_message_exit_container(m);
  return out;
}

class PortalAppearance : public SystemAppearance {
 public:
  PortalAppearance(tk::Interp& interp, sd_bus* bus) : interp_(interp), bus_(bus) {
    portal_scheme_ = read("org.freedesktop.appearance", "color-scheme").number;
    gnome_scheme_ = read("org.gnome.desktop.interface", "color-scheme").text;
  }
  ~PortalAppearance() override {
    watch_ = tk::FdWatch();
    sd_bus_slot_unref(match_);
    sd_bus_flush_close_unref(bus_);
  }

  Appearance current() override {
    if (portal_scheme_ == 1U) return Appearance::kDark;
    if (portal_scheme_ == 2U) return Appearance::kLight;
    if (gnome_scheme_ && gnome_scheme_->find("dark") != std::string::npos) return Appearance::kDark;
    return Appearance::kLight;
  }

  void watch(std::function<void()> changed) override {
    changed_ = std::move(changed);
    if (match_) return;
    if (sd_bus_match_signal(bus_, &match_, nullptr, kPortalPath, kSettings, "SettingChanged",
                            &PortalAppearance::on_signal, this) < 0) {
      return;  // no live following; the value read at start stays
    }
    const int fd = sd_bus_get_fd(bus_);
    if (fd >= 0) watch_ = interp_.watch_readable(fd, [this] { drain(); });
    drain();
  }

 private:
  SchemeValue read(const char* name_space, const char* key) {
    sd_bus_error error{};  // no name, no message: what SD_BUS_ERROR_NULL spells
    sd_bus_message* reply = nullptr;
    SchemeValue value;
    if (sd_bus_call_method(bus_, kPortal, kPortalPath, kSettings, "Read", &error, &reply, "ss",
                           name_space, key) >= 0) {
      value = read_scheme_variant(reply);
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return value;
  }

  void drain() {
    // Every queued message is handled; sd_bus_process returns 0 when none is left.
    for (int i = 0; i < 1000 && sd_bus_process(bus_, nullptr) > 0; ++i) {
    }
  }

  static int on_signal(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* self = static_cast<PortalAppearance*>(data);
    const char* name_space = nullptr;
    const char* key = nullptr;
    if (sd_bus_message_read(m, "ss", &name_space, &key) < 0 || !name_space || !key) return 0;
    if (std::string_view(key) != "color-scheme") return 0;
    const SchemeValue v = read_scheme_variant(m);
    if (std::string_view(name_space) == "org.freedesktop.appearance" && v.number) {
      self->portal_scheme_ = v.number;
    } else if (std::string_view(name_space) == "org.gnome.desktop.interface" && v.text) {
      self->gnome_scheme_ = v.text;
    } else {
      return 0;
    }
    if (self->changed_) self->changed_();
    return 0;
  }

  tk::Interp& interp_;
  sd_bus* bus_;
  sd_bus_slot* match_ = nullptr;
  tk::FdWatch watch_;
  std::optional<std::uint32_t> portal_scheme_;
  std::optional<std::string> gnome_scheme_;
  std::function<void()> changed_;
};

}  // namespace

std::unique_ptr<SystemAppearance> system_appearance(tk::Interp& interp) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) return std::make_unique<ManualAppearance>();
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return std::make_unique<ManualAppearance>();
  if (sd_bus_set_address(bus, address) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_set_method_call_timeout(bus, kCallTimeoutUs) < 0 || sd_bus_start(bus) < 0) {
    sd_bus_unref(bus);
    return std::make_unique<ManualAppearance>();
  }
  return std::make_unique<PortalAppearance>(interp, bus);
}

}  // namespace kit
