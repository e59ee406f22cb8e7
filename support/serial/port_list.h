// What a program's port list shows: the ports that concern it, each with a
// label that tells it apart from the others. Shared by the dashboard (the
// light-engine board) and Wirenudge (the I2C injector).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/serial/serial_port.h"
#include "support/serial/sim_links.h"

namespace serial {

// `ports` without the links of running simulators that play anything but
// `kept`: the board simulator is no injector, and the injector simulator
// no light-engine board. Every other port stays, in its order.
std::vector<PortInfo> keep_simulators_of(std::vector<PortInfo> ports, Simulator kept);

// (device name, label) for each port, in order. The label is the device
// name, two spaces and the description without a trailing "(COMn)" (left
// out when it only repeats the device's name, or the file name in it:
// "ttyS0" on /dev/ttyS0); when the same label comes twice, the location
// (else the serial number) follows in brackets.
std::vector<std::pair<std::string, std::string>> port_labels(const std::vector<PortInfo>& ports);

}  // namespace serial
