// A headless KWin (KDE Plasma's compositor) with virtual outputs Virtual-0,
// Virtual-1, ..., for tests of what a Plasma session offers over KDE's
// output-device and output-management protocols. Runs as root.
#pragma once

#include <filesystem>
#include <string>

#include "support/process/child_process.h"

namespace test_support {

class KwinSession {
 public:
  // Starts KWin with `outputs` virtual outputs of `width` x `height` under
  // `runtime_dir` (a private, empty folder that is also its HOME); its log
  // goes to `runtime_dir`/kwin.log. wayland_display() is empty when KWin
  // could not be started.
  KwinSession(const std::filesystem::path& runtime_dir, int outputs, int width, int height);
  KwinSession(const KwinSession&) = delete;
  KwinSession& operator=(const KwinSession&) = delete;

  const std::string& wayland_display() const { return wayland_display_; }

 private:
  support::ChildProcess kwin_;
  std::string wayland_display_;
};

}  // namespace test_support
