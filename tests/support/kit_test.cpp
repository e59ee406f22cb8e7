// The widget kit on real Tk widgets under a private Xvfb server: every kind
// of widget it makes, driven as a user would, and its shapes' pixels.
#include "support/kit/kit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/kit/palette.h"
#include "support/text/text.h"
#include "tests/support/tk_suite.h"
#include "tests/support/x11_props.h"

namespace {

using kit::Surface;

TEST(KitRaster, RoundedRectangleBlendsOntoWhatItSitsOn) {
  const kit::Rgb fill{255, 255, 255}, border{0, 0, 255}, outside{255, 0, 0};
  const kit::Pixels p = kit::rounded_rect(40, 20, {8, 8, 8, 8}, 1, fill, border, outside);
  ASSERT_EQ(p.rgb.size(), 40U * 20U * 3U);
  EXPECT_EQ(p.at(0, 0), outside);    // outside the rounded corner
  EXPECT_EQ(p.at(20, 10), fill);     // the middle
  EXPECT_EQ(p.at(20, 0), border);    // the straight top edge
  EXPECT_EQ(p.at(39, 19), outside);  // the other corner
  const kit::Rgb aa = p.at(2, 2);    // on the curve: a blend, not a step
  EXPECT_TRUE(aa != fill && aa != outside && aa != border);

  // The widened image keeps its corners and repeats its middle.
  const kit::Pixels w = kit::widen_middle(p, 64, 0);
  ASSERT_EQ(w.width, 104);
  for (int y = 0; y < 20; ++y) {
    EXPECT_EQ(w.at(0, y), p.at(0, y));
    EXPECT_EQ(w.at(103, y), p.at(39, y));
    EXPECT_EQ(w.at(60, y), p.at(20, y));
  }
  // Sizes below one pixel and absurd radii never fail.
  EXPECT_TRUE(kit::rounded_rect(0, 5, {1, 1, 1, 1}, 1, fill, border, outside).rgb.empty());
  EXPECT_EQ(kit::rounded_rect(3, 3, {99, 99, 99, 99}, 9, fill, border, outside).rgb.size(), 27U);
}

class KitTest : public test_support::TkSuite<KitTest> {
 public:
  static constexpr const char* kScreen = "1024x768x24";

 protected:
  // Tk keeps its scaling per display, for the life of the process: every
  // test sets its own (96 dpi unless given).
  void make_kit(double tk_scaling = 96.0 / 72.0) {
    interp_->call({"tk", "scaling", std::to_string(tk_scaling)});
    kit_ = std::make_unique<kit::Kit>(*interp_, std::make_unique<kit::ManualAppearance>());
    kit_->set_mode(kit::AppearanceMode::kLight);
    kit_->frame(".f", Surface::kWindow);
    interp_->call({"pack", ".f", "-fill", "both", "-expand", "1"});
    interp_->call({"wm", "geometry", ".", "600x400"});
  }
  void until_mapped(const std::string& w) {
    ASSERT_TRUE(test_support::serve_until(*interp_, [&] {
      return interp_->try_call({"winfo", "viewable", w}).value_or("0") == "1";
    }));
    interp_->update();
  }
  void TearDown() override {
    kit_.reset();
    TkSuite::TearDown();
  }
  std::string call(const std::vector<std::string>& w) { return interp_->call(w); }
  // A row in `parent` of `n` 100 px buttons (.b0, .b1, ...) flowing onto
  // more lines, 10 px apart, the row `margin` px in from each side.
  std::string flow_of_buttons(const std::string& parent, int n, const std::string& margin) {
    const std::string row = parent + ".row";
    kit_->frame(row, Surface::kWindow);
    call({"pack", row, "-fill", "x", "-padx", margin});
    std::vector<kit::FlowItem> items;
    for (int i = 0; i < n; ++i) {
      const std::string b = row + ".b" + std::to_string(i);
      kit_->button(b, "button", Surface::kWindow, {.width = 100}, nullptr);
      items.push_back({b, 10});
    }
    kit_->flow(row, items, {.on = Surface::kWindow, .line_gap = 6});
    return row;
  }

  // A card is drawn as a fill under edge strips that Tk tiles along long
  // edges: whatever its size, scale and appearance, the screen must show
  // exactly the rounded rectangle the card's shape stretches to. So must a
  // text box's frame, where the text leaves it visible.
  struct PanelCase {
    kit::AppearanceMode mode;
    int w, h;
  };
  void expect_panels_drawn_whole(double scale, const std::vector<PanelCase>& cases) {
    make_kit(scale * 96.0 / 72.0);
    call({"wm", "geometry", ".", "1020x760+0+0"});
    kit_->card(".f.card");
    const kit::TextBox box = kit_->text_box(".f.box", {.height = 60, .on = Surface::kWindow});
    for (const PanelCase& c : cases) {
      SCOPED_TRACE(testing::Message() << scale << "x, " << c.w << "x" << c.h);
      kit_->set_mode(c.mode);
      call({"place", ".f.card", "-x", "10", "-y", "10", "-width", std::to_string(c.w), "-height",
            std::to_string(c.h)});
      call({"place", box.frame, "-x", "10", "-y", std::to_string(c.h + 20), "-width", "400"});
      until_mapped(box.frame);
      const kit::Palette& p = kit::palette(
          c.mode == kit::AppearanceMode::kDark ? kit::Appearance::kDark : kit::Appearance::kLight);
      expect_shape(".f.card", static_cast<int>(10 * scale), scale, p.card, p.card_border, p.window,
                   0);
      // The text and its bar cover the box's middle; its padding (at least
      // 3 units) shows the box itself.
      expect_shape(box.frame, static_cast<int>(6 * scale), scale, p.field, p.field_border, p.window,
                   static_cast<int>(3 * scale));
    }
  }
  kit::Rgb colour(const std::string& name) {
    const auto parts = interp_->list_items(call({"winfo", "rgb", ".", name}));
    return kit::Rgb{static_cast<std::uint8_t>(std::stoi(parts[0]) / 257),
                    static_cast<std::uint8_t>(std::stoi(parts[1]) / 257),
                    static_cast<std::uint8_t>(std::stoi(parts[2]) / 257)};
  }
  // Compares the ring `ring` pixels deep inside the widget's edge (all of it
  // when 0) with the shape of radius r and border `line` stretched to the
  // widget's size.
  void expect_shape(const std::string& w, int r, double line, const std::string& fill,
                    const std::string& border, const std::string& outside, int ring) {
    const int width = std::stoi(call({"winfo", "width", w}));
    const int height = std::stoi(call({"winfo", "height", w}));
    const int side = 2 * r + 3;
    const kit::Pixels want =
        kit::widen_middle(kit::rounded_rect(side, side, {1.0 * r, 1.0 * r, 1.0 * r, 1.0 * r}, line,
                                            colour(fill), colour(border), colour(outside)),
                          width - side, height - side);
    const std::vector<unsigned long> got =
        test_support::screen_block(display_, std::stoi(call({"winfo", "rootx", w})),
                                   std::stoi(call({"winfo", "rooty", w})), width, height);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    int wrong = 0;
    std::string first;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (ring > 0 && x >= ring && y >= ring && x < width - ring && y < height - ring) continue;
        const kit::Rgb e = want.at(x, y);
        const unsigned long expected = (e.r << 16U) | (e.g << 8U) | e.b;
        if (got[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)] == expected)
          continue;
        if (wrong++ == 0) first = std::to_string(x) + ", " + std::to_string(y);
      }
    }
    EXPECT_EQ(wrong, 0) << w << " " << width << "x" << height << ": first wrong pixel at " << first;
  }

  std::unique_ptr<kit::Kit> kit_;
};

TEST_F(KitTest, ButtonsSegmentsAndCombosCallBack) {
  make_kit();
  int pressed = 0;
  std::vector<std::string> chosen;
  int selected = 0;
  kit_->button(".f.b", "[exec ls] $x", Surface::kWindow, {.width = 92}, [&] { ++pressed; });
  kit_->segmented(".f.s", {.values = {"A", "B {c}"},
                           .initial = "A",
                           .on = Surface::kWindow,
                           .on_change = [&](const std::string& v) { chosen.push_back(v); }});
  kit_->combo(".f.c", {.values = {"one", "two [x]"},
                       .width = 180,
                       .on = Surface::kWindow,
                       .on_select = [&] { ++selected; }});
  for (const char* w : {".f.b", ".f.s", ".f.c"})
    call({"pack", w, "-anchor", "w"});
  until_mapped(".f.c");
  call({".f.b", "invoke"});
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(call({".f.b", "cget", "-text"}), "[exec ls] $x");
  call({".f.s.s1", "invoke"});
  EXPECT_THAT(chosen, testing::ElementsAre("B {c}"));
  EXPECT_EQ(kit_->segment(".f.s"), "B {c}");
  kit_->set_segment(".f.s", "none of them");  // no choice shown
  EXPECT_EQ(call({".f.s.s0", "instate", "selected"}), "0");
  EXPECT_EQ(call({".f.s.s1", "instate", "selected"}), "0");
  EXPECT_THAT(interp_->list_items(call({".f.c", "cget", "-values"})),
              testing::ElementsAre("one", "two [x]"));
  call({".f.c", "set", "two [x]"});
  call({"event", "generate", ".f.c", "<<ComboboxSelected>>"});
  EXPECT_EQ(selected, 1);
  // Widths are kit units: at least what was asked for.
  EXPECT_GE(std::stoi(call({"winfo", "width", ".f.b"})), kit_->px(92));
  EXPECT_GE(std::stoi(call({"winfo", "width", ".f.c"})), kit_->px(180));
}

TEST_F(KitTest, EntryPlaceholderShowsOnlyWhileEmptyAndUnfocused) {
  make_kit();
  kit_->entry(".f.e", {.placeholder = "输入名称…", .width = 120, .on = Surface::kWindow});
  kit_->entry(".f.other", {.width = 120, .on = Surface::kWindow});
  call({"pack", ".f.e", ".f.other"});
  until_mapped(".f.e");
  const auto shown = [&] { return call({"winfo", "manager", ".f.e.placeholder"}) == "place"; };
  EXPECT_TRUE(shown());
  EXPECT_EQ(call({".f.e.placeholder", "cget", "-text"}), "输入名称…");
  call({"focus", "-force", ".f.e"});
  call({"event", "generate", ".f.e", "<FocusIn>"});
  EXPECT_FALSE(shown());
  call({".f.e", "insert", "0", "abc"});
  call({"focus", "-force", ".f.other"});
  call({"event", "generate", ".f.e", "<FocusOut>"});
  EXPECT_FALSE(shown());  // text in it
  call({".f.e", "delete", "0", "end"});
  call({"event", "generate", ".f.e", "<<KitRefresh>>"});
  EXPECT_TRUE(shown());
}

TEST_F(KitTest, SliderSnapsToItsSteps) {
  make_kit();
  std::vector<double> values;
  kit_->slider(
      ".f.s",
      {.from = 0, .to = 100, .steps = 4, .on = Surface::kWindow, .on_change = [&](double v) {
         values.push_back(v);
       }});
  call({"pack", ".f.s", "-fill", "x"});
  until_mapped(".f.s");
  call({".f.s", "set", "37"});
  call({".f.s", "set", "80"});
  EXPECT_THAT(values, testing::ElementsAre(25.0, 75.0));
  EXPECT_EQ(std::stod(call({".f.s", "get"})), 75.0);
}

TEST_F(KitTest, ChipsChangeColourPerAppearance) {
  make_kit();
  kit_->chip(".f.chip", "PD3.0", Surface::kWindow,
             {.fill = kit::Colour{"gray78", "gray34"}, .text = kit::Colour{"#333333", "#E8E8E8"}});
  call({"pack", ".f.chip"});
  until_mapped(".f.chip");
  const std::string idle = call({".f.chip", "cget", "-style"});
  EXPECT_EQ(call({"ttk::style", "lookup", idle, "-foreground"}), "#333333");
  kit_->set_mode(kit::AppearanceMode::kDark);
  EXPECT_EQ(call({"ttk::style", "lookup", idle, "-foreground"}), "#E8E8E8");
  kit_->set_chip_colours(".f.chip", "#2FA574", "white");
  EXPECT_NE(call({".f.chip", "cget", "-style"}), idle);
  EXPECT_EQ(call({"ttk::style", "lookup", call({".f.chip", "cget", "-style"}), "-foreground"}),
            "white");
}

TEST_F(KitTest, CardsAndTextBoxesShowTheirRoundedShapeAtAnySize) {
  expect_panels_drawn_whole(
      1, {{kit::AppearanceMode::kLight, 300, 160}, {kit::AppearanceMode::kDark, 900, 620}});
}

TEST_F(KitTest, CardsAndTextBoxesShowTheirRoundedShapeAtTwiceTheScale) {
  expect_panels_drawn_whole(
      2, {{kit::AppearanceMode::kLight, 700, 300}, {kit::AppearanceMode::kDark, 990, 200}});
}

TEST_F(KitTest, HexColoursAreReadAsTkReadsThem) {
  make_kit();
  const auto as_rgb = [](const std::array<std::uint8_t, 3>& c) {
    return kit::Rgb{c[0], c[1], c[2]};
  };
  for (const kit::Appearance a : {kit::Appearance::kLight, kit::Appearance::kDark}) {
    const kit::Palette& p = kit::palette(a);
    for (const std::string& c : {p.window, p.card, p.card_border, p.text, p.muted, p.accent,
                                 p.field, p.field_border, p.hover, p.button, p.dropdown_text})
      if (const auto hex = support::hex_colour(c)) {
        EXPECT_EQ(as_rgb(*hex), colour(c)) << c;
      }
  }
  for (const char* c : {"#000000", "#FFFFFF", "#7f8081", "#0aF0a5"})
    EXPECT_EQ(as_rgb(support::hex_colour(c).value()), colour(c)) << c;
}

TEST_F(KitTest, LayoutFramesShowTheirSurfaceInEachAppearance) {
  make_kit();
  kit_->frame(".f.card_surface", Surface::kCard);
  const auto background = [&](const std::string& w) {
    return call({"winfo", "rgb", w, call({w, "cget", "-background"})});
  };
  const auto rgb_of = [&](const std::string& colour) {
    return call({"winfo", "rgb", ".", colour});
  };
  EXPECT_EQ(background(".f"), rgb_of(kit::palette(kit::Appearance::kLight).window));
  EXPECT_EQ(background(".f.card_surface"), rgb_of(kit::palette(kit::Appearance::kLight).card));
  kit_->set_mode(kit::AppearanceMode::kDark);
  EXPECT_EQ(background(".f"), rgb_of(kit::palette(kit::Appearance::kDark).window));
  EXPECT_EQ(background(".f.card_surface"), rgb_of(kit::palette(kit::Appearance::kDark).card));
  // One destroyed meanwhile is left out of the next switch, without an error.
  call({"destroy", ".f.card_surface"});
  kit_->set_mode(kit::AppearanceMode::kLight);
  EXPECT_EQ(background(".f"), rgb_of(kit::palette(kit::Appearance::kLight).window));
}

TEST_F(KitTest, InputMethodsComeBackOnceTheMainWindowIsUp) {
  // Off while the first screen is drawn (an input context per window costs
  // two round trips), on again a moment after the window maps.
  if (interp_->try_call({"tk", "useinputmethods", "1"}).value_or("0") != "1")
    GTEST_SKIP() << "this display offers no input method";
  call({"wm", "withdraw", "."});
  interp_->update();
  make_kit();
  EXPECT_EQ(call({"tk", "useinputmethods"}), "0");
  call({"wm", "deiconify", "."});
  until_mapped(".f");
  EXPECT_TRUE(test_support::serve_until(
      *interp_,
      [&] {
        return call({"tk", "useinputmethods"}) == "1";
      },
      std::chrono::milliseconds(2000)));
}

TEST_F(KitTest, ScrollAreaContentAppearsOnceAtItsSettledSize) {
  // Content that wraps to the area's width is shown only when the area is
  // on screen and the wraps have settled: never drawn at its natural width
  // first, nor while the toplevel is still withdrawn.
  call({"wm", "withdraw", "."});
  interp_->update();
  make_kit();
  const kit::ScrollFrame area = kit_->scroll_area(".f.area", Surface::kWindow);
  call({"pack", area.frame, "-fill", "both", "-expand", "1"});
  const std::string row = flow_of_buttons(area.inner, 8, "0");
  call({"bind", area.inner, "<Map>", "+lappend ::inner_mapped_at [winfo width %W]"});
  test_support::serve_for(*interp_, std::chrono::milliseconds(150));
  EXPECT_EQ(call({"winfo", "ismapped", area.inner}), "0");
  call({"wm", "deiconify", "."});
  until_mapped(row + ".b7");
  test_support::serve_for(*interp_, std::chrono::milliseconds(150));
  interp_->update();
  // Mapped once, at the width it keeps; the eight buttons wrapped (600 px
  // holds five) and no horizontal bar was needed.
  EXPECT_EQ(call({"set", "::inner_mapped_at"}), call({"winfo", "width", area.inner}));
  EXPECT_EQ(call({"winfo", "width", area.inner}), call({"winfo", "width", area.frame}));
  EXPECT_GT(std::stoi(call({"winfo", "rooty", row + ".b7"})),
            std::stoi(call({"winfo", "rooty", row + ".b0"})));
  EXPECT_NE(call({"winfo", "manager", area.frame + ".hbar"}), "place");
}

TEST_F(KitTest, ScrollableFrameFollowsTheWheel) {
  make_kit();
  const kit::ScrollFrame s = kit_->scrollable(".f.s", 100, Surface::kWindow);
  call({"pack", s.frame, "-fill", "both", "-expand", "1"});
  for (int i = 0; i < 40; ++i) {
    const std::string row = s.inner + ".r" + std::to_string(i);
    kit_->label(row, "row " + std::to_string(i), Surface::kWindow);
    call({"pack", row, "-anchor", "w"});
  }
  until_mapped(s.inner + ".r0");
  const std::string canvas = s.frame + ".canvas";
  ASSERT_TRUE(test_support::serve_until(*interp_, [&] {
    return call({canvas, "cget", "-scrollregion"}) != "";
  }));
  const auto top = [&] { return std::stod(interp_->list_items(call({canvas, "yview"}))[0]); };
  EXPECT_EQ(top(), 0.0);
  // X11: button 5 on a row deep inside the frame scrolls the frame.
  call({"event", "generate", s.inner + ".r1", "<Button-5>"});
  EXPECT_GT(top(), 0.0);
  call({"event", "generate", s.inner + ".r1", "<Button-4>"});
  EXPECT_EQ(top(), 0.0);
  // Windows: the wheel goes to the window under the pointer.
  const int x = std::stoi(call({"winfo", "rootx", s.inner + ".r1"})) + 2;
  const int y = std::stoi(call({"winfo", "rooty", s.inner + ".r1"})) + 2;
  call({"event", "generate", ".", "<MouseWheel>", "-delta", "-120", "-rootx", std::to_string(x),
        "-rooty", std::to_string(y), "-x", "0", "-y", "0"});
  EXPECT_GT(top(), 0.0);
}

TEST_F(KitTest, SizesFollowTheDisplayScaling) {
  make_kit(2 * 96.0 / 72.0);  // a 192 dpi display
  EXPECT_NEAR(kit_->scale(), 2.0, 0.02);
  EXPECT_EQ(kit_->px(10), 20);
  kit_->button(".f.b", "x", Surface::kWindow, {.width = 92, .height = 24}, nullptr);
  call({"pack", ".f.b"});
  until_mapped(".f.b");
  EXPECT_GE(std::stoi(call({"winfo", "reqwidth", ".f.b"})), 184);
  EXPECT_GE(std::stoi(call({"winfo", "reqheight", ".f.b"})), 48);
  EXPECT_EQ(call({"font", "configure", "TkDefaultFont", "-size"}), "-26");
}

TEST_F(KitTest, ShapesAreDrawnAtTheDisplayScaleNotStretched) {
  make_kit(2 * 96.0 / 72.0);  // a 192 dpi display
  kit_->slider(".f.s", {.from = 0, .to = 10, .steps = 10, .on = Surface::kWindow});
  kit_->chip(".f.round", "a", Surface::kWindow, {.fill = "gray78", .text = "black"});
  kit_->chip(".f.square", "b", Surface::kWindow, {.fill = "gray78", .text = "black", .radius = 6});
  // The knob is 18 units across: 36 pixels here, drawn at that size.
  bool found = false;
  for (const std::string& image : interp_->list_items(call({"image", "names"}))) {
    if (!image.ends_with("_knob")) continue;
    found = true;
    EXPECT_EQ(call({"image", "width", image}), "36");
    EXPECT_EQ(call({"image", "height", image}), "36");
  }
  EXPECT_TRUE(found);
  // A chip's height is its corners' diameter plus a stretchable middle.
  const auto chip_image_height = [&](const std::string& chip) {
    const std::string style = call({chip, "cget", "-style"});
    return std::stoi(
        call({"image", "height",
              kit_->image_of(kit::Appearance::kLight, style.substr(0, style.find('.')))}));
  };
  EXPECT_EQ(chip_image_height(".f.round"), 2 * 20 + 3 + 16);
  EXPECT_EQ(chip_image_height(".f.square"), 2 * 12 + 3 + 16);
  // The chip keeps its corners when its colours change.
  kit_->set_chip_colours(".f.square", "#2FA574", "white");
  EXPECT_EQ(chip_image_height(".f.square"), 2 * 12 + 3 + 16);
}

TEST_F(KitTest, StackedCardsAndTheirGapsCoverTheColumnAfterAnyExposure) {
  make_kit();
  call({"wm", "geometry", ".", "600x400+0+0"});
  const kit::ScrollFrame area = kit_->scroll_area(".f.area", Surface::kWindow);
  call({"pack", area.frame, "-fill", "both", "-expand", "1"});
  const std::vector<std::string> cards = {area.inner + ".a", area.inner + ".b"};
  for (const std::string& c : cards) {
    kit_->frame(c, Surface::kCard);
    call({c, "configure", "-height", "100"});
    kit_->stack(area.inner, c, 0, 10);
  }
  until_mapped(cards[1]);
  test_support::serve_for(*interp_, std::chrono::milliseconds(100));
  interp_->update();
  const auto at = [&](const std::string& w, const char* what) {
    return std::stoi(call({"winfo", what, w}));
  };
  // Laid out as cards padded 10 apart would be, each as wide as the column.
  EXPECT_EQ(at(cards[1], "rooty"), at(cards[0], "rooty") + 100 + 10);
  EXPECT_EQ(at(cards[0], "width"), at(area.frame, "width"));
  // Covered by another window and uncovered: the gap and the spare height
  // under the cards show the window's colour again, the cards their own.
  call({"toplevel", ".cover", "-background", "red"});
  call({"wm", "overrideredirect", ".cover", "1"});
  call({"wm", "geometry", ".cover", "600x400+0+0"});
  until_mapped(".cover");
  call({"destroy", ".cover"});
  test_support::serve_for(*interp_, std::chrono::milliseconds(100));
  interp_->update();
  const kit::Palette& p = kit::palette(kit::Appearance::kLight);
  const auto rgb = [&](const std::string& name) {
    const kit::Rgb c = colour(name);
    return (static_cast<unsigned long>(c.r) << 16U) | (static_cast<unsigned long>(c.g) << 8U) | c.b;
  };
  const int x = at(area.frame, "rootx") + 50;
  const int top = at(cards[0], "rooty");
  EXPECT_EQ(test_support::screen_pixel(display_, x, top + 50), rgb(p.card));
  EXPECT_EQ(test_support::screen_pixel(display_, x, top + 105), rgb(p.window));  // the gap
  EXPECT_EQ(test_support::screen_pixel(display_, x, top + 160), rgb(p.card));
  EXPECT_EQ(test_support::screen_pixel(display_, x, top + 300), rgb(p.window));  // spare height
  // Stacked with a weight, a card takes the spare height instead.
  call({"destroy", area.frame});
  const kit::ScrollFrame weighted = kit_->scroll_area(".f.weighted", Surface::kWindow);
  call({"pack", weighted.frame, "-fill", "both", "-expand", "1"});
  for (const auto& [name, weight] : {std::pair{".a", 0}, {".grows", 1}, {".c", 0}}) {
    kit_->frame(weighted.inner + name, Surface::kCard);
    call({weighted.inner + name, "configure", "-height", "100"});
    kit_->stack(weighted.inner, weighted.inner + name, weight, 10);
  }
  until_mapped(weighted.inner + ".c");
  test_support::serve_for(*interp_, std::chrono::milliseconds(100));
  interp_->update();
  EXPECT_EQ(at(weighted.inner + ".grows", "height"), 400 - 2 * (100 + 10));
  EXPECT_EQ(at(weighted.inner + ".c", "rooty") + 100,
            at(weighted.frame, "rooty") + at(weighted.frame, "height"));
}

TEST_F(KitTest, PlainFramesAndTextBoxesAreFilledByTkAloneInEachAppearance) {
  make_kit();
  // Resized after it was made: each configure hands a frame's fill back to
  // the X server, and the kit takes it again once the event loop is idle.
  kit_->frame(".f.block", Surface::kCard);
  call({".f.block", "configure", "-width", "200", "-height", "100"});
  call({"pack", ".f.block", "-pady", "20"});
  const kit::TextBox box = kit_->text_box(".f.box", {.height = 60});
  call({"pack", box.frame, "-fill", "x", "-padx", "20"});
  until_mapped(box.text);
  test_support::serve_for(*interp_, std::chrono::milliseconds(100));
  interp_->update();
  const auto at = [&](const std::string& w, const char* what) {
    return std::stoi(call({"winfo", what, w}));
  };
  constexpr unsigned long kMagenta = 0xff00ff;
  const auto check = [&](const std::string& w, int dx, int dy) {
    SCOPED_TRACE(w);
    const int x = at(w, "rootx") + dx;
    const int y = at(w, "rooty") + dy;
    const auto drawn = test_support::screen_pixel(display_, x, y);
    ASSERT_TRUE(drawn);
    const unsigned long id = std::stoul(call({"winfo", "id", w}), nullptr, 0);
    // Cleared by the server, the window keeps what was painted into it.
    ASSERT_TRUE(test_support::paint_then_clear(display_, id, kMagenta, false));
    EXPECT_EQ(test_support::screen_pixel(display_, x, y), kMagenta);
    // Reported exposed, Tk draws it again as it was.
    ASSERT_TRUE(test_support::paint_then_clear(display_, id, kMagenta, true));
    test_support::serve_for(*interp_, std::chrono::milliseconds(50));
    interp_->update();
    EXPECT_EQ(test_support::screen_pixel(display_, x, y), drawn);
  };
  for (const kit::Appearance a : {kit::Appearance::kLight, kit::Appearance::kDark}) {
    SCOPED_TRACE(a == kit::Appearance::kLight ? "light" : "dark");
    if (a == kit::Appearance::kDark) {
      kit_->set_mode(kit::AppearanceMode::kDark);
      test_support::serve_for(*interp_, std::chrono::milliseconds(50));
      interp_->update();
    }
    check(".f", 5, 5);
    check(".f.block", 100, 50);
    check(box.text, 10, at(box.text, "height") - 5);
  }
}

TEST_F(KitTest, ScrollAreaFillsWhileItFitsAndScrollsWhenItDoesNot) {
  make_kit();
  const kit::ScrollFrame area = kit_->scroll_area(".f.area", Surface::kWindow);
  call({"pack", area.frame, "-fill", "both", "-expand", "1"});
  kit_->frame(area.inner + ".block", Surface::kWindow);
  call({area.inner + ".block", "configure", "-width", "200", "-height", "100"});
  call({"pack", area.inner + ".block"});
  until_mapped(area.inner + ".block");
  const auto settle = [&] {
    test_support::serve_for(*interp_, std::chrono::milliseconds(100));
    interp_->update();
  };
  const auto size = [&](const std::string& w) {
    return call({"winfo", "width", w}) + "x" + call({"winfo", "height", w});
  };
  const auto shown = [&](const std::string& bar) {
    return call({"winfo", "manager", area.frame + bar}) == "place";
  };
  settle();
  // 600x400 holds 200x100: the content takes the whole area, no bars.
  EXPECT_EQ(size(area.inner), size(area.frame));
  EXPECT_FALSE(shown(".vbar"));
  EXPECT_FALSE(shown(".hbar"));
  // Taller than the area: it keeps its height and a vertical bar appears.
  call({area.inner + ".block", "configure", "-height", "900"});
  settle();
  EXPECT_EQ(call({"winfo", "height", area.inner}), "900");
  EXPECT_TRUE(shown(".vbar"));
  EXPECT_FALSE(shown(".hbar"));
  // Wider too: both bars; the wheel scrolls it.
  call({area.inner + ".block", "configure", "-width", "900"});
  settle();
  EXPECT_EQ(call({"winfo", "width", area.inner}), "900");
  EXPECT_TRUE(shown(".hbar"));
  const std::string block = area.inner + ".block";
  const std::string vbar = area.frame + ".vbar";
  const std::string hbar = area.frame + ".hbar";
  const auto at = [&](const std::string& w, const char* axis) {
    return std::stoi(call({"winfo", axis, w}));
  };
  const auto bar_first = [&](const std::string& bar) {
    return std::stod(interp_->list_items(call({area.frame + bar, "get"}))[0]);
  };
  // What a dragged bar asks for: Tk adds "moveto FRACTION" to its command.
  const auto drag = [&](const std::string& bar, const char* fraction) {
    std::vector<std::string> words =
        interp_->list_items(call({area.frame + bar, "cget", "-command"}));
    words.insert(words.end(), {"moveto", fraction});
    call(words);
    interp_->update();
  };
  const int top = at(block, "rooty");
  call({"event", "generate", block, "<Button-5>"});
  interp_->update();
  EXPECT_LT(at(block, "rooty"), top);
  EXPECT_GT(bar_first(".vbar"), 0.0);
  // Dragged to the ends: the content's far edges meet the visible part's
  // (where the bars run), no further.
  drag(".vbar", "1");
  EXPECT_EQ(at(block, "rooty") + 900, at(vbar, "rooty") + at(vbar, "height"));
  drag(".hbar", "2");
  EXPECT_EQ(at(block, "rootx") + 900, at(hbar, "rootx") + at(hbar, "width"));
  drag(".vbar", "0");
  EXPECT_EQ(at(block, "rooty"), at(area.frame, "rooty"));
  EXPECT_EQ(bar_first(".vbar"), 0.0);
  // Smaller again: the bars go, the content fills the area again, from its
  // top left corner.
  call({block, "configure", "-width", "100", "-height", "100"});
  settle();
  EXPECT_FALSE(shown(".vbar"));
  EXPECT_FALSE(shown(".hbar"));
  EXPECT_EQ(size(area.inner), size(area.frame));
  EXPECT_EQ(at(area.inner, "rootx"), at(area.frame, "rootx"));
}

TEST_F(KitTest, FlowRowsWrapToTheVisibleWidth) {
  make_kit();
  const kit::ScrollFrame area = kit_->scroll_area(".f.area", Surface::kWindow);
  call({"pack", area.frame, "-fill", "both", "-expand", "1"});
  const std::string row = flow_of_buttons(area.inner, 5, "10");
  until_mapped(row + ".b4");
  const auto settle = [&] {
    test_support::serve_for(*interp_, std::chrono::milliseconds(100));
    interp_->update();
  };
  const auto line_of = [&](int i) {
    return std::stoi(call({"winfo", "rooty", row + ".b" + std::to_string(i)}));
  };
  settle();
  // 600 px less 2x10 margin holds five 100 px buttons with 10 px gaps.
  EXPECT_EQ(line_of(4), line_of(0));
  // 400 px holds three; the other two go to a second line, none squeezed.
  call({"wm", "geometry", ".", "400x400"});
  settle();
  EXPECT_EQ(line_of(2), line_of(0));
  EXPECT_GT(line_of(3), line_of(0));
  EXPECT_EQ(line_of(4), line_of(3));
  for (int i = 0; i < 5; ++i) {
    const std::string b = row + ".b" + std::to_string(i);
    EXPECT_GE(std::stoi(call({"winfo", "width", b})), std::stoi(call({"winfo", "reqwidth", b})));
  }
  EXPECT_FALSE(call({"winfo", "manager", area.frame + ".hbar"}) == "place");
  // Wide again: one line.
  call({"wm", "geometry", ".", "600x400"});
  settle();
  EXPECT_EQ(line_of(4), line_of(0));
}

TEST_F(KitTest, DialogKeysPressTheDefaultAndCancelButtons) {
  make_kit();
  std::vector<std::string> pressed;
  kit_->dialog(".d", ".", "keys");
  kit_->entry(".d.e", {.width = 100, .on = Surface::kWindow});
  kit_->button(".d.ok", "ok", Surface::kWindow, {}, [&] { pressed.push_back("ok"); });
  kit_->button(".d.cancel", "cancel", Surface::kWindow, {}, [&] { pressed.push_back("cancel"); });
  for (const char* w : {".d.e", ".d.ok", ".d.cancel"})
    call({"pack", w});
  kit_->dialog_keys(".d", ".d.ok", ".d.cancel");
  kit_->show_dialog(".d", ".");
  until_mapped(".d");
  // Keys typed in the entry reach the dialog's bindings.
  call({"focus", "-force", ".d.e"});
  call({"event", "generate", ".d.e", "<Return>"});
  call({"event", "generate", ".d.e", "<Escape>"});
  EXPECT_EQ(pressed, (std::vector<std::string>{"ok", "cancel"}));
  // Without a cancel button Escape closes the dialog.
  kit_->dialog(".d2", ".", "plain");
  kit_->show_dialog(".d2", ".");
  until_mapped(".d2");
  call({"event", "generate", ".d2", "<Escape>"});
  EXPECT_FALSE(interp_->exists(".d2"));
}

TEST_F(KitTest, ControlASelectsAllOfAnEntryAndTypingReplacesIt) {
  make_kit();
  kit_->entry(".f.entry", {.width = 160, .on = Surface::kWindow});
  kit_->combo(".f.combo",
              {.values = {"115200"}, .width = 160, .readonly = false, .on = Surface::kWindow});
  for (const char* w : {".f.entry", ".f.combo"})
    call({"pack", w});
  until_mapped(".f.combo");
  // Caps Lock on reports the upper-case key: the same key to the user.
  for (const char* key : {"<Control-Key-a>", "<Control-Lock-Key-A>"}) {
    for (const char* w : {".f.entry", ".f.combo"}) {
      SCOPED_TRACE(std::string(w) + " " + key);
      call({w, "delete", "0", "end"});
      call({w, "insert", "0", "M730S0T2000"});
      call({w, "icursor", "3"});
      call({"focus", "-force", w});
      interp_->update();
      call({"event", "generate", w, key});
      ASSERT_EQ(call({w, "selection", "present"}), "1");
      EXPECT_EQ(call({w, "index", "sel.first"}), "0");
      EXPECT_EQ(call({w, "index", "sel.last"}), "11");
      call({"event", "generate", w, "<Key-9>"});
      EXPECT_EQ(call({w, "get"}), "9");
    }
  }
  // The other editing keys are Tk's own: Home still goes to the start.
  call({".f.entry", "icursor", "end"});
  call({"focus", "-force", ".f.entry"});
  interp_->update();
  call({"event", "generate", ".f.entry", "<Home>"});
  EXPECT_EQ(call({".f.entry", "index", "insert"}), "0");
}

TEST_F(KitTest, DialogsAreModalAndCloseFromTheTitleBar) {
  make_kit();
  kit_->dialog(".d", ".", "对话 [x]");
  kit_->label(".d.l", "text", Surface::kWindow);
  call({"pack", ".d.l"});
  kit_->show_dialog(".d", ".");
  until_mapped(".d");
  EXPECT_EQ(call({"wm", "title", ".d"}), "对话 [x]");
  EXPECT_EQ(call({"grab", "current"}), ".d");
  EXPECT_EQ(call({"wm", "resizable", ".d"}), "0 0");
  call({call({"wm", "protocol", ".d", "WM_DELETE_WINDOW"})});
  EXPECT_FALSE(interp_->exists(".d"));
  test_support::serve_for(*interp_, std::chrono::milliseconds(250));  // the late grab is harmless
  EXPECT_EQ(call({"grab", "current"}), "");
}

}  // namespace
