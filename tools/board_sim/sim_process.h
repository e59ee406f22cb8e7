// The board simulator as a child process, for end-to-end tests and
// benchmarks: started with
// a link path, stopped (SIGTERM) when the object goes away or on stop().
#pragma once

#include <string>
#include <vector>

namespace board_sim {

class SimProcess {
 public:
  // Runs `program` with `args` plus "--link <link>" and waits until it has
  // printed its terminal's path. ok() is false when it did not start.
  SimProcess(const std::string& program, const std::string& link,
             std::vector<std::string> args = {});
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  bool ok() const { return !pty_.empty(); }
  const std::string& pty() const { return pty_; }
  void stop();

 private:
  int pid_ = -1;
  std::string pty_;
};

}  // namespace board_sim
