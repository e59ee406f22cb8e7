/*
 * Forks a dbus-daemon, reads the bus address it prints through a pipe, and starts one thread that
 * serves the portal's objects on that bus. The sd-bus connection stays on that thread: its loop
 * sends SettingChanged when flagged, handles incoming calls, and then sends a file chooser
 * Response that has come due. Test threads reach it only through atomics and the fields guarded by
 * m_. The constructor blocks until the thread reports ready, and the destructor stops the thread
 * before it ends the daemon.
 */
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

// Pointers into the FakePortal's own atomics, filled in by serve(). on_read is not a friend of the
// class, so this is its way to the two values.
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
  // The strings belong to the message and are not freed here. A negative return makes sd-bus
  // answer the caller with an error.
  if (sd_bus_message_read(m, "ss", &name_space, &key) < 0) return -EINVAL;
  // Counted before the key is checked, so reads() includes requests that are answered with
  // NotFound.
  ++*served->reads;
  if (std::string_view(name_space) != "org.freedesktop.appearance" ||
      std::string_view(key) != "color-scheme") {
    return sd_bus_error_set(error, "org.freedesktop.portal.Error.NotFound", "no such setting");
  }
  // The portal's Read wraps the value in one more variant.
  sd_bus_message* reply = nullptr;
  if (sd_bus_message_new_method_return(m, &reply) < 0) return -ENOMEM;
  sd_bus_message_open_container(reply, 'v', "v");
  // This writes the inner variant into the outer one opened above: scheme 1 goes out as a variant
  // holding a variant holding the uint32 1.
  sd_bus_message_append(reply, "v", "u", served->scheme->load());
  sd_bus_message_close_container(reply);
  // With a null bus the message goes out on the bus it was created for. The send takes its own
  // reference, so ours is dropped right after.
  const int r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

// sd-bus refers to this table instead of copying it, so it must live as long as the slot; static
// storage ensures that.
const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Read", "ss", "v", on_read, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("SettingChanged", "ssv", 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

// The stand-in FileChooser: what OpenFile was asked, and its answer.
struct FileChooserCalls {
  // One option's value as text: strings as they are, booleans as 0/1, filter
  // lists as "name: pattern pattern; name: ...".
  static std::string read_filters(sd_bus_message* m, bool many) {
    // With `many` the value is an array of filters, otherwise a single struct. Each pattern is
    // written with its kind in front, so a filter "Images" with two patterns of kind 0 becomes
    // "Images: 0:*.png 0:*.gif".
    std::string out;
    if (many && sd_bus_message_enter_container(m, 'a', "(sa(us))") <= 0) return "?";
    // Entering returns 0 at the end of the array, which ends the loop.
    while (sd_bus_message_enter_container(m, 'r', "sa(us)") > 0) {
      const char* name = nullptr;
      sd_bus_message_read(m, "s", &name);
      out += (out.empty() ? "" : "; ") + std::string(name ? name : "") + ":";
      sd_bus_message_enter_container(m, 'a', "(us)");
      std::uint32_t kind = 0;
      const char* pattern = nullptr;
      while (sd_bus_message_read(m, "(us)", &kind, &pattern) > 0)
        out += " " + std::to_string(kind) + ":" + (pattern ? pattern : "");
      sd_bus_message_exit_container(m);
      sd_bus_message_exit_container(m);
      if (!many) break;
    }
    if (many) sd_bus_message_exit_container(m);
    return out;
  }

  static int on_open_file(sd_bus_message* m, void* data, sd_bus_error*) {
    return on_call(m, static_cast<FakePortal*>(data), "");
  }
  static int on_save_file(sd_bus_message* m, void* data, sd_bus_error*) {
    return on_call(m, static_cast<FakePortal*>(data), "save: ");
  }

  // Turns one call into a line of text, arms the delayed answer and replies at once with the
  // request path. The chosen file is not in this reply; it follows in the Response signal sent by
  // respond().
  static int on_call(sd_bus_message* m, FakePortal* portal, const std::string& method) {
    const char* parent = nullptr;
    const char* title = nullptr;
    if (sd_bus_message_read(m, "ss", &parent, &title) < 0) return -EINVAL;
    std::string options;
    // Used in the request path when the caller sends no handle_token.
    std::string token = "t";
    if (sd_bus_message_enter_container(m, 'a', "{sv}") > 0) {
      while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        sd_bus_message_read(m, "s", &key);
        const std::string k = key ? key : "";
        char type = 0;
        const char* contents = nullptr;
        // Entering a variant needs its exact contents signature, so it is looked up first; it also
        // selects the branch below.
        sd_bus_message_peek_type(m, &type, &contents);
        std::string value;
        sd_bus_message_enter_container(m, 'v', contents);
        if (std::string_view(contents) == "s") {
          const char* v = nullptr;
          sd_bus_message_read(m, "s", &v);
          value = v ? v : "";
        } else if (std::string_view(contents) == "b") {
          int b = 0;
          sd_bus_message_read(m, "b", &b);
          value = std::to_string(b);
        } else if (std::string_view(contents) == "a(sa(us))") {
          value = read_filters(m, true);
        } else if (std::string_view(contents) == "(sa(us))") {
          value = read_filters(m, false);
        } else {
          // Other types are recorded by signature only, for example "<ay>". The value must still
          // be skipped, because a container can't be left before its end.
          value = std::string("<") + contents + ">";
          sd_bus_message_skip(m, contents);
        }
        // Leaves the variant first, then the dictionary entry around it.
        sd_bus_message_exit_container(m);
        sd_bus_message_exit_container(m);
        if (k == "handle_token") token = value;
        options += (options.empty() ? "" : ", ") + k + "=" + value;
      }
      sd_bus_message_exit_container(m);
    }
    // The request object: the caller's unique name without ':' and with '.'
    // as '_', then its token.
    std::string sender = sd_bus_message_get_sender(m) ? sd_bus_message_get_sender(m) + 1 : "";
    for (char& c : sender)
      if (c == '.') c = '_';
    // A sender ":1.42" with token "t" gives "/org/freedesktop/portal/desktop/request/1_42/t".
    const std::string request = std::string(kPath) + "/request/" + sender + "/" + token;
    {
      const std::lock_guard lock(portal->m_);
      portal->calls_.push_back(method + parent + " | " + title + " | " + options);
      // The delay is fixed at the time of the call, while the URI is read only when the Response
      // is sent. One request is held at a time, so a later call replaces one still waiting.
      portal->pending_.emplace(request, std::chrono::steady_clock::now() + portal->answer_delay_);
    }
    return sd_bus_reply_method_return(m, "o", request.c_str());
  }

  // Sends the Response of a pending request once it is due.
  static void respond(FakePortal& portal, sd_bus* bus) {
    // The answer is copied out and the request cleared under the lock, so it is sent once and the
    // bus work runs without holding m_.
    std::string request;
    std::optional<std::string> uri;
    {
      const std::lock_guard lock(portal.m_);
      if (!portal.pending_ || std::chrono::steady_clock::now() < portal.pending_->second) return;
      request = portal.pending_->first;
      uri = portal.answer_uri_;
      portal.pending_.reset();
    }
    sd_bus_message* signal = nullptr;
    if (sd_bus_message_new_signal(bus, &signal, request.c_str(), "org.freedesktop.portal.Request",
                                  "Response") < 0) {
      return;
    }
    // Response code 0 means a file was chosen, 1 that the user cancelled. The results dictionary
    // is sent either way, empty on cancel.
    sd_bus_message_append(signal, "u", uri ? 0U : 1U);
    sd_bus_message_open_container(signal, 'a', "{sv}");
    if (uri) {
      sd_bus_message_open_container(signal, 'e', "sv");
      sd_bus_message_append(signal, "s", "uris");
      sd_bus_message_open_container(signal, 'v', "as");
      // An array is appended as its element count followed by the elements, here one URI.
      sd_bus_message_append(signal, "as", 1, uri->c_str());
      sd_bus_message_close_container(signal);
      sd_bus_message_close_container(signal);
    }
    sd_bus_message_close_container(signal);
    sd_bus_send(bus, signal, nullptr);
    sd_bus_message_unref(signal);
  }
};

namespace {

const sd_bus_vtable kChooserVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("OpenFile", "ssa{sv}", "o", FileChooserCalls::on_open_file,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SaveFile", "ssa{sv}", "o", FileChooserCalls::on_save_file,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace

// Each early return leaves address_ empty, which is how the caller learns that there is no portal.
// A failed fork ends the same way, since the pipe then closes without a line.
FakePortal::FakePortal(std::uint32_t scheme) : scheme_(scheme) {
  int out[2];
  if (pipe(out) != 0) return;
  daemon_pid_ = fork();
  // The child's stdout becomes the pipe, where --print-address=1 writes. --nofork keeps the daemon
  // under the pid the destructor signals.
  if (daemon_pid_ == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile",
           "--print-address=1", static_cast<char*>(nullptr));
    // Reached only when exec fails; _exit leaves the parent's exit handlers and buffered output
    // alone.
    _exit(127);
  }
  // Without this close the read loop would never see end of file if the daemon died before
  // printing its address.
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
  // The loop notices stop_ after its current wait. Joining first lets the thread flush and close
  // its connection while the daemon still runs; waitpid then reaps the child.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (daemon_pid_ > 0) {
    kill(daemon_pid_, SIGTERM);
    waitpid(daemon_pid_, nullptr, 0);
  }
}

void FakePortal::set_scheme(std::uint32_t scheme) {
  // The value is stored before the flag, so the signal carries this scheme or a newer one. Two
  // quick calls may produce a single signal with the latest value.
  scheme_ = scheme;
  emit_ = true;
}

void FakePortal::serve() {
  sd_bus* bus = nullptr;
  sd_bus_slot* slot = nullptr;
  sd_bus_slot* chooser = nullptr;
  Served served{&scheme_, &reads_};
  if (sd_bus_new(&bus) < 0) return;
  // Both objects are registered before the well-known name is requested, so a client that finds
  // the name finds them too. If a step fails, ready_ stays false.
  if (sd_bus_set_address(bus, address_.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_start(bus) < 0 ||
      sd_bus_add_object_vtable(bus, &slot, kPath, kInterface, kVtable, &served) < 0 ||
      sd_bus_add_object_vtable(bus, &chooser, kPath, "org.freedesktop.portal.FileChooser",
                               kChooserVtable, this) < 0 ||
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
    // Handles all queued messages before sleeping; a call's reply is therefore queued before
    // respond() can send its Response.
    while (sd_bus_process(bus, nullptr) > 0) {
    }
    FileChooserCalls::respond(*this, bus);
    // Sleeps at most 20 ms (the argument is in microseconds), because the flags and the due time
    // don't wake the bus.
    sd_bus_wait(bus, 20'000);
  }
  sd_bus_slot_unref(chooser);
  sd_bus_slot_unref(slot);
  sd_bus_flush_close_unref(bus);
}

}  // namespace test_support
