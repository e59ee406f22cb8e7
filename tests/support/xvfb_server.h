// A private Xvfb server for one test suite: started on a free display number,
// stopped when the object goes away.
#pragma once

#include <memory>
#include <string>

#include "support/process/child_process.h"

namespace test_support {

class XvfbServer {
 public:
  // Starts Xvfb with one screen of `geometry` ("1920x1080x24"), at `dpi`
  // dots per inch when given (Tk's scaling follows it). display() is empty
  // when the server could not be started.
  explicit XvfbServer(const std::string& geometry = "1920x1080x24", int dpi = 0);
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N", usable as $DISPLAY.
  const std::string& display() const { return display_; }

 private:
  support::ChildProcess server_;
  std::string display_;
};

}  // namespace test_support
