// Ports on Linux: udev's monitor for the tty subsystem (through sd-device,
// where libsystemd is there) and inotify on the simulator folder. Both
// descriptors sit in one epoll set, so the event loop watches one.
//
// The simulator folder may not exist yet when the program starts (no
// simulator has run this session): its parent is watched for the folder's
// creation, and the folder itself from then on.
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>

#include "support/serial/port_watch.h"
#include "support/serial/sim_links.h"

#ifdef VEXTREL_HAS_SD_DEVICE
#include <systemd/sd-device.h>
#include <systemd/sd-event.h>
#endif

namespace serial {

namespace {

constexpr std::uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

struct PortWatch::State {
  int epoll = -1;
  int inotify = -1;
  int parent_watch = -1;
  int folder_watch = -1;
  std::string folder_name;
  std::string folder;
#ifdef VEXTREL_HAS_SD_DEVICE
  sd_event* event = nullptr;
  sd_device_monitor* monitor = nullptr;
  bool device_changed = false;
#endif

  ~State() {
#ifdef VEXTREL_HAS_SD_DEVICE
    sd_device_monitor_unref(monitor);
    sd_event_unref(event);
#endif
    if (inotify >= 0) ::close(inotify);
    if (epoll >= 0) ::close(epoll);
  }

  void add(int fd) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = fd;
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &e);
  }

  void watch_folder() {
    if (folder_watch < 0)
      folder_watch = ::inotify_add_watch(inotify, folder.c_str(), kFolderEvents);
  }

  // The inotify events pending: true when the folder's entries changed.
  bool read_inotify() {
    bool changed = false;
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
      const ssize_t n = ::read(inotify, buffer.data(), buffer.size());
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer.data() + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->wd == parent_watch) {
          if (e->len > 0 && folder_name == e->name) {
            watch_folder();  // made now, or replaced
            changed = true;
          }
        } else if (e->wd == folder_watch) {
          if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) folder_watch = -1;
          changed = true;
        }
      }
    }
    return changed;
  }

#ifdef VEXTREL_HAS_SD_DEVICE
  static int on_device(sd_device_monitor*, sd_device*, void* data) {
    static_cast<State*>(data)->device_changed = true;
    return 0;
  }

  void watch_devices() {
    if (sd_event_new(&event) < 0) return;
    if (sd_device_monitor_new(&monitor) < 0 ||
        sd_device_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr) < 0 ||
        sd_device_monitor_attach_event(monitor, event) < 0 ||
        sd_device_monitor_start(monitor, &on_device, this) < 0) {
      monitor = sd_device_monitor_unref(monitor);
      event = sd_event_unref(event);
      return;
    }
    add(sd_event_get_fd(event));
  }

  bool read_devices() {
    if (!event) return false;
    while (sd_event_run(event, 0) > 0) {
    }
    const bool changed = device_changed;
    device_changed = false;
    return changed;
  }
#else
  void watch_devices() {}
  bool read_devices() {
    return false;
  }
#endif
};

PortWatch::PortWatch() : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.epoll = ::epoll_create1(EPOLL_CLOEXEC);
  if (s.epoll < 0) return;
  const std::filesystem::path dir = simulator_link_dir();
  s.inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (s.inotify >= 0 && !dir.empty()) {
    s.folder = dir.string();
    s.folder_name = dir.filename().string();
    s.parent_watch = ::inotify_add_watch(s.inotify, dir.parent_path().c_str(),
                                         IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
    s.watch_folder();
    s.add(s.inotify);
  }
  s.watch_devices();
}

PortWatch::~PortWatch() = default;

int PortWatch::fd() const {
  return state_->epoll;
}

bool PortWatch::take_changes() {
  // The epoll set is level-triggered: once both sources are read empty it
  // is no longer readable.
  State& s = *state_;
  const bool folder_changed = s.inotify >= 0 && s.read_inotify();
  const bool devices_changed = s.read_devices();
  return folder_changed || devices_changed;
}

}  // namespace serial
