#include "support/kit/scroll_bars.h"

#include <algorithm>

namespace kit {

ScrollBars scroll_bars(const ScrollBarsIn& in) {
  ScrollBars out;
  out.vertical = in.content.height > in.area.height;
  out.horizontal = in.content.width > in.area.width - (out.vertical ? in.vbar_width : 0);
  // Only now too tall: the horizontal bar took the last rows.
  if (out.horizontal && !out.vertical)
    out.vertical = in.content.height > in.area.height - in.hbar_height;
  out.view = {std::max(1, in.area.width - (out.vertical ? in.vbar_width : 0)),
              std::max(1, in.area.height - (out.horizontal ? in.hbar_height : 0))};
  return out;
}

}  // namespace kit
