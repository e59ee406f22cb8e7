// A row of widgets laid out like the words of a line of text, as many side
// by side as the room holds and the rest on lines below. Made by the kit,
// which frees it with its widget; UI thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "support/kit/kit.h"

namespace kit {

class Flow {
 public:
  // Lays out `items`, children of the frame `path`, at once and again
  // whenever an item's size changes. `room` gives the width to fill, 0 while
  // there is none yet (everything then stays on one line).
  Flow(Kit& kit, const std::string& path, std::vector<FlowItem> items, const FlowOptions& options,
       std::function<int()> room);
  Flow(const Flow&) = delete;
  Flow& operator=(const Flow&) = delete;

  // Drops what waits for the event loop: the widget is gone.
  void stop();

  const std::string& path() const { return path_; }
  // Lays the items out for the room there is now; says whether the lines changed.
  bool reflow();

 private:
  bool reflow_uniform(int room);
  int reqwidth(const std::string& widget);
  int gap(const FlowItem& item) const;

  Kit& kit_;
  tk::Interp& interp_;
  std::string path_;
  std::vector<FlowItem> items_;
  Surface on_;
  int line_gap_;
  bool uniform_;
  std::function<int()> room_;
  std::vector<std::size_t> lines_;  // the number of items on each line, as laid out
  int lines_made_ = 0;              // line frames created so far
  tk::Command later_;
  tk::Timer pending_;
};

}  // namespace kit
