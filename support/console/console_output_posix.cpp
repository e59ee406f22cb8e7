#include "support/console/console_output.h"

namespace support {

void prepare_console_output(Newlines /*newlines*/) {}

}  // namespace support
