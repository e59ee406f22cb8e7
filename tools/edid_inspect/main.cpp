// edid-inspect: decode EDID files from disk, for people who write or debug an
// EDID by hand and for our tests.
#include <iostream>
#include <string>
#include <vector>

#include "support/console/console_output.h"
#include "tools/edid_inspect/inspect.h"

int main(int argc, char** argv) {
  support::prepare_console_output(support::Newlines::kLineFeed);
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return edid_inspect::run(args, std::cout, std::cerr);
}
