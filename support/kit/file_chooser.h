// Choosing a file to open or a name to save under. On Linux the desktop's own chooser is asked for
// through the XDG desktop portal (org.freedesktop.portal.FileChooser on the
// session bus): GNOME, KDE and the wlroots desktops each show theirs, in the
// user's language and theme, with their bookmarks. Where no portal answers,
// Tk's chooser stands in, in Chinese and in the kit's colours. Windows shows
// its own dialog.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/kit/kit.h"

namespace kit {

// (name, patterns) pairs as the user sees them: {"图片文件", "*.png *.gif"}.
using FileTypes = std::vector<std::pair<std::string, std::string>>;

// The chosen file's path, or nothing when the user cancels. Modal over
// `parent`: its windows take no input while the chooser is open.
std::optional<std::string> choose_open_file(Kit& kit, const std::string& parent,
                                            const std::string& title, const FileTypes& types);

// The path to save under, or nothing when the user cancels; the dialog
// starts with `suggested_name` and, where it does this itself, asks before
// replacing a file. Modal over `parent`.
std::optional<std::string> choose_save_file(Kit& kit, const std::string& parent,
                                            const std::string& title, const FileTypes& types,
                                            const std::string& suggested_name);

// Tk's own chooser (the fallback): on X11 in Chinese and the kit's colours.
std::optional<std::string> tk_choose_open_file(Kit& kit, const std::string& parent,
                                               const std::string& title, const FileTypes& types);
std::optional<std::string> tk_choose_save_file(Kit& kit, const std::string& parent,
                                               const std::string& title, const FileTypes& types,
                                               const std::string& suggested_name);

// The path of Tk's chooser over `parent` while it is open (for tests).
std::string tk_chooser_path(const std::string& parent);

}  // namespace kit
