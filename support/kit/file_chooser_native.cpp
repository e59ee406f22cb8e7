// Builds without the session bus (Windows, or Linux without libsystemd):
// Tk's chooser, which on Windows is the system's own dialog.
#include "support/kit/file_chooser.h"

namespace kit {

std::optional<std::string> choose_open_file(Kit& kit, const std::string& parent,
                                            const std::string& title, const FileTypes& types) {
  return tk_choose_open_file(kit, parent, title, types);
}

std::optional<std::string> choose_save_file(Kit& kit, const std::string& parent,
                                            const std::string& title, const FileTypes& types,
                                            const std::string& suggested_name) {
  return tk_choose_save_file(kit, parent, title, types, suggested_name);
}

}  // namespace kit
