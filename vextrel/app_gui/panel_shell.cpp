/*
 * Builds the parts the dashboard cards share: widget names, a card with its title and content
 * frames, read-outs and read-only text. card() takes its name from next_name() and derives its
 * children's names from it, so several cards can stand in one parent. The title row fills from the
 * right end inwards: the caller's widget, then the live value, then the buttons. Text boxes are
 * enabled only while set_text() replaces their content.
 */
#include "vextrel/app_gui/panel_shell.h"

#include "vextrel/app_gui/app_constants.h"

namespace app_gui {

namespace {

// Read-outs on a tinted field with corners of radius 6, one shade off the
// card.
const kit::Colour kReadoutFill{"#F2F2F2", "#181818"};

}  // namespace

// The root's path is itself a dot, so it is dropped: "." and "card" give ".card1", not "..card1".
// One counter serves all parents and stems.
std::string PanelShell::next_name(const std::string& parent, const std::string& stem) {
  return (parent == "." ? std::string() : parent) + "." + stem + std::to_string(++names_);
}

Card PanelShell::card(const std::string& parent, const std::string& title, CardTitle extras) {
  const std::string card = next_name(parent, "card");
  kit_.card(card);
  const std::string row = card + ".title";
  kit_.frame(row, kit::Surface::kCard);
  interp_.call({"pack", row, "-fill", "x", "-padx", kit_.pad(12), "-pady", kit_.pad(8, 0)});
  kit_.label(row + ".text", title, kit::Surface::kCard, {.font = BOLD});
  interp_.call({"pack", row + ".text", "-side", "left"});
  if (!extras.widget.empty()) {
    interp_.call({"pack", extras.widget, "-in", row, "-side", "right", "-fill", "y"});
    // The widget was made before the row, so it lies beneath it in Tk's stacking order and would
    // be hidden without this.
    interp_.call({"raise", extras.widget, row});
  }
  if (!extras.value_var.empty()) {
    kit_.label_var(row + ".value", extras.value_var, kit::Surface::kCard, {.text = "gray60"});
    interp_.call({"pack", row + ".value", "-side", "right", "-fill", "y"});
  }
  int n = 0;
  for (TitleButton& b : extras.buttons) {
    // The first keeps the name it always had: tests and scripts find it.
    const std::string path = row + ".button" + (n++ ? std::to_string(n) : std::string());
    kit_.button(path, b.text, kit::Surface::kCard, {.width = 92}, std::move(b.command));
    // n is already raised here: the first button gets no padding, later ones 6 units on their
    // right.
    interp_.call({"pack", path, "-side", "right", "-fill", "y", "-padx",
                  n > 1 ? kit_.pad(0, 6) : std::string("0")});
  }
  const std::string content = card + ".content";
  kit_.frame(content, kit::Surface::kCard);
  interp_.call({"pack", content, "-fill", "both", "-expand", "1", "-padx", kit_.pad(12), "-pady",
                kit_.pad(2, 10)});
  return {card, content};
}

std::string PanelShell::readout(const std::string& path, const char* variable, int width,
                                int height) const {
  kit_.frame(path, kit::Surface::kCard);
  interp_.call({path, "configure", "-width", kit_.pad(width), "-height", kit_.pad(height)});
  // Without this the frame would shrink to its label and change size with the variable's text.
  interp_.call({"pack", "propagate", path, "0"});
  kit_.chip(path + ".text", "", kit::Surface::kCard, {.fill = kReadoutFill, .radius = 6});
  interp_.call({path + ".text", "configure", "-textvariable", variable, "-anchor", "w"});
  interp_.call({"pack", path + ".text", "-fill", "both", "-expand", "1"});
  return path;
}

void PanelShell::read_only(const kit::TextBox& box) const {
  interp_.call({box.text, "configure", "-state", "disabled"});
}

void PanelShell::set_text(const kit::TextBox& box, const std::string& content) const {
  interp_.call({box.text, "configure", "-state", "normal"});
  interp_.call({box.text, "delete", "1.0", "end"});
  interp_.call({box.text, "insert", "1.0", content});
  read_only(box);
}

}  // namespace app_gui
