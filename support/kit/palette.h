// The kit's colours. Every widget takes its colours from one palette per
// appearance, so that all of them agree; a colour a caller gives for one
// widget is a pair (light, dark) or one colour for both.
#pragma once

#include <string>

namespace kit {

enum class Appearance { kLight, kDark };

// What the user chose: one appearance, or whatever the system says.
enum class AppearanceMode { kLight, kDark, kSystem };

// "Light", "Dark", "System" as the segmented button shows them; absent for
// any other text.
const char* mode_name(AppearanceMode mode);

// A colour in any form Tk understands ("#1A1A1A", "gray60"), per appearance.
// "transparent" means: the colour of whatever the widget sits on.
struct Colour {
  std::string light;
  std::string dark;
  Colour() = default;
  Colour(const char* both) : light(both), dark(both) {}  // NOLINT: a plain colour converts
  Colour(std::string both) : light(both), dark(std::move(both)) {}  // NOLINT
  Colour(std::string l, std::string d) : light(std::move(l)), dark(std::move(d)) {}
  const std::string& in(Appearance a) const { return a == Appearance::kLight ? light : dark; }
  bool empty() const { return light.empty() && dark.empty(); }
  bool operator==(const Colour&) const = default;
};

inline constexpr const char* kTransparent = "transparent";

struct Palette {
  std::string window;       // the window's background
  std::string card;         // a card's fill
  std::string card_border;  // a card's border
  std::string text;
  std::string muted;  // secondary text, placeholders
  std::string accent;
  std::string accent_text;
  std::string field;  // entries, combo boxes, text boxes
  std::string field_border;
  std::string hover;  // a segment under the pointer
  std::string track;  // the segmented button's track
  std::string thumb;  // scroll bar thumb
  std::string thumb_hover;
  std::string button;
  std::string button_hover;
  std::string button_border;
  std::string dropdown;  // a combo box's open list
  std::string dropdown_hover;
  std::string dropdown_text;
};

const Palette& palette(Appearance a);

// Colours of every combo box's drop-down list, for the whole program; set
// before any widget exists. The defaults follow the palette.
struct DropdownColours {
  Colour background;
  Colour hover;
  Colour text;
};

}  // namespace kit
