// board-sim: plays the Vextrel light-engine board on a pseudo-terminal, so
// that the dashboard, the console batch and our tests can talk to "hardware"
// without any. Prints the terminal's path and links it where asked, or else
// into the per-user simulator folder where the port lists find it (see
// support/serial/sim_links.h); then answers command frames until it is
// stopped.
//
//   board-sim [-h] [--link PATH] [--reply-delay MS] [--startup-delay MS]
//             [--no-reply] [--noise] [--split] [--script FILE]
//             [--injector [--fail-writes] [--drop]]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/serial/sim_links.h"
#include "tools/board_sim/injector_model.h"
#include "tools/board_sim/light_engine_model.h"
#include "tools/board_sim/script_file.h"
#include "tools/board_sim/sim_frames.h"
#include "tools/board_sim/sim_options.h"

namespace {

std::string fmt_chatter(int n) {
  static const char* const kLines[] = {"RP2040 I2C injector v1.2",
                                       "listening on I2C bus (LT8619C @ 0x64)", "bus idle"};
  return kLines[n % 3];
}

using board_sim::Clock;
using board_sim::SimOptions;
using namespace std::chrono_literals;

volatile sig_atomic_t g_stop = 0;
void on_signal(int) {
  g_stop = 1;
}

struct Pending {
  Clock::time_point due;
  std::vector<std::uint8_t> bytes;
};

// The link to the terminal, removed again when the simulator stops.
class TerminalLink {
 public:
  explicit TerminalLink(std::string terminal) : terminal_(std::move(terminal)) {}
  ~TerminalLink() { remove(); }
  TerminalLink(const TerminalLink&) = delete;
  TerminalLink& operator=(const TerminalLink&) = delete;

  // PATH as asked with --link, whatever is there already.
  bool make_at(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    std::filesystem::create_symlink(terminal_, path, ec);
    if (ec) {
      std::fprintf(stderr, "board-sim: cannot link %s: %s\n", path.c_str(), ec.message().c_str());
      return false;
    }
    path_ = path;
    return true;
  }

  // In the simulator folder, under the first free name. Without it the
  // simulator still runs (its terminal's path is printed), so a failure is
  // only reported.
  void make_in_folder(std::string_view base) {
    const serial::SimulatorLink link = serial::link_simulator(base, terminal_);
    if (link.path.empty()) {
      std::fprintf(stderr, "board-sim: not linked in the simulator folder: %s\n",
                   link.error.c_str());
      return;
    }
    path_ = link.path.string();
    in_folder_ = true;
    std::fprintf(stderr, "board-sim: linked %s -> %s\n", path_.c_str(), terminal_.c_str());
  }

  void remove() {
    if (path_.empty()) return;
    if (in_folder_) {
      serial::unlink_simulator(path_, terminal_);
    } else {
      std::error_code ec;
      std::filesystem::remove(path_, ec);
    }
    path_.clear();
  }

 private:
  std::string terminal_;
  std::string path_;
  bool in_folder_ = false;
};

void write_all(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      return;  // nobody listening: the reply is lost, as on a real bus
    }
    done += static_cast<std::size_t>(n);
  }
}

// Every command received, one line each on standard error (unbuffered), so a
// test that keeps the simulator's standard error can see what arrived.
void log_command(const std::string& text) {
  std::fprintf(stderr, "board-sim: <- %s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace

// The injector firmware as the program sees it: one text line per command,
// an echo line, then a result line beginning with "=". Start-up chatter comes
// in the first 0.3 s after a program opens the port.
int run_injector(int master, const SimOptions& options) {
  board_sim::InjectorModel injector({options.fail_writes, options.drop});
  std::string line;
  bool client = false;
  Clock::time_point chatter_until;
  Clock::time_point next_chatter;
  int chatter = 0;
  auto say = [&](const std::string& text) {
    const std::string out = text + "\n";
    write_all(master, std::vector<std::uint8_t>(out.begin(), out.end()));
  };
  std::uint8_t buffer[512];
  while (!g_stop) {
    pollfd p{master, POLLIN, 0};
    const int ready = ::poll(&p, 1, 20);
    if (ready > 0 && (p.revents & POLLHUP)) {
      client = false;  // nobody has the port open
      std::this_thread::sleep_for(20ms);
      continue;
    }
    const auto now = Clock::now();
    if (!client) {
      client = true;
      chatter_until = now + 300ms;
      next_chatter = now;
      chatter = 0;
    }
    if (now < chatter_until && now >= next_chatter) {
      say(fmt_chatter(chatter++));
      next_chatter = now + 100ms;
    }
    if (ready <= 0 || !(p.revents & POLLIN)) continue;
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) continue;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != '\n') {
        if (line.size() < 4096) line.push_back(static_cast<char>(buffer[i]));
        continue;
      }
      const std::string cmd = line;
      line.clear();
      log_command(cmd);
      for (const std::string& reply : injector.command(cmd))
        say(reply);
    }
  }
  return 0;
}

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const board_sim::CommandLine command_line = board_sim::parse_command_line(args);
  if (command_line.help) {
    std::fwrite(board_sim::usage_text().data(), 1, board_sim::usage_text().size(), stdout);
    return 0;
  }
  if (!command_line.error.empty()) {
    std::fprintf(stderr, "board-sim: %s\n", command_line.error.c_str());
    std::fwrite(board_sim::usage_text().data(), 1, board_sim::usage_text().size(), stderr);
    return 2;
  }
  const SimOptions& options = command_line.options;
  board_sim::ModelOptions model_options;
  model_options.startup_delay = options.startup_delay;
  if (!options.script.empty()) {
    board_sim::ScriptResult script = board_sim::read_script(options.script);
    if (!script.error.empty()) {
      std::fprintf(stderr, "board-sim: %s\n", script.error.c_str());
      return 2;
    }
    model_options.script = std::move(script.script);
  }

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("board-sim: pseudo-terminal");
    return 1;
  }
  const std::string slave_path = ptsname(master);
  // Hold the terminal open ourselves in raw mode: no echo or line editing
  // before the program under test opens it. The injector does not hold it:
  // it watches for the program opening the port (to send its chatter then).
  const int slave = options.injector ? -1 : ::open(slave_path.c_str(), O_RDWR | O_NOCTTY);
  if (options.injector) {
    // Open and close the terminal once: from then on the master reports a
    // hang-up exactly while no program has it open.
    ::close(::open(slave_path.c_str(), O_RDWR | O_NOCTTY));
  }
  termios t{};
  tcgetattr(options.injector ? master : slave, &t);
  cfmakeraw(&t);
  tcsetattr(options.injector ? master : slave, TCSANOW, &t);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

  // The handlers come before the link: whoever starts us may stop us as soon
  // as the path is printed, and the link must go then too.
  signal(SIGINT, on_signal);
  signal(SIGTERM, on_signal);
  signal(SIGHUP, on_signal);  // the terminal we were started from closed
  signal(SIGPIPE, SIG_IGN);
  TerminalLink link(slave_path);
  if (!options.link.empty()) {
    if (!link.make_at(options.link)) return 1;
  } else {
    link.make_in_folder(options.injector ? serial::kInjectorLinkName : serial::kBoardLinkName);
  }
  std::printf("%s\n", slave_path.c_str());
  std::fflush(stdout);

  if (options.injector) {
    const int rc = run_injector(master, options);
    link.remove();
    ::close(master);
    return rc;
  }

  board_sim::LightEngineModel model(model_options, Clock::now());
  board_sim::CommandParser parser;
  std::deque<Pending> outbox;
  std::mt19937 rng(7);

  auto queue_reply = [&](const board_sim::Reply& r, Clock::time_point at) {
    if (options.no_reply) return;
    std::vector<std::uint8_t> frame = board_sim::reply_frame(r.type, r.payload);
    if (options.noise) {
      // Stray bytes (never a header) before the frame, as a noisy bus gives.
      std::vector<std::uint8_t> noisy = {0x00, 0x7F, 0xD5, 0x42};
      noisy.insert(noisy.end(), frame.begin(), frame.end());
      frame = std::move(noisy);
    }
    if (options.split && frame.size() > 2) {
      // Three pieces, 30 ms apart: the reader sees them in separate reads.
      const std::size_t a = frame.size() / 3;
      const std::size_t b = 2 * frame.size() / 3;
      outbox.push_back({at, {frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(a)}});
      outbox.push_back({at + 30ms,
                        {frame.begin() + static_cast<std::ptrdiff_t>(a),
                         frame.begin() + static_cast<std::ptrdiff_t>(b)}});
      outbox.push_back({at + 60ms, {frame.begin() + static_cast<std::ptrdiff_t>(b), frame.end()}});
    } else {
      outbox.push_back({at, std::move(frame)});
    }
  };

  std::uint8_t buffer[512];
  while (!g_stop) {
    const auto now = Clock::now();
    // Wake for the next reply due or the end of an exposure, at most 50 ms.
    auto wake = now + 50ms;
    if (!outbox.empty()) wake = std::min(wake, outbox.front().due);
    if (const auto e = model.next_event()) wake = std::min(wake, *e);
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now);
    pollfd p{master, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::max<long>(0, wait.count())));
    if (ready > 0 && (p.revents & POLLIN)) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) {
        for (const auto& in : parser.feed(std::span(buffer, static_cast<std::size_t>(n)))) {
          const auto at = Clock::now() + options.reply_delay;
          log_command(in.text);
          if (in.kind == board_sim::Incoming::Kind::kBadChecksum) {
            queue_reply({0xF1, "crc"}, at);
          } else if (in.kind == board_sim::Incoming::Kind::kBadBoardType) {
            queue_reply({0xF3, "type"}, at);
          } else {
            for (const auto& r : model.command(in.text, Clock::now()))
              queue_reply(r, at);
          }
        }
      }
    }
    for (const auto& r : model.tick(Clock::now()))
      queue_reply(r, Clock::now() + options.reply_delay);
    // Replies go out in order; stable_sort keeps the pieces of a split reply
    // together.
    std::stable_sort(outbox.begin(), outbox.end(),
                     [](const Pending& a, const Pending& b) { return a.due < b.due; });
    while (!outbox.empty() && outbox.front().due <= Clock::now()) {
      write_all(master, outbox.front().bytes);
      outbox.pop_front();
    }
  }
  link.remove();
  if (slave >= 0) ::close(slave);
  ::close(master);
  return 0;
}
