// The kit's widgets: frames, cards, labels, buttons, segmented buttons,
// combo boxes, entries, text boxes, sliders and chips.
#include "support/kit/kit.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "support/kit/elide.h"
#include "support/kit/kit_detail.h"

namespace kit {

using namespace detail;

// Paints the one colour of `on` for the present appearance. A classic frame has no style that
// could be redefined, so its path and surface are noted in plain_frames_ beside the colour that
// was handed to Tk.
void Kit::frame(const std::string& path, Surface on) {
  // A classic frame, not a themed one: it only holds other widgets and
  // shows one colour, which Tk fills straight into the window. A themed
  // frame would draw into a pixmap of its whole size and copy that on every
  // exposure, and layout frames nest several deep under each card.
  interp_.call({"frame", path, "-background", surface_colour(appearance_, on), "-borderwidth", "0",
                "-highlightthickness", "0"});
  plain_frames_.emplace(path, on);
  leave_fills_to_tk();
}

// An empty -background tells Tk to paint nothing at all in this frame. Its children therefore have
// to cover its whole area, or whatever was on the screen before shows through the gaps.
void Kit::covered_frame(const std::string& path) {
  interp_.call({"frame", path, "-background", "", "-borderwidth", "0", "-highlightthickness", "0"});
}

void Kit::card(const std::string& path) {
  interp_.call({"ttk::frame", path, "-style", "KitCardBox.TFrame"});
}

void Kit::label(const std::string& path, const std::string& text, Surface on,
                const LabelLook& look) {
  // Options go in only when the look sets them. An empty font or justify, or a wraplength of zero
  // or less, leaves that choice to the style and to ttk's defaults.
  std::vector<std::string> words = {"ttk::label", path,     "-text",
                                    text,         "-style", label_style(on, look.text)};
  if (!look.font.empty()) words.insert(words.end(), {"-font", look.font});
  if (look.wraplength > 0) words.insert(words.end(), {"-wraplength", num(px(look.wraplength))});
  if (!look.justify.empty()) words.insert(words.end(), {"-justify", look.justify});
  interp_.call(words);
}

void Kit::label_var(const std::string& path, const std::string& variable, Surface on,
                    const LabelLook& look) {
  // The label starts with empty text because -textvariable takes precedence over -text. From then
  // on Tk redraws it whenever the Tcl variable changes.
  label(path, "", on, look);
  interp_.call({path, "configure", "-textvariable", variable});
}

void Kit::button(const std::string& path, const std::string& text, Surface on,
                 const ButtonLook& look, std::function<void()> command) {
  interp_.call(
      {"ttk::button", path, "-text", text, "-style", button_style(on, look), "-takefocus", "0"});
  // Calling an empty std::function throws, so a button without a command gets no -command at all
  // instead of a callback that would fail on the first click.
  if (command) {
    const std::string cmd = callback(path, [command](const auto&) { command(); });
    interp_.call({path, "configure", "-command", cmd});
  }
}

void Kit::fit_button_text(const std::string& path, const std::string& text) {
  // The button's own measure: its width as Tk asks for it with each text,
  // in its font and at this scale, padding and least width included.
  const auto width_with = [&](const std::string& t) {
    interp_.call({path, "configure", "-text", t});
    // This is the width the widget requests, not the one it was given, so it can be measured
    // before the button is on screen.
    return std::atoi(interp_.call({"winfo", "reqwidth", path}).c_str());
  };
  // With no text, the request is just padding and the style's least width, and that is the room
  // the text may use. If the empty button asks for 120 pixels, candidates are measured against
  // 120. Each measurement really changes the button's text, so the configure below must come last
  // to leave the final text in place.
  const int room = width_with("");
  interp_.call({path, "configure", "-text", elide_to_width(text, room, width_with)});
}

void Kit::segmented(const std::string& path, const SegmentedOptions& options) {
  const std::vector<std::string>& values = options.values;
  const std::string& initial = options.initial;
  const Surface on = options.on;
  std::function<void(const std::string&)> on_change = options.on_change;
  // The style depends on the surface alone, so segmented buttons on the same surface share one set
  // of images and elements.
  const std::string key = fmt::format("segment|{}", static_cast<int>(on));
  std::string track_style;
  if (const auto it = styles_.find(key); it != styles_.end()) {
    track_style = it->second;
  } else {
    // The number is the count of styles before this one is added. With four entries the id is Ks4,
    // and the insertion below moves the count on, so the next new style gets another id.
    const std::string id = fmt::format("Ks{}", styles_.size());
    track_style = id + ".TFrame";
    styles_[key] = track_style;
    define_style(key, [this, id, on](Appearance a) {
      const Palette& p = palette(a);
      // Where px(7) gives 7, r is 7, inner is 5, side is 17 and iside is 13. Each picture is two
      // corners plus three middle pixels, and widen_middle then enlarges that middle. The -border
      // of r + 1 used below keeps the corners out of the stretching.
      const int r = px(7);
      const int inner = r - 2;
      const int side = 2 * r + 3;
      const int iside = 2 * inner + 3;
      // The last colour fills the area outside the rounded corners. It is the surface for the
      // track, but the track's own colour for the segments, since that is what lies behind each of
      // them.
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
      // Zero -width and -height override the picture's own size as the element's minimum. Without
      // them the widened images would force every segmented button to be at least that large.
      in_theme(a, {"ttk::style", "element", "create", id + ".track", "image", track, "-border",
                   num(r + 1), "-padding", num(px(3)), "-sticky", "nsew", "-width", "0", "-height",
                   "0"});
      in_theme(a, {"ttk::style", "layout", id + ".TFrame",
                   interp_.list_text({id + ".track", "-sticky", "nsew"})});
      // ttk takes the first state in the list that matches. "selected" comes first, and "active
      // !selected" keeps the hover picture off the chosen segment.
      in_theme(
          a, {"ttk::style", "element", "create", id + ".seg", "image",
              interp_.list_text({normal, "selected", chosen, "active !selected", over}), "-border",
              num(inner + 1), "-padding", interp_.list_text({num(px(6)), num(px(3))}), "-sticky",
              "nsew", "-width", "0", "-height", "0"});
      // The layout leaves out the usual radio indicator, so only the segment picture and its label
      // are drawn.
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
  // Recovers the id from the stored style name, for instance Ks4 from Ks4.TFrame, so that a style
  // found in the cache also leads to its matching TRadiobutton style.
  const std::string id = track_style.substr(0, track_style.find('.'));
  const std::string variable = "::kit_segment(" + path + ")";
  interp_.call({"ttk::frame", path, "-style", track_style, "-padding", num(px(2))});
  // Set before the buttons exist, because a ttk radio button whose variable is unset shows the
  // indeterminate state. An initial value that is not among the values leaves every segment
  // unselected.
  interp_.set_var(variable, initial);
  // The buttons are told apart by index in their paths but by text in the shared variable, so two
  // equal values would both appear selected.
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string b = path + ".s" + std::to_string(i);
    const std::string value = values[i];
    const std::string cmd = callback(path, [on_change, value](const auto&) {
      if (on_change) on_change(value);
    });
    // Tk runs -command when the user invokes the button, even if that segment is already chosen,
    // so on_change can receive the same value twice in a row.
    interp_.call({"ttk::radiobutton", b, "-text", value, "-value", value, "-variable", variable,
                  "-style", id + ".TRadiobutton", "-command", cmd, "-takefocus", "0"});
    interp_.call({"pack", b, "-side", "left", "-fill", "y"});
  }
}

// Writes the variable the radio buttons watch, so the display follows by itself. This does not
// invoke a button, and on_change is therefore not called.
void Kit::set_segment(const std::string& path, const std::string& value) {
  interp_.set_var("::kit_segment(" + path + ")", value);
}

std::string Kit::segment(const std::string& path) {
  return interp_.get_var("::kit_segment(" + path + ")");
}

void Kit::combo(const std::string& path, const ComboOptions& o) {
  // The width of one character keeps the font from dictating the size; the wanted width goes to
  // field_style instead. The entry below does the same.
  interp_.call({"ttk::combobox", path, "-values", interp_.list_text(o.values), "-state",
                o.readonly ? "readonly" : "normal", "-style",
                field_style("TCombobox", o.on, o.width), "-width", "1", "-font", "TkDefaultFont"});
  if (o.on_select) {
    const std::string cmd = callback(path, [on_select = o.on_select](const auto&) { on_select(); });
    // ttk sends this event when the user picks from the list. Setting the combo box's value from
    // code does not send it.
    interp_.call({"bind", path, "<<ComboboxSelected>>", cmd});
  }
  // A list open while the appearance changes follows it. Only a list that
  // exists: ttk makes it at the first opening (asking ttk for it would make
  // it now, a toplevel, a list and a scroll bar per combo box at start-up),
  // and colours it each time it opens.
  on_recolour(path, [this, popdown = path + ".popdown"](Appearance) {
    // ".f.l" is the path ttk itself gives to the listbox inside the popdown window.
    if (interp_.exists(popdown)) colour_dropdown(popdown + ".f.l");
  });
}

// Replaces the choices only. The text currently shown stays, even if it is not in the new list.
void Kit::set_values(const std::string& combo, const std::vector<std::string>& values) {
  interp_.call({combo, "configure", "-values", interp_.list_text(values)});
}

void Kit::entry(const std::string& path, const EntryOptions& options) {
  const std::string& placeholder = options.placeholder;
  const int width = options.width;
  const Surface on = options.on;
  interp_.call({"ttk::entry", path, "-style", field_style("TEntry", on, width), "-width", "1",
                "-font", "TkDefaultFont"});
  if (placeholder.empty()) return;
  const std::string ph = path + ".placeholder";
  interp_.call({"ttk::label", ph, "-text", placeholder, "-style", "KitPlaceholder.TLabel"});
  // The placeholder is a separate label laid over the entry, so it never becomes part of what the
  // entry returns. It shows only while the entry is empty and does not have the focus. try_call
  // lets a failing Tk command pass quietly here.
  const std::string update = callback(path, [this, path, ph](const auto&) {
    const bool empty = interp_.try_call({path, "get"}).value_or("").empty();
    const bool focused = interp_.try_call({"focus"}).value_or("") == path;
    if (empty && !focused) {
      interp_.try_call({"place", ph, "-x", num(px(9)), "-rely", "0.5", "-anchor", "w"});
    } else {
      interp_.try_call({"place", "forget", ph});
    }
  });
  // The leading "+" adds to bindings already on the entry instead of replacing them. Text put in
  // from code raises none of the first three events, so <<KitRefresh>> is what makes the
  // placeholder get checked again then.
  for (const char* ev : {"<FocusIn>", "<FocusOut>", "<KeyRelease>", "<<KitRefresh>>"})
    interp_.call({"bind", path, ev, "+" + update});
  // The label covers part of the entry and receives clicks made there. Passing the focus on makes
  // the entry usable, and its <FocusIn> then hides the label.
  const std::string focus = callback(path, [this, path](const auto&) {
    interp_.try_call({"focus", path});
  });
  interp_.call({"bind", ph, "<Button-1>", focus});
  // No event has happened yet, so one direct run is needed for the placeholder to appear at first.
  interp_.call({update});
}

TextBox Kit::text_box(const std::string& path, const TextBoxOptions& options) {
  const std::string& font = options.font;
  const std::string& wrap = options.wrap;
  const int height = options.height;
  const Surface on = options.on;
  TextBox box{path, path + ".text"};
  const std::string bar = path + ".bar";
  interp_.call({"ttk::frame", path, "-style", field_style("TFrame", on, 0), "-padding",
                interp_.list_text({num(px(8)), num(px(5)), num(px(3)), num(px(5))}), "-height",
                num(px(height))});
  // The text asks for one character by one line, and without this the frame would shrink to its
  // children's request. The scaled height above holds instead, while the width is left to whoever
  // lays the frame out.
  interp_.call({"pack", "propagate", path, "0"});
  // The scroll command names a bar that is created only in the next call. That works because Tk
  // runs the command later, when it updates the view.
  interp_.call({"text", box.text, "-font", font.empty() ? "TkFixedFont" : font, "-wrap",
                wrap.empty() ? "word" : wrap, "-relief", "flat", "-borderwidth", "0",
                "-highlightthickness", "0", "-height", "1", "-width", "1", "-yscrollcommand",
                interp_.list_text({bar, "set"})});
  interp_.call({"ttk::scrollbar", bar, "-orient", "vertical", "-command",
                interp_.list_text({box.text, "yview"}), "-style", "KitField.Vertical.TScrollbar"});
  // Packed before the text so that the bar keeps its space when the box gets narrow and the text
  // gives way.
  interp_.call({"pack", bar, "-side", "right", "-fill", "y"});
  interp_.call({"pack", box.text, "-side", "left", "-fill", "both", "-expand", "1"});
  self_filling_.insert(box.text);
  leave_fills_to_tk();
  const std::string text = box.text;
  // The text is a classic widget that takes its colours as options, not from a ttk style, so they
  // have to be set again for each appearance.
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
  // The insertion cursor takes the text's colour so that it stays visible on the fixed background.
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

void Kit::slider(const std::string& path, const SliderOptions& options) {
  const double from = options.from;
  const double to = options.to;
  const int steps = options.steps;
  const Surface on = options.on;
  std::function<void(double)> on_change = options.on_change;
  // Range and step count belong to the single widget and are not part of the key; sliders on one
  // surface share their pictures.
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
      // Where px(3) gives 3, the trough picture is 14 by 6 with fully round ends. It is widened
      // only sideways, so its height stays as drawn.
      const int t = px(3);
      // Doubling after scaling keeps the diameter even, so the radius is exactly half of it and
      // the knob is a true circle.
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
      // The hover knob has the same size and only a thicker ring, so swapping the pictures does
      // not shift anything.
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
  // `steps` counts intervals, so there are steps + 1 stopping points. From 0 to 10 in 5 steps
  // gives a step of 2. With zero steps, or with `from` above `to`, the step is not positive and
  // values are passed on without rounding.
  const double step = steps > 0 ? (to - from) / steps : 0.0;
  // Held by shared pointer because the callback may be copied; all copies then see the same flag.
  auto busy = std::make_shared<bool>(false);
  const std::string cmd = callback(
      path, [this, path, from, step, busy, on_change](const std::vector<std::string>& args) {
        // Tk appends the new value as the first argument. The flag stops the nested run caused by
        // the set below, which would otherwise snap again and report the change twice.
        if (args.empty() || *busy) return;
        double v = std::atof(args[0].c_str());
        if (step > 0) {
          // Counts steps from `from`, not from zero. With from 0 and step 2, a value of 6.7 is
          // 3.35 steps, rounds to 3 and becomes 6.
          v = from + std::round((v - from) / step) * step;
          *busy = true;  // setting the value runs this command again
          interp_.try_call({path, "set", fmt::format("{}", v)});
          *busy = false;
        }
        // Runs on each movement, so dragging within one step can report the same snapped value
        // repeatedly.
        if (on_change) on_change(v);
      });
  interp_.call({path, "configure", "-command", cmd});
}

void Kit::chip(const std::string& path, const std::string& text, Surface on, const ChipLook& look) {
  const Colour& fill = look.fill;
  const Colour& text_colour = look.text;
  const int radius = look.radius;
  interp_.call(
      {"ttk::label", path, "-text", text, "-style", chip_style(fill, text_colour, on, radius)});
  watch_destroy(path);
  // Surface and radius are kept because set_chip_colours receives only colours, yet needs both to
  // choose the full style.
  chips_[path] = {on, radius};
}

void Kit::set_chip_colours(const std::string& path, const Colour& fill, const Colour& text_colour) {
  const auto it = chips_.find(path);
  // A path with no record is treated as a chip on a card with radius 10.
  const ChipShape shape = it != chips_.end() ? it->second : ChipShape{Surface::kCard, 10};
  interp_.call(
      {path, "configure", "-style", chip_style(fill, text_colour, shape.on, shape.radius)});
}

}  // namespace kit
