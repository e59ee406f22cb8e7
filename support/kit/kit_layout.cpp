// Layouts that follow the window: scrollable frames, scroll areas that fill
// while their content fits, and rows that flow onto more lines.
#include "support/kit/kit.h"

#include <cstdlib>

#include "support/kit/flow.h"
#include "support/kit/kit_detail.h"
#include "support/kit/scroll_area.h"
#include "support/kit/stack.h"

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
  // The wheel scrolls the list under the pointer (the kit's wheel handler).
  interp_.call({"bind", canvas, kWheelEvent,
                percent_escaped(interp_.list_text({canvas, "yview", "scroll"})) + " %d units"});
  self_filling_.insert(canvas);
  leave_fills_to_tk();
  on_recolour(canvas, [this, canvas, on](Appearance a) {
    interp_.try_call({canvas, "configure", "-background", surface_colour(a, on)});
  });
  return s;
}

ScrollFrame Kit::scroll_area(const std::string& path, Surface on) {
  auto area = std::make_unique<ScrollArea>(*this, path, on, [this, path] {
    bool changed = false;
    for (auto& [flow_path, flow] : flows_)
      if (flow_path.starts_with(path + ".")) changed = flow->reflow() || changed;
    return changed;
  });
  ScrollFrame s{path, area->inner()};
  watch_destroy(path);
  scroll_areas_[path] = std::move(area);
  return s;
}

void Kit::stack(const std::string& column, const std::string& widget, int weight, int gap) {
  auto it = stacks_.find(column);
  if (it == stacks_.end()) {
    // The column's own colour is shown by the stack's gaps from now on.
    const auto frame_it = plain_frames_.find(column);
    const Surface on = frame_it == plain_frames_.end() ? Surface::kWindow : frame_it->second;
    if (frame_it != plain_frames_.end()) plain_frames_.erase(frame_it);
    watch_destroy(column);
    it = stacks_.emplace(column, std::make_unique<Stack>(*this, column, on)).first;
  }
  it->second->add(widget, weight, gap);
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
    const auto it = scroll_areas_.find(w);
    if (it != scroll_areas_.end() && it->second->visible_width())
      return *it->second->visible_width() - 2 * margin;
    if (!w.ends_with(".holder")) margin += number({"winfo", "x", w});
  }
  return 0;  // not in a scroll area, or not laid out yet
}

void Kit::flow(const std::string& path, std::vector<FlowItem> items, const FlowOptions& options) {
  watch_destroy(path);
  auto f = std::make_unique<Flow>(*this, path, std::move(items), options,
                                  [this, path] { return visible_width(path); });
  // One made again for the same frame: the old one's items may still call it.
  if (auto it = flows_.find(path); it != flows_.end()) bury(std::move(it->second));
  flows_[path] = std::move(f);
}

}  // namespace kit
