// Whether a window shows every control it holds: each button, label, radio
// button, entry, combo box and slider is mapped, gets at least the size it
// asks for, and lies inside the window, or inside the scrolled content of a
// scroll area that can bring it into view. A control that no geometry
// manager holds (a placeholder waiting for its entry to empty, a scroll bar
// not needed) is hidden on purpose and not counted.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/kit/window_fit.h"
#include "support/tk/tk.h"

namespace dashboard_test {

using Box = kit::Rect;

// Whether `inner` lies wholly inside `outer`.
inline bool holds(const Box& outer, const Box& inner) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

inline int tk_number(tk::Interp& interp, const std::vector<std::string>& words) {
  return std::atoi(interp.try_call(words).value_or("0").c_str());
}

// Where `w` is on the screen, and how large.
inline Box screen_box(tk::Interp& interp, const std::string& w) {
  return {tk_number(interp, {"winfo", "rootx", w}), tk_number(interp, {"winfo", "rooty", w}),
          tk_number(interp, {"winfo", "width", w}), tk_number(interp, {"winfo", "height", w})};
}

// The kit's scroll area that holds `w` (its scrolled content frame), or "".
inline std::string scrolled_content_of(tk::Interp& interp, const std::string& w) {
  for (std::string p = interp.try_call({"winfo", "parent", w}).value_or(""); !p.empty() && p != ".";
       p = interp.try_call({"winfo", "parent", p}).value_or("")) {
    // Scroll areas and scrolled lists bind the kit's wheel event.
    if (interp.try_call({"bind", p, "<<KitWheel>>"}).value_or("").empty()) continue;
    // A scroll area's content sits in its holder; a scrolled list's in inner.
    for (const char* content : {".holder", ".inner"})
      if (interp.try_call({"winfo", "exists", p + content}).value_or("0") == "1")
        return p + content;
  }
  return "";
}

// One line per control that is hidden, squeezed or out of reach, below the
// toplevel `top` (its own toplevel dialogs are not followed).
inline std::vector<std::string> fit_problems(tk::Interp& interp, const std::string& top) {
  // The controls, and the canvases of scrolled lists (EDID rows).
  static const std::vector<std::string> kControls = {
      "TButton", "TLabel", "TRadiobutton", "TEntry", "TCombobox", "TScale", "Canvas"};
  std::vector<std::string> problems;
  const Box window = screen_box(interp, top);
  std::vector<std::string> todo = {top};
  while (!todo.empty()) {
    const std::string w = todo.back();
    todo.pop_back();
    for (const std::string& child : interp.list_items(interp.call({"winfo", "children", w}))) {
      if (interp.call({"winfo", "toplevel", child}) == child) continue;  // a dialog of its own
      todo.push_back(child);
    }
    const std::string cls = interp.call({"winfo", "class", w});
    if (std::find(kControls.begin(), kControls.end(), cls) == kControls.end()) continue;
    if (interp.call({"winfo", "manager", w}).empty()) continue;  // hidden on purpose
    std::string text = interp.try_call({w, "cget", "-text"}).value_or("");
    const std::string name = fmt::format("{} {} \"{}\"", cls, w, text);
    if (interp.call({"winfo", "ismapped", w}) != "1") {
      problems.push_back(name + " is not shown");
      continue;
    }
    const Box b = screen_box(interp, w);
    const int req_w = tk_number(interp, {"winfo", "reqwidth", w});
    const int req_h = tk_number(interp, {"winfo", "reqheight", w});
    if (b.width < req_w || b.height < req_h)
      problems.push_back(fmt::format("{} gets {}x{} of the {}x{} it asks for", name, b.width,
                                     b.height, req_w, req_h));
    const std::string content = scrolled_content_of(interp, w);
    const Box within = content.empty() ? window : screen_box(interp, content);
    if (!holds(within, b))
      problems.push_back(fmt::format("{} at {},{} {}x{} lies outside {} ({},{} {}x{})", name, b.x,
                                     b.y, b.width, b.height,
                                     content.empty() ? "the window" : "its scroll area", within.x,
                                     within.y, within.width, within.height));
  }
  return problems;
}

}  // namespace dashboard_test
