// Canned replies for the board simulator, from a text file given with
// --script: one "COMMAND TYPE PAYLOAD" per line, for example
//   M999 F0 okv1.2.3
// COMMAND is the command text exactly as the program sends it, TYPE the reply
// type as two hex digits (F0 success, F1..FF the board's failures), PAYLOAD
// the rest of the line (it may hold spaces, and may be empty). "COMMAND --"
// makes the board hear COMMAND and never answer it. Blanks around
// the fields and a CR before the LF are ignored; empty lines and lines
// beginning with # are skipped. A later line for the same COMMAND wins.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "tools/board_sim/light_engine_model.h"

namespace board_sim {

using Script = std::map<std::string, Reply>;

struct ScriptResult {
  Script script;
  // The first bad line, in words for the user ("script FILE line 3: ...");
  // empty when the whole text was read.
  std::string error;
};

// Reads script text; `name` names it in the error.
ScriptResult parse_script(std::string_view text, std::string_view name);

// Reads the script file at `path`.
ScriptResult read_script(const std::string& path);

}  // namespace board_sim
