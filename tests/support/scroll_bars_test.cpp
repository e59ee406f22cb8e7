#include "support/kit/scroll_bars.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kit {
namespace {

struct Case {
  std::string name;
  ScrollBarsIn in;
  ScrollBars want;
};

// Bars 12 px thick throughout, on a 200 x 100 area unless a case says else.
std::vector<Case> cases() {
  const auto in = [](Size content, Size area = {200, 100}) {
    return ScrollBarsIn{content, area, 12, 12};
  };
  return {
      {"fits", in({200, 100}), {false, false, {200, 100}}},
      {"smaller", in({50, 20}), {false, false, {200, 100}}},
      {"too tall", in({150, 101}), {true, false, {188, 100}}},
      {"too wide", in({201, 50}), {false, true, {200, 88}}},
      {"both", in({400, 400}), {true, true, {188, 88}}},
      // The vertical bar narrows the view below the content's width.
      {"tall, then too wide", in({190, 150}), {true, true, {188, 88}}},
      {"tall, exactly as wide as what is left", in({188, 150}), {true, false, {188, 100}}},
      // The horizontal bar lowers the view below the content's height.
      {"wide, then too tall", in({300, 95}), {true, true, {188, 88}}},
      {"wide, exactly as tall as what is left", in({300, 88}), {false, true, {200, 88}}},
      // Before the area is laid out Tk reports it as 1 x 1 or even 0 x 0;
      // the view never collapses to nothing.
      {"area not laid out", in({300, 300}, {1, 1}), {true, true, {1, 1}}},
      {"area of nothing", in({0, 0}, {0, 0}), {false, false, {1, 1}}},
      {"bars larger than the area", in({50, 50}, {10, 10}), {true, true, {1, 1}}},
  };
}

TEST(ScrollBarsTest, DecidesEachCase) {
  for (const Case& c : cases()) {
    const ScrollBars got = scroll_bars(c.in);
    EXPECT_EQ(got.vertical, c.want.vertical) << c.name;
    EXPECT_EQ(got.horizontal, c.want.horizontal) << c.name;
    EXPECT_EQ(got.view, c.want.view) << c.name;
  }
}

// Thick bars on one axis only: each bar takes its own thickness, not the other's.
TEST(ScrollBarsTest, EachBarTakesItsOwnThickness) {
  const ScrollBars got = scroll_bars({{400, 400}, {200, 100}, 30, 5});
  EXPECT_EQ(got.view, (Size{170, 95}));
}

}  // namespace
}  // namespace kit
