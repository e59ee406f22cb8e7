// What every card of the dashboard builds on: the interpreter, the kit, the
// message box, names for new widgets and the card frame with its title row.
// The dashboard makes one and lends it to each panel; UI thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/kit/kit.h"
#include "support/tk/tk.h"

namespace app_gui {

enum class BoxKind { kInfo, kError };

// Shows a message box and returns when it is closed.
using MessageBoxFn =
    std::function<void(BoxKind, const std::string& title, const std::string& text)>;
// The platform's open-file dialog over `parent`: the chosen path, or nothing
// when the user cancels. `types` are (name, patterns) pairs.
using ChooseFileFn = std::function<std::optional<std::string>(
    const std::string& parent, const std::string& title,
    const std::vector<std::pair<std::string, std::string>>& types)>;
// The platform's save dialog over `parent`, starting with `suggested_name`:
// the path to write, or nothing when the user cancels.
using ChooseSaveFileFn = std::function<std::optional<std::string>(
    const std::string& parent, const std::string& title,
    const std::vector<std::pair<std::string, std::string>>& types,
    const std::string& suggested_name)>;

// A button in a card's title row.
struct TitleButton {
  std::string text;
  std::function<void()> command;
};

// What a card's title row carries at its right end besides the title.
struct CardTitle {
  std::vector<TitleButton> buttons{};  // from the right end leftwards
  std::string value_var{};             // a Tcl variable shown live in grey
  std::string widget{};                // a widget of the caller's, packed into the row
};

struct Card {
  std::string frame;    // the card, for the column to place
  std::string content;  // where the card's own widgets go
};

class PanelShell {
 public:
  PanelShell(tk::Interp& interp, kit::Kit& kit, MessageBoxFn message_box)
      : interp_(interp), kit_(kit), message_box_(std::move(message_box)) {}
  PanelShell(const PanelShell&) = delete;
  PanelShell& operator=(const PanelShell&) = delete;

  tk::Interp& interp() const { return interp_; }
  kit::Kit& kit() const { return kit_; }
  void message(BoxKind kind, const std::string& title, const std::string& text) const {
    message_box_(kind, title, text);
  }
  // A child of `parent` named `stem` and a number never used before, for
  // cards and dialogs that may be built more than once.
  std::string next_name(const std::string& parent, const std::string& stem);
  // A card in `parent` with its title row.
  Card card(const std::string& parent, const std::string& title, CardTitle extras = {});
  // A read-out at `path` (for the caller to place): `variable`'s text,
  // left-aligned on a tinted rounded field of the given size in kit units.
  std::string readout(const std::string& path, const char* variable, int width, int height) const;
  // A text box's whole content, replaced; the box stays read-only.
  void set_text(const kit::TextBox& box, const std::string& content) const;
  void read_only(const kit::TextBox& box) const;

 private:
  tk::Interp& interp_;
  kit::Kit& kit_;
  MessageBoxFn message_box_;
  int names_ = 0;
};

}  // namespace app_gui
