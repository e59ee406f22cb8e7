// The two ttk themes and the styles the widgets use: colours resolved per
// appearance and surface, rounded shapes drawn at the display's scale.
#include "support/kit/kit.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "support/kit/kit_detail.h"
#include "support/text/text.h"
#include "support/tk/rgb_image.h"

namespace kit {

using namespace detail;

Rgb Kit::rgb(const std::string& colour) {
  const auto it = rgb_cache_.find(colour);
  if (it != rgb_cache_.end()) return it->second;
  // The palette's colours are #rrggbb: read here, where Tk would allocate
  // each in the X server (a round trip) only to report its value. Names and
  // the other hex forms are Tk's to read: it scales the short forms the X
  // server's way (#fff is not white there).
  if (const auto hex = support::hex_colour(colour))
    return rgb_cache_[colour] = Rgb{(*hex)[0], (*hex)[1], (*hex)[2]};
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

// Every surface other than kWindow counts as a card. The result refers to the palette's own
// string, so it is good only as long as the palette is.
const std::string& Kit::surface_colour(Appearance a, Surface on) const {
  return on == Surface::kWindow ? palette(a).window : palette(a).card;
}

// An unset colour gives the caller's fallback, and kTransparent gives the colour of the surface
// below. The shapes are plain RGB without alpha, so "transparent" has to be painted as what lies
// under it.
std::string Kit::resolve(const Colour& c, Appearance a, Surface on, const std::string& fallback) {
  if (c.empty()) return fallback;
  const std::string& s = c.in(a);
  return s == kTransparent ? surface_colour(a, on) : s;
}

// Runs one style command for the theme of the given appearance, whichever theme is showing.
// Styles, elements and layouts belong to a single theme in ttk, so a builder that called
// ttk::style directly would change the current theme instead of the one it was asked to build.
void Kit::in_theme(Appearance a, const std::vector<std::string>& command) {
  if (in_use_ == a) {
    interp_.call(command);
    return;
  }
  // Tk makes the other theme current only while it runs this script, then goes back. The words are
  // turned into list text so that values with spaces or braces stay single words when Tk parses
  // them again.
  interp_.call({"ttk::style", "theme", "settings", theme_name(a), interp_.list_text(command)});
}

namespace {

// The Tk name of the look `name`'s image in appearance `a`.
std::string image_name(Appearance a, const std::string& name) {
  return fmt::format("kit_{}_{}", appearance_tag(a), name);
}

}  // namespace

std::string Kit::image(Appearance a, const std::string& name, const Pixels& pixels) {
  // Many looks share a shape: buttons of one colour but different widths,
  // fields and buttons with the same border, a hover no different from
  // rest. One image serves them all, which saves its pixels twice over (in
  // the program and in the X server) and its upload.
  // The library's string hash over the pixels (a byte at a time, as FNV
  // did, cost more than drawing the shape), with the size mixed in.
  const std::size_t bytes = std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(pixels.rgb.data()), pixels.rgb.size()));
  const std::uint64_t key = bytes ^ ((static_cast<std::uint64_t>(pixels.width) << 32U) |
                                     static_cast<std::uint32_t>(pixels.height)) *
                                        0x9E3779B97F4A7C15ULL;
  const auto [from, to] = images_by_content_.equal_range(key);
  const std::string full = image_name(a, name);
  for (auto it = from; it != to; ++it) {
    if (tk::rgb_image_holds(interp_, it->second, pixels.width, pixels.height, pixels.rgb)) {
      image_names_[full] = it->second;
      return it->second;
    }
  }
  tk::rgb_image(interp_, full, pixels.width, pixels.height, pixels.rgb);
  images_by_content_.emplace(key, full);
  image_names_[full] = full;
  return full;
}

std::string Kit::shape_image(Appearance a, const std::string& name, const std::string& recipe,
                             const std::function<Pixels()>& draw) {
  if (const auto it = shape_images_.find(recipe); it != shape_images_.end()) {
    image_names_[image_name(a, name)] = it->second;
    return it->second;
  }
  return shape_images_[recipe] = image(a, name, draw());
}

std::string Kit::image_of(Appearance a, const std::string& name) const {
  const auto it = image_names_.find(image_name(a, name));
  return it == image_names_.end() ? std::string{} : it->second;
}

std::vector<std::string> Kit::panel_layout(
    Appearance a, const std::string& id, int r,
    const std::vector<std::pair<std::string, Pixels>>& shapes) {
  // A card or a text box covers much of the window. Drawn as one image with
  // a stretchable middle, Tk tiles that middle across it: a hundred and more
  // image copies per redraw, each a clip and a copy in the X server, and
  // every card is drawn at least twice at start and again on each
  // appearance switch. The widget's background (one rectangle) under four
  // strips that carry the corners and edges costs about a dozen.
  const int edge = r + 1;  // a corner's depth: the border and its curve
  const int side = 2 * r + 3;
  struct Strip {
    const char* name;
    int x, y, w, h;      // the part of the square it is cut from
    int run_x, run_y;    // how far its middle is stretched
    std::string border;  // left top right bottom: the parts Tk keeps whole
    const char* sticky;
    const char* pack;  // where the strip sits in the panel
  };
  const std::string ends = interp_.list_text({num(edge), "0", num(edge), "0"});
  const std::vector<Strip> strips = {
      {"top", 0, 0, side, edge, kPanelRun, 0, ends, "ew", "top"},
      {"bottom", 0, side - edge, side, edge, kPanelRun, 0, ends, "ew", "bottom"},
      {"left", 0, edge, edge, 1, 0, kPanelSideRun, "0", "ns", "left"},
      {"right", side - edge, edge, edge, 1, 0, kPanelSideRun, "0", "ns", "right"},
  };
  std::vector<std::string> children;
  for (const Strip& strip : strips) {
    std::vector<std::string> images;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      const auto& [state, shape] = shapes[i];
      const std::string shape_image = image(
          a, fmt::format("{}_{}{}", id, strip.name, i),
          widen_middle(crop(shape, strip.x, strip.y, strip.w, strip.h), strip.run_x, strip.run_y));
      if (!state.empty()) images.push_back(state);
      images.push_back(shape_image);
    }
    const std::string element = fmt::format("{}.{}", id, strip.name);
    // Across its run a strip asks for no length, so the panel's size is its
    // content's alone.
    const bool across = strip.run_x > 0;
    in_theme(a, {"ttk::style", "element", "create", element, "image", interp_.list_text(images),
                 "-border", strip.border, "-padding", "0", "-sticky", "nsew", "-width",
                 across ? "0" : num(edge), "-height", across ? num(edge) : "0"});
    children.insert(children.end(), {element, "-side", strip.pack, "-sticky", strip.sticky});
  }
  // No fill element: ttk fills a widget's whole pixmap with the style's
  // -background before it draws the layout.
  return children;
}

// Fills one theme from its palette: the shared defaults, the fixed styles, the scroll bars, and
// last the styles that widgets have asked for so far. It creates elements by fixed names, and ttk
// refuses a second element of the same name in a theme, so it is meant to run once per appearance.
void Kit::build_theme(Appearance a) {
  const Palette& p = palette(a);
  // From here on define_style builds new styles for this theme too. Those defined earlier are
  // caught up by the loop at the end.
  built_.push_back(a);
  const auto style = [&](std::vector<std::string> words) { in_theme(a, words); };
  const auto layout = [&](const std::string& name, const std::vector<std::string>& tree) {
    style({"ttk::style", "layout", name, interp_.list_text(tree)});
  };

  // The "." style holds the defaults that ttk falls back on when a more specific style doesn't set
  // an option.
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
  // These plain styles are shared by name: label_style hands out the two label ones when a label
  // has no colour of its own.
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
  // This colour is the card's inside. panel_layout draws only the edges, so the background must
  // equal the fill used in the square below, or a seam would show.
  style({"ttk::style", "configure", "KitCardBox.TFrame", "-background", p.card});
  layout("KitCardBox.TFrame",
         panel_layout(a, "KitCard", r,
                      {{"", rounded_rect(side, side, {1.0 * r, 1.0 * r, 1.0 * r, 1.0 * r}, line(1),
                                         rgb(p.card), rgb(p.card_border), rgb(p.window))}}));

  // The combo box's chevron, drawn on the field colour.
  const int cw = px(10);
  const int ch = px(6);
  // The stroke ends at cw - 1 but the image is px(8) wider, which leaves blank room to its right.
  // At scale 1 the points are (1,1), (5,6) and (9,1) in an image 18 wide and 8 high.
  const std::string chevron =
      image(a, "chevron",
            polyline(cw + px(8), ch + 2, {{1, 1}, {cw / 2.0, 1.0 * ch}, {cw - 1.0, 1}},
                     1.6 * scale_, rgb(p.muted), rgb(p.field)));
  // The combo box layout in field_style refers to this element by name, so it has to exist in each
  // theme.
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
    // The part before the first dot, in lower case, names the images and elements:
    // "KitField.Vertical.TScrollbar" gives "kitfield" and the element "Kkitfield.thumb", while
    // plain "Vertical.TScrollbar" gives "vertical". A style added to this list needs a first part
    // of its own.
    const std::string tag = lower(name.substr(0, name.find('.')));
    // The trough is painted in the surface's own colour, so only the thumb is seen. Its width is
    // the thumb's 2 * tw plus the padding of 2 on each side: with tw = 4, 12 pixels around a thumb
    // of 8.
    const std::string trough = image(a, tag + "_trough",
                                     widen_middle(rounded_rect(2 * tw + 4, 6, {0, 0, 0, 0}, 0,
                                                               rgb(under), rgb(under), rgb(under)),
                                                  0, kStretch));
    // With tw = 4 the pill is 8 by 10: two round caps of 4 rows and 2 straight rows between them,
    // which are the part that is stretched. The -border of tw below keeps the caps whole at any
    // length.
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
    // The height of 0 lets the bar shrink to whatever length it is given. No width is set, so the
    // image's width becomes the bar's. The ends ".trough" and ".thumb" must stay, as ttk
    // recognises the parts of a scroll bar by the last part of their names.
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
    // The same measures as the vertical bars with width and height exchanged: for tw = 4 a trough
    // 12 high around a pill 10 by 8, stretched sideways.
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

  // Replays the styles defined before this theme was built. It comes last so that the builders
  // find the shared elements, such as the chevron, already there.
  for (const auto& build : style_builders_)
    build(a);
}

// Builds a style at once in the themes that exist and keeps the builder for those still to come,
// so a style reaches every theme whichever is made first. The builder can run long after the
// caller has returned and therefore has to capture its values by copy, as the callers below do.
// Callers check styles_ first, since building a style twice would create its elements twice.
void Kit::define_style(const std::string& key, std::function<void(Appearance)> build) {
  for (const Appearance a : built_)
    build(a);
  // Moved only now, after the loop has finished calling it.
  style_builders_.push_back(std::move(build));
  (void)key;
}

// Returns a style name for a label on this surface, making the style on first use. The name is the
// same in both themes, so a switch of appearance needs no change to the label.
std::string Kit::label_style(Surface on, const Colour& text) {
  if (text.empty()) return on == Surface::kWindow ? "KitWindow.TLabel" : "KitCard.TLabel";
  const std::string key = fmt::format("label|{}|{}", static_cast<int>(on), key_of(text));
  if (const auto it = styles_.find(key); it != styles_.end()) return it->second;
  // The number is the count before this entry is added: with three styles stored, this one is Kl3
  // and the next gets 4. All the style functions count in the same map. The ending ".TLabel" makes
  // ttk fall back on its label layout, so only colours are set here.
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
    const auto shape = [&](const std::string& suffix, const std::string& f) {
      return shape_image(
          a, id + suffix, fmt::format("button|{}|{}|{}|{}|{}", r, bw, f, border, under), [&] {
            return widen_middle(rounded_rect(side, side, {1.0 * r, 1.0 * r, 1.0 * r, 1.0 * r}, bw,
                                             rgb(f), rgb(border), rgb(under)),
                                kStretch, kStretch);
          });
    };
    const std::string normal = shape("_n", fill);
    const std::string over = shape("_h", hover);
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
    const auto square = [&](const std::string& fill, double bw, const std::string& border) {
      return rounded_rect(side, side, {1.0 * r, 1.0 * r, 1.0 * r, 1.0 * r}, bw, rgb(fill),
                          rgb(border), rgb(under));
    };
    if (base == "TFrame") {
      // A text box's frame: as large as a card, and drawn the same way.
      in_theme(
          a, {"ttk::style", "layout", name,
              interp_.list_text(panel_layout(a, id, r,
                                             {{"", square(p.field, line(1), p.field_border)},
                                              {"disabled", square(under, line(1), p.field_border)},
                                              {"focus", square(p.field, line(2), p.accent)}}))});
      in_theme(a, {"ttk::style", "configure", name, "-background", p.field});
      in_theme(a,
               {"ttk::style", "map", name, "-background", interp_.list_text({"disabled", under})});
      return;
    }
    const auto shape = [&](const std::string& suffix, const std::string& fill, double bw,
                           const std::string& border) {
      return shape_image(
          a, id + suffix, fmt::format("field|{}|{}|{}|{}|{}", r, bw, fill, border, under),
          [&] { return widen_middle(square(fill, bw, border), kStretch, kStretch); });
    };
    const std::string normal = shape("_n", p.field, line(1), p.field_border);
    const std::string focus = shape("_f", p.field, line(2), p.accent);
    const std::string disabled = shape("_d", under, line(1), p.field_border);
    in_theme(a, {"ttk::style", "element", "create", id + ".field", "image",
                 interp_.list_text({normal, "disabled", disabled, "focus", focus}), "-border",
                 num(r + 1), "-padding", interp_.list_text({num(px(8)), num(px(4))}), "-sticky",
                 "nsew", "-width", num(width > 0 ? px(width) : 0), "-height", num(px(28))});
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
    }
    in_theme(a, {"ttk::style", "configure", name, "-foreground", p.text, "-insertcolor", p.text,
                 "-fieldbackground", p.field, "-background", under});
  });
  return name;
}

// Makes a rounded label filled with a colour, falling back on the palette's hover colour and
// normal text colour. The radius is stored unscaled in the key and scaled only when the image is
// drawn.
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
    // A middle some rows tall as well as wide: a read-out taller than its
    // corners (radius 6 on a row's height) was otherwise painted one pixel
    // row at a time, a hundred and more image draws per redraw.
    const std::string img =
        image(a, id,
              widen_middle(rounded_rect(side, side, {1.0 * r, 1.0 * r, 1.0 * r, 1.0 * r}, 0, rgb(f),
                                        rgb(f), rgb(under)),
                           kStretch, kChipRows));
    // With both minimums at 0 the chip is as large as its text plus the padding, px(12) at the
    // sides and px(3) above and below.
    in_theme(a, {"ttk::style", "element", "create", id + ".box", "image", img, "-border",
                 num(r + 1), "-padding", interp_.list_text({num(px(12)), num(px(3))}), "-sticky",
                 "nsew", "-width", "0", "-height", "0"});
    in_theme(a, {"ttk::style", "layout", name,
                 interp_.list_text({id + ".box", "-sticky", "nsew", "-children",
                                    interp_.list_text({"Label.label", "-sticky", "nsew"})})});
    // The background here is the chip's fill, where a button's is the surface below, so that it
    // agrees with the image behind the text. The corners still show the surface, because the image
    // carries that colour itself.
    in_theme(a, {"ttk::style", "configure", name, "-foreground",
                 resolve(text, a, on, palette(a).text), "-background", f, "-anchor", "center"});
  });
  return name;
}

// ---------------------------------------------------------------- widgets

}  // namespace kit
