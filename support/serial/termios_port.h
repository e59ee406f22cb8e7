// Pseudo-terminals opened with termios (POSIX only). Private to the serial
// support.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "support/serial/serial_port.h"

namespace serial {

// True when `name` (or what it links to) is a pseudo-terminal such as
// /dev/pts/3. Always false on Windows.
bool is_pseudo_terminal(const std::string& name);

// Throws SerialError with the system's reason when `name` names nothing
// (libserialport only says "invalid argument" then). No check on Windows.
void check_port_exists(const std::string& name);

std::unique_ptr<Port> open_termios_port(const Settings& settings,
                                        std::chrono::milliseconds read_timeout);

}  // namespace serial
