#include "tests/support/sway_session.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/support/shell_output.h"

namespace test_support {

namespace {

std::string user_ids() {
  const std::string id = std::to_string(SwaySession::kUser);
  return "--reuid=" + id + " --regid=" + id + " --clear-groups";
}

// sway tells the programs it starts its sockets; one started from the
// configuration writes them to a file, which a small shell waits for and
// prints as its first line. A stop is passed on to sway.
support::ChildProcess::Options sway(const std::filesystem::path& dir, const std::string& config) {
  std::ofstream(dir / "sway.conf")
      << config << "\nexec sh -c 'echo \"$WAYLAND_DISPLAY $DISPLAY\" > "
      << (dir / "sockets").string() << "'\n";
  // Without the folder sway cannot make its sockets, and the session stays
  // empty.
  [[maybe_unused]] const int owned = ::chown(dir.c_str(), SwaySession::kUser, SwaySession::kUser);
  support::ChildProcess::Options o;
  o.args = {"bash", "-c",
            "dir=$1; "
            "env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR=$dir HOME=$dir WLR_BACKENDS=headless "
            "WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 "
            "setpriv " +
                user_ids() +
                " sway -c \"$dir/sway.conf\" >\"$dir/sway.log\" 2>&1 & s=$!; "
                "trap 'kill $s; wait $s; exit 0' TERM; "
                "for _ in $(seq 200); do "
                "  if [ -s \"$dir/sockets\" ]; then cat \"$dir/sockets\"; break; fi; "
                "  kill -0 $s 2>/dev/null || exit 1; sleep 0.05; "
                "done; wait $s",
            "sway-session", dir.string()};
  o.search_path = true;
  o.wait = std::chrono::seconds(15);
  return o;
}

}  // namespace

SwaySession::SwaySession(const std::filesystem::path& runtime_dir, const std::string& config)
    : dir_(runtime_dir), sway_(sway(runtime_dir, config)) {
  std::istringstream line(sway_.first_line());
  line >> wayland_display_ >> x_display_;
}

std::string SwaySession::run_as_user(const std::string& command) const {
  const std::string line = "setpriv " + user_ids() + " env XDG_RUNTIME_DIR=" + dir_.string() +
                           " WAYLAND_DISPLAY=" + wayland_display_ + " DISPLAY=" + x_display_ +
                           " DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent sh -c '" + command +
                           "' 2>&1";
  return shell_output(line);
}

}  // namespace test_support
