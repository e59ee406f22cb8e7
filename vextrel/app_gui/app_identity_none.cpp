/*
 * Satisfies callers with a set_app_identity that ignores its argument.
 */
#include "vextrel/app_gui/app_identity.h"

namespace app_gui {

void set_app_identity(const char*) {}

}  // namespace app_gui
