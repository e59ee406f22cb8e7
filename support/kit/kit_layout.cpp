// Layouts that follow the window: scrollable frames, scroll areas that fill
// while their content fits, and rows that flow onto more lines.
#include "support/kit/kit.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "support/kit/kit_detail.h"
#include "support/kit/scroll_bars.h"

namespace kit {

using namespace detail;

ScrollFrame Kit::scrollable(const std::string& path, int height, Surface on) {
  ScrollFrame s{path, path + ".canvas.inner"};
  const std::string canvas = path + ".canvas";
  const std::string bar = path + ".bar";
  frame(path, on);
  interp_.call({"canvas", canvas, "-highlightthickness", "0", "-borderwidth", "0", "-height",
                num(px(height)), "-width", "100", "-yscrollcommand",
                interp_.list_text({bar, "set"})});
  interp_.call({"ttk::scrollbar", bar, "-orient", "vertical", "-command",
                interp_.list_text({canvas, "yview"}), "-style",
                on == Surface::kWindow ? "KitWindow.Vertical.TScrollbar" : "Vertical.TScrollbar"});
  frame(s.inner, on);
  interp_.call({canvas, "create", "window", "0", "0", "-window", s.inner, "-anchor", "nw", "-tags",
                "inner", "-state", "hidden"});
  show_on_first_map(canvas, "inner");
  const std::string region = callback(path, [this, canvas](const auto&) {
    const auto box = interp_.try_call({canvas, "bbox", "all"});
    if (box) interp_.try_call({canvas, "configure", "-scrollregion", *box});
  });
  interp_.call({"bind", s.inner, "<Configure>", region});
  const std::string widen = callback(path, [this, canvas](const std::vector<std::string>& args) {
    if (!args.empty()) interp_.try_call({canvas, "itemconfigure", "inner", "-width", args[0]});
  });
  interp_.call({"bind", canvas, "<Configure>", widen + " %w"});
  interp_.call({"pack", bar, "-side", "right", "-fill", "y"});
  interp_.call({"pack", canvas, "-side", "left", "-fill", "both", "-expand", "1"});
  interp_.set_var("::kit_scrolls(" + canvas + ")", "1");
  self_filling_.insert(canvas);
  leave_fills_to_tk();
  on_recolour(canvas, [this, canvas, on](Appearance a) {
    interp_.try_call({canvas, "configure", "-background", surface_colour(a, on)});
  });
  return s;
}

namespace {

// Where a scroll area's content sits in its view, and how much of it shows.
struct ScrollView {
  int x = 0;  // the content's offset from the view's top left corner
  int y = 0;
  int shown_w = 1;  // the view's size
  int shown_h = 1;
  int whole_w = 1;  // the content's size, never less than the view's
  int whole_h = 1;
};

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

ScrollFrame Kit::scroll_area(const std::string& path, Surface on) {
  // The content is `holder`, placed inside the area at the scrolled offset,
  // where the X server clips it, with the scroll bars over its far edges:
  // scrolling moves one window. The holder is a grid of one cell whose
  // minimum size is the visible area's, so it asks for the larger of the
  // content's size and the visible area: the content fills the area when it
  // fits, and the place manager resizes the holder by itself whenever the
  // content asks for more. (A canvas showing the holder as a window item did
  // the same, but each of its redraws filled and copied a pixmap of the
  // whole column: at twice the scale, half the pixels the dashboard drew at
  // start.)
  const std::string holder = path + ".holder";
  ScrollFrame s{path, holder + ".inner"};
  const std::string vbar = path + ".vbar";
  const std::string hbar = path + ".hbar";
  const std::string corner = path + ".corner";
  // The holder and its bars (with the corner between them) cover the whole
  // area, and the content covers the holder (one cell, stretched to its
  // size): neither paints anything of its own.
  covered_frame(path);
  covered_frame(holder);
  frame(s.inner, on);
  interp_.call({"grid", s.inner, "-row", "0", "-column", "0", "-sticky", "nsew"});
  interp_.call({"grid", "rowconfigure", holder, "0", "-weight", "1"});
  interp_.call({"grid", "columnconfigure", holder, "0", "-weight", "1"});
  auto state = std::make_shared<ScrollView>();
  auto shown = std::make_shared<bool>(false);
  // The holder moved to the offset and the bars told what shows.
  const auto follow = [this, holder, vbar, hbar, state, shown] {
    ScrollView& v = *state;
    v.x = std::clamp(v.x, 0, std::max(0, v.whole_w - v.shown_w));
    v.y = std::clamp(v.y, 0, std::max(0, v.whole_h - v.shown_h));
    if (*shown) interp_.try_call({"place", "configure", holder, "-x", num(-v.x), "-y", num(-v.y)});
    const auto fraction = [](int at, int whole) {
      return fmt::format("{}", static_cast<double>(at) / std::max(1, whole));
    };
    interp_.try_call({vbar, "set", fraction(v.y, v.whole_h), fraction(v.y + v.shown_h, v.whole_h)});
    interp_.try_call({hbar, "set", fraction(v.x, v.whole_w), fraction(v.x + v.shown_w, v.whole_w)});
  };
  const std::string scroll = callback(path, [state, follow](const std::vector<std::string>& args) {
    if (args.empty()) return;
    ScrollView& v = *state;
    const std::vector<std::string> how(args.begin() + 1, args.end());
    if (args[0] == "x") v.x = scrolled_offset(how, v.x, v.shown_w, v.whole_w);
    if (args[0] == "y") v.y = scrolled_offset(how, v.y, v.shown_h, v.whole_h);
    follow();
  });
  // Made after the holder, so they lie over it.
  const std::string bar_style =
      on == Surface::kWindow ? "KitWindow.Vertical.TScrollbar" : "Vertical.TScrollbar";
  interp_.call({"ttk::scrollbar", vbar, "-orient", "vertical", "-command",
                interp_.list_text({scroll, "y"}), "-style", bar_style});
  interp_.call({"ttk::scrollbar", hbar, "-orient", "horizontal", "-command",
                interp_.list_text({scroll, "x"}), "-style", "KitWindow.Horizontal.TScrollbar"});
  frame(corner, on);  // the square between the two bars' ends
  // Not placed until the area has been laid out once and is on screen:
  // shown earlier, everything inside would be drawn at its natural width,
  // then again when the scroll bars and line wraps settle (and Tk would draw
  // it while the toplevel is still unmapped, where nobody sees it).
  auto laid_out = std::make_shared<bool>(false);
  auto showing = std::make_shared<tk::Timer>();
  const auto show = [this, path, holder, shown, laid_out, showing, state] {
    if (*shown || !*laid_out || interp_.try_call({"winfo", "ismapped", path}).value_or("0") != "1")
      return;
    *shown = true;
    // The content has been resized while hidden, and each themed widget in
    // it has a redraw waiting for that. Shown after those have been served
    // (skipped, the widgets being unmapped), each widget draws once, for
    // the X server's first exposure; shown at once, each would draw as its
    // window maps and again for that exposure.
    *showing = interp_.when_idle([this, holder, state] {
      interp_.try_call({"place", holder, "-x", num(-state->x), "-y", num(-state->y)});
      interp_.try_call({"lower", holder});  // under the bars
    });
  };
  const std::string on_map = callback(path, [show](const auto&) { show(); });
  interp_.call({"bind", path, "<Map>", "+" + on_map});

  // After every change of the area's size or of the content's: which scroll
  // bars are needed, placed beside the visible part, the holder's minimum
  // made the visible size. Placed by hand, not gridded: scroll bars that
  // come and go inside a grid's own <Configure> left Tk's arrangement stale
  // (a column kept the width of a removed bar). Done from the event loop,
  // once per burst of changes.
  auto pending = std::make_shared<tk::Timer>();
  const auto refresh = [this, path, holder, vbar, hbar, corner, laid_out, show, state, follow] {
    const auto number = [&](const std::vector<std::string>& words) {
      return std::atoi(interp_.try_call(words).value_or("0").c_str());
    };
    // The line wraps depend on the visible width, which depends on whether
    // the content, wrapped, is tall enough for a vertical bar: settled in
    // a few passes here, before anything is shown at a passing size.
    // The bars are placed once, for the settled wraps: placed in every
    // pass, a bar needed only by the unwrapped content would be drawn and
    // then taken away.
    const int bw = number({"winfo", "reqwidth", vbar});
    const int bh = number({"winfo", "reqheight", hbar});
    bool need_v = false;
    bool need_h = false;
    int cw = 1;
    int ch = 1;
    int rw = 0;
    int rh = 0;
    for (int pass = 0; pass < 3; ++pass) {
      const int aw = number({"winfo", "width", path});
      const int ah = number({"winfo", "height", path});
      rw = number({"winfo", "reqwidth", holder + ".inner"});
      rh = number({"winfo", "reqheight", holder + ".inner"});
      const ScrollBars bars = scroll_bars({{rw, rh}, {aw, ah}, bw, bh});
      need_v = bars.vertical;
      need_h = bars.horizontal;
      cw = bars.view.width;
      ch = bars.view.height;
      interp_.try_call({"grid", "columnconfigure", holder, "0", "-minsize", num(cw)});
      interp_.try_call({"grid", "rowconfigure", holder, "0", "-minsize", num(ch)});
      visible_widths_[path] = cw;
      watch_destroy(path);
      if (!reflow_under(path)) break;
      interp_.try_call({"update", "idletasks"});  // the new lines' sizes
    }
    const auto place_or_forget = [this](bool needed, const std::string& w,
                                        std::vector<std::string> where) {
      if (!needed) {
        interp_.try_call({"place", "forget", w});
        return;
      }
      where.insert(where.begin(), {"place", w});
      interp_.try_call(where);
    };
    place_or_forget(need_v, vbar,
                    {"-x", num(cw), "-y", "0", "-width", num(bw), "-height", num(ch)});
    place_or_forget(need_h, hbar,
                    {"-x", "0", "-y", num(ch), "-width", num(cw), "-height", num(bh)});
    place_or_forget(need_v && need_h, corner,
                    {"-x", num(cw), "-y", num(ch), "-width", num(bw), "-height", num(bh)});
    *state = {state->x, state->y, cw, ch, std::max(cw, rw), std::max(ch, rh)};
    follow();
    *laid_out = true;
    show();
  };
  const std::string later = callback(path, [this, pending, refresh](const auto&) {
    if (!pending->pending()) *pending = interp_.after(0, refresh);
  });
  for (const std::string& w : {path, holder})
    interp_.call({"bind", w, "<Configure>", "+" + later});
  // The wheel scrolls the area under the pointer through this command.
  interp_.set_var("::kit_scrolls(" + path + ")", scroll);
  return s;
}

namespace {

// The filler's row: under any stack of cards (each card and gap a row).
constexpr const char* kRestRow = "1000";

}  // namespace

void Kit::stack(const std::string& column, const std::string& widget, int weight, int gap) {
  auto [it, first] = stacks_.try_emplace(column);
  Stack& st = it->second;
  const std::string rest = column + ".rest";
  if (first) {
    const auto frame_it = plain_frames_.find(column);
    st.on = frame_it == plain_frames_.end() ? Surface::kWindow : frame_it->second;
    if (frame_it != plain_frames_.end()) plain_frames_.erase(frame_it);
    interp_.call({column, "configure", "-background", ""});
    watch_destroy(column);
    frame(rest, st.on);
    interp_.call({"grid", "columnconfigure", column, "0", "-weight", "1"});
  }
  const int row = 2 * st.items;
  if (st.items > 0) {
    // The gap is a frame of its own rather than the item's padding, which
    // would show the column.
    const std::string filler = column + ".gap" + num(st.items);
    frame(filler, st.on);
    interp_.call({filler, "configure", "-height", num(px(gap))});
    interp_.call({"grid", filler, "-row", num(row - 1), "-column", "0", "-sticky", "nsew"});
  }
  interp_.call({"grid", widget, "-row", num(row), "-column", "0", "-sticky", "nsew"});
  interp_.call({"grid", "rowconfigure", column, num(row), "-weight", num(weight)});
  ++st.items;
  st.weighted = st.weighted || weight > 0;
  // Under the last item while none takes the spare height; out of the
  // grid otherwise, where even its one pixel row would shift the items.
  if (st.weighted) {
    interp_.call({"grid", "forget", rest});
    interp_.call({"grid", "rowconfigure", column, kRestRow, "-weight", "0"});
  } else {
    interp_.call({"grid", rest, "-row", kRestRow, "-column", "0", "-sticky", "nsew"});
    interp_.call({"grid", "rowconfigure", column, kRestRow, "-weight", "1"});
  }
}

void Kit::show_on_first_map(const std::string& canvas, const std::string& item) {
  // Tk maps a canvas's embedded window as soon as it asks for a size, even
  // while the canvas itself is unmapped: everything inside would be drawn
  // once into windows nobody can see, then again when the toplevel appears.
  // The item stays hidden until the canvas is first on screen.
  const std::string show = callback(canvas, [this, canvas, item](const auto&) {
    interp_.try_call({"bind", canvas, "<Map>", ""});
    interp_.try_call({canvas, "itemconfigure", item, "-state", "normal"});
  });
  interp_.call({"bind", canvas, "<Map>", show});
}

int Kit::visible_width(const std::string& path) {
  // The scroll area around `path`: its visible width less the margins that
  // `path` keeps from the content's left edge, taken again on the right.
  const auto number = [&](const std::vector<std::string>& words) {
    return std::atoi(interp_.try_call(words).value_or("0").c_str());
  };
  // The margin is summed up the parents' offsets: a window not mapped yet
  // has no place on the screen, but has one in its parent once laid out.
  int margin = 0;
  for (std::string w = path; !w.empty() && w != ".";
       w = interp_.try_call({"winfo", "parent", w}).value_or("")) {
    const auto it = visible_widths_.find(w);
    if (it != visible_widths_.end()) return it->second - 2 * margin;
    if (!w.ends_with(".holder")) margin += number({"winfo", "x", w});
  }
  return 0;  // not in a scroll area, or not laid out yet
}

void Kit::flow(const std::string& path, std::vector<FlowItem> items, const FlowOptions& options) {
  const Surface on = options.on;
  const int line_gap = options.line_gap;
  const bool uniform = options.uniform;
  auto f = std::make_unique<Flow>();
  f->path = path;
  f->items = std::move(items);
  f->on = on;
  f->line_gap = line_gap;
  f->uniform = uniform;
  Flow* flow = f.get();
  flows_[path] = std::move(f);
  // An item that grows or shrinks (a renamed button) may change the lines.
  const std::string later = callback(path, [this, flow](const auto&) {
    if (!flow->pending.pending()) flow->pending = interp_.after(0, [this, flow] { reflow(*flow); });
  });
  for (const FlowItem& item : flow->items)
    interp_.call({"bind", item.widget, "<Configure>", "+" + later});
  reflow(*flow);
}

bool Kit::reflow_under(const std::string& area) {
  bool changed = false;
  for (auto& [path, flow] : flows_)
    if (path.starts_with(area + ".")) changed = reflow(*flow) || changed;
  return changed;
}

bool Kit::reflow(Flow& f) {
  const auto number = [&](const std::vector<std::string>& words) {
    return std::atoi(interp_.try_call(words).value_or("0").c_str());
  };
  // Before the area has a width, everything on one line.
  const int room = visible_width(f.path);
  if (f.uniform) return reflow_uniform(f, room);
  const auto gap = [this](const FlowItem& item) { return item.gap > 0 ? px(item.gap) : 0; };
  std::vector<std::size_t> lines;
  int x = 0;
  for (const FlowItem& item : f.items) {
    const int w = number({"winfo", "reqwidth", item.widget});
    if (lines.empty() || (room > 0 && x + gap(item) + w > room)) {
      lines.push_back(1);
      x = w;
    } else {
      ++lines.back();
      x += gap(item) + w;
    }
  }
  if (lines == f.lines) return false;
  f.lines = lines;
  for (const FlowItem& item : f.items)
    interp_.try_call({"pack", "forget", item.widget});
  for (int i = 0; i < f.lines_made; ++i)
    interp_.try_call({"pack", "forget", f.path + ".line" + num(i)});
  std::size_t next = 0;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const std::string line = f.path + ".line" + num(static_cast<int>(l));
    if (static_cast<int>(l) >= f.lines_made) {
      frame(line, f.on);
      ++f.lines_made;
    }
    interp_.call({"pack", line, "-side", "top", "-anchor", "w", "-pady",
                  interp_.list_text({l == 0 ? "0" : num(px(f.line_gap)), "0"})});
    for (std::size_t i = 0; i < lines[l]; ++i, ++next) {
      const FlowItem& item = f.items[next];
      interp_.call({"pack", item.widget, "-in", line, "-side", "left", "-padx",
                    interp_.list_text({num(i == 0 ? 0 : gap(item)), "0"})});
      // Line frames are made after the items: keep the items on top.
      interp_.call({"raise", item.widget, line});
    }
  }
  return true;
}

bool Kit::reflow_uniform(Flow& f, int room) {
  if (f.items.empty()) return false;
  int widest = 0;
  for (const FlowItem& item : f.items)
    widest = std::max(
        widest,
        std::atoi(interp_.try_call({"winfo", "reqwidth", item.widget}).value_or("0").c_str()));
  const int gap = f.items.front().gap > 0 ? px(f.items.front().gap) : 0;
  const std::size_t n = f.items.size();
  std::size_t columns = n;
  if (room > 0)
    columns = std::clamp<std::size_t>(static_cast<std::size_t>(room / (widest + gap)), 1, n);
  std::vector<std::size_t> lines;
  for (std::size_t left = n; left > 0; left -= std::min(left, columns))
    lines.push_back(std::min(left, columns));
  if (lines == f.lines) return false;
  f.lines = lines;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t row = i / columns;
    interp_.call({"grid", f.items[i].widget, "-row", num(static_cast<int>(row)), "-column",
                  num(static_cast<int>(i % columns)), "-sticky", "ew", "-padx",
                  interp_.list_text({"0", num(gap)}), "-pady",
                  interp_.list_text({num(row == 0 ? 0 : px(f.line_gap)), "0"})});
  }
  for (std::size_t c = 0; c < n; ++c)
    interp_.call({"grid", "columnconfigure", f.path, num(static_cast<int>(c)), "-weight",
                  c < columns ? "1" : "0", "-uniform", c < columns ? "cells" : ""});
  return true;
}

}  // namespace kit
