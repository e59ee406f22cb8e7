#include "tests/support/mutter_session.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <system_error>

namespace test_support {

namespace {

namespace fs = std::filesystem;

// A session bus open to any client of the same user, and without service
// files: nothing a test does starts another program on it, and a name nobody
// owns answers at once.
void write_bus_config(const fs::path& file, const fs::path& socket_dir) {
  std::ofstream(file)
      << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)"
      << socket_dir.string() << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

constexpr const char* kName = "org.gnome.Mutter.DisplayConfig";

int on_owner_changed(sd_bus_message* m, void* data, sd_bus_error*) {
  const char* name = nullptr;
  const char* old_owner = nullptr;
  const char* new_owner = nullptr;
  if (sd_bus_message_read(m, "sss", &name, &old_owner, &new_owner) >= 0 && *new_owner) {
    *static_cast<bool*>(data) = true;
  }
  return 0;
}

// Waits (at most `deadline`) until Mutter owns its name on the bus at
// `address`, then asks it for its state: true when it answered.
bool wait_for_mutter(const std::string& address, std::chrono::milliseconds deadline) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return false;
  bool answered = false;
  bool owned = false;
  const std::string rule =
      std::string("type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") +
      kName + "'";
  if (sd_bus_set_address(bus, address.c_str()) >= 0 && sd_bus_set_bus_client(bus, 1) >= 0 &&
      sd_bus_start(bus) >= 0 &&
      sd_bus_add_match(bus, nullptr, rule.c_str(), on_owner_changed, &owned) >= 0) {
    sd_bus_error error{};  // no name, no message: what SD_BUS_ERROR_NULL spells
    sd_bus_message* reply = nullptr;
    int has_owner = 0;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s",
                           kName) >= 0 &&
        sd_bus_message_read(reply, "b", &has_owner) >= 0 && has_owner) {
      owned = true;
    }
    reply = sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    const auto give_up = std::chrono::steady_clock::now() + deadline;
    while (!owned && std::chrono::steady_clock::now() < give_up) {
      int r = 0;
      while ((r = sd_bus_process(bus, nullptr)) > 0) {
      }
      if (r < 0 || owned) break;
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
          give_up - std::chrono::steady_clock::now());
      if (left.count() <= 0 || sd_bus_wait(bus, static_cast<std::uint64_t>(left.count())) < 0) {
        break;
      }
    }
    if (owned) {
      answered = sd_bus_call_method(bus, kName, "/org/gnome/Mutter/DisplayConfig", kName,
                                    "GetCurrentState", &error, &reply, "") >= 0;
      sd_bus_message_unref(reply);
      sd_bus_error_free(&error);
    }
  }
  sd_bus_flush_close_unref(bus);
  return answered;
}

}  // namespace

MutterSession::MutterSession(const std::vector<std::string>& monitors) {
  std::string pattern = (fs::temp_directory_path() / "vextrel-mutter-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return;
  root_ = pattern;
  const fs::path runtime = root_ / "run";
  const fs::path home = root_ / "home";
  config_dir_ = home / ".config";
  log_path_ = root_ / "session.log";
  std::error_code ec;
  fs::create_directories(config_dir_, ec);
  fs::create_directory(runtime, ec);
  // Wayland refuses a runtime folder others can read.
  if (ec || ::chmod(runtime.c_str(), 0700) != 0) return;
  write_bus_config(root_ / "bus.conf", runtime);

  support::ChildProcess::Options bus;
  bus.args = {"dbus-daemon", "--config-file=" + (root_ / "bus.conf").string(), "--nofork",
              "--nopidfile", "--print-address=1"};
  bus.search_path = true;
  bus.stderr_path = (root_ / "bus.log").string();
  bus.wait = std::chrono::seconds(10);
  bus_.emplace(std::move(bus));
  if (bus_->first_line().empty()) return;
  const std::string address = bus_->first_line();

  // A small shell says that it runs and becomes Mutter, whose output goes to
  // the log. Its settings are GSettings' defaults, not the user's.
  support::ChildProcess::Options mutter;
  mutter.args = {"env",
                 "-u",
                 "DISPLAY",
                 "-u",
                 "WAYLAND_DISPLAY",
                 "DBUS_SESSION_BUS_ADDRESS=" + address,
                 "XDG_RUNTIME_DIR=" + runtime.string(),
                 "HOME=" + home.string(),
                 "XDG_CONFIG_HOME=" + config_dir_.string(),
                 "GSETTINGS_BACKEND=memory",
                 "bash",
                 "-c",
                 "log=$1; shift; echo started; exec mutter \"$@\" >\"$log\" 2>&1",
                 "mutter-session",
                 log_path_.string(),
                 "--headless",
                 "--wayland",
                 "--no-x11"};
  for (const std::string& size : monitors) {
    mutter.args.insert(mutter.args.end(), {"--virtual-monitor", size});
  }
  mutter.search_path = true;
  mutter_.emplace(std::move(mutter));
  if (mutter_->first_line() != "started") return;
  // Mutter takes its name once its monitors are set up; the bus tells when.
  if (wait_for_mutter(address, std::chrono::seconds(30))) address_ = address;
}

MutterSession::~MutterSession() {
  mutter_.reset();
  bus_.reset();
  std::error_code ec;
  if (!root_.empty()) fs::remove_all(root_, ec);
}

}  // namespace test_support
