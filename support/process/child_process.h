// A helper program run as a child: started, waited for until it prints its
// first line (where it can be reached: the X display Xvfb picked, the
// terminal the board simulator opened), and stopped with SIGTERM when the
// object goes away. POSIX only.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace support {

class ChildProcess {
 public:
  struct Options {
    // args[0] is the program: a path, or a name looked up in PATH when
    // `search_path`.
    std::vector<std::string> args;
    bool search_path = false;
    // Where the first line comes from: standard output, or (when set) an
    // extra descriptor whose number replaces the argument "{fd}" (Xvfb's
    // -displayfd). Standard output then goes to /dev/null.
    bool line_on_extra_fd = false;
    // Standard error into this file (truncated first), or nowhere.
    std::string stderr_path;
    // How long the first line may take.
    std::chrono::milliseconds wait{5000};
  };

  explicit ChildProcess(Options options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The first line without its LF; empty when the program did not start or
  // printed nothing in time.
  const std::string& first_line() const { return line_; }
  // Stops the program (SIGTERM) and waits for it; nothing when not running.
  void stop();

 private:
  int pid_ = -1;
  std::string line_;
};

}  // namespace support
