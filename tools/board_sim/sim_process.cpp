/*
 * Starts the simulator through support::ChildProcess and keeps the first line it prints as the
 * terminal's path.
 */
#include "tools/board_sim/sim_process.h"

#include "support/process/child_process.h"

namespace board_sim {

SimProcess::SimProcess(const std::string& program, const std::string& link,
                       std::vector<std::string> args, const std::string& stderr_path) {
  support::ChildProcess::Options o;
  args.insert(args.begin(), program);
  if (!link.empty()) {
    args.push_back("--link");
    args.push_back(link);
  }
  o.args = std::move(args);
  o.stderr_path = stderr_path;
  process_ = std::make_unique<support::ChildProcess>(std::move(o));
  pty_ = process_->first_line();
}

// Defined here because the header only declares ChildProcess, and unique_ptr needs the complete
// type to delete it.
SimProcess::~SimProcess() = default;  // stops the simulator

void SimProcess::stop() {
  process_->stop();
}

}  // namespace board_sim
