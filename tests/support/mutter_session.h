// A GNOME session without a screen for tests of what Mutter's DisplayConfig
// interface does: a private session bus, and Mutter on it with no backend but
// virtual monitors ("Meta-0", "Meta-1", ...). Mutter keeps its runtime files
// and the desktop's saved layout (monitors.xml) in fresh folders of its own,
// so a test sees what it writes and the user's own session is never touched.
// Runs as root too.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/process/child_process.h"

namespace test_support {

class MutterSession {
 public:
  // Starts the bus and Mutter with one virtual monitor per size ("1920x1080")
  // and waits until Mutter answers GetCurrentState. address() is empty when
  // either did not start or Mutter never answered.
  explicit MutterSession(const std::vector<std::string>& monitors = {"1920x1080", "1280x720"});
  ~MutterSession();
  MutterSession(const MutterSession&) = delete;
  MutterSession& operator=(const MutterSession&) = delete;

  // The bus, as $DBUS_SESSION_BUS_ADDRESS ("unix:path=...").
  const std::string& address() const { return address_; }
  // Mutter's $XDG_CONFIG_HOME: where it writes monitors.xml when a layout is
  // to be kept. Exists from the start, so nothing would stop the writing.
  const std::filesystem::path& config_dir() const { return config_dir_; }
  // What the bus and Mutter printed.
  const std::filesystem::path& log_path() const { return log_path_; }

 private:
  std::filesystem::path root_;
  std::filesystem::path config_dir_;
  std::filesystem::path log_path_;
  std::optional<support::ChildProcess> bus_;
  std::optional<support::ChildProcess> mutter_;
  std::string address_;
};

}  // namespace test_support
