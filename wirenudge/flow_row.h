// A row of controls that breaks into lines when its frame is too narrow for
// it, by the rules of row_lines: whole groups first, units never split. It
// lays the row out again whenever the frame's width or a control's size
// changes (a longer port name, a larger font), so the row fits at any window
// size and display scaling rather than running under the frame's border.
// Window thread only.
#pragma once

#include <string>
#include <vector>

#include "support/tk/tk.h"

namespace wirenudge {

// One widget of a unit, with the gaps beside it in pixels.
struct RowPiece {
  std::string widget;
  int before = 0;
  int after = 0;
};
// Widgets that always stay side by side (a label and its entry).
using RowUnit = std::vector<RowPiece>;
using RowGroup = std::vector<RowUnit>;

// A label under the row's lines (what its buttons mean), wrapped at the
// row's width so that it never runs past the frame either.
struct RowNote {
  std::string label;
  int gap = 0;  // above it, in pixels
};

class FlowRow {
 public:
  // Lays out `groups` in `frame`, which the caller creates and places so
  // that it gets the width there is (sticky across a stretching column),
  // not the width it asks for. The widgets are children of the frame's
  // parent or of the frame, and are packed into line frames made inside it,
  // `line_gap` pixels apart; `note`, when given, goes under them.
  FlowRow(tk::Interp& interp, std::string frame, std::vector<RowGroup> groups, int line_gap,
          RowNote note = {});
  ~FlowRow();
  FlowRow(const FlowRow&) = delete;
  FlowRow& operator=(const FlowRow&) = delete;

  // Units on each line as laid out now.
  const std::vector<std::size_t>& lines() const { return lines_; }

 private:
  void reflow();

  tk::Interp& interp_;
  std::string frame_;
  std::vector<RowGroup> groups_;
  int line_gap_;
  RowNote note_;
  int note_wrap_ = 0;
  std::vector<std::size_t> lines_;
  int lines_made_ = 0;
  tk::Command later_;
  tk::Timer pending_;
};

}  // namespace wirenudge
