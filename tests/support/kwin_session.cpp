#include "tests/support/kwin_session.h"

namespace test_support {

namespace {

// Debian gives kwin_wayland a file capability (to raise its own limits); a
// container whose bounding set lacks it refuses to run such a file at all.
// A copy carries no capability and runs the same. A small shell starts the
// copy, waits for its socket, prints the socket's name and passes a stop on.
support::ChildProcess::Options kwin(const std::filesystem::path& dir, int outputs, int width,
                                    int height) {
  support::ChildProcess::Options o;
  o.args = {"bash",
            "-c",
            "dir=$1; kwin=$(command -v kwin_wayland) || exit 1; "
            "cp \"$kwin\" \"$dir/kwin_wayland\" && mkdir -p \"$dir/home\" || exit 1; "
            "XDG_RUNTIME_DIR=$dir HOME=$dir/home DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/no-bus "
            "\"$dir/kwin_wayland\" --virtual --no-lockscreen --socket vextrel-kwin "
            "--output-count $2 --width $3 --height $4 >\"$dir/kwin.log\" 2>&1 & k=$!; "
            "trap 'kill $k; wait $k; exit 0' TERM; "
            "for _ in $(seq 300); do "
            "  if [ -S \"$dir/vextrel-kwin\" ]; then echo vextrel-kwin; break; fi; "
            "  kill -0 $k 2>/dev/null || exit 1; sleep 0.05; "
            "done; wait $k",
            "kwin-session",
            dir.string(),
            std::to_string(outputs),
            std::to_string(width),
            std::to_string(height)};
  o.search_path = true;
  o.wait = std::chrono::seconds(20);
  return o;
}

}  // namespace

KwinSession::KwinSession(const std::filesystem::path& runtime_dir, int outputs, int width,
                         int height)
    : kwin_(kwin(runtime_dir, outputs, width, height)) {
  wayland_display_ = kwin_.first_line();
}

}  // namespace test_support
