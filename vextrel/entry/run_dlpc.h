// The console light-engine batch: opens the port on the calling thread, sends
// each command as a frame, waits for its reply and prints both. No worker, no
// queue: scripts get one line per frame and an exit code.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "support/serial/serial_port.h"

namespace entry {

struct BatchIo {
  std::ostream& out;
  std::ostream& err;
  serial::PortOpener opener = serial::open_port;
  bool has_serial = serial::HAS_SERIAL;
  // How long to wait for each reply after its command was written.
  std::chrono::milliseconds reply_deadline{35000};
};

// 0 when every command got a success reply; 1 after an invalid command, a
// time-out, a failure reply, a port that cannot be opened or that fails; 2
// without serial support.
int run_dlpc(const std::string& port, long long baud, const std::vector<std::string>& cmds,
             const BatchIo& io);

}  // namespace entry
