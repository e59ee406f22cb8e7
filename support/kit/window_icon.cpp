#include "support/kit/window_icon.h"

#include <map>
#include <string>
#include <vector>

namespace kit {

namespace {
// The icon file of each interpreter's program (Windows).
std::map<const void*, std::string>& icon_files() {
  static std::map<const void*, std::string> files;
  return files;
}
}  // namespace

void give_program_icon([[maybe_unused]] tk::Interp& interp,
                       [[maybe_unused]] const std::string& window) {
#ifdef _WIN32
  const auto it = icon_files().find(interp.raw());
  if (it != icon_files().end()) interp.try_call({"wm", "iconbitmap", window, it->second});
#endif
}

ProgramIcon::ProgramIcon(tk::Interp& interp, const std::filesystem::path& ico) : interp_(interp) {
#ifdef _WIN32
  const std::string file = ico.string();
  // The main window's own icon can be set before it is shown. The default
  // for later windows goes on the frames' window class, which Tk reaches
  // only through a frame: the main window's, once it is mapped. Dialogs
  // (transient, with a dialog frame) show an icon only when given one of
  // their own: the kit gives it as it shows them (give_program_icon), and
  // other toplevels get it as they are mapped.
  ok_ = interp.try_call({"wm", "iconbitmap", ".", file}).has_value();
  if (!ok_) return;
  auto done = std::make_shared<bool>(false);
  on_map_ = interp.command([&interp, file, done](const std::vector<std::string>& args) {
    if (*done || args.empty() || args[0] != ".") return;  // a child's <Map> reaches "." too
    *done = true;
    interp.try_call({"wm", "iconbitmap", ".", "-default", file});
  });
  interp.call({"bind", ".", "<Map>", "+" + on_map_.name() + " %W"});
  icon_files()[interp.raw()] = file;
  // Windows that are not dialogs (pattern windows) as they are shown.
  on_toplevel_ = interp.command([&interp](const std::vector<std::string>& args) {
    if (!args.empty()) give_program_icon(interp, args[0]);
  });
  interp.call({"bind", "Toplevel", "<Map>", "+" + on_toplevel_.name() + " %W"});
#else
  std::filesystem::path png = ico;
  png.replace_extension(".png");
  const auto photo = interp.try_call({"image", "create", "photo", "-file", png.string()});
  ok_ = photo && interp.try_call({"wm", "iconphoto", ".", "-default", *photo}).has_value();
#endif
}

ProgramIcon::~ProgramIcon() {
  icon_files().erase(interp_.raw());
}

}  // namespace kit
