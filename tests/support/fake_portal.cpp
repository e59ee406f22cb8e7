#include "tests/support/fake_portal.h"

#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace test_support {

namespace {

constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";

struct Served {
  std::atomic<std::uint32_t>* scheme;
  std::atomic<int>* reads;
};

// Settings.Read(namespace, key) -> v: the scheme for the appearance key, an
// error for anything else (as a portal without that setting answers).
int on_read(sd_bus_message* m, void* data, sd_bus_error* error) {
  auto* served = static_cast<Served*>(data);
  const char* name_space = nullptr;
  const char* key = nullptr;
  if (sd_bus_message_read(m, "ss", &name_space, &key) < 0) return -EINVAL;
  ++*served->reads;
  if (std::string_view(name_space) != "org.freedesktop.appearance" ||
      std::string_view(key) != "color-scheme") {
    return sd_bus_error_set(error, "org.freedesktop.portal.Error.NotFound", "no such setting");
  }
  // The portal's Read wraps the value in one more variant.
  sd_bus_message* reply = nullptr;
  if (sd_bus_message_new_method_return(m, &reply) < 0) return -ENOMEM;
  sd_bus_message_open_container(reply, 'v', "v");
  sd_bus_message_append(reply, "v", "u", served->scheme->load());
  sd_bus_message_close_container(reply);
  const int r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Read", "ss", "v", on_read, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("SettingChanged", "ssv", 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

FakePortal::FakePortal(std::uint32_t scheme) : scheme_(scheme) {
  int out[2];
  if (pipe(out) != 0) return;
  daemon_pid_ = fork();
  if (daemon_pid_ == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile",
           "--print-address=1", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n')
    line += c;
  close(out[0]);
  if (line.empty()) return;
  address_ = line;
  thread_ = std::thread([this] { serve(); });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ready_ && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!ready_) address_.clear();
}

FakePortal::~FakePortal() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (daemon_pid_ > 0) {
    kill(daemon_pid_, SIGTERM);
    waitpid(daemon_pid_, nullptr, 0);
  }
}

void FakePortal::set_scheme(std::uint32_t scheme) {
  scheme_ = scheme;
  emit_ = true;
}

void FakePortal::serve() {
  sd_bus* bus = nullptr;
  sd_bus_slot* slot = nullptr;
  Served served{&scheme_, &reads_};
  if (sd_bus_new(&bus) < 0) return;
  if (sd_bus_set_address(bus, address_.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_start(bus) < 0 ||
      sd_bus_add_object_vtable(bus, &slot, kPath, kInterface, kVtable, &served) < 0 ||
      sd_bus_request_name(bus, "org.freedesktop.portal.Desktop", 0) < 0) {
    sd_bus_unref(bus);
    return;
  }
  ready_ = true;
  while (!stop_) {
    if (emit_.exchange(false)) {
      sd_bus_message* signal = nullptr;
      if (sd_bus_message_new_signal(bus, &signal, kPath, kInterface, "SettingChanged") >= 0) {
        sd_bus_message_append(signal, "ssv", "org.freedesktop.appearance", "color-scheme", "u",
                              scheme_.load());
        sd_bus_send(bus, signal, nullptr);
        sd_bus_message_unref(signal);
      }
    }
    while (sd_bus_process(bus, nullptr) > 0) {
    }
    sd_bus_wait(bus, 20'000);
  }
  sd_bus_slot_unref(slot);
  sd_bus_flush_close_unref(bus);
}

}  // namespace test_support
