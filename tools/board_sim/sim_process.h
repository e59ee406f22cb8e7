// The board simulator as a child process, for end-to-end tests and
// benchmarks: started with a link path (or none: then it links itself into the
// simulator folder), stopped (SIGTERM) when the object goes away or on stop().
// The Windows test programs under Wine have their own implementation
// (tests/windows/sim_process_wine.cpp): their runner starts the simulator,
// and `link` is the COM port it maps to the simulator's link.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace support {
class ChildProcess;
}

namespace board_sim {

class SimProcess {
 public:
  // Runs `program` with `args` plus "--link <link>" (nothing for an empty
  // link) and waits until it has printed its terminal's path. ok() is false
  // when it did not start. Its standard error, one "board-sim: <- COMMAND"
  // line for each command received, goes to the file `stderr_path`
  // (truncated first) when one is given, else nowhere.
  SimProcess(const std::string& program, const std::string& link,
             std::vector<std::string> args = {}, const std::string& stderr_path = {});
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  bool ok() const { return !pty_.empty(); }
  const std::string& pty() const { return pty_; }
  void stop();

 private:
#ifdef _WIN32
  int pid_ = -1;  // the runner's number for the simulator
#else
  std::unique_ptr<support::ChildProcess> process_;
#endif
  std::string pty_;
};

}  // namespace board_sim
