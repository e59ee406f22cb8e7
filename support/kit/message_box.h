// The programs' message boxes. On X11 they are drawn with the kit, so they
// match the window in both appearances: a round badge for the kind, the
// text wrapped at phrase boundaries, one 确定 button; Return and Escape
// close them. Windows keeps its own message box, which users there expect.
#pragma once

#include <string>

#include "support/kit/kit.h"

namespace kit {

enum class MessageKind { kInfo, kError };

// Shows the box over `parent` (a toplevel; "." when empty) and returns when
// it is closed. The input grab held before (a modal dialog's) is given back.
void message_box(Kit& kit, const std::string& parent, MessageKind kind, const std::string& title,
                 const std::string& text);

// The path of the box message_box shows now, if one is open (for tests and
// for a box raised while another is open).
inline constexpr const char* kMessageBoxPath = ".kitmessage";

}  // namespace kit
