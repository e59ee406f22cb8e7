// The edid-inspect command: decode EDID files from disk as the main program's
// console EDID dump prints a display's EDID.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace edid_inspect {

// Runs the command with its arguments (without the program name). Output goes
// to `out`, one line per file problem to `err`. Returns the exit code: 0 when
// every file was read, 1 when one could not be read, 2 for a usage error.
int run(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace edid_inspect
