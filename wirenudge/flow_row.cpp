#include "wirenudge/flow_row.h"

#include <cstdlib>

#include "wirenudge/row_lines.h"

namespace wirenudge {

namespace {

int number(tk::Interp& interp, const std::vector<std::string>& words) {
  return std::atoi(interp.try_call(words).value_or("0").c_str());
}

}  // namespace

FlowRow::FlowRow(tk::Interp& interp, std::string frame, std::vector<RowGroup> groups, int line_gap,
                 RowNote note)
    : interp_(interp),
      frame_(std::move(frame)),
      groups_(std::move(groups)),
      line_gap_(line_gap),
      note_(std::move(note)) {
  // Once per burst of changes, from the event loop: a new width and the
  // controls' new sizes come as several events.
  later_ = interp_.command([this](const auto&) {
    if (!pending_.pending()) pending_ = interp_.after(0, [this] { reflow(); });
  });
  interp_.call({"bind", frame_, "<Configure>", later_.name()});
  for (const RowGroup& group : groups_)
    for (const RowUnit& unit : group)
      for (const RowPiece& piece : unit)
        interp_.call({"bind", piece.widget, "<Configure>", later_.name()});
  reflow();
}

FlowRow::~FlowRow() {
  // The bindings name a command that goes with this object.
  interp_.try_call({"bind", frame_, "<Configure>", ""});
  for (const RowGroup& group : groups_)
    for (const RowUnit& unit : group)
      for (const RowPiece& piece : unit)
        interp_.try_call({"bind", piece.widget, "<Configure>", ""});
}

void FlowRow::reflow() {
  // Before the frame has been given a width (1 x 1 until it is laid out),
  // one line: what the row asks for when there is room.
  const int width = number(interp_, {"winfo", "width", frame_});
  const int room = width > 1 ? width : 0;
  if (!note_.label.empty() && room != note_wrap_) {
    interp_.call({note_.label, "configure", "-wraplength", std::to_string(room)});
    note_wrap_ = room;
  }
  std::vector<std::vector<int>> widths;
  for (const RowGroup& group : groups_) {
    std::vector<int>& units = widths.emplace_back();
    for (const RowUnit& unit : group) {
      int w = 0;
      for (const RowPiece& piece : unit)
        w += piece.before + number(interp_, {"winfo", "reqwidth", piece.widget}) + piece.after;
      units.push_back(w);
    }
  }
  const std::vector<std::size_t> lines = row_lines(widths, room);
  if (lines == lines_) return;
  lines_ = lines;
  std::vector<const RowUnit*> units;
  for (const RowGroup& group : groups_)
    for (const RowUnit& unit : group)
      units.push_back(&unit);
  for (const RowUnit* unit : units)
    for (const RowPiece& piece : *unit)
      interp_.call({"pack", "forget", piece.widget});
  for (int i = 0; i < lines_made_; ++i)
    interp_.call({"pack", "forget", frame_ + ".line" + std::to_string(i)});
  if (!note_.label.empty()) interp_.call({"pack", "forget", note_.label});
  std::size_t next = 0;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const std::string line = frame_ + ".line" + std::to_string(l);
    if (static_cast<int>(l) >= lines_made_) {
      interp_.call({"ttk::frame", line});
      ++lines_made_;
    }
    interp_.call({"pack", line, "-side", "top", "-anchor", "w", "-pady",
                  interp_.list_text({l == 0 ? "0" : std::to_string(line_gap_), "0"})});
    for (std::size_t i = 0; i < lines[l]; ++i, ++next) {
      for (const RowPiece& piece : *units[next]) {
        interp_.call(
            {"pack", piece.widget, "-in", line, "-side", "left", "-padx",
             interp_.list_text({std::to_string(piece.before), std::to_string(piece.after)})});
        // Line frames are made after the controls, which would lie under them.
        interp_.call({"raise", piece.widget});
      }
    }
  }
  if (!note_.label.empty()) {
    interp_.call({"pack", note_.label, "-in", frame_, "-side", "top", "-anchor", "w", "-pady",
                  interp_.list_text({std::to_string(note_.gap), "0"})});
    interp_.call({"raise", note_.label});
  }
}

}  // namespace wirenudge
