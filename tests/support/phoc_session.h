// A headless phoc (the wlroots compositor of the Phosh desktop) with its
// XWayland, for tests of what a wlroots session offers: outputs HEADLESS-1
// and HEADLESS-2 announced over wlr-output-management, laid out and scaled
// as the caller's configuration says. phoc runs as root, unlike sway.
#pragma once

#include <filesystem>
#include <string>

#include "support/process/child_process.h"

namespace test_support {

class PhocSession {
 public:
  // Starts phoc with `outputs` headless outputs and the phoc.ini text
  // `config` under `runtime_dir` (a private, empty folder); its log goes to
  // `runtime_dir`/phoc.log. wayland_display() is empty when it could not be
  // started.
  PhocSession(const std::filesystem::path& runtime_dir, int outputs, const std::string& config);
  PhocSession(const PhocSession&) = delete;
  PhocSession& operator=(const PhocSession&) = delete;

  const std::string& wayland_display() const { return wayland_display_; }  // "wayland-0"
  const std::string& x_display() const { return x_display_; }              // ":N", XWayland

  // Sends phoc a signal by name ("STOP" hangs it, "CONT" lets it go on,
  // anything else ends it).
  void signal(const std::string& name) const;

 private:
  std::filesystem::path dir_;
  support::ChildProcess phoc_;
  std::string wayland_display_;
  std::string x_display_;
};

}  // namespace test_support
