#include "tests/support/xwayland_server.h"

#include <string>

namespace test_support {

namespace {

// Weston names the X display it listens on only in its log; a small shell
// waits for that line, prints the display as its first line, and passes a
// stop on to Weston.
support::ChildProcess::Options weston(const std::string& log_path) {
  support::ChildProcess::Options o;
  o.args = {"bash", "-c",
            "log=$1; weston --backend=headless-backend.so --xwayland --idle-time=0 "
            "--socket=vextrel-test-$$ >\"$log\" 2>&1 & w=$!; "
            "trap 'kill $w; wait $w; exit 0' TERM; "
            "for _ in $(seq 200); do "
            "  d=$(sed -n 's/.*xserver listening on display \\(:[0-9]*\\).*/\\1/p' \"$log\"); "
            "  if [ -n \"$d\" ]; then echo \"$d\"; break; fi; "
            "  kill -0 $w 2>/dev/null || exit 1; sleep 0.05; "
            "done; wait $w",
            "xwayland-server", log_path};
  o.search_path = true;
  o.wait = std::chrono::seconds(15);
  return o;
}

}  // namespace

XwaylandServer::XwaylandServer(const std::string& log_path) : weston_(weston(log_path)) {
  display_ = weston_.first_line();
}

}  // namespace test_support
