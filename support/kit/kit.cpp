// The kit itself: fonts, scale, appearance switching and the Tcl commands
// its widgets call back through.
#include "support/kit/kit.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "support/kit/entry_keys.h"
#include "support/kit/flow.h"
#include "support/kit/kit_detail.h"
#include "support/kit/scroll_area.h"
#include "support/kit/stack.h"

namespace kit {

using namespace detail;

Kit::Kit(tk::Interp& interp, std::unique_ptr<SystemAppearance> system)
    : interp_(interp), system_(std::move(system)) {
  if (!system_) system_ = std::make_unique<ManualAppearance>();
  scale_ = display_scale(interp_);
  // Tk's defaults for every widget's highlight, insert and select colours:
  // without a lasting hold, each is fetched from the X server again and
  // again while the first window is drawn.
  for (const char* colour : {"black", "white"})
    interp_.hold_colour(colour);

  defer_input_methods();
  use_select_all_key(interp_);

  // Windows has these fonts; elsewhere the first installed stand-in. Tk's
  // font fallback draws any CJK character the chosen family lacks.
  // WenQuanYi Micro Hei before Noto: one small file with a monospaced twin,
  // where Noto loads a large file per weight (megabytes and tens of
  // milliseconds at start-up each).
  for (const char* f : {"Microsoft YaHei UI", "WenQuanYi Micro Hei", "Noto Sans CJK SC",
                        "Noto Sans SC", "Source Han Sans SC", "DejaVu Sans"}) {
    if (has_family(f)) {
      ui_family_ = f;
      break;
    }
  }
  for (const char* f : {"Consolas", "WenQuanYi Micro Hei Mono", "DejaVu Sans Mono",
                        "Noto Sans Mono CJK SC", "Liberation Mono", "Courier New"}) {
    if (has_family(f)) {
      mono_family_ = f;
      break;
    }
  }
  if (ui_family_.empty()) ui_family_ = interp_.call({"font", "actual", "TkDefaultFont", "-family"});
  if (mono_family_.empty())
    mono_family_ = interp_.call({"font", "actual", "TkFixedFont", "-family"});
  for (const char* f : {"TkDefaultFont", "TkTextFont", "TkMenuFont", "TkHeadingFont"})
    interp_.try_call({"font", "configure", f, "-family", ui_family_, "-size", num(-px(13))});
  interp_.try_call(
      {"font", "configure", "TkFixedFont", "-family", mono_family_, "-size", num(-px(13))});
  // Every widget's font option starts at its class's default before the
  // one asked for replaces it, and each font opened costs a sort of every
  // installed face. The kit's entries, combo boxes and text boxes always
  // name their font, so their first one is the font that is open anyway:
  // TkTextFont and TkFixedFont are then never opened at start.
  for (const char* widget_class : {"*TEntry.font", "*TCombobox.font", "*Text.font"})
    interp_.call({"option", "add", widget_class, "TkDefaultFont", "widgetDefault"});
  interp_.hold_font("TkDefaultFont");
  // Segmented buttons share their row with other controls: a size smaller.
  font("KitCompact", {ui_family_}, 12);

  // The open list of a combo box is a classic listbox: its geometry options
  // must be in the option database before it first opens.
  interp_.call({"option", "add", "*TCombobox*Listbox.borderWidth", num(px(4))});
  interp_.call({"option", "add", "*TCombobox*Listbox.relief", "flat"});
  interp_.call({"option", "add", "*TCombobox*Listbox.highlightThickness", "0"});
  interp_.call({"option", "add", "*TCombobox*Listbox.activeStyle", "none"});
  interp_.call({"option", "add", "*TCombobox*Listbox.font", "TkDefaultFont"});

  forget_command_ = interp_.command([this](const std::vector<std::string>& args) {
    if (!args.empty()) forget(args[0]);
  });

  // Mouse wheel for scrollable frames: X11 sends buttons 4 and 5 to the
  // window under the pointer, Windows a <MouseWheel> to the focus window,
  // so there the pointer's window is looked up.
  global_commands_.push_back(interp_.command([this](const std::vector<std::string>& args) {
    if (args.size() < 2) return;
    std::string w = args[0];
    const int units = std::atoi(args[1].c_str());
    while (!w.empty()) {
      const std::string cls = interp_.try_call({"winfo", "class", w}).value_or("");
      // A text box scrolls itself; the area around it stays put.
      if (cls == "Text" || cls == "Listbox") return;
      // A scroll area or scrolled list binds the event that moves its view.
      if (!interp_.try_call({"bind", w, kWheelEvent}).value_or("").empty()) {
        interp_.try_call({"event", "generate", w, kWheelEvent, "-data", num(units)});
        return;
      }
      w = interp_.try_call({"winfo", "parent", w}).value_or("");
    }
  }));
  const std::string wheel = global_commands_.back().name();
  global_commands_.push_back(interp_.command([this, wheel](const std::vector<std::string>& args) {
    if (args.size() < 3) return;
    const std::string w = interp_.try_call({"winfo", "containing", args[0], args[1]}).value_or("");
    if (w.empty()) return;
    interp_.call({wheel, w, std::atoi(args[2].c_str()) > 0 ? "-1" : "1"});
  }));
  const std::string wheel_at = global_commands_.back().name();
  // Command names are ours: these binding scripts hold no outside text.
  interp_.call({"bind", "all", "<Button-4>", "+" + wheel + " %W -1"});
  interp_.call({"bind", "all", "<Button-5>", "+" + wheel + " %W 1"});
  interp_.call({"bind", "all", "<MouseWheel>", "+" + wheel_at + " %X %Y %D"});

  // The drop-down list gets its colours each time it opens: the list is
  // made once and kept, only its toplevel is mapped again.
  global_commands_.push_back(interp_.command([this](const std::vector<std::string>& args) {
    if (!args.empty()) colour_dropdown(args[0] + ".f.l");
  }));
  interp_.call({"bind", "ComboboxPopdown", "<Map>", "+" + global_commands_.back().name() + " %W"});

  const Palette& l = palette(Appearance::kLight);
  const Palette& d = palette(Appearance::kDark);
  dropdown_ = {{l.dropdown, d.dropdown},
               {l.dropdown_hover, d.dropdown_hover},
               {l.dropdown_text, d.dropdown_text}};

  system_->watch([this] {
    if (mode_ == AppearanceMode::kSystem) apply(system_->current());
  });
}

void Kit::defer_input_methods() {
  // With input methods on, Tk gives every window an X input context on its
  // first event, and making one asks the X server twice: about a thousand
  // round trips while the first screen is drawn. Off until the window has
  // been up a moment, each window gets its context on its next event
  // instead (a click into an entry makes one before the entry takes focus),
  // so typing through an input method works as before.
  if (interp_.try_call({"tk", "useinputmethods"}).value_or("0") != "1") return;
  interp_.call({"tk", "useinputmethods", "0"});
  global_commands_.push_back(interp_.command([this](const std::vector<std::string>& args) {
    // The toplevel's own <Map>, not a child's passing through its tags.
    if (args.empty() || args[0] != "." || input_methods_on_.pending()) return;
    input_methods_on_ = interp_.after(kInputMethodsDelayMs, [this] {
      interp_.try_call({"tk", "useinputmethods", "1"});
    });
  }));
  interp_.call({"bind", ".", "<Map>", "+" + global_commands_.back().name() + " %W"});
}

Kit::~Kit() {
  for (const char* ev : {"<Button-4>", "<Button-5>", "<MouseWheel>"})
    interp_.try_call({"bind", "all", ev, ""});
  interp_.try_call({"bind", "ComboboxPopdown", "<Map>", "ttk::combobox::MapPopdown %W"});
  system_.reset();
}

int Kit::px(double units) const {
  return std::max(1, static_cast<int>(std::lround(units * scale_)));
}

std::string Kit::pad(double units) const {
  return units <= 0 ? "0" : std::to_string(px(units));
}

std::string Kit::pad(double before, double after) const {
  return pad(before) + " " + pad(after);
}

double Kit::line(double units) const {
  // Whole pixels: a 1.5 px border blurs over two pixel rows.
  return units <= 0 ? 0.0 : std::max(1.0, std::round(units * scale_));
}

bool Kit::has_family(const std::string& family) {
  // One listing of the installed families (a few milliseconds); asking for
  // each family instead would load a fallback font for every missing one.
  if (!families_) {
    families_ = interp_.list_items(interp_.call({"font", "families"}));
    for (std::string& f : *families_)
      f = lower(f);
  }
  return std::find(families_->begin(), families_->end(), lower(family)) != families_->end();
}

std::string Kit::font(const std::string& name, const std::vector<std::string>& families, int size,
                      bool bold) {
  std::string family = ui_family_;
  for (const std::string& f : families) {
    if (has_family(f)) {
      family = f;
      break;
    }
  }
  std::vector<std::string> options = {"-family",      family,    "-size",
                                      num(-px(size)), "-weight", bold ? "bold" : "normal"};
  const auto names = interp_.list_items(interp_.call({"font", "names"}));
  std::vector<std::string> words = {
      "font", std::find(names.begin(), names.end(), name) == names.end() ? "create" : "configure",
      name};
  words.insert(words.end(), options.begin(), options.end());
  interp_.call(words);
  if (words[1] == "create") interp_.hold_font(name);
  return name;
}

// ---------------------------------------------------------------- appearance

void Kit::set_mode(AppearanceMode mode) {
  mode_ = mode;
  switch (mode) {
    case AppearanceMode::kLight:
      apply(Appearance::kLight);
      break;
    case AppearanceMode::kDark:
      apply(Appearance::kDark);
      break;
    case AppearanceMode::kSystem:
      apply(system_->current());
      break;
  }
}

void Kit::set_dropdown_colours(const DropdownColours& colours) {
  dropdown_ = colours;
}

void Kit::apply(Appearance a) {
  if (applied_ && a == appearance_) return;
  const bool built = std::find(built_.begin(), built_.end(), a) != built_.end();
  if (!built) interp_.call({"ttk::style", "theme", "create", theme_name(a), "-parent", "clam"});
  // In use first: a new theme is then filled with plain style commands,
  // which cost far less than one "theme settings" script each.
  interp_.call({"ttk::style", "theme", "use", theme_name(a)});
  in_use_ = a;
  if (!built) {
    // Held like black and white: widgets drawn one after another would
    // otherwise free a colour and ask the X server for it again, each time
    // a round trip behind everything the server still has to draw.
    const Palette& p = palette(a);
    for (const std::string* colour :
         {&p.window, &p.card, &p.card_border, &p.text, &p.muted, &p.accent, &p.accent_text,
          &p.field, &p.field_border, &p.hover, &p.track, &p.thumb, &p.thumb_hover, &p.button,
          &p.button_hover, &p.button_border, &p.dropdown, &p.dropdown_hover, &p.dropdown_text})
      interp_.hold_colour(*colour);
    build_theme(a);
  }
  appearance_ = a;
  applied_ = true;
  interp_.call({"option", "add", "*TCombobox*Listbox.background", dropdown_.background.in(a)});
  interp_.call({"option", "add", "*TCombobox*Listbox.foreground", dropdown_.text.in(a)});
  interp_.call({"option", "add", "*TCombobox*Listbox.selectBackground", dropdown_.hover.in(a)});
  interp_.call({"option", "add", "*TCombobox*Listbox.selectForeground", dropdown_.text.in(a)});
  recolour_classic();
  leave_fills_to_tk();
  for (const auto& fn : appearance_listeners_)
    fn();
}

void Kit::leave_fills_to_tk() {
  if (fills_to_tk_.pending()) return;
  fills_to_tk_ = interp_.when_idle([this] {
    interp_.leave_fill_to_widget(".");
    for (const auto& frame : plain_frames_)
      interp_.leave_fill_to_widget(frame.first);
    std::erase_if(self_filling_,
                  [this](const std::string& path) { return !interp_.leave_fill_to_widget(path); });
  });
}

void Kit::colour_dropdown(const std::string& list) {
  const Appearance a = appearance_;
  interp_.try_call({list, "configure", "-background", dropdown_.background.in(a), "-foreground",
                    dropdown_.text.in(a), "-selectbackground", dropdown_.hover.in(a),
                    "-selectforeground", dropdown_.text.in(a)});
}

void Kit::recolour_classic() {
  const Palette& p = colours();
  interp_.try_call({".", "configure", "-background", p.window});
  for (auto it = plain_frames_.begin(); it != plain_frames_.end();) {
    if (interp_.try_call(
            {it->first, "configure", "-background", surface_colour(appearance_, it->second)})) {
      ++it;
    } else {
      it = plain_frames_.erase(it);  // destroyed since
    }
  }
  // Each widget's recolouring goes when the widget does (forget); one made
  // before its widget existed is checked here instead.
  for (auto it = recolour_.begin(); it != recolour_.end();) {
    if (it->first != "." && !interp_.exists(it->first)) {
      it = recolour_.erase(it);
      continue;
    }
    it->second(appearance_);
    ++it;
  }
}

void Kit::on_recolour(const std::string& owner, std::function<void(Appearance)> fn) {
  watch_destroy(owner);
  if (applied_) fn(appearance_);
  recolour_.emplace(owner, std::move(fn));
}

std::string Kit::callback(const std::string& owner,
                          std::function<void(const std::vector<std::string>&)> fn) {
  watch_destroy(owner);
  auto& list = commands_[owner];
  list.push_back(interp_.command(std::move(fn)));
  return list.back().name();
}

void Kit::watch_destroy(const std::string& widget) {
  if (widget == "." || watched_.count(widget)) return;
  // Tk drops a window's bindings when it is destroyed: a widget made again
  // under the same name is watched again.
  // Caught: a widget that outlives the kit finds the command gone.
  if (interp_.try_call(
          {"bind", widget, "<Destroy>", "+catch {" + forget_command_.name() + " %W}"})) {
    watched_.insert(widget);
  }
}

void Kit::forget(const std::string& widget) {
  watched_.erase(widget);
  if (auto it = commands_.find(widget); it != commands_.end()) {
    dead_commands_.push_back(std::move(it->second));
    commands_.erase(it);
  }
  // No layout of a widget that is gone: what each had waiting is dropped.
  if (auto it = scroll_areas_.find(widget); it != scroll_areas_.end()) {
    it->second->stop();
    bury(std::move(it->second));
    scroll_areas_.erase(it);
  }
  if (auto it = flows_.find(widget); it != flows_.end()) {
    it->second->stop();
    bury(std::move(it->second));
    flows_.erase(it);
  }
  if (auto it = stacks_.find(widget); it != stacks_.end()) {
    bury(std::move(it->second));
    stacks_.erase(it);
  }
  const auto [from, to] = recolour_.equal_range(widget);
  for (auto it = from; it != to; ++it)
    dead_recolours_.push_back(std::move(it->second));
  recolour_.erase(from, to);
  chips_.erase(widget);
  dialog_sizes_.erase(widget);
  if (free_dead_.pending()) return;
  free_dead_ = interp_.after(0, [this] {
    dead_commands_.clear();
    dead_layouts_.clear();
    dead_recolours_.clear();
    std::erase_if(grab_timers_, [](const tk::Timer& t) { return !t.pending(); });
  });
}

}  // namespace kit
