// Which scroll bars a scroll area shows, and what is left for its content.
// Pure: the area's widget code measures, this decides.
#pragma once

#include "support/kit/window_fit.h"

namespace kit {

struct ScrollBarsIn {
  Size content;  // what the content asks for
  Size area;     // the whole area, bars included
  int vbar_width = 0;
  int hbar_height = 0;
};

struct ScrollBars {
  bool vertical = false;
  bool horizontal = false;
  Size view;  // the area left to the content, at least 1 x 1
  bool operator==(const ScrollBars&) const = default;
};

// An axis has its bar while the content is larger than what shows of it. A
// bar takes room from the other axis: a vertical bar narrows the view,
// which may make the content too wide for it, and the horizontal bar that
// follows may in turn make it too tall.
ScrollBars scroll_bars(const ScrollBarsIn& in);

}  // namespace kit
