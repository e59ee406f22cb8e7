// Shortening a label that must keep its widget's width: a slot button named
// with a whole sentence would otherwise widen its row, and with it the
// column, until the controls beside it scroll out of view.
#pragma once

#include <functional>
#include <string>

namespace kit {

// The ellipsis that ends a shortened text.
inline constexpr const char* kEllipsis = "\u2026";

// `text` when `measure` (a text's width in pixels) puts it within `width`;
// else the longest start of it that, followed by kEllipsis, is within
// `width` (just kEllipsis when no start is). The cut falls between
// characters, never inside a UTF-8 sequence, and never before a combining
// mark, a variation selector, an emoji modifier or tag, nor on either side
// of a zero-width joiner, so that an accented letter or an emoji sequence is
// kept or dropped whole. Spaces before the cut are dropped. `measure` is
// taken to grow with the text; it is called about log2(characters) times.
std::string elide_to_width(const std::string& text, int width,
                           const std::function<int(const std::string&)>& measure);

}  // namespace kit
