// What the light-engine cards use of their column: the link's connection
// state, sending a command through it and the serial log. The column is the
// one implementation; the cards never see the worker itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace app_gui {

class LinkOutlet {
 public:
  // Whether a command can go out now. When not, the column's status label
  // says so ("未连接串口") and false comes back.
  virtual bool ready() = 0;
  // Hands `command` to the link as it is; the link reports its own refusals
  // (not connected, not a command, queue full) in the status and the log.
  // The number the link's events carry for it, or nothing when refused.
  // `reply_wait`: how long the link waits for its reply once written, where
  // the link's own wait is not the one.
  virtual std::optional<std::uint64_t> send(
      const std::string& command, std::optional<std::chrono::milliseconds> reply_wait) = 0;
  std::optional<std::uint64_t> send(const std::string& command) {
    return send(command, std::nullopt);
  }
  // What the buttons do: sends when ready, else only the status label says
  // why not.
  void send_if_ready(const std::string& command) {
    if (ready()) send(command);
  }
  // One line in the serial log.
  virtual void log(const std::string& line) = 0;

 protected:
  ~LinkOutlet() = default;
};

}  // namespace app_gui
