// The program's icon on all of its windows: Tk on Windows takes the .ico
// itself (every size in it, so the task bar and title bar each get theirs);
// X11 takes a photo, the PNG drawn from the same artwork beside the .ico.
#pragma once

#include <filesystem>

namespace tk {
class Interp;
}

namespace kit {

// Sets `ico` (or its PNG twin on X11) as the icon of the main window and of
// every toplevel made after it: dialogs and pattern windows. False when the
// file is missing or unreadable; the windows then keep Tk's icon.
bool set_default_icon(tk::Interp& interp, const std::filesystem::path& ico);

}  // namespace kit
