// Tk's own file dialogs, made to fit the program on X11: its labels in
// Chinese from Tk's message catalogue, and its classic widgets (the file
// list is a canvas created white) in the kit's colours. On Windows Tk shows
// the system's dialog, which needs neither.
#include <vector>

#include "support/kit/file_chooser.h"

namespace kit {

std::string tk_chooser_path(const std::string& parent) {
  return (parent == "." ? std::string() : parent) + ".__tk_filedialog";
}

namespace {

// tk_getOpenFile, or tk_getSaveFile starting with `suggested_name`.
std::optional<std::string> tk_choose_file(Kit& kit, const std::string& parent,
                                          const std::string& title, const FileTypes& types,
                                          const std::optional<std::string>& suggested_name) {
  tk::Interp& interp = kit.interp();
  std::vector<std::string> filetypes;
  for (const auto& [name, patterns] : types)
    filetypes.push_back(interp.list_text({name, patterns}));
#ifndef _WIN32
  // Tk's messages follow the user's locale, which on a bench PC is often C
  // or English: this program speaks Chinese, so its dialog does too. The
  // locale is put back afterwards.
  const std::string locale = interp.try_call({"::msgcat::mclocale"}).value_or("");
  interp.try_call({"package", "require", "msgcat"});
  interp.try_call({"::msgcat::mclocale", "zh_cn"});
  interp.try_call({"namespace", "eval", "::tk", "::msgcat::mcload [file join $::tk_library msgs]"});
  // Text items of the file list take their colour from the option database
  // when the list is made; the rest is coloured once the dialog exists.
  const Palette& p = kit.colours();
  for (const auto& [pattern, colour] : std::vector<std::pair<const char*, std::string>>{
           {"*TkFDialog*foreground", p.text},
           {"*TkFDialog*Menu.background", p.dropdown},
           {"*TkFDialog*Menu.foreground", p.dropdown_text},
           {"*TkFDialog*Menu.activeBackground", p.dropdown_hover},
           {"*TkFDialog*Menu.activeForeground", p.dropdown_text}}) {
    interp.try_call({"option", "add", pattern, colour, "interactive"});
  }
  const std::string dialog = tk_chooser_path(parent);
  tk::Timer recolour = interp.after(0, [&interp, &p, dialog] {
    if (!interp.exists(dialog)) return;
    interp.try_call({dialog, "configure", "-background", p.window});
    std::vector<std::string> todo = {dialog};
    while (!todo.empty()) {
      const std::string w = todo.back();
      todo.pop_back();
      if (interp.try_call({"winfo", "class", w}).value_or("") == "Canvas") {
        interp.try_call({w, "configure", "-background", p.field});
      }
      for (const std::string& child :
           interp.list_items(interp.try_call({"winfo", "children", w}).value_or("")))
        todo.push_back(child);
    }
  });
#endif
  std::vector<std::string> words = {suggested_name ? "tk_getSaveFile" : "tk_getOpenFile",
                                    "-parent",
                                    parent,
                                    "-title",
                                    title,
                                    "-filetypes",
                                    interp.list_text(filetypes)};
  if (suggested_name) {
    words.insert(words.end(), {"-initialfile", *suggested_name, "-confirmoverwrite", "1"});
  }
  const auto path = interp.try_call(words);
#ifndef _WIN32
  recolour.cancel();
  if (!locale.empty()) interp.try_call({"::msgcat::mclocale", locale});
#endif
  if (!path || path->empty()) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::string> tk_choose_open_file(Kit& kit, const std::string& parent,
                                               const std::string& title, const FileTypes& types) {
  return tk_choose_file(kit, parent, title, types, std::nullopt);
}

std::optional<std::string> tk_choose_save_file(Kit& kit, const std::string& parent,
                                               const std::string& title, const FileTypes& types,
                                               const std::string& suggested_name) {
  return tk_choose_file(kit, parent, title, types, suggested_name);
}

}  // namespace kit
