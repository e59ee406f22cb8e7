#include "support/kit/kit.h"

#include "support/kit/window_icon.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace kit {

namespace {

// Tk tiles the stretchable middle of an image element; a wide middle keeps
// the number of tiles per redraw small.
constexpr int kStretch = 64;

const char* theme_name(Appearance a) {
  return a == Appearance::kLight ? "kitlight" : "kitdark";
}

const char* appearance_tag(Appearance a) {
  return a == Appearance::kLight ? "light" : "dark";
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string num(int n) {
  return std::to_string(n);
}

std::string key_of(const Colour& c) {
  return c.light + "/" + c.dark;
}

}  // namespace

struct Kit::Flow {
  std::string path;
  std::vector<FlowItem> items;
  Surface on = Surface::kWindow;
  int line_gap = 0;
  bool uniform = false;
  std::vector<std::size_t> lines;  // the number of items on each line, as laid out
  int lines_made = 0;              // line frames created so far
  tk::Timer pending;
};

Kit::Kit(tk::Interp& interp, std::unique_ptr<SystemAppearance> system)
    : interp_(interp), system_(std::move(system)) {
  if (!system_) system_ = std::make_unique<ManualAppearance>();
  scale_ = display_scale(interp_);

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
  // Segmented buttons share their row with other controls: a size smaller.
  font("KitCompact", {ui_family_}, 12);

  // The open list of a combo box is a classic listbox: its geometry options
  // must be in the option database before it first opens.
  interp_.call({"option", "add", "*TCombobox*Listbox.borderWidth", num(px(4))});
  interp_.call({"option", "add", "*TCombobox*Listbox.relief", "flat"});
  interp_.call({"option", "add", "*TCombobox*Listbox.highlightThickness", "0"});
  interp_.call({"option", "add", "*TCombobox*Listbox.activeStyle", "none"});
  interp_.call({"option", "add", "*TCombobox*Listbox.font", "TkDefaultFont"});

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
      if (cls == "Canvas" && interp_.try_call({"set", "::kit_scrolls(" + w + ")"})) {
        interp_.try_call({w, "yview", "scroll", num(units), "units"});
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

Kit::~Kit() {
  for (const char* ev : {"<Button-4>", "<Button-5>", "<MouseWheel>"})
    interp_.try_call({"bind", "all", ev, ""});
  interp_.try_call({"bind", "ComboboxPopdown", "<Map>", "ttk::combobox::MapPopdown %W"});
  system_.reset();
}

int Kit::px(double units) const {
  return std::max(1, static_cast<int>(std::lround(units * scale_)));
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
  if (!built) build_theme(a);
  appearance_ = a;
  applied_ = true;
  interp_.call({"option", "add", "*TCombobox*Listbox.background", dropdown_.background.in(a)});
  interp_.call({"option", "add", "*TCombobox*Listbox.foreground", dropdown_.text.in(a)});
  interp_.call({"option", "add", "*TCombobox*Listbox.selectBackground", dropdown_.hover.in(a)});
  interp_.call({"option", "add", "*TCombobox*Listbox.selectForeground", dropdown_.text.in(a)});
  recolour_classic();
  for (const auto& fn : appearance_listeners_)
    fn();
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
  for (auto it = recolour_.begin(); it != recolour_.end();) {
    if (!interp_.exists(it->first)) {
      it = recolour_.erase(it);
      continue;
    }
    it->second(appearance_);
    ++it;
  }
}

void Kit::on_recolour(const std::string& owner, std::function<void(Appearance)> fn) {
  if (applied_) fn(appearance_);
  recolour_.emplace(owner, std::move(fn));
}

std::string Kit::callback(const std::string& owner,
                          std::function<void(const std::vector<std::string>&)> fn) {
  auto& list = commands_[owner];
  list.push_back(interp_.command(std::move(fn)));
  sweep_later();
  return list.back().name();
}

void Kit::sweep_later() {
  if (sweep_timer_.pending()) return;
  // From the event loop, never from inside a command that may be one of
  // those freed.
  sweep_timer_ = interp_.after(0, [this] { sweep(); });
}

void Kit::sweep() {
  for (auto it = commands_.begin(); it != commands_.end();) {
    if (it->first != "." && !interp_.exists(it->first)) {
      it = commands_.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(grab_timers_, [](const tk::Timer& t) { return !t.pending(); });
}

// ---------------------------------------------------------------- themes

Rgb Kit::rgb(const std::string& colour) {
  const auto it = rgb_cache_.find(colour);
  if (it != rgb_cache_.end()) return it->second;
  const auto parts = interp_.list_items(interp_.call({"winfo", "rgb", ".", colour}));
  Rgb c;
  if (parts.size() == 3) {
    c = {static_cast<std::uint8_t>(std::atoi(parts[0].c_str()) / 257),
         static_cast<std::uint8_t>(std::atoi(parts[1].c_str()) / 257),
         static_cast<std::uint8_t>(std::atoi(parts[2].c_str()) / 257)};
  }
  rgb_cache_[colour] = c;
  return c;
}

const std::string& Kit::surface_colour(Appearance a, Surface on) const {
  return on == Surface::kWindow ? palette(a).window : palette(a).card;
}

std::string Kit::resolve(const Colour& c, Appearance a, Surface on, const std::string& fallback) {
  if (c.empty()) return fallback;
  const std::string& s = c.in(a);
  return s == kTransparent ? surface_colour(a, on) : s;
}

void Kit::in_theme(Appearance a, const std::vector<std::string>& command) {
  if (in_use_ == a) {
    interp_.call(command);
    return;
  }
  interp_.call({"ttk::style", "theme", "settings", theme_name(a), interp_.list_text(command)});
}

std::string Kit::image(Appearance a, const std::string& name, const Pixels& pixels) {
  const std::string full = fmt::format("kit_{}_{}", appearance_tag(a), name);
  interp_.photo_from_rgb(pixels.width, pixels.height, pixels.rgb, full);
  return full;
}

void Kit::build_theme(Appearance a) {
  const Palette& p = palette(a);
  built_.push_back(a);
  const auto style = [&](std::vector<std::string> words) { in_theme(a, words); };
  const auto layout = [&](const std::string& name, const std::vector<std::string>& tree) {
    style({"ttk::style", "layout", name, interp_.list_text(tree)});
  };

  style({"ttk::style",
         "configure",
         ".",
         "-background",
         p.window,
         "-foreground",
         p.text,
         "-troughcolor",
         p.track,
         "-fieldbackground",
         p.field,
         "-bordercolor",
         p.field_border,
         "-lightcolor",
         p.card,
         "-darkcolor",
         p.card,
         "-selectbackground",
         p.accent,
         "-selectforeground",
         p.accent_text,
         "-insertcolor",
         p.text,
         "-focuscolor",
         p.accent,
         "-font",
         "TkDefaultFont"});
  style({"ttk::style", "configure", "KitWindow.TFrame", "-background", p.window});
  style({"ttk::style", "configure", "KitCard.TFrame", "-background", p.card});
  style({"ttk::style", "configure", "KitWindow.TLabel", "-background", p.window, "-foreground",
         p.text});
  style(
      {"ttk::style", "configure", "KitCard.TLabel", "-background", p.card, "-foreground", p.text});
  style({"ttk::style", "configure", "KitPlaceholder.TLabel", "-background", p.field, "-foreground",
         p.muted});

  // The card: radius 10, a 1 px border, on the window's colour.
  const int r = px(10);
  const int side = 2 * r + 3;
  const std::string card =
      image(a, "card",
            widen_middle(rounded_rect(side, side, {1.0 * r, 1.0 * r, 1.0 * r, 1.0 * r}, line(1),
                                      rgb(p.card), rgb(p.card_border), rgb(p.window)),
                         kStretch, kStretch));
  style({"ttk::style", "element", "create", "KitCard.box", "image", card, "-border", num(r + 1),
         "-padding", "0", "-sticky", "nsew", "-width", "0", "-height", "0"});
  layout("KitCardBox.TFrame", {"KitCard.box", "-sticky", "nsew"});

  // The combo box's chevron, drawn on the field colour.
  const int cw = px(10);
  const int ch = px(6);
  const std::string chevron =
      image(a, "chevron",
            polyline(cw + px(8), ch + 2, {{1, 1}, {cw / 2.0, 1.0 * ch}, {cw - 1.0, 1}},
                     1.6 * scale_, rgb(p.muted), rgb(p.field)));
  style({"ttk::style", "element", "create", "Kit.chevron", "image", chevron, "-sticky", "e"});
  style({"ttk::style", "configure", "ComboboxPopdownFrame", "-background",
         dropdown_.background.in(a), "-bordercolor", p.field_border, "-relief", "solid",
         "-borderwidth", "1"});

  // Scroll bars without arrows: a pill thumb, one style per colour it sits on.
  for (const auto& [name, under] :
       {std::pair<std::string, std::string>{"Vertical.TScrollbar", p.card},
        std::pair<std::string, std::string>{"KitField.Vertical.TScrollbar", p.field},
        std::pair<std::string, std::string>{"KitWindow.Vertical.TScrollbar", p.window}}) {
    const int tw = px(4);
    const std::string tag = lower(name.substr(0, name.find('.')));
    const std::string trough = image(a, tag + "_trough",
                                     widen_middle(rounded_rect(2 * tw + 4, 6, {0, 0, 0, 0}, 0,
                                                               rgb(under), rgb(under), rgb(under)),
                                                  0, kStretch));
    const std::string thumb = image(
        a, tag + "_thumb",
        widen_middle(rounded_rect(2 * tw, 2 * tw + 2, {1.0 * tw, 1.0 * tw, 1.0 * tw, 1.0 * tw}, 0,
                                  rgb(p.thumb), rgb(p.thumb), rgb(under)),
                     0, kStretch));
    const std::string thumb_hover = image(
        a, tag + "_thumb_hover",
        widen_middle(rounded_rect(2 * tw, 2 * tw + 2, {1.0 * tw, 1.0 * tw, 1.0 * tw, 1.0 * tw}, 0,
                                  rgb(p.thumb_hover), rgb(p.thumb_hover), rgb(under)),
                     0, kStretch));
    const std::string element = "K" + tag;
    style({"ttk::style", "element", "create", element + ".trough", "image", trough, "-border", "2",
           "-padding", "2", "-sticky", "ns", "-height", "0"});
    style({"ttk::style", "element", "create", element + ".thumb", "image",
           interp_.list_text({thumb, "active", thumb_hover, "pressed", thumb_hover}), "-border",
           num(tw), "-sticky", "nsew", "-width", "0", "-height", "0"});
    layout(name, {element + ".trough", "-sticky", "ns", "-children",
                  interp_.list_text({element + ".thumb", "-expand", "1", "-sticky", "nsew"})});
  }

  // The horizontal one, for scroll areas on the window's colour.
  {
    const int tw = px(4);
    const std::string trough =
        image(a, "hwindow_trough",
              widen_middle(rounded_rect(6, 2 * tw + 4, {0, 0, 0, 0}, 0, rgb(p.window),
                                        rgb(p.window), rgb(p.window)),
                           kStretch, 0));
    const auto thumb_image = [&](const std::string& name, const std::string& colour) {
      return image(
          a, name,
          widen_middle(rounded_rect(2 * tw + 2, 2 * tw, {1.0 * tw, 1.0 * tw, 1.0 * tw, 1.0 * tw}, 0,
                                    rgb(colour), rgb(colour), rgb(p.window)),
                       kStretch, 0));
    };
    const std::string thumb = thumb_image("hwindow_thumb", p.thumb);
    const std::string thumb_hover = thumb_image("hwindow_thumb_hover", p.thumb_hover);
    style({"ttk::style", "element", "create", "Khwindow.trough", "image", trough, "-border", "2",
           "-padding", "2", "-sticky", "ew", "-width", "0"});
    style({"ttk::style", "element", "create", "Khwindow.thumb", "image",
           interp_.list_text({thumb, "active", thumb_hover, "pressed", thumb_hover}), "-border",
           num(tw), "-sticky", "nsew", "-width", "0", "-height", "0"});
    layout("KitWindow.Horizontal.TScrollbar",
           {"Khwindow.trough", "-sticky", "ew", "-children",
            interp_.list_text({"Khwindow.thumb", "-expand", "1", "-sticky", "nsew"})});
  }

  for (const auto& build : style_builders_)
    build(a);
}

void Kit::define_style(const std::string& key, std::function<void(Appearance)> build) {
  for (const Appearance a : built_)
    build(a);
  style_builders_.push_back(std::move(build));
  (void)key;
}

std::string Kit::label_style(Surface on, const Colour& text) {
  if (text.empty()) return on == Surface::kWindow ? "KitWindow.TLabel" : "KitCard.TLabel";
  const std::string key = fmt::format("label|{}|{}", static_cast<int>(on), key_of(text));
  if (const auto it = styles_.find(key); it != styles_.end()) return it->second;
  const std::string name = fmt::format("Kl{}.TLabel", styles_.size());
  styles_[key] = name;
  define_style(key, [this, name, on, text](Appearance a) {
    in_theme(a, {"ttk::style", "configure", name, "-background", surface_colour(a, on),
                 "-foreground", resolve(text, a, on, palette(a).text)});
  });
  return name;
}

std::string Kit::button_style(Surface on, const ButtonLook& look) {
  const std::string key =
      fmt::format("button|{}|{}|{}|{}|{}|{}|{}|{}|{}", static_cast<int>(on), look.width,
                  look.height, key_of(look.fill), key_of(look.hover), key_of(look.border),
                  look.border_width, key_of(look.text), look.font);
  if (const auto it = styles_.find(key); it != styles_.end()) return it->second;
  const std::string id = fmt::format("Kb{}", styles_.size());
  const std::string name = id + ".TButton";
  styles_[key] = name;
  define_style(key, [this, id, name, on, look](Appearance a) {
    const Palette& p = palette(a);
    const std::string under = surface_colour(a, on);
    const std::string fill = resolve(look.fill, a, on, p.button);
    const std::string hover = resolve(look.hover, a, on, p.button_hover);
    const std::string border = resolve(look.border, a, on, p.button_border);
    const int r = px(6);
    const int side = 2 * r + 3;
    const double bw = line(look.border_width);
    const auto shape = [&](const std::string& f) {
      return widen_middle(rounded_rect(side, side, {1.0 * r, 1.0 * r, 1.0 * r, 1.0 * r}, bw, rgb(f),
                                       rgb(border), rgb(under)),
                          kStretch, kStretch);
    };
    const std::string normal = image(a, id + "_n", shape(fill));
    const std::string over = image(a, id + "_h", shape(hover));
    in_theme(a, {"ttk::style", "element", "create", id + ".box", "image",
                 interp_.list_text({normal, "pressed", over, "active", over}), "-border",
                 num(r + 1), "-padding", interp_.list_text({num(px(6)), num(px(3))}), "-sticky",
                 "nsew", "-width", num(look.width > 0 ? px(look.width) : 0), "-height",
                 num(px(look.height > 0 ? look.height : 28))});
    in_theme(a, {"ttk::style", "layout", name,
                 interp_.list_text({id + ".box", "-sticky", "nsew", "-children",
                                    interp_.list_text({"Button.label", "-sticky", "nsew"})})});
    in_theme(a, {"ttk::style", "configure", name, "-foreground", resolve(look.text, a, on, p.text),
                 "-anchor", "center", "-background", under, "-font",
                 look.font.empty() ? "TkDefaultFont" : look.font});
    in_theme(a,
             {"ttk::style", "map", name, "-foreground", interp_.list_text({"disabled", p.muted})});
  });
  return name;
}

std::string Kit::field_style(const std::string& base, Surface on, int width) {
  const std::string key = fmt::format("field|{}|{}|{}", base, static_cast<int>(on), width);
  if (const auto it = styles_.find(key); it != styles_.end()) return it->second;
  const std::string id = fmt::format("Kf{}", styles_.size());
  const std::string name = id + "." + base;
  styles_[key] = name;
  define_style(key, [this, id, name, base, on, width](Appearance a) {
    const Palette& p = palette(a);
    const std::string under = surface_colour(a, on);
    const int r = px(6);
    const int side = 2 * r + 3;
    const auto shape = [&](const std::string& fill, double bw, const std::string& border) {
      return widen_middle(rounded_rect(side, side, {1.0 * r, 1.0 * r, 1.0 * r, 1.0 * r}, bw,
                                       rgb(fill), rgb(border), rgb(under)),
                          kStretch, kStretch);
    };
    const std::string normal = image(a, id + "_n", shape(p.field, line(1), p.field_border));
    const std::string focus = image(a, id + "_f", shape(p.field, line(2), p.accent));
    const std::string disabled = image(a, id + "_d", shape(under, line(1), p.field_border));
    const bool text_frame = base == "TFrame";
    in_theme(
        a, {"ttk::style", "element", "create", id + ".field", "image",
            interp_.list_text({normal, "disabled", disabled, "focus", focus}), "-border",
            num(r + 1), "-padding", interp_.list_text({num(px(8)), num(px(4))}), "-sticky", "nsew",
            "-width", num(width > 0 ? px(width) : 0), "-height", num(text_frame ? 0 : px(28))});
    const std::string field = id + ".field";
    if (base == "TEntry") {
      in_theme(
          a,
          {"ttk::style", "layout", name,
           interp_.list_text(
               {field, "-sticky", "nsew", "-children",
                interp_.list_text({"Entry.padding", "-sticky", "nsew", "-children",
                                   interp_.list_text({"Entry.textarea", "-sticky", "nsew"})})})});
    } else if (base == "TCombobox") {
      in_theme(a, {"ttk::style", "layout", name,
                   interp_.list_text(
                       {field, "-sticky", "nsew", "-children",
                        interp_.list_text(
                            {"Kit.chevron", "-side", "right", "-sticky", "e", "Combobox.padding",
                             "-expand", "1", "-sticky", "nsew", "-children",
                             interp_.list_text({"Combobox.textarea", "-sticky", "nsew"})})})});
      in_theme(a, {"ttk::style", "map", name, "-fieldbackground",
                   interp_.list_text({"readonly", p.field}), "-foreground",
                   interp_.list_text({"readonly", p.text}), "-selectbackground",
                   interp_.list_text({"readonly", p.field}), "-selectforeground",
                   interp_.list_text({"readonly", p.text})});
    } else {
      in_theme(a, {"ttk::style", "layout", name, interp_.list_text({field, "-sticky", "nsew"})});
    }
    in_theme(a, {"ttk::style", "configure", name, "-foreground", p.text, "-insertcolor", p.text,
                 "-fieldbackground", p.field, "-background", under});
  });
  return name;
}

std::string Kit::chip_style(const Colour& fill, const Colour& text, Surface on, int radius) {
  const std::string key =
      fmt::format("chip|{}|{}|{}|{}", static_cast<int>(on), key_of(fill), key_of(text), radius);
  if (const auto it = styles_.find(key); it != styles_.end()) return it->second;
  const std::string id = fmt::format("Kc{}", styles_.size());
  const std::string name = id + ".TLabel";
  styles_[key] = name;
  define_style(key, [this, id, name, on, fill, text, radius](Appearance a) {
    const std::string under = surface_colour(a, on);
    const std::string f = resolve(fill, a, on, palette(a).hover);
    const int r = px(radius);
    const int side = 2 * r + 3;
    const std::string img =
        image(a, id,
              widen_middle(rounded_rect(side, side, {1.0 * r, 1.0 * r, 1.0 * r, 1.0 * r}, 0, rgb(f),
                                        rgb(f), rgb(under)),
                           kStretch, 0));
    in_theme(a, {"ttk::style", "element", "create", id + ".box", "image", img, "-border",
                 num(r + 1), "-padding", interp_.list_text({num(px(12)), num(px(3))}), "-sticky",
                 "nsew", "-width", "0", "-height", "0"});
    in_theme(a, {"ttk::style", "layout", name,
                 interp_.list_text({id + ".box", "-sticky", "nsew", "-children",
                                    interp_.list_text({"Label.label", "-sticky", "nsew"})})});
    in_theme(a, {"ttk::style", "configure", name, "-foreground",
                 resolve(text, a, on, palette(a).text), "-background", f, "-anchor", "center"});
  });
  return name;
}

// ---------------------------------------------------------------- widgets

void Kit::frame(const std::string& path, Surface on) {
  interp_.call({"ttk::frame", path, "-style",
                on == Surface::kWindow ? "KitWindow.TFrame" : "KitCard.TFrame"});
}

void Kit::card(const std::string& path) {
  interp_.call({"ttk::frame", path, "-style", "KitCardBox.TFrame"});
}

void Kit::label(const std::string& path, const std::string& text, Surface on,
                const LabelLook& look) {
  std::vector<std::string> words = {"ttk::label", path,     "-text",
                                    text,         "-style", label_style(on, look.text)};
  if (!look.font.empty()) words.insert(words.end(), {"-font", look.font});
  if (look.wraplength > 0) words.insert(words.end(), {"-wraplength", num(px(look.wraplength))});
  if (!look.justify.empty()) words.insert(words.end(), {"-justify", look.justify});
  interp_.call(words);
}

void Kit::label_var(const std::string& path, const std::string& variable, Surface on,
                    const LabelLook& look) {
  label(path, "", on, look);
  interp_.call({path, "configure", "-textvariable", variable});
}

void Kit::button(const std::string& path, const std::string& text, Surface on,
                 const ButtonLook& look, std::function<void()> command) {
  interp_.call(
      {"ttk::button", path, "-text", text, "-style", button_style(on, look), "-takefocus", "0"});
  if (command) {
    const std::string cmd = callback(path, [command](const auto&) { command(); });
    interp_.call({path, "configure", "-command", cmd});
  }
}

void Kit::segmented(const std::string& path, const std::vector<std::string>& values,
                    const std::string& initial, Surface on,
                    std::function<void(const std::string&)> on_change) {
  const std::string key = fmt::format("segment|{}", static_cast<int>(on));
  std::string track_style;
  if (const auto it = styles_.find(key); it != styles_.end()) {
    track_style = it->second;
  } else {
    const std::string id = fmt::format("Ks{}", styles_.size());
    track_style = id + ".TFrame";
    styles_[key] = track_style;
    define_style(key, [this, id, on](Appearance a) {
      const Palette& p = palette(a);
      const int r = px(7);
      const int inner = r - 2;
      const int side = 2 * r + 3;
      const int iside = 2 * inner + 3;
      const std::string track = image(
          a, id + "_track",
          widen_middle(rounded_rect(side, side, {1.0 * r, 1.0 * r, 1.0 * r, 1.0 * r}, line(1),
                                    rgb(p.track), rgb(p.field_border), rgb(surface_colour(a, on))),
                       kStretch, kStretch));
      const auto segment = [&](const std::string& fill) {
        return widen_middle(
            rounded_rect(iside, iside, {1.0 * inner, 1.0 * inner, 1.0 * inner, 1.0 * inner}, 0,
                         rgb(fill), rgb(fill), rgb(p.track)),
            kStretch, kStretch);
      };
      const std::string normal = image(a, id + "_n", segment(p.track));
      const std::string over = image(a, id + "_h", segment(p.hover));
      const std::string chosen = image(a, id + "_s", segment(p.accent));
      in_theme(a, {"ttk::style", "element", "create", id + ".track", "image", track, "-border",
                   num(r + 1), "-padding", num(px(3)), "-sticky", "nsew", "-width", "0", "-height",
                   "0"});
      in_theme(a, {"ttk::style", "layout", id + ".TFrame",
                   interp_.list_text({id + ".track", "-sticky", "nsew"})});
      in_theme(
          a, {"ttk::style", "element", "create", id + ".seg", "image",
              interp_.list_text({normal, "selected", chosen, "active !selected", over}), "-border",
              num(inner + 1), "-padding", interp_.list_text({num(px(6)), num(px(3))}), "-sticky",
              "nsew", "-width", "0", "-height", "0"});
      in_theme(a,
               {"ttk::style", "layout", id + ".TRadiobutton",
                interp_.list_text({id + ".seg", "-sticky", "nsew", "-children",
                                   interp_.list_text({"Radiobutton.label", "-sticky", "nsew"})})});
      in_theme(a, {"ttk::style", "configure", id + ".TRadiobutton", "-background", p.track,
                   "-foreground", p.text, "-anchor", "center", "-font", "KitCompact"});
      in_theme(a, {"ttk::style", "map", id + ".TRadiobutton", "-foreground",
                   interp_.list_text({"selected", p.accent_text}), "-background",
                   interp_.list_text({"selected", p.accent})});
    });
  }
  const std::string id = track_style.substr(0, track_style.find('.'));
  const std::string variable = "::kit_segment(" + path + ")";
  interp_.call({"ttk::frame", path, "-style", track_style, "-padding", num(px(2))});
  interp_.set_var(variable, initial);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string b = path + ".s" + std::to_string(i);
    const std::string value = values[i];
    const std::string cmd = callback(path, [on_change, value](const auto&) {
      if (on_change) on_change(value);
    });
    interp_.call({"ttk::radiobutton", b, "-text", value, "-value", value, "-variable", variable,
                  "-style", id + ".TRadiobutton", "-command", cmd, "-takefocus", "0"});
    interp_.call({"pack", b, "-side", "left", "-fill", "y"});
  }
}

void Kit::set_segment(const std::string& path, const std::string& value) {
  interp_.set_var("::kit_segment(" + path + ")", value);
}

std::string Kit::segment(const std::string& path) {
  return interp_.get_var("::kit_segment(" + path + ")");
}

void Kit::combo(const std::string& path, const std::vector<std::string>& values, int width,
                bool readonly, Surface on, std::function<void()> on_select) {
  interp_.call({"ttk::combobox", path, "-values", interp_.list_text(values), "-state",
                readonly ? "readonly" : "normal", "-style", field_style("TCombobox", on, width),
                "-width", "1", "-font", "TkDefaultFont"});
  if (on_select) {
    const std::string cmd = callback(path, [on_select](const auto&) { on_select(); });
    interp_.call({"bind", path, "<<ComboboxSelected>>", cmd});
  }
  // A list open while the appearance changes follows it.
  on_recolour(path, [this, path](Appearance) {
    const auto popdown = interp_.try_call({"ttk::combobox::PopdownWindow", path});
    if (popdown) colour_dropdown(*popdown + ".f.l");
  });
}

void Kit::set_values(const std::string& combo, const std::vector<std::string>& values) {
  interp_.call({combo, "configure", "-values", interp_.list_text(values)});
}

void Kit::entry(const std::string& path, const std::string& placeholder, int width, Surface on) {
  interp_.call({"ttk::entry", path, "-style", field_style("TEntry", on, width), "-width", "1",
                "-font", "TkDefaultFont"});
  if (placeholder.empty()) return;
  const std::string ph = path + ".placeholder";
  interp_.call({"ttk::label", ph, "-text", placeholder, "-style", "KitPlaceholder.TLabel"});
  const std::string update = callback(path, [this, path, ph](const auto&) {
    const bool empty = interp_.try_call({path, "get"}).value_or("").empty();
    const bool focused = interp_.try_call({"focus"}).value_or("") == path;
    if (empty && !focused) {
      interp_.try_call({"place", ph, "-x", num(px(9)), "-rely", "0.5", "-anchor", "w"});
    } else {
      interp_.try_call({"place", "forget", ph});
    }
  });
  for (const char* ev : {"<FocusIn>", "<FocusOut>", "<KeyRelease>", "<<KitRefresh>>"})
    interp_.call({"bind", path, ev, "+" + update});
  const std::string focus = callback(path, [this, path](const auto&) {
    interp_.try_call({"focus", path});
  });
  interp_.call({"bind", ph, "<Button-1>", focus});
  interp_.call({update});
}

TextBox Kit::text_box(const std::string& path, const std::string& font, const std::string& wrap,
                      int height, Surface on) {
  TextBox box{path, path + ".text"};
  const std::string bar = path + ".bar";
  interp_.call({"ttk::frame", path, "-style", field_style("TFrame", on, 0), "-padding",
                interp_.list_text({num(px(8)), num(px(5)), num(px(3)), num(px(5))}), "-height",
                num(px(height))});
  interp_.call({"pack", "propagate", path, "0"});
  interp_.call({"text", box.text, "-font", font.empty() ? "TkFixedFont" : font, "-wrap",
                wrap.empty() ? "word" : wrap, "-relief", "flat", "-borderwidth", "0",
                "-highlightthickness", "0", "-height", "1", "-width", "1", "-yscrollcommand",
                interp_.list_text({bar, "set"})});
  interp_.call({"ttk::scrollbar", bar, "-orient", "vertical", "-command",
                interp_.list_text({box.text, "yview"}), "-style", "KitField.Vertical.TScrollbar"});
  interp_.call({"pack", bar, "-side", "right", "-fill", "y"});
  interp_.call({"pack", box.text, "-side", "left", "-fill", "both", "-expand", "1"});
  const std::string text = box.text;
  on_recolour(text, [this, text](Appearance a) {
    const Palette& p = palette(a);
    interp_.try_call({text, "configure", "-background", p.field, "-foreground", p.text,
                      "-insertbackground", p.text, "-selectbackground", p.accent,
                      "-selectforeground", p.accent_text, "-inactiveselectbackground", p.hover});
  });
  return box;
}

void Kit::fix_text_colours(const TextBox& box, const Colour& background, const Colour& text) {
  const std::string t = box.text;
  const std::string frame = box.frame;
  on_recolour(t, [this, t, frame, background, text](Appearance a) {
    interp_.try_call({t, "configure", "-background", background.in(a), "-foreground", text.in(a),
                      "-insertbackground", text.in(a)});
    interp_.try_call({frame, "configure", "-style", "KitFixed.TFrame"});
  });
  // The padding around the text takes the text's own background, so the box
  // reads as one dark panel in either appearance.
  const std::string key = "fixed-frame|" + key_of(background);
  if (styles_.count(key)) return;
  styles_[key] = "KitFixed.TFrame";
  define_style(key, [this, background](Appearance a) {
    in_theme(a, {"ttk::style", "configure", "KitFixed.TFrame", "-background", background.in(a)});
  });
}

ScrollFrame Kit::scrollable(const std::string& path, int height, Surface on) {
  ScrollFrame s{path, path + ".canvas.inner"};
  const std::string canvas = path + ".canvas";
  const std::string bar = path + ".bar";
  frame(path, on);
  interp_.call({"canvas", canvas, "-highlightthickness", "0", "-borderwidth", "0", "-height",
                num(px(height)), "-width", "100", "-yscrollcommand",
                interp_.list_text({bar, "set"})});
  interp_.call({"ttk::scrollbar", bar, "-orient", "vertical", "-command",
                interp_.list_text({canvas, "yview"}), "-style",
                on == Surface::kWindow ? "KitWindow.Vertical.TScrollbar" : "Vertical.TScrollbar"});
  frame(s.inner, on);
  interp_.call({canvas, "create", "window", "0", "0", "-window", s.inner, "-anchor", "nw", "-tags",
                "inner"});
  const std::string region = callback(path, [this, canvas](const auto&) {
    const auto box = interp_.try_call({canvas, "bbox", "all"});
    if (box) interp_.try_call({canvas, "configure", "-scrollregion", *box});
  });
  interp_.call({"bind", s.inner, "<Configure>", region});
  const std::string widen = callback(path, [this, canvas](const std::vector<std::string>& args) {
    if (!args.empty()) interp_.try_call({canvas, "itemconfigure", "inner", "-width", args[0]});
  });
  interp_.call({"bind", canvas, "<Configure>", widen + " %w"});
  interp_.call({"pack", bar, "-side", "right", "-fill", "y"});
  interp_.call({"pack", canvas, "-side", "left", "-fill", "both", "-expand", "1"});
  interp_.set_var("::kit_scrolls(" + canvas + ")", "1");
  on_recolour(canvas, [this, canvas, on](Appearance a) {
    interp_.try_call({canvas, "configure", "-background", surface_colour(a, on)});
  });
  return s;
}

ScrollFrame Kit::scroll_area(const std::string& path, Surface on) {
  // The canvas shows `holder`, a grid of one cell whose minimum size is the
  // canvas's own: the holder then asks for the larger of the content's size
  // and the visible area, so the content fills the area when it fits, and Tk
  // resizes the canvas item by itself whenever the content asks for more.
  const std::string canvas = path + ".canvas";
  const std::string holder = canvas + ".holder";
  ScrollFrame s{path, holder + ".inner"};
  const std::string vbar = path + ".vbar";
  const std::string hbar = path + ".hbar";
  frame(path, on);
  interp_.call({"canvas", canvas, "-highlightthickness", "0", "-borderwidth", "0", "-width", "1",
                "-height", "1", "-yscrollcommand", interp_.list_text({vbar, "set"}),
                "-xscrollcommand", interp_.list_text({hbar, "set"})});
  const std::string bar_style =
      on == Surface::kWindow ? "KitWindow.Vertical.TScrollbar" : "Vertical.TScrollbar";
  interp_.call({"ttk::scrollbar", vbar, "-orient", "vertical", "-command",
                interp_.list_text({canvas, "yview"}), "-style", bar_style});
  interp_.call({"ttk::scrollbar", hbar, "-orient", "horizontal", "-command",
                interp_.list_text({canvas, "xview"}), "-style", "KitWindow.Horizontal.TScrollbar"});
  frame(holder, on);
  frame(s.inner, on);
  interp_.call({"grid", s.inner, "-row", "0", "-column", "0", "-sticky", "nsew"});
  interp_.call({"grid", "rowconfigure", holder, "0", "-weight", "1"});
  interp_.call({"grid", "columnconfigure", holder, "0", "-weight", "1"});
  interp_.call({canvas, "create", "window", "0", "0", "-window", holder, "-anchor", "nw", "-tags",
                "holder"});

  // After every change of the area's size or of the content's: which scroll
  // bars are needed, the canvas placed beside them, the holder's minimum
  // made the visible size, and the scroll region the content's. Placed by
  // hand, not gridded: scroll bars that come and go inside a grid's own
  // <Configure> left Tk's arrangement stale (a column kept the width of a
  // removed bar, a canvas stayed unmapped). Done from the event loop, once
  // per burst of changes.
  auto pending = std::make_shared<tk::Timer>();
  const auto refresh = [this, path, canvas, holder, vbar, hbar] {
    const auto number = [&](const std::vector<std::string>& words) {
      return std::atoi(interp_.try_call(words).value_or("0").c_str());
    };
    const int aw = number({"winfo", "width", path});
    const int ah = number({"winfo", "height", path});
    const int rw = number({"winfo", "reqwidth", holder + ".inner"});
    const int rh = number({"winfo", "reqheight", holder + ".inner"});
    const int bw = number({"winfo", "reqwidth", vbar});
    const int bh = number({"winfo", "reqheight", hbar});
    bool need_v = rh > ah;
    const bool need_h = rw > aw - (need_v ? bw : 0);
    if (need_h && !need_v) need_v = rh > ah - bh;
    const int cw = std::max(1, aw - (need_v ? bw : 0));
    const int ch = std::max(1, ah - (need_h ? bh : 0));
    interp_.try_call(
        {"place", canvas, "-x", "0", "-y", "0", "-width", num(cw), "-height", num(ch)});
    if (need_v) {
      interp_.try_call(
          {"place", vbar, "-x", num(cw), "-y", "0", "-width", num(bw), "-height", num(ch)});
    } else {
      interp_.try_call({"place", "forget", vbar});
    }
    if (need_h) {
      interp_.try_call(
          {"place", hbar, "-x", "0", "-y", num(ch), "-width", num(cw), "-height", num(bh)});
    } else {
      interp_.try_call({"place", "forget", hbar});
    }
    interp_.try_call({"grid", "columnconfigure", holder, "0", "-minsize", num(cw)});
    interp_.try_call({"grid", "rowconfigure", holder, "0", "-minsize", num(ch)});
    interp_.try_call({canvas, "configure", "-scrollregion",
                      interp_.list_text({"0", "0", num(std::max(cw, rw)), num(std::max(ch, rh))})});
    visible_widths_[canvas] = cw;
    reflow_under(path);
  };
  const std::string later = callback(path, [this, pending, refresh](const auto&) {
    if (!pending->pending()) *pending = interp_.after(0, refresh);
  });
  for (const std::string& w : {path, canvas, holder})
    interp_.call({"bind", w, "<Configure>", "+" + later});
  interp_.set_var("::kit_scrolls(" + canvas + ")", "1");
  on_recolour(canvas, [this, canvas, on](Appearance a) {
    interp_.try_call({canvas, "configure", "-background", surface_colour(a, on)});
  });
  return s;
}

int Kit::visible_width(const std::string& path) {
  // The scroll area around `path`: its visible width less the margins that
  // `path` keeps from the content's left edge, taken again on the right.
  const auto number = [&](const std::vector<std::string>& words) {
    return std::atoi(interp_.try_call(words).value_or("0").c_str());
  };
  // The margin is summed up the parents' offsets: a window not mapped yet
  // has no place on the screen, but has one in its parent once laid out.
  int margin = 0;
  for (std::string w = path; !w.empty() && w != ".";
       w = interp_.try_call({"winfo", "parent", w}).value_or("")) {
    const auto it = visible_widths_.find(w);
    if (it != visible_widths_.end()) return it->second - 2 * margin;
    if (!w.ends_with(".holder")) margin += number({"winfo", "x", w});
  }
  return 0;  // not in a scroll area, or not laid out yet
}

void Kit::flow(const std::string& path, std::vector<FlowItem> items, Surface on, int line_gap,
               bool uniform) {
  auto f = std::make_unique<Flow>();
  f->path = path;
  f->items = std::move(items);
  f->on = on;
  f->line_gap = line_gap;
  f->uniform = uniform;
  Flow* flow = f.get();
  flows_[path] = std::move(f);
  // An item that grows or shrinks (a renamed button) may change the lines.
  const std::string later = callback(path, [this, flow](const auto&) {
    if (!flow->pending.pending()) flow->pending = interp_.after(0, [this, flow] { reflow(*flow); });
  });
  for (const FlowItem& item : flow->items)
    interp_.call({"bind", item.widget, "<Configure>", "+" + later});
  reflow(*flow);
}

void Kit::reflow_under(const std::string& area) {
  for (auto it = flows_.begin(); it != flows_.end();) {
    if (!interp_.exists(it->first)) {
      it = flows_.erase(it);
      continue;
    }
    if (it->first.starts_with(area + ".")) reflow(*it->second);
    ++it;
  }
}

void Kit::reflow(Flow& f) {
  const auto number = [&](const std::vector<std::string>& words) {
    return std::atoi(interp_.try_call(words).value_or("0").c_str());
  };
  // Before the area has a width, everything on one line.
  const int room = visible_width(f.path);
  if (f.uniform) {
    reflow_uniform(f, room);
    return;
  }
  const auto gap = [this](const FlowItem& item) { return item.gap > 0 ? px(item.gap) : 0; };
  std::vector<std::size_t> lines;
  int x = 0;
  for (const FlowItem& item : f.items) {
    const int w = number({"winfo", "reqwidth", item.widget});
    if (lines.empty() || (room > 0 && x + gap(item) + w > room)) {
      lines.push_back(1);
      x = w;
    } else {
      ++lines.back();
      x += gap(item) + w;
    }
  }
  if (lines == f.lines) return;
  f.lines = lines;
  for (const FlowItem& item : f.items)
    interp_.try_call({"pack", "forget", item.widget});
  for (int i = 0; i < f.lines_made; ++i)
    interp_.try_call({"pack", "forget", f.path + ".line" + num(i)});
  std::size_t next = 0;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const std::string line = f.path + ".line" + num(static_cast<int>(l));
    if (static_cast<int>(l) >= f.lines_made) {
      frame(line, f.on);
      ++f.lines_made;
    }
    interp_.call({"pack", line, "-side", "top", "-anchor", "w", "-pady",
                  interp_.list_text({l == 0 ? "0" : num(px(f.line_gap)), "0"})});
    for (std::size_t i = 0; i < lines[l]; ++i, ++next) {
      const FlowItem& item = f.items[next];
      interp_.call({"pack", item.widget, "-in", line, "-side", "left", "-padx",
                    interp_.list_text({num(i == 0 ? 0 : gap(item)), "0"})});
      // Line frames are made after the items: keep the items on top.
      interp_.call({"raise", item.widget, line});
    }
  }
}

void Kit::reflow_uniform(Flow& f, int room) {
  if (f.items.empty()) return;
  int widest = 0;
  for (const FlowItem& item : f.items)
    widest = std::max(
        widest,
        std::atoi(interp_.try_call({"winfo", "reqwidth", item.widget}).value_or("0").c_str()));
  const int gap = f.items.front().gap > 0 ? px(f.items.front().gap) : 0;
  const std::size_t n = f.items.size();
  std::size_t columns = n;
  if (room > 0)
    columns = std::clamp<std::size_t>(static_cast<std::size_t>(room / (widest + gap)), 1, n);
  std::vector<std::size_t> lines;
  for (std::size_t left = n; left > 0; left -= std::min(left, columns))
    lines.push_back(std::min(left, columns));
  if (lines == f.lines) return;
  f.lines = lines;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t row = i / columns;
    interp_.call({"grid", f.items[i].widget, "-row", num(static_cast<int>(row)), "-column",
                  num(static_cast<int>(i % columns)), "-sticky", "ew", "-padx",
                  interp_.list_text({"0", num(gap)}), "-pady",
                  interp_.list_text({num(row == 0 ? 0 : px(f.line_gap)), "0"})});
  }
  for (std::size_t c = 0; c < n; ++c)
    interp_.call({"grid", "columnconfigure", f.path, num(static_cast<int>(c)), "-weight",
                  c < columns ? "1" : "0", "-uniform", c < columns ? "cells" : ""});
}

void Kit::slider(const std::string& path, double from, double to, int steps, Surface on,
                 std::function<void(double)> on_change) {
  const std::string key = fmt::format("slider|{}", static_cast<int>(on));
  std::string name;
  if (const auto it = styles_.find(key); it != styles_.end()) {
    name = it->second;
  } else {
    const std::string id = fmt::format("Kr{}", styles_.size());
    name = id + ".Horizontal.TScale";
    styles_[key] = name;
    define_style(key, [this, id, name, on](Appearance a) {
      const Palette& p = palette(a);
      const std::string under = surface_colour(a, on);
      const int t = px(3);
      const int k = 2 * px(9);
      const double kr = k / 2.0;
      const std::string trough =
          image(a, id + "_trough",
                widen_middle(rounded_rect(4 * t + 2, 2 * t, {1.0 * t, 1.0 * t, 1.0 * t, 1.0 * t}, 0,
                                          rgb(p.field_border), rgb(p.field_border), rgb(under)),
                             kStretch, 0));
      const std::string knob = image(
          a, id + "_knob",
          rounded_rect(k, k, {kr, kr, kr, kr}, line(2), rgb(p.field), rgb(p.accent), rgb(under)));
      const std::string knob_hover = image(
          a, id + "_knob_h",
          rounded_rect(k, k, {kr, kr, kr, kr}, line(5), rgb(p.field), rgb(p.accent), rgb(under)));
      in_theme(a, {"ttk::style", "element", "create", id + ".trough", "image", trough, "-border",
                   num(t), "-padding", "0", "-sticky", "ew", "-width", "0"});
      in_theme(a, {"ttk::style", "element", "create", id + ".slider", "image",
                   interp_.list_text({knob, "active", knob_hover, "pressed", knob_hover}),
                   "-sticky", ""});
      in_theme(a, {"ttk::style", "layout", name,
                   interp_.list_text(
                       {id + ".trough", "-sticky", "nsew", "-children",
                        interp_.list_text({id + ".slider", "-side", "left", "-sticky", ""})})});
      in_theme(a, {"ttk::style", "configure", name, "-background", under});
    });
  }
  interp_.call({"ttk::scale", path, "-from", fmt::format("{}", from), "-to", fmt::format("{}", to),
                "-orient", "horizontal", "-style", name});
  const double step = steps > 0 ? (to - from) / steps : 0.0;
  auto busy = std::make_shared<bool>(false);
  const std::string cmd = callback(
      path, [this, path, from, step, busy, on_change](const std::vector<std::string>& args) {
        if (args.empty() || *busy) return;
        double v = std::atof(args[0].c_str());
        if (step > 0) {
          v = from + std::round((v - from) / step) * step;
          *busy = true;  // setting the value runs this command again
          interp_.try_call({path, "set", fmt::format("{}", v)});
          *busy = false;
        }
        if (on_change) on_change(v);
      });
  interp_.call({path, "configure", "-command", cmd});
}

void Kit::chip(const std::string& path, const std::string& text, const Colour& fill,
               const Colour& text_colour, Surface on, int radius) {
  interp_.call(
      {"ttk::label", path, "-text", text, "-style", chip_style(fill, text_colour, on, radius)});
  std::erase_if(chips_, [this](const auto& c) { return !interp_.exists(c.first); });
  chips_[path] = {on, radius};
}

void Kit::set_chip_colours(const std::string& path, const Colour& fill, const Colour& text_colour) {
  const auto it = chips_.find(path);
  const ChipShape shape = it != chips_.end() ? it->second : ChipShape{Surface::kCard, 10};
  interp_.call(
      {path, "configure", "-style", chip_style(fill, text_colour, shape.on, shape.radius)});
}

void Kit::dialog(const std::string& path, const std::string& parent, const std::string& title,
                 bool resizable, Size size) {
  interp_.call({"toplevel", path});
  interp_.call({"wm", "withdraw", path});
  interp_.call({"wm", "title", path, title});
  interp_.call({"wm", "transient", path, parent});
  if (!resizable) interp_.call({"wm", "resizable", path, "0", "0"});
  if (size.width > 0 && size.height > 0) {
    dialog_sizes_[path] = {px(size.width), px(size.height)};
  } else {
    dialog_sizes_.erase(path);  // a path used again for a dialog of its own size
  }
  const std::string close = callback(path, [this, path](const auto&) {
    interp_.try_call({"destroy", path});
  });
  interp_.call({"wm", "protocol", path, "WM_DELETE_WINDOW", close});
  interp_.call({"bind", path, "<Escape>", close});
  on_recolour(path, [this, path](Appearance a) {
    interp_.try_call({path, "configure", "-background", palette(a).window});
  });
}

void Kit::dialog_keys(const std::string& path, const std::string& default_button,
                      const std::string& cancel_button) {
  // Bound on the toplevel, which is in every child's binding tags: a key
  // pressed in an entry of the dialog reaches it too.
  const auto press = [this, path](const std::string& button) {
    return callback(path, [this, button](const auto&) {
      if (interp_.exists(button)) interp_.try_call({button, "invoke"});
    });
  };
  if (!default_button.empty()) {
    const std::string cmd = press(default_button);
    interp_.call({"bind", path, "<Return>", cmd});
    interp_.call({"bind", path, "<KP_Enter>", cmd});
  }
  if (!cancel_button.empty()) interp_.call({"bind", path, "<Escape>", press(cancel_button)});
}

void Kit::show_dialog(const std::string& path, const std::string& parent) {
  interp_.call({"update", "idletasks"});
  const auto number = [&](const std::vector<std::string>& words) {
    return std::atoi(interp_.try_call(words).value_or("0").c_str());
  };
  // The size the dialog was given, else the one its content asks for; both
  // kept within the monitor that shows the parent's centre.
  Rect r{0, 0, number({"winfo", "reqwidth", path}), number({"winfo", "reqheight", path})};
  bool sized = false;
  if (const auto it = dialog_sizes_.find(path); it != dialog_sizes_.end()) {
    r.width = it->second.width;
    r.height = it->second.height;
    sized = true;
    dialog_sizes_.erase(it);
  }
  const Point centre{number({"winfo", "rootx", parent}) + number({"winfo", "width", parent}) / 2,
                     number({"winfo", "rooty", parent}) + number({"winfo", "height", parent}) / 2};
  Rect work{0, 0, number({"winfo", "screenwidth", path}), number({"winfo", "screenheight", path})};
  if (const auto area = monitor_work_area(interp_, centre)) work = *area;
  const Size frame = window_frame(scale_);
  const Rect wanted = r;
  r.width = std::min(r.width, std::max(1, work.width - frame.width));
  r.height = std::min(r.height, std::max(1, work.height - frame.height));
  sized = sized || r.width != wanted.width || r.height != wanted.height;
  r.x = centre.x - (r.width + frame.width) / 2;
  r.y = centre.y - (r.height + frame.height) / 2;
  r = keep_within(r, {work.x, work.y, work.width - frame.width, work.height - frame.height});
  // A dialog without a size of its own keeps following its content.
  interp_.call({"wm", "geometry", path,
                sized ? fmt::format("{}x{}+{}+{}", r.width, r.height, r.x, r.y)
                      : fmt::format("+{}+{}", r.x, r.y)});
  interp_.call({"wm", "deiconify", path});
  give_program_icon(interp_, path);
  interp_.try_call({"grab", "set", path});
  interp_.try_call({"focus", path});
  grab_timers_.push_back(interp_.after(150, [this, path] {
    if (interp_.exists(path)) interp_.try_call({"grab", "set", path});
  }));
}

}  // namespace kit
