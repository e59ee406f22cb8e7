// The console light-engine batch: opens the port on the calling thread, sends
// each command as a frame, waits for its reply and prints both. No worker, no
// queue: scripts get one line per frame and an exit code. Replies are paired
// with their commands as the dashboard's link pairs them: what waits unread
// is dropped before each write, a reply that cannot answer the command is
// shown as discarded, and after a time-out the line settles (its late reply
// shown as discarded) before the next command goes.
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
  // How long the line is left after a time-out before the next command.
  std::chrono::milliseconds late_reply_settle{2000};
};

// 0 when every command got a success reply; 1 after an invalid command, a
// time-out, a failure reply, a port that cannot be opened or that fails; 2
// without serial support.
int run_dlpc(const std::string& port, long long baud, const std::vector<std::string>& cmds,
             const BatchIo& io);

}  // namespace entry
