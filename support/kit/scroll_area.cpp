#include "support/kit/scroll_area.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "support/kit/kit_detail.h"
#include "support/kit/scroll_bars.h"

namespace kit {

using namespace detail;

namespace {

// The offset a scroll bar or the wheel asks for along one axis: Tk's
// "moveto FRACTION", "scroll N units" (a tenth of the view, as a canvas
// scrolls) or "scroll N pages" (nine tenths).
int scrolled_offset(const std::vector<std::string>& args, int offset, int shown, int whole) {
  if (args.size() >= 2 && args[0] == "moveto") {
    offset = static_cast<int>(std::lround(std::atof(args[1].c_str()) * whole));
  } else if (args.size() >= 3 && args[0] == "scroll") {
    const int count = std::atoi(args[1].c_str());
    const int step = args[2] == "pages" ? std::max(1, 9 * shown / 10) : std::max(1, shown / 10);
    offset += count * step;
  }
  return std::clamp(offset, 0, std::max(0, whole - shown));
}

}  // namespace

ScrollArea::ScrollArea(Kit& kit, const std::string& path, Surface on,
                       std::function<bool()> reflow_inside)
    : kit_(kit),
      interp_(kit.interp()),
      path_(path),
      holder_(path + ".holder"),
      inner_(holder_ + ".inner"),
      vbar_(path + ".vbar"),
      hbar_(path + ".hbar"),
      corner_(path + ".corner"),
      reflow_inside_(std::move(reflow_inside)) {
  // The content is the holder, placed inside the area at the scrolled
  // offset, where the X server clips it, with the scroll bars over its far
  // edges: scrolling moves one window. The holder is a grid of one cell
  // whose minimum size is the visible area's, so it asks for the larger of
  // the content's size and the visible area: the content fills the area
  // when it fits, and the place manager resizes the holder by itself
  // whenever the content asks for more. (A canvas showing the holder as a
  // window item did the same, but each of its redraws filled and copied a
  // pixmap of the whole column: at twice the scale, half the pixels the
  // dashboard drew at start.)
  //
  // The holder and its bars (with the corner between them) cover the whole
  // area, and the content covers the holder (one cell, stretched to its
  // size): neither paints anything of its own.
  kit_.covered_frame(path_);
  kit_.covered_frame(holder_);
  kit_.frame(inner_, on);
  interp_.call({"grid", inner_, "-row", "0", "-column", "0", "-sticky", "nsew"});
  interp_.call({"grid", "rowconfigure", holder_, "0", "-weight", "1"});
  interp_.call({"grid", "columnconfigure", holder_, "0", "-weight", "1"});
  scroll_ = interp_.command([this](const std::vector<std::string>& args) { scroll(args); });
  // Made after the holder, so they lie over it.
  const std::string bar_style =
      on == Surface::kWindow ? "KitWindow.Vertical.TScrollbar" : "Vertical.TScrollbar";
  interp_.call({"ttk::scrollbar", vbar_, "-orient", "vertical", "-command",
                interp_.list_text({scroll_.name(), "y"}), "-style", bar_style});
  interp_.call({"ttk::scrollbar", hbar_, "-orient", "horizontal", "-command",
                interp_.list_text({scroll_.name(), "x"}), "-style",
                "KitWindow.Horizontal.TScrollbar"});
  kit_.frame(corner_, on);  // the square between the two bars' ends
  on_map_ = interp_.command([this](const auto&) { show(); });
  interp_.call({"bind", path_, "<Map>", "+" + on_map_.name()});
  // Laid out again from the event loop, once per burst of changes of the
  // area's size or of the content's.
  later_ = interp_.command([this](const auto&) {
    if (!pending_.pending()) pending_ = interp_.after(0, [this] { refresh(); });
  });
  for (const std::string& w : {path_, holder_})
    interp_.call({"bind", w, "<Configure>", "+" + later_.name()});
  // The wheel scrolls the area under the pointer (Kit's wheel handler).
  // Command names are ours: the binding holds no outside text.
  interp_.call({"bind", path_, kWheelEvent,
                percent_escaped(interp_.list_text({scroll_.name(), "y", "scroll"})) + " %d units"});
}

void ScrollArea::stop() {
  pending_.cancel();
  showing_.cancel();
}

int ScrollArea::number(const std::vector<std::string>& words) {
  return std::atoi(interp_.try_call(words).value_or("0").c_str());
}

void ScrollArea::scroll(const std::vector<std::string>& args) {
  if (args.empty()) return;
  const std::vector<std::string> how(args.begin() + 1, args.end());
  if (args[0] == "x") view_.x = scrolled_offset(how, view_.x, view_.shown_w, view_.whole_w);
  if (args[0] == "y") view_.y = scrolled_offset(how, view_.y, view_.shown_h, view_.whole_h);
  follow();
}

void ScrollArea::follow() {
  // The holder moved to the offset and the bars told what shows.
  View& v = view_;
  v.x = std::clamp(v.x, 0, std::max(0, v.whole_w - v.shown_w));
  v.y = std::clamp(v.y, 0, std::max(0, v.whole_h - v.shown_h));
  if (shown_) interp_.try_call({"place", "configure", holder_, "-x", num(-v.x), "-y", num(-v.y)});
  const auto fraction = [](int at, int whole) {
    return fmt::format("{}", static_cast<double>(at) / std::max(1, whole));
  };
  interp_.try_call({vbar_, "set", fraction(v.y, v.whole_h), fraction(v.y + v.shown_h, v.whole_h)});
  interp_.try_call({hbar_, "set", fraction(v.x, v.whole_w), fraction(v.x + v.shown_w, v.whole_w)});
}

void ScrollArea::show() {
  // Not placed until the area has been laid out once and is on screen:
  // shown earlier, everything inside would be drawn at its natural width,
  // then again when the scroll bars and line wraps settle (and Tk would draw
  // it while the toplevel is still unmapped, where nobody sees it).
  if (shown_ || !laid_out_ || interp_.try_call({"winfo", "ismapped", path_}).value_or("0") != "1")
    return;
  shown_ = true;
  // The content has been resized while hidden, and each themed widget in
  // it has a redraw waiting for that. Shown after those have been served
  // (skipped, the widgets being unmapped), each widget draws once, for
  // the X server's first exposure; shown at once, each would draw as its
  // window maps and again for that exposure.
  showing_ = interp_.when_idle([this] {
    interp_.try_call({"place", holder_, "-x", num(-view_.x), "-y", num(-view_.y)});
    interp_.try_call({"lower", holder_});  // under the bars
  });
}

void ScrollArea::refresh() {
  // Which scroll bars are needed, placed beside the visible part, the
  // holder's minimum made the visible size. Placed by hand, not gridded:
  // scroll bars that come and go inside a grid's own <Configure> left Tk's
  // arrangement stale (a column kept the width of a removed bar).
  //
  // The line wraps depend on the visible width, which depends on whether
  // the content, wrapped, is tall enough for a vertical bar: settled in a
  // few passes here, before anything is shown at a passing size. The bars
  // are placed once, for the settled wraps: placed in every pass, a bar
  // needed only by the unwrapped content would be drawn and then taken away.
  const int bw = number({"winfo", "reqwidth", vbar_});
  const int bh = number({"winfo", "reqheight", hbar_});
  ScrollBars bars;
  Size content;
  for (int pass = 0; pass < 3; ++pass) {
    const Size area{number({"winfo", "width", path_}), number({"winfo", "height", path_})};
    content = {number({"winfo", "reqwidth", inner_}), number({"winfo", "reqheight", inner_})};
    bars = scroll_bars({content, area, bw, bh});
    interp_.try_call({"grid", "columnconfigure", holder_, "0", "-minsize", num(bars.view.width)});
    interp_.try_call({"grid", "rowconfigure", holder_, "0", "-minsize", num(bars.view.height)});
    visible_width_ = bars.view.width;
    if (!reflow_inside_()) break;
    interp_.try_call({"update", "idletasks"});  // the new lines' sizes
  }
  const int cw = bars.view.width;
  const int ch = bars.view.height;
  const auto place_or_forget = [this](bool needed, const std::string& w,
                                      std::vector<std::string> where) {
    if (!needed) {
      interp_.try_call({"place", "forget", w});
      return;
    }
    where.insert(where.begin(), {"place", w});
    interp_.try_call(where);
  };
  place_or_forget(bars.vertical, vbar_,
                  {"-x", num(cw), "-y", "0", "-width", num(bw), "-height", num(ch)});
  place_or_forget(bars.horizontal, hbar_,
                  {"-x", "0", "-y", num(ch), "-width", num(cw), "-height", num(bh)});
  place_or_forget(bars.vertical && bars.horizontal, corner_,
                  {"-x", num(cw), "-y", num(ch), "-width", num(bw), "-height", num(bh)});
  view_ = {view_.x, view_.y, cw, ch, std::max(cw, content.width), std::max(ch, content.height)};
  follow();
  laid_out_ = true;
  show();
}

}  // namespace kit
