// The dashboard on the screens bench engineers have: a small laptop panel,
// full HD at 100% and 125%, a 2560x1600 laptop at 150% and a 4K monitor at
// 200%, each a private Xvfb at that density. On each, with the simulator
// connected, the main window and its dialogs must lie on the screen, grow
// with the density, and show every control whole (or scroll to it), at the
// default and at the minimum size, with slot names of 300 characters. The
// Windows build runs the same checks under Wine, once per density its
// runner sets (LogPixels), on the screen Wine has.
#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "tests/app_gui/dashboard_fixture.h"
#include "tests/app_gui/fit_check.h"
#include "tools/board_sim/sim_process.h"
#include "vextrel/config/config.h"

#ifdef _WIN32
// After our headers: its macros would rewrite the display layer's constants.
#include <windows.h>
#endif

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

#ifdef _WIN32
// The screen Wine shows and the density its runner set (VEXTREL_TEST_DPI).
std::vector<Screen> screens() {
  const char* dpi = std::getenv("VEXTREL_TEST_DPI");
  return {{"wine", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
           dpi ? std::atoi(dpi) : 96}};
}
// The simulator behind the COM port the runner maps to its link.
std::string board_link(const fs::path&) {
  return "COM5";
}
#else
std::vector<Screen> screens() {
  return {
      {"laptop_1366x768_100", 1366, 768, 96}, {"fullhd_100", 1920, 1080, 96},
      {"fullhd_125", 1920, 1080, 120},        {"qhd_plus_150", 2560, 1600, 144},
      {"uhd_200", 3840, 2160, 192},
  };
}
std::string board_link(const fs::path& run_dir) {
  return (run_dir / "board").string();
}
#endif

class ScreenFitTest : public DashboardTest, public testing::WithParamInterface<Screen> {
 protected:
  std::string screen() const override {
    return fmt::format("{}x{}x24@{}", GetParam().width, GetParam().height, GetParam().dpi);
  }
  void SetUp() override {
    DashboardTest::SetUp();
    if (IsSkipped()) return;
    config::SERIAL_CFG = {};
    // The first two slots named as long as a user may name them: their
    // buttons widen neither their row nor the column.
    std::ofstream(run_dir_ / "pattern_slots.json", std::ios::binary)
        << fmt::format(R"({{"slots": [{{"name": "{}"}}, {{"name": "{}"}}]}})", long_ascii_name(),
                       long_chinese_name());
  }
  void TearDown() override {
    DashboardTest::TearDown();
    sim_.reset();
  }

  // The dashboard over the demo displays, connected to the simulator, as a
  // user has it on the bench.
  void open_connected() {
    const std::string link = board_link(run_dir_);
    sim_ = std::make_unique<board_sim::SimProcess>(BOARD_SIM, link);
    ASSERT_TRUE(sim_->ok());
    open(two_displays(), true);
    call({app_->light_engine()->widgets().port, "set", link});
    call({app_->light_engine()->widgets().connect, "invoke"});
    ASSERT_TRUE(serve_until([&] {
      return call({app_->light_engine()->widgets().status, "cget", "-text"}).starts_with("已连接");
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
  Box whole_screen() { return {0, 0, GetParam().width, GetParam().height}; }
  void expect_everything_fits(const std::string& top, const std::string& what) {
    EXPECT_TRUE(holds(whole_screen(), screen_box_of(top))) << what << " lies off the screen";
    EXPECT_THAT(fit_problems(*interp_, top), IsEmpty()) << what;
    if (top != ".") return;
    // The rows flow to the column's width: a column scrolls up and down, but
    // never sideways, down to the minimum size.
    for (const char* column : {".body.left", ".body.right"})
      EXPECT_NE(call({"winfo", "manager", std::string(column) + ".hbar"}), "place")
          << what << ": " << column << " scrolls sideways; " << too_wide(column);
  }

  // What makes a column wider than it shows: the widest widgets below it.
  std::string too_wide(const std::string& column) {
    const std::string bar = column + ".vbar";
    const int shown = std::atoi(call({"winfo", "width", column}).c_str()) -
                      (call({"winfo", "manager", bar}) == "place"
                           ? std::atoi(call({"winfo", "width", bar}).c_str())
                           : 0);
    std::string out = fmt::format("{} px visible;", shown);
    for (const std::string& w : widgets(column)) {
      const int req = std::atoi(call({"winfo", "reqwidth", w}).c_str());
      if (req > shown - 60 && call({"winfo", "class", w}) != "Canvas")
        out += fmt::format(" {} asks {};", w.substr(column.size()), req);
    }
    return out;
  }

  std::unique_ptr<board_sim::SimProcess> sim_;
};

// One dashboard per screen (opening one takes a good while under Wine): the
// window at its default size, its dialogs, then the window at its minimum.
TEST_P(ScreenFitTest, WindowAndDialogsShowEveryControlAtTheDefaultAndTheMinimumSize) {
  open_connected();
  EXPECT_NEAR(scale(), GetParam().dpi / 96.0, 0.01);

  // The default size grows with the density, as far as the screen allows.
  const Box main = screen_box_of(".");
  EXPECT_GE(main.width, 0.85 * std::min(1440 * scale(), 1.0 * GetParam().width));
  EXPECT_GE(main.height, 0.85 * std::min(1010 * scale(), 1.0 * GetParam().height));
  expect_everything_fits(".", "the main window");

  // Each dialog: centred over the window, whole on the screen, every control
  // shown; Escape closes it from wherever the focus is in it.
  const auto check = [&](const std::string& what, const std::function<void()>& open_dialog) {
    SCOPED_TRACE(what);
    open_dialog();
    ASSERT_EQ(dialogs().size(), 1U);
    const std::string d = dialogs()[0];
    ASSERT_TRUE(serve_until([&] { return call({"winfo", "ismapped", d}) == "1"; }));
    settle();
    expect_everything_fits(d, what);
    const Box b = screen_box_of(d);
    const Box centred{main.x + (main.width - b.width) / 2, main.y + (main.height - b.height) / 2,
                      b.width, b.height};
    if (holds(whole_screen(), centred)) {
      EXPECT_NEAR(b.x, centred.x, 2);
      EXPECT_NEAR(b.y, centred.y, 40);  // the title bar a window manager adds
    }
    if (what == "the field view") {
      // 1120x700 at 96 dpi, grown with the density as far as the screen allows.
      EXPECT_GE(b.width, 0.85 * std::min(1120 * scale(), 1.0 * GetParam().width));
      EXPECT_GE(b.height, 0.85 * std::min(700 * scale(), GetParam().height - 40 * scale()));
    }
    call({"focus", "-force", d});
    call({"event", "generate", d, "<Escape>"});
    EXPECT_TRUE(serve_until([&] { return dialogs().empty(); }));
  };
  check("the slot dialog", [&] { app_->pattern_card().configure_slot(4); });
  check("the field view", [&] { app_->display_panel().show_edid_fields(); });
  check("About", [&] { app_->top_bar().show_about(); });
  check("an EDID file", [&] {
    // The chosen display's EDID, saved as a file and opened again.
    const fs::path file = run_dir_ / "monitor.bin";
    const std::vector<std::uint8_t> edid = app_->display_panel().current()->edid.value();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(edid.data()),
               static_cast<std::streamsize>(edid.size()));
    chooser_answers_ = {file.string()};
    app_->display_panel().open_edid_file();
  });

  // The minimum size: scaled too, and still nothing squeezed or out of reach.
  const auto min = interp_->list_items(call({"wm", "minsize", "."}));
  ASSERT_EQ(min.size(), 2U);
  EXPECT_NEAR(std::atoi(min[0].c_str()), std::min(1180 * scale(), 1.0 * GetParam().width), 40);
  call({"wm", "geometry", ".", fmt::format("{}x{}", min[0], min[1])});
  settle();
  ASSERT_TRUE(serve_until([&] { return screen_box_of(".").width == std::atoi(min[0].c_str()); }));
  settle();
  expect_everything_fits(".", "the main window at its minimum size");
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenFitTest, testing::ValuesIn(screens()),
                         [](const testing::TestParamInfo<Screen>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
}  // namespace dashboard_test
