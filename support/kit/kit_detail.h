// What the kit's source files share and its users do not see.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "support/kit/kit.h"

namespace kit::detail {

// Tk tiles the stretchable middle of an image element; a wide middle keeps
// the number of tiles per redraw small.
inline constexpr int kStretch = 64;
// A panel's edge strips: how far their straight part runs before Tk tiles
// it again, along the top and bottom and down the sides. Long strips cost
// little memory, being only a corner deep.
inline constexpr int kPanelRun = 256;
inline constexpr int kPanelSideRun = 128;
// The stretchable rows of a chip, which is never much taller than its corners.
inline constexpr int kChipRows = 16;
// How long after the main window first maps input methods come back on.
inline constexpr int kInputMethodsDelayMs = 250;

inline const char* theme_name(Appearance a) {
  return a == Appearance::kLight ? "kitlight" : "kitdark";
}

inline const char* appearance_tag(Appearance a) {
  return a == Appearance::kLight ? "light" : "dark";
}

inline std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

inline std::string num(int n) {
  return std::to_string(n);
}

// The event the kit's wheel handler sends to the scrolling widget under the
// pointer, with the lines to scroll as its data (%d).
inline constexpr const char* kWheelEvent = "<<KitWheel>>";

// `text` as it must stand in a binding script, which substitutes every %.
inline std::string percent_escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

inline std::string key_of(const Colour& c) {
  return c.light + "/" + c.dark;
}

}  // namespace kit::detail
