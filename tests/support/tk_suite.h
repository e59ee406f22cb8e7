// A GoogleTest fixture for suites that drive real Tk widgets: one private
// Xvfb server per screen size for the whole test program (Tk keeps its
// display connection for the life of the process), a fresh interpreter per
// test, and errors inside event handlers failing the test. The Windows build
// draws through Win32 (under Wine on the X display its runner gives), so it
// starts no server.
//   class MyTest : public test_support::TkSuite<MyTest> {
//     static constexpr const char* kScreen = "1280x800x24"; ... };
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <string>

#include "support/tk/tk.h"
#include "tests/support/tk_serve.h"
#ifndef _WIN32
#include "tests/support/xvfb_server.h"
#endif

namespace test_support {

#ifndef _WIN32
// The program's server for a screen ("1920x1080x24", or "1920x1080x24@144"
// for 144 dpi), started on first use and stopped when the program exits.
inline const XvfbServer& shared_server(const std::string& screen) {
  static std::map<std::string, std::unique_ptr<XvfbServer>> servers;
  auto& server = servers[screen];
  if (!server) {
    const auto at = screen.find('@');
    server = at == std::string::npos
                 ? std::make_unique<XvfbServer>(screen)
                 : std::make_unique<XvfbServer>(screen.substr(0, at),
                                                std::atoi(screen.c_str() + at + 1));
  }
  return *server;
}
#endif

template <class Suite>
class TkSuite : public testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    const XvfbServer& server = shared_server(screen());
    if (server.display().empty()) GTEST_SKIP() << "Xvfb could not be started";
    display_ = server.display();
    setenv("DISPLAY", display_.c_str(), 1);
#endif
    interp_ = std::make_unique<tk::Interp>();
    fail_on_background_errors(*interp_);
  }
  void TearDown() override {
    interp_.reset();
  }
  // The screen this test runs on; a suite over several screens overrides it.
  virtual std::string screen() const {
    return Suite::kScreen;
  }

  std::string display_;  // ":N" of the suite's server (none on Windows)
  std::unique_ptr<tk::Interp> interp_;
};

}  // namespace test_support
