// The dashboard's constants: names, colours shared by its cards, fonts.
#pragma once

#include "support/kit/palette.h"

#ifndef VEXTREL_REPO_URL
#define VEXTREL_REPO_URL "https://github.com/quorvath/vextrel"
#endif

namespace app_gui {

inline constexpr const char* APP_NAME = "Vextrel";
inline constexpr const char* APP_VERSION = "0.3.4";
// Where the source lives; a build setting (VEXTREL_REPO_URL) so forks and
// mirrors show their own address.
inline constexpr const char* REPO_URL = VEXTREL_REPO_URL;
// The Windows shell groups the taskbar button and icon under this identity.
inline constexpr const char* APP_USER_MODEL_ID = "quorvath.Vextrel";

// Named fonts the dashboard creates: (name, families in order of choice,
// size in kit units, bold). Where the Windows families are missing the kit
// picks its own UI or monospace family.
// The monospaced font is Tk's own fixed font, set to our family and size:
// Tk opens its fixed font for every text widget it creates, before the
// widget's -font applies, and with a CJK family each font opened costs
// three quarters of a megabyte of glyph tables that Xft keeps.
inline constexpr const char* MONO = "TkFixedFont";
inline constexpr const char* BOLD = "VextrelBold";
inline constexpr const char* TITLE_FONT = "VextrelTitle";

// Colours as (light, dark) or one for both.
inline const kit::Colour CHIP_IDLE{"gray78", "gray34"};
inline const kit::Colour CHIP_IDLE_TEXT{"#333333", "#E8E8E8"};
inline constexpr const char* CHIP_OK = "#2FA574";
inline constexpr const char* CHIP_ERR = "#D9534F";
inline const kit::Colour CARD_BORDER{"gray70", "gray30"};

}  // namespace app_gui
