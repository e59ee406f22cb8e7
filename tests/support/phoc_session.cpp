#include "tests/support/phoc_session.h"

#include <signal.h>
#include <sys/types.h>

#include <fstream>
#include <sstream>

namespace test_support {

namespace {

// phoc names its sockets only to the session command it starts; that
// command writes them to a file, which a small shell waits for and prints as
// its first line. The shell writes down phoc's process and the session
// command writes down its own, so that a stop ends both by their ids: the
// session command would outlive phoc otherwise. XWayland goes with phoc
// without taking its display's lock file and socket along; once no process
// holds them, the shell removes them.
support::ChildProcess::Options phoc(const std::filesystem::path& dir, int outputs) {
  support::ChildProcess::Options o;
  o.args = {"bash",
            "-c",
            "dir=$1; "
            "XDG_RUNTIME_DIR=$dir WLR_BACKENDS=headless WLR_RENDERER=pixman "
            "WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=$2 HOME=$dir "
            "phoc -C \"$dir/phoc.ini\" "
            "-E \"sh -c 'echo \\$\\$ > $dir/session.pid; "
            "echo \\$WAYLAND_DISPLAY \\$DISPLAY > $dir/sockets; exec sleep 100000'\" "
            ">\"$dir/phoc.log\" 2>&1 & p=$!; echo $p > \"$dir/phoc.pid\"; "
            "trap 'kill $p; wait $p; kill $(cat \"$dir/session.pid\" 2>/dev/null) 2>/dev/null; "
            "x=$(cut -d\" \" -f2 \"$dir/sockets\" 2>/dev/null); x=${x#:}; "
            "if [ -n \"$x\" ] && ! kill -0 $(tr -d \" \" </tmp/.X$x-lock 2>/dev/null) 2>/dev/null; "
            "then rm -f /tmp/.X$x-lock /tmp/.X11-unix/X$x; fi; "
            "exit 0' TERM; "
            "for _ in $(seq 200); do "
            "  if [ -s \"$dir/sockets\" ]; then cat \"$dir/sockets\"; break; fi; "
            "  kill -0 $p 2>/dev/null || exit 1; sleep 0.05; "
            "done; wait $p",
            "phoc-session",
            dir.string(),
            std::to_string(outputs)};
  o.search_path = true;
  o.wait = std::chrono::seconds(15);
  return o;
}

support::ChildProcess::Options written_first(const std::filesystem::path& dir, int outputs,
                                             const std::string& config) {
  std::ofstream(dir / "phoc.ini") << config;
  return phoc(dir, outputs);
}

}  // namespace

PhocSession::PhocSession(const std::filesystem::path& runtime_dir, int outputs,
                         const std::string& config)
    : dir_(runtime_dir), phoc_(written_first(runtime_dir, outputs, config)) {
  std::istringstream line(phoc_.first_line());
  line >> wayland_display_ >> x_display_;
}

}  // namespace test_support

namespace test_support {

void PhocSession::signal(const std::string& name) const {
  // phoc by its process id, as the starting shell wrote it down.
  std::ifstream in(dir_ / "phoc.pid");
  pid_t pid = 0;
  if (!(in >> pid) || pid <= 0) return;
  const int number = name == "STOP" ? SIGSTOP : name == "CONT" ? SIGCONT : SIGTERM;
  ::kill(pid, number);
}

}  // namespace test_support
