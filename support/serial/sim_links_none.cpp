// Windows: the board simulator serves pseudo-terminals, which Windows has
// not, so there are no simulators to link or list.
#include "support/serial/sim_links.h"

namespace serial {

std::filesystem::path simulator_link_dir() {
  return {};
}

std::vector<PortInfo> list_simulator_links() {
  return {};
}

std::optional<Simulator> simulator_of(const std::string&) {
  return std::nullopt;
}

SimulatorLink link_simulator(std::string_view, const std::string&) {
  return {{}, "simulator links are not supported on this platform"};
}

void unlink_simulator(const std::filesystem::path&, const std::string&) {}

}  // namespace serial
