// Cards stacked in a column, each as wide as the column, with gaps between
// them and a filler under the last one, which together cover the column.
// Made by the kit, which frees it with its column; UI thread only.
#pragma once

#include <string>

#include "support/kit/kit.h"

namespace kit {

class Stack {
 public:
  // `on` is the column's own surface, which its gaps and filler show; the
  // column itself then paints nothing.
  Stack(Kit& kit, const std::string& column, Surface on);
  Stack(const Stack&) = delete;
  Stack& operator=(const Stack&) = delete;

  // Adds `widget` under the items so far, `gap` units below the one before
  // it; a `weight` above 0 gives it that share of the spare height.
  void add(const std::string& widget, int weight, int gap);

 private:
  Kit& kit_;
  tk::Interp& interp_;
  std::string column_;
  std::string rest_;  // the filler under the last item
  Surface on_;
  int items_ = 0;
  bool weighted_ = false;  // an item takes the spare height
};

}  // namespace kit
