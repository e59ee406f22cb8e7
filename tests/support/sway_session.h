// A headless sway for tests, run as the unprivileged user "nobody" (sway
// refuses root): outputs HEADLESS-1, ... as its configuration sets them, and
// its XWayland, which admits only clients of the same user.
#pragma once

#include <filesystem>
#include <string>

#include "support/process/child_process.h"

namespace test_support {

class SwaySession {
 public:
  // The uid and gid sway and the programs a test runs "as the user" get.
  static constexpr int kUser = 65534;

  // Starts sway with the configuration text `config` in `runtime_dir` (a
  // private, empty folder, handed over to the user); its log goes to
  // `runtime_dir`/sway.log. wayland_display() is empty when sway could not
  // be started (not installed, or no setpriv to drop root).
  SwaySession(const std::filesystem::path& runtime_dir, const std::string& config);
  SwaySession(const SwaySession&) = delete;
  SwaySession& operator=(const SwaySession&) = delete;

  const std::string& wayland_display() const { return wayland_display_; }
  const std::string& x_display() const { return x_display_; }

  // `command` run by the shell as the session's user, with its sockets in
  // the environment; what it prints on both streams.
  std::string run_as_user(const std::string& command) const;

 private:
  std::filesystem::path dir_;
  support::ChildProcess sway_;
  std::string wayland_display_;
  std::string x_display_;
};

}  // namespace test_support
