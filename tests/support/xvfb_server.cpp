#include "tests/support/xvfb_server.h"

#include <string>
#include <vector>

namespace test_support {

namespace {

support::ChildProcess::Options xvfb(const std::string& geometry, int dpi) {
  // Xvfb picks a free display number and writes it to the descriptor.
  support::ChildProcess::Options o;
  o.args = {"Xvfb", "-displayfd", "{fd}", "-screen", "0", geometry, "-nolisten", "tcp", "-noreset"};
  if (dpi > 0) o.args.insert(o.args.end(), {"-dpi", std::to_string(dpi)});
  o.search_path = true;
  o.line_on_extra_fd = true;
  o.wait = std::chrono::seconds(10);
  return o;
}

}  // namespace

XvfbServer::XvfbServer(const std::string& geometry, int dpi) : server_(xvfb(geometry, dpi)) {
  if (!server_.first_line().empty()) display_ = ":" + server_.first_line();
}

}  // namespace test_support
