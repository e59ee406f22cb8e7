#include "support/kit/flow.h"

#include <algorithm>
#include <cstdlib>

#include "support/kit/kit_detail.h"

namespace kit {

using namespace detail;

Flow::Flow(Kit& kit, const std::string& path, std::vector<FlowItem> items,
           const FlowOptions& options, std::function<int()> room)
    : kit_(kit),
      interp_(kit.interp()),
      path_(path),
      items_(std::move(items)),
      on_(options.on),
      line_gap_(options.line_gap),
      uniform_(options.uniform),
      room_(std::move(room)) {
  // An item that grows or shrinks (a renamed button) may change the lines.
  later_ = interp_.command([this](const auto&) {
    if (!pending_.pending()) pending_ = interp_.after(0, [this] { reflow(); });
  });
  for (const FlowItem& item : items_)
    interp_.call({"bind", item.widget, "<Configure>", "+" + later_.name()});
  reflow();
}

void Flow::stop() {
  pending_.cancel();
}

int Flow::reqwidth(const std::string& widget) {
  return std::atoi(interp_.try_call({"winfo", "reqwidth", widget}).value_or("0").c_str());
}

int Flow::gap(const FlowItem& item) const {
  return item.gap > 0 ? kit_.px(item.gap) : 0;
}

bool Flow::reflow() {
  // Before the area has a width, everything on one line.
  const int room = room_();
  if (uniform_) return reflow_uniform(room);
  std::vector<std::size_t> lines;
  int x = 0;
  for (const FlowItem& item : items_) {
    const int w = reqwidth(item.widget);
    if (lines.empty() || (room > 0 && x + gap(item) + w > room)) {
      lines.push_back(1);
      x = w;
    } else {
      ++lines.back();
      x += gap(item) + w;
    }
  }
  if (lines == lines_) return false;
  lines_ = lines;
  for (const FlowItem& item : items_)
    interp_.try_call({"pack", "forget", item.widget});
  for (int i = 0; i < lines_made_; ++i)
    interp_.try_call({"pack", "forget", path_ + ".line" + num(i)});
  std::size_t next = 0;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const std::string line = path_ + ".line" + num(static_cast<int>(l));
    if (static_cast<int>(l) >= lines_made_) {
      kit_.frame(line, on_);
      ++lines_made_;
    }
    interp_.call({"pack", line, "-side", "top", "-anchor", "w", "-pady",
                  interp_.list_text({l == 0 ? "0" : num(kit_.px(line_gap_)), "0"})});
    for (std::size_t i = 0; i < lines[l]; ++i, ++next) {
      const FlowItem& item = items_[next];
      interp_.call({"pack", item.widget, "-in", line, "-side", "left", "-padx",
                    interp_.list_text({num(i == 0 ? 0 : gap(item)), "0"})});
      // Line frames are made after the items: keep the items on top.
      interp_.call({"raise", item.widget, line});
    }
  }
  return true;
}

bool Flow::reflow_uniform(int room) {
  // Cells of the widest item's width, as many a line as fit.
  if (items_.empty()) return false;
  int widest = 0;
  for (const FlowItem& item : items_)
    widest = std::max(widest, reqwidth(item.widget));
  const int cell_gap = gap(items_.front());
  const std::size_t n = items_.size();
  std::size_t columns = n;
  if (room > 0)
    columns = std::clamp<std::size_t>(static_cast<std::size_t>(room / (widest + cell_gap)), 1, n);
  std::vector<std::size_t> lines;
  for (std::size_t left = n; left > 0; left -= std::min(left, columns))
    lines.push_back(std::min(left, columns));
  if (lines == lines_) return false;
  lines_ = lines;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t row = i / columns;
    interp_.call({"grid", items_[i].widget, "-row", num(static_cast<int>(row)), "-column",
                  num(static_cast<int>(i % columns)), "-sticky", "ew", "-padx",
                  interp_.list_text({"0", num(cell_gap)}), "-pady",
                  interp_.list_text({num(row == 0 ? 0 : kit_.px(line_gap_)), "0"})});
  }
  for (std::size_t c = 0; c < n; ++c)
    interp_.call({"grid", "columnconfigure", path_, num(static_cast<int>(c)), "-weight",
                  c < columns ? "1" : "0", "-uniform", c < columns ? "cells" : ""});
  return true;
}

}  // namespace kit
