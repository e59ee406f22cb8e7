// The desktop's file chooser through the XDG desktop portal. OpenFile (and
// SaveFile) returns at once with the path of a request object; the answer comes later
// as that object's Response signal, once the user has chosen or cancelled.
// The signal is subscribed to before the call (at the path the portal will
// use), so a quick answer cannot be missed. While the user chooses, Tk's
// event loop runs on (the window redraws), the bus is read from it, and the
// parent takes no input, as with any modal dialog.
#include <systemd/sd-bus.h>

#include <cstdlib>
#include <string_view>

#include "support/kit/file_chooser.h"

namespace kit {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
// The call itself only starts the dialog; a portal that is not running may
// need a moment to be started by the bus.
constexpr std::uint64_t kCallTimeoutUs = 5'000'000;

struct Bus {
  sd_bus* bus = nullptr;
  ~Bus() { sd_bus_flush_close_unref(bus); }
};

// Only an existing session bus is used: a tool must never start one.
bool open_session_bus(Bus& b) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) return false;
  if (sd_bus_new(&b.bus) < 0) return false;
  return sd_bus_set_address(b.bus, address) >= 0 && sd_bus_set_bus_client(b.bus, 1) >= 0 &&
         sd_bus_set_method_call_timeout(b.bus, kCallTimeoutUs) >= 0 && sd_bus_start(b.bus) >= 0;
}

// "file:///tmp/a%20b.png" -> "/tmp/a b.png"; nothing for other schemes.
std::optional<std::string> path_of_uri(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (!uri.starts_with(scheme)) return std::nullopt;
  uri.remove_prefix(scheme.size());
  const std::size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = uri.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  uri.remove_prefix(slash);
  std::string out;
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
      out += static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
      i += 2;
    } else {
      out += uri[i];
    }
  }
  return out;
}

// The patterns of one "*.png *.gif" text; "*.*" means every file.
std::vector<std::string> patterns_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find(' ', from);
    const std::string word = text.substr(from, end == std::string::npos ? end : end - from);
    if (!word.empty()) out.push_back(word == "*.*" ? "*" : word);
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return out;
}

int append_filter(sd_bus_message* m, const std::pair<std::string, std::string>& type) {
  int r = sd_bus_message_open_container(m, 'r', "sa(us)");
  if (r >= 0) r = sd_bus_message_append(m, "s", type.first.c_str());
  if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(us)");
  for (const std::string& p : patterns_of(type.second)) {
    if (r >= 0) r = sd_bus_message_append(m, "(us)", 0U, p.c_str());  // 0: a glob pattern
  }
  if (r >= 0) r = sd_bus_message_close_container(m);
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

// What is asked: a file to open, or a name to save under (starting with
// `suggested_name`).
struct Question {
  std::string title;
  FileTypes types;
  std::optional<std::string> suggested_name;
};

// OpenFile or SaveFile(parent_window, title, options).
int append_request(sd_bus_message* m, const std::string& parent_window, const std::string& token,
                   const Question& q) {
  const FileTypes& types = q.types;
  int r = sd_bus_message_append(m, "ss", parent_window.c_str(), q.title.c_str());
  if (r >= 0) r = sd_bus_message_open_container(m, 'a', "{sv}");
  if (r >= 0) r = sd_bus_message_append(m, "{sv}", "handle_token", "s", token.c_str());
  if (r >= 0) r = sd_bus_message_append(m, "{sv}", "modal", "b", 1);
  if (r >= 0) {
    r = sd_bus_message_append(m, "{sv}", "accept_label", "s", q.suggested_name ? "保存" : "打开");
  }
  if (q.suggested_name && r >= 0) {
    r = sd_bus_message_append(m, "{sv}", "current_name", "s", q.suggested_name->c_str());
  }
  if (!types.empty()) {
    if (r >= 0) r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(m, "s", "filters");
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', "a(sa(us))");
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(sa(us))");
    for (const auto& type : types) {
      if (r >= 0) r = append_filter(m, type);
    }
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    // The first type is the one shown first.
    if (r >= 0) r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(m, "s", "current_filter");
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', "(sa(us))");
    if (r >= 0) r = append_filter(m, types.front());
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
  }
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

// What the Response signal said.
struct Answer {
  bool done = false;
  bool lost = false;  // the bus went away before an answer came
  std::optional<std::string> path;
};

int on_response(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* answer = static_cast<Answer*>(data);
  answer->done = true;
  std::uint32_t code = 2;
  if (sd_bus_message_read(m, "u", &code) < 0 || code != 0) return 0;  // 1: cancelled
  if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return 0;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(m, "s", &key) < 0 || !key) return 0;
    if (std::string_view(key) == "uris" && sd_bus_message_enter_container(m, 'v', "as") > 0) {
      if (sd_bus_message_enter_container(m, 'a', "s") > 0) {
        const char* uri = nullptr;
        if (sd_bus_message_read(m, "s", &uri) > 0 && uri) answer->path = path_of_uri(uri);
        sd_bus_message_exit_container(m);
      }
      sd_bus_message_exit_container(m);
    } else {
      sd_bus_message_skip(m, "v");
    }
    sd_bus_message_exit_container(m);
  }
  return 0;
}

// The portal's name for our window: "x11:" and the top-level's X id in hex.
std::string parent_window(tk::Interp& interp, const std::string& parent) {
  const auto frame = interp.try_call({"wm", "frame", parent});
  if (!frame || frame->empty()) return "";
  std::string id = *frame;
  if (id.starts_with("0x")) id.erase(0, 2);
  return "x11:" + id;
}

int request_count = 0;

// The portal's answer, or nothing when no portal could be asked.
std::optional<std::optional<std::string>> ask_portal(tk::Interp& interp, const std::string& parent,
                                                     const Question& question) {
  Bus b;
  if (!open_session_bus(b)) return std::nullopt;
  const char* unique = nullptr;
  if (sd_bus_get_unique_name(b.bus, &unique) < 0 || !unique || unique[0] != ':') {
    return std::nullopt;
  }
  // The request's path is known in advance: our bus name without its ':'
  // and with '.' as '_', then our token.
  std::string sender(unique + 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  const std::string token = "kit" + std::to_string(++request_count);
  const std::string request = std::string(kPortalPath) + "/request/" + sender + "/" + token;

  Answer answer;
  sd_bus_slot* match = nullptr;
  if (sd_bus_match_signal(b.bus, &match, kPortal, request.c_str(), kRequest, "Response",
                          &on_response, &answer) < 0) {
    return std::nullopt;
  }
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error{};
  int r = sd_bus_message_new_method_call(b.bus, &call, kPortal, kPortalPath, kChooser,
                                         question.suggested_name ? "SaveFile" : "OpenFile");
  if (r >= 0) r = append_request(call, parent_window(interp, parent), token, question);
  if (r >= 0) r = sd_bus_call(b.bus, call, 0, &error, &reply);
  sd_bus_message_unref(call);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  if (r < 0) {  // no portal, or one without a file chooser
    sd_bus_slot_unref(match);
    return std::nullopt;
  }

  // The user chooses now; the event loop runs until the answer is in.
  const std::string done_var = "::kit_portal_done" + std::to_string(request_count);
  interp.set_var(done_var, "0");
  const auto drain = [&] {
    int processed = 0;
    while ((processed = sd_bus_process(b.bus, nullptr)) > 0) {
    }
    if (processed < 0) answer.lost = true;
    if (answer.done || answer.lost) interp.set_var(done_var, "1");
  };
  interp.try_call({"tk", "busy", "hold", parent});
  {
    const tk::FdWatch watch = interp.watch_readable(sd_bus_get_fd(b.bus), drain);
    drain();
    if (interp.get_var(done_var) != "1") interp.try_call({"vwait", done_var});
  }
  interp.try_call({"tk", "busy", "forget", parent});
  interp.try_call({"unset", "-nocomplain", done_var});
  sd_bus_slot_unref(match);
  return answer.path;
}

}  // namespace

std::optional<std::string> choose_open_file(Kit& kit, const std::string& parent,
                                            const std::string& title, const FileTypes& types) {
  if (auto answered = ask_portal(kit.interp(), parent, {title, types, std::nullopt})) {
    return *answered;
  }
  return tk_choose_open_file(kit, parent, title, types);
}

std::optional<std::string> choose_save_file(Kit& kit, const std::string& parent,
                                            const std::string& title, const FileTypes& types,
                                            const std::string& suggested_name) {
  if (auto answered = ask_portal(kit.interp(), parent, {title, types, suggested_name})) {
    return *answered;
  }
  return tk_choose_save_file(kit, parent, title, types, suggested_name);
}

}  // namespace kit
