// The editing keys users bring from every other program on their desktop.
#pragma once

#include "support/tk/tk.h"

namespace kit {

// From now on Ctrl+A in every entry and editable combo box of the program
// selects all of its text, as it does on Windows and in GTK and Qt programs.
// Tk on X11 gives Ctrl+A its Emacs meaning instead, the start of the line,
// which leaves a user who wants to replace a value typing after the old one.
// Tk on Windows already selects all; the rest of Tk's keys stay as they are.
// UI thread; once per interpreter is enough, again is harmless.
void use_select_all_key(tk::Interp& interp);

}  // namespace kit
