// The program's icon on all of its windows: Tk on Windows takes the .ico
// itself (every size in it, so the task bar and title bar each get theirs);
// X11 takes a photo, the PNG drawn from the same artwork beside the .ico.
#pragma once

#include <filesystem>

#include "support/tk/tk.h"

namespace kit {

// Sets `ico` (or its PNG twin on X11) as the icon of the main window and of
// every toplevel made after it: dialogs and pattern windows. Keep it as long
// as the main window. ok() is false when the file is missing or unreadable;
// the windows then keep Tk's icon.
class ProgramIcon {
 public:
  ProgramIcon(tk::Interp& interp, const std::filesystem::path& ico);
  ~ProgramIcon();
  ProgramIcon(const ProgramIcon&) = delete;
  ProgramIcon& operator=(const ProgramIcon&) = delete;
  bool ok() const { return ok_; }

 private:
  tk::Interp& interp_;
  bool ok_ = false;
  // Windows: Tk gives every toplevel the default icon through the window
  // class of their frames, which only exists once the main window is shown.
  tk::Command on_map_;
  tk::Command on_toplevel_;  // and dialogs each their own, as they appear
};

// Gives the toplevel `window`, just shown, the program's icon where the
// platform needs that done per window (a dialog's frame on Windows shows an
// icon only when given its own); nothing when no ProgramIcon is set.
void give_program_icon(tk::Interp& interp, const std::string& window);

}  // namespace kit
