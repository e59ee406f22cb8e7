#include "support/kit/stack.h"

#include "support/kit/kit_detail.h"

namespace kit {

using namespace detail;

namespace {

// The filler's row: under any stack of cards (each card and gap a row).
constexpr const char* kRestRow = "1000";

}  // namespace

Stack::Stack(Kit& kit, const std::string& column, Surface on)
    : kit_(kit), interp_(kit.interp()), column_(column), rest_(column + ".rest"), on_(on) {
  interp_.call({column_, "configure", "-background", ""});
  kit_.frame(rest_, on_);
  interp_.call({"grid", "columnconfigure", column_, "0", "-weight", "1"});
}

void Stack::add(const std::string& widget, int weight, int gap) {
  const int row = 2 * items_;
  if (items_ > 0) {
    // The gap is a frame of its own rather than the item's padding, which
    // would show the column.
    const std::string filler = column_ + ".gap" + num(items_);
    kit_.frame(filler, on_);
    interp_.call({filler, "configure", "-height", num(kit_.px(gap))});
    interp_.call({"grid", filler, "-row", num(row - 1), "-column", "0", "-sticky", "nsew"});
  }
  interp_.call({"grid", widget, "-row", num(row), "-column", "0", "-sticky", "nsew"});
  interp_.call({"grid", "rowconfigure", column_, num(row), "-weight", num(weight)});
  ++items_;
  weighted_ = weighted_ || weight > 0;
  // Under the last item while none takes the spare height; out of the
  // grid otherwise, where even its one pixel row would shift the items.
  if (weighted_) {
    interp_.call({"grid", "forget", rest_});
    interp_.call({"grid", "rowconfigure", column_, kRestRow, "-weight", "0"});
  } else {
    interp_.call({"grid", rest_, "-row", kRestRow, "-column", "0", "-sticky", "nsew"});
    interp_.call({"grid", "rowconfigure", column_, kRestRow, "-weight", "1"});
  }
}

}  // namespace kit
