// The dashboard on the screens bench engineers have: a small laptop panel,
// full HD at 100% and 125%, a 2560x1600 laptop at 150% and a 4K monitor at
// 200%, each a private Xvfb at that density. On each, with the simulator
// connected, the main window and its dialogs must lie on the screen, grow
// with the density, and show every control whole (or scroll to it), at the
// default and at the minimum size.
#include <fmt/format.h>

#include <cmath>

#include "tests/app_gui/dashboard_fixture.h"
#include "tests/app_gui/fit_check.h"
#include "tools/board_sim/sim_process.h"
#include "vextrel/config/config.h"

namespace dashboard_test {
namespace {

using testing::IsEmpty;

struct Screen {
  const char* name;
  int width;
  int height;
  int dpi;
};

void PrintTo(const Screen& s, std::ostream* os) {
  *os << s.width << "x" << s.height << " at " << s.dpi << " dpi";
}

const Screen kScreens[] = {
    {"laptop_1366x768_100", 1366, 768, 96},   {"fullhd_100", 1920, 1080, 96},
    {"fullhd_125", 1920, 1080, 120},          {"qhd_plus_150", 2560, 1600, 144},
    {"uhd_200", 3840, 2160, 192},
};

class ScreenFitTest : public DashboardTest, public testing::WithParamInterface<Screen> {
 protected:
  std::string screen() const override {
    return fmt::format("{}x{}x24@{}", GetParam().width, GetParam().height, GetParam().dpi);
  }
  void SetUp() override {
    DashboardTest::SetUp();
    if (IsSkipped()) return;
    config::SERIAL_CFG = {};
  }
  void TearDown() override {
    DashboardTest::TearDown();
    sim_.reset();
  }

  // The dashboard over the demo displays, connected to the simulator, as a
  // user has it on the bench.
  void open_connected() {
    const std::string link = (run_dir_ / "board").string();
    sim_ = std::make_unique<board_sim::SimProcess>(BOARD_SIM, link);
    ASSERT_TRUE(sim_->ok());
    open(two_displays(), true);
    call({app_->cbo_dlpc, "set", link});
    call({app_->btn_dlpc, "invoke"});
    ASSERT_TRUE(serve_until([&] {
      return call({app_->lbl_dlpc_st, "cget", "-text"}).starts_with("已连接");
    }));
    settle();
  }
  // Lets the layout and the scroll areas follow the last change.
  void settle() {
    call({"update"});
    serve_for_ms(150);
    call({"update"});
  }
  double scale() { return app_->kit().scale(); }
  Box screen_box_of(const std::string& w) { return dashboard_test::screen_box(*interp_, w); }
  Box whole_screen() {
    return {0, 0, GetParam().width, GetParam().height};
  }
  void expect_everything_fits(const std::string& top, const std::string& what) {
    EXPECT_TRUE(whole_screen().holds(screen_box_of(top))) << what << " lies off the screen";
    EXPECT_THAT(fit_problems(*interp_, top), IsEmpty()) << what;
  }

  std::unique_ptr<board_sim::SimProcess> sim_;
};

TEST_P(ScreenFitTest, MainWindowGrowsWithTheDensityAndShowsEveryControl) {
  open_connected();
  EXPECT_NEAR(scale(), GetParam().dpi / 96.0, 0.01);
  const Box w = screen_box_of(".");
  const double wanted_w = std::min(1440 * scale(), 1.0 * GetParam().width);
  const double wanted_h = std::min(1010 * scale(), 1.0 * GetParam().height);
  EXPECT_GE(w.width, 0.85 * wanted_w);
  EXPECT_GE(w.height, 0.85 * wanted_h);
  expect_everything_fits(".", "the main window");
}

TEST_P(ScreenFitTest, AtTheMinimumSizeEveryControlIsStillWholeOrScrolledTo) {
  open_connected();
  const auto min = interp_->list_items(call({"wm", "minsize", "."}));
  ASSERT_EQ(min.size(), 2U);
  EXPECT_NEAR(std::atoi(min[0].c_str()), std::min(1180 * scale(), 1.0 * GetParam().width), 40);
  call({"wm", "geometry", ".", fmt::format("{}x{}", min[0], min[1])});
  settle();
  EXPECT_EQ(screen_box_of(".").width, std::atoi(min[0].c_str()));
  expect_everything_fits(".", "the main window at its minimum size");
}

TEST_P(ScreenFitTest, DialogsOpenCentredOverTheWindowAndWhole) {
  open_connected();
  const Box main = screen_box_of(".");
  const auto check = [&](const std::string& what, const std::function<void()>& open_dialog) {
    SCOPED_TRACE(what);
    open_dialog();
    ASSERT_EQ(dialogs().size(), 1U);
    const std::string d = dialogs()[0];
    ASSERT_TRUE(serve_until([&] { return call({"winfo", "ismapped", d}) == "1"; }));
    settle();
    expect_everything_fits(d, what);
    const Box b = screen_box_of(d);
    // Centred over the main window, unless that would put it off the screen.
    const Box centred{main.x + (main.width - b.width) / 2, main.y + (main.height - b.height) / 2,
                      b.width, b.height};
    if (whole_screen().holds(centred)) {
      EXPECT_NEAR(b.x, centred.x, 2);
      EXPECT_NEAR(b.y, centred.y, 40);  // the title bar the window manager would add
    }
    // Escape closes it, from wherever the focus is in it.
    call({"focus", "-force", d});
    call({"event", "generate", d, "<Escape>"});
    EXPECT_TRUE(serve_until([&] { return dialogs().empty(); }));
  };
  check("the slot dialog", [&] { app_->_configure_slot(4); });
  check("the field view", [&] { app_->_show_edid_fields(); });
  check("About", [&] { app_->_show_about(); });
  // The field view is sized by the density too: 1120x700 at 96 dpi, as far
  // as the screen allows.
  app_->_show_edid_fields();
  const std::string d = dialogs().at(0);
  ASSERT_TRUE(serve_until([&] { return call({"winfo", "ismapped", d}) == "1"; }));
  settle();
  const Box b = screen_box_of(d);
  EXPECT_GE(b.width, 0.85 * std::min(1120 * scale(), 1.0 * GetParam().width));
  EXPECT_GE(b.height, 0.85 * std::min(700 * scale(), GetParam().height - 40 * scale()));
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenFitTest, testing::ValuesIn(kScreens),
                         [](const testing::TestParamInfo<Screen>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
}  // namespace dashboard_test
