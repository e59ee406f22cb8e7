// The taskbar identity of the dashboard on Windows, so the shell shows the
// program under its own name and icon instead of its host's.
#pragma once

namespace app_gui {

// Sets the process's explicit application user-model ID; does nothing where
// there is no such thing. Failures are ignored: the window opens regardless.
void set_app_identity(const char* id);

}  // namespace app_gui
