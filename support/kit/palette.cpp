/*
 * Keeps the two fixed colour sets and hands out the one for an appearance by reference. Neither
 * changes after start-up, so a caller may hold on to the reference. The sets contain strings built
 * during program start, so another file's global must not read them in its own initialiser.
 */
#include "support/kit/palette.h"

namespace kit {

const char* mode_name(AppearanceMode mode) {
  switch (mode) {
    case AppearanceMode::kLight:
      return "Light";
    case AppearanceMode::kDark:
      return "Dark";
    case AppearanceMode::kSystem:
      return "System";
  }
  // Reached only by a value outside the enum; without a default case the compiler can warn when a
  // new mode is not handled.
  return "System";
}

namespace {

// Calm greys with one blue accent; the dark set keeps the same contrast
// steps so that a card reads as a card in both.
const Palette kLight{
    .window = "#F3F4F6",
    .card = "#FFFFFF",
    .card_border = "gray70",
    .text = "#111827",
    .muted = "#6B7280",
    .accent = "#2563EB",
    .accent_text = "#FFFFFF",
    .field = "#FFFFFF",
    .field_border = "#C4C8CF",
    .hover = "#E3E6EA",
    .track = "#ECEEF1",
    .thumb = "#C1C5CC",
    .thumb_hover = "#A3A8B1",
    .button = "#FFFFFF",
    .button_hover = "#F0F2F5",
    .button_border = "#C4C8CF",
    .dropdown = "#FFFFFF",
    .dropdown_hover = "#E3E6EA",
    .dropdown_text = "#111827",
};

const Palette kDark{
    .window = "#1B1C1F",
    .card = "#26282C",
    .card_border = "gray30",
    .text = "#E6E7EA",
    .muted = "#9CA3AF",
    .accent = "#3B82F6",
    .accent_text = "#FFFFFF",
    .field = "#1E1F23",
    .field_border = "#474A51",
    .hover = "#34363B",
    .track = "#1E1F23",
    .thumb = "#4A4D54",
    .thumb_hover = "#60646C",
    .button = "#34363B",
    .button_hover = "#3F4147",
    .button_border = "#4A4D54",
    .dropdown = "#1E1F23",
    .dropdown_hover = "#34363B",
    .dropdown_text = "#E6E7EA",
};

}  // namespace

// Whatever is not light gets the dark set.
const Palette& palette(Appearance a) {
  return a == Appearance::kLight ? kLight : kDark;
}

}  // namespace kit
