/*
 * Switches console output to UTF-8; for kLineFeed, binary mode also stops the C runtime writing
 * "\n" as CR LF.
 */
#include "support/console/console_output.h"
// (keep this order)
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

namespace support {

void prepare_console_output(Newlines newlines) {
  SetConsoleOutputCP(CP_UTF8);
  if (newlines == Newlines::kLineFeed) {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
  }
}

}  // namespace support
