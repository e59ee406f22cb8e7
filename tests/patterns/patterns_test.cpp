// What pattern windows show, decided as scenes (no display needed), and the
// windows themselves on real Tk widgets under a private Xvfb server, read
// back from the screen.
#include "vextrel/patterns/patterns.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/tk_suite.h"
#include "tests/support/x11_props.h"
#include "vextrel/config/config.h"

namespace {

namespace fs = std::filesystem;
using patterns::_area_box;
using patterns::Box;
using patterns::PatternWindows;
using tk::Rect;
using tk::Rgb;

constexpr Rgb kWhite{255, 255, 255};

std::vector<std::string> words(const std::string& list) {
  std::istringstream in(list);
  std::vector<std::string> out;
  for (std::string w; in >> w;)
    out.push_back(w);
  return out;
}

TEST(AreaBox, Rules) {
  struct Case {
    const char* area;
    int w, h;
    Box box;
  };
  const Case cases[] = {
      {"640x360", 1920, 1080, {640, 360, 640, 360}},
      {"640x360", 1366, 768, {363, 204, 640, 360}},
      {"640x360", 1365, 768, {362, 204, 640, 360}},
      {"800x600", 640, 480, {-80, -60, 800, 600}},
      {"800x600", 641, 480, {-80, -60, 800, 600}},
      {"full", 1366, 768, {0, 0, 1366, 768}},
      {"FULL", 1920, 1080, {640, 360, 640, 360}},
      {"abc", 1920, 1080, {640, 360, 640, 360}},
      {"800X600", 1920, 1080, {560, 240, 800, 600}},
      {" 800 x 600 ", 1920, 1080, {560, 240, 800, 600}},
      {"99999999x1", 1920, 1080, {640, 360, 640, 360}},
      {"-5x10", 1920, 1080, {640, 360, 640, 360}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(_area_box(c.area, c.w, c.h), c.box) << c.area;
}

bool white_at(const tk::Scene& scene, int x, int y) {
  return tk::scene_pixel(scene, x, y) == kWhite;
}

TEST(PatternScene, CheckerCells) {
  struct Case {
    const char* area;
    int w, h;
    Rect first_white;  // cell (0, 0)
    int cols, rows;    // cells, the last ones running past the area
  };
  const Case cases[] = {
      {"640x360", 1920, 1080, {640, 360, 40, 40}, 16, 9},
      {"full", 1920, 1080, {0, 0, 40, 40}, 48, 27},
      {"full", 3840, 2160, {0, 0, 40, 40}, 96, 54},
      {"100x50", 200, 100, {50, 25, 40, 40}, 3, 2},
      // An area far larger than the window: its corner at (-49040, -49460).
      {"100000x100000", 1920, 1080, {-49040, -49460, 40, 40}, 2500, 2500},
  };
  for (const Case& c : cases) {
    const tk::Scene scene = patterns::pattern_scene("Checker", c.area, c.w, c.h);
    const Rect& f = c.first_white;
    // Sample cells around the window's corners and centre: white where
    // column and row are both even or both odd, black past the last cell.
    for (const auto& [px, py] : std::vector<std::pair<int, int>>{
             {0, 0}, {c.w - 1, c.h - 1}, {c.w / 2, c.h / 2}, {c.w - 1, 0}, {0, c.h - 1}}) {
      for (int dx = -41; dx <= 41; dx += 41) {
        for (int dy = -41; dy <= 41; dy += 41) {
          const int x = px + dx;
          const int y = py + dy;
          if (x < 0 || y < 0 || x >= c.w || y >= c.h) continue;
          const long long gx = (static_cast<long long>(x) - f.x) / 40 - (x < f.x ? 1 : 0);
          const long long gy = (static_cast<long long>(y) - f.y) / 40 - (y < f.y ? 1 : 0);
          const bool in_cells = gx >= 0 && gy >= 0 && gx < c.cols && gy < c.rows;
          EXPECT_EQ(white_at(scene, x, y), in_cells && gx % 2 == gy % 2)
              << c.area << " " << c.w << ": (" << x << "," << y << ")";
        }
      }
    }
    EXPECT_TRUE(scene.fills.empty()) << c.area;
  }
  // The 640x360 cells' edges, pixel for pixel.
  const tk::Scene scene = patterns::pattern_scene("Checker", "640x360", 1920, 1080);
  EXPECT_TRUE(white_at(scene, 640, 360));
  EXPECT_TRUE(white_at(scene, 679, 399));
  EXPECT_FALSE(white_at(scene, 680, 399));
  EXPECT_FALSE(white_at(scene, 679, 400));
  EXPECT_TRUE(white_at(scene, 680, 400));
  EXPECT_FALSE(white_at(scene, 639, 360));
  EXPECT_TRUE(white_at(scene, 1239, 719));  // cell (14, 8), its row's last white one
  EXPECT_FALSE(white_at(scene, 1279, 719));
  EXPECT_FALSE(white_at(scene, 1280, 719));
}

TEST(PatternScene, GridLines) {
  struct Case {
    const char* area;
    int w, h;
    Rect area_box;
  };
  const Case cases[] = {
      {"640x360", 1920, 1080, {640, 360, 640, 360}},
      {"full", 1920, 1080, {0, 0, 1920, 1080}},
      {"330x210", 1920, 1080, {795, 435, 330, 210}},  // not whole pitches: no far-edge line
  };
  for (const Case& c : cases) {
    const tk::Scene scene = patterns::pattern_scene("Grid", c.area, c.w, c.h);
    const Rect& a = c.area_box;
    // Lines every 20 pixels from the corner up to the far edges inclusive,
    // vertical ones over the area's rows, horizontal ones over its columns.
    const auto expected = [&](int x, int y) {
      const int dx = x - a.x;
      const int dy = y - a.y;
      const bool vertical = dx >= 0 && dx <= a.width && dx % 20 == 0 && dy >= 0 && dy < a.height;
      const bool horizontal = dy >= 0 && dy <= a.height && dy % 20 == 0 && dx >= 0 && dx < a.width;
      return vertical || horizontal;
    };
    for (int y = std::max(0, a.y - 2); y < std::min(c.h, a.y + a.height + 3); y += 1) {
      for (const int x : {a.x - 1, a.x, a.x + 1, a.x + 20, a.x + 21, a.x + a.width - 1,
                          a.x + a.width, a.x + a.width + 1}) {
        if (x < 0 || x >= c.w) continue;
        ASSERT_EQ(white_at(scene, x, y), expected(x, y)) << c.area << ": (" << x << "," << y << ")";
      }
    }
  }
  // The far corner belongs to neither line.
  const tk::Scene scene = patterns::pattern_scene("Grid", "640x360", 1920, 1080);
  EXPECT_TRUE(white_at(scene, 1280, 719));
  EXPECT_TRUE(white_at(scene, 1279, 720));
  EXPECT_FALSE(white_at(scene, 1280, 720));
}

TEST(PatternScene, ColoursAndUnknownKinds) {
  struct Case {
    const char* kind;
    std::vector<tk::Fill> fills;
  };
  const Rect area{640, 360, 640, 360};
  const Case cases[] = {
      {"#550000", {{area, {0x55, 0, 0}}}},
      {"Red", {{area, {255, 0, 0}}}},
      {"Green", {{area, {0, 255, 0}}}},
      {"Blue", {{area, {0, 0, 255}}}},
      // Anything else leaves the window black.
      {"Custom1", {}},
      {"#55000", {}},
      {"#GG0000", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    const tk::Scene scene = patterns::pattern_scene(c.kind, "640x360", 1920, 1080);
    EXPECT_EQ(scene.fills, c.fills) << c.kind;
    EXPECT_EQ(scene.background, (Rgb{0, 0, 0})) << c.kind;
    EXPECT_FALSE(scene.picture) << c.kind;
  }
  // An area larger than the window reaches past its edges.
  EXPECT_EQ(patterns::pattern_scene("Red", "800x600", 640, 480).fills,
            (std::vector<tk::Fill>{{{-80, -60, 800, 600}, {255, 0, 0}}}));
}

TEST(PatternScene, ImagesAreCentredInTheAreaAndClippedToIt) {
  struct Case {
    int size;
    const char* area;
    int x, y;
    Rect clip;
  };
  const Case cases[] = {
      {100, "640x360", 910, 490, {640, 360, 640, 360}},
      {101, "640x360", 909, 489, {640, 360, 640, 360}},  // odd: the extra pixel right and down
      {4000, "full", -1040, -1460, {0, 0, 1920, 1080}},  // larger than the area: its centre
  };
  for (const Case& c : cases) {
    auto picture = std::make_shared<tk::Picture>();
    picture->width = c.size;
    picture->height = c.size;
    const tk::Scene scene = patterns::image_scene(picture, c.area, 1920, 1080);
    EXPECT_EQ(scene.picture, picture);
    EXPECT_EQ(scene.picture_x, c.x) << c.size;
    EXPECT_EQ(scene.picture_y, c.y) << c.size;
    EXPECT_EQ(scene.picture_clip, c.clip) << c.size;
    EXPECT_TRUE(scene.fills.empty());
  }
}

class PatternsTest : public test_support::TkSuite<PatternsTest> {
 public:
  static constexpr const char* kScreen = "1920x1080x24";

 protected:
  void SetUp() override {
    TkSuite::SetUp();
    if (IsSkipped()) return;
    interp_->call({"wm", "withdraw", "."});
    windows_ = std::make_unique<PatternWindows>(*interp_);
  }
  // Whatever an assertion left open is closed here, never waited for.
  void TearDown() override {
    windows_.reset();
    TkSuite::TearDown();
  }

  // Serves events until `window` is on the screen.
  void until_mapped(const std::string& window) {
    ASSERT_TRUE(test_support::serve_until(*interp_, [&] {
      return interp_->try_call({"winfo", "viewable", window}).value_or("0") == "1";
    })) << window;
  }
  bool until_closed() {
    return test_support::serve_until(*interp_, [&] { return windows_->open_windows().empty(); });
  }

  struct Pixel {
    int x, y;
    unsigned long rgb;
  };
  // Serves events until the screen shows every pixel as given; false (with
  // the pixels that differ reported) when it never does.
  void expect_screen(const std::vector<Pixel>& pixels, const std::string& what) {
    std::string wrong;
    const bool shown = test_support::serve_until(*interp_, [&] {
      wrong.clear();
      for (const Pixel& p : pixels) {
        const auto got = test_support::screen_pixel(display_, p.x, p.y);
        if (got != p.rgb) {
          wrong +=
              fmt::format(" ({},{}) is {:06X}, not {:06X};", p.x, p.y, got.value_or(0xBAD), p.rgb);
        }
      }
      return wrong.empty();
    });
    EXPECT_TRUE(shown) << what << ":" << wrong;
  }

  std::unique_ptr<PatternWindows> windows_;
  const Box full_hd_{0, 0, 1920, 1080};
};

// What the scenes say is what reaches the screen.
TEST_F(PatternsTest, TheScreenShowsTheScene) {
  std::string w = windows_->show_pattern(".", full_hd_, "Checker");
  until_mapped(w);
  expect_screen({{660, 380, 0xFFFFFF},
                 {700, 380, 0x000000},
                 {700, 420, 0xFFFFFF},
                 {1270, 710, 0x000000},
                 {1220, 710, 0xFFFFFF},
                 {630, 380, 0x000000},
                 {100, 100, 0x000000}},
                "Checker");
  w = windows_->show_pattern(".", full_hd_, "Grid");
  until_mapped(w);
  expect_screen({{640, 365, 0xFFFFFF},
                 {641, 365, 0x000000},
                 {660, 719, 0xFFFFFF},
                 {1280, 719, 0xFFFFFF},
                 {1280, 720, 0x000000},  // the far corner belongs to neither line
                 {1279, 720, 0xFFFFFF},
                 {639, 365, 0x000000}},
                "Grid");
  w = windows_->show_pattern(".", full_hd_, "#AA0000", 0, "full");
  until_mapped(w);
  expect_screen({{0, 0, 0xAA0000}, {1919, 1079, 0xAA0000}}, "a solid colour at full");
}

TEST_F(PatternsTest, ImagesAreShownOneToOneInsideTheArea) {
  // 2000 x 100 pixels, wider than the screen: red with a green first column
  // and a blue last one, so that both ends show where they land.
  const fs::path dir = fs::temp_directory_path() / ("vextrel-wide-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string img =
      interp_->call({"image", "create", "photo", "-width", "2000", "-height", "100"});
  interp_->call({img, "put", "#FF0000", "-to", "0", "0", "2000", "100"});
  interp_->call({img, "put", "#00FF00", "-to", "0", "0", "1", "100"});
  interp_->call({img, "put", "#0000FF", "-to", "1999", "0", "2000", "100"});
  interp_->call({img, "write", (dir / "wide.png").string(), "-format", "png"});
  interp_->call({"image", "delete", img});

  // In the 640x360 area the picture's x runs from -40: only 640..1279 show.
  const std::string w =
      std::get<std::string>(windows_->show_pattern_image(".", full_hd_, dir / "wide.png"));
  until_mapped(w);
  expect_screen({{640, 500, 0xFF0000},
                 {1279, 500, 0xFF0000},
                 {639, 500, 0x000000},  // left of the area
                 {1280, 500, 0x000000},
                 {900, 489, 0x000000},  // above the picture
                 {900, 490, 0xFF0000},
                 {900, 589, 0xFF0000},
                 {900, 590, 0x000000}},
                "640x360");
  const std::string full = std::get<std::string>(
      windows_->show_pattern_image(".", full_hd_, dir / "wide.png", 0, "full"));
  until_mapped(full);
  // At full its x runs from -40 to 1959: neither end column is on the screen.
  expect_screen({{0, 540, 0xFF0000}, {1919, 540, 0xFF0000}, {0, 489, 0x000000}}, "full");
  fs::remove_all(dir);
}

// The window has no background of its own: whatever covered part of it and
// went away leaves that part to be painted again.
TEST_F(PatternsTest, UncoveredPartsArePaintedAgain) {
  const std::string w = windows_->show_pattern(".", full_hd_, "Green", 0, "full");
  until_mapped(w);
  expect_screen({{200, 200, 0x00FF00}}, "before");
  interp_->call({"toplevel", ".cover", "-background", "#123456"});
  interp_->call({"wm", "overrideredirect", ".cover", "1"});
  interp_->call({"wm", "geometry", ".cover", "300x300+100+100"});
  interp_->call({"raise", ".cover"});
  expect_screen({{200, 200, 0x123456}}, "covered");
  interp_->call({"destroy", ".cover"});
  expect_screen({{200, 200, 0x00FF00}, {101, 101, 0x00FF00}, {399, 399, 0x00FF00}}, "uncovered");
}

TEST_F(PatternsTest, WindowPlacementAndOverrideRedirect) {
  const std::string w = windows_->show_pattern(".", Box{-1366, 0, 1366, 768}, "Red");
  until_mapped(w);
  EXPECT_EQ(interp_->call({"wm", "overrideredirect", w}), "1");
  EXPECT_EQ(interp_->call({"wm", "geometry", w}), "1366x768+-1366+0");
  // No background or border of Tk's: every pixel is the painter's.
  EXPECT_EQ(interp_->call({w, "cget", "-background"}), "");
  EXPECT_EQ(interp_->call({w, "cget", "-highlightthickness"}), "0");
  EXPECT_EQ(interp_->call({w, "cget", "-borderwidth"}), "0");
}

TEST_F(PatternsTest, EscapeClosesAndUnregisters) {
  const std::string w = windows_->show_pattern(".", full_hd_, "Grid");
  until_mapped(w);
  interp_->call({"event", "generate", w, "<Escape>"});
  ASSERT_TRUE(until_closed());
  EXPECT_FALSE(interp_->exists(w));
  windows_->close_all();  // nothing left to do
}

TEST_F(PatternsTest, AutoCloseAfterTheGivenSeconds) {
  const auto start = std::chrono::steady_clock::now();
  const std::string w = windows_->show_pattern(".", full_hd_, "Checker", 1);
  ASSERT_TRUE(until_closed());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_FALSE(interp_->exists(w));
}

TEST_F(PatternsTest, ZeroOrNegativeSecondsNeverClose) {
  for (const int seconds : {0, -3}) {
    const std::string w = windows_->show_pattern(".", full_hd_, "Red", seconds);
    test_support::serve_for(*interp_, std::chrono::milliseconds(1200));
    EXPECT_TRUE(interp_->exists(w)) << seconds;
  }
}

TEST_F(PatternsTest, SecondProjectionClosesTheFirst) {
  const std::string first = windows_->show_pattern(".", full_hd_, "Checker");
  until_mapped(first);
  const std::string second = windows_->show_pattern(".", full_hd_, "Grid");
  EXPECT_FALSE(interp_->exists(first));
  EXPECT_THAT(windows_->open_windows(), testing::ElementsAre(second));
  windows_->close_all();
  EXPECT_TRUE(windows_->open_windows().empty());
  EXPECT_FALSE(interp_->exists(second));
}

// A bench engineer clicks through patterns for hours: every click replaces the
// projection from inside a button's command. No click may leave a level of
// event loop or C stack behind.
TEST_F(PatternsTest, ThousandsOfReplacementsDoNotNest) {
  constexpr int kClicks = 3000;
  int clicks = 0;
  std::vector<std::string> levels;
  std::vector<std::uintptr_t> stack;
  const tk::Command project = interp_->command([&](const auto&) {
    int marker = 0;
    stack.push_back(reinterpret_cast<std::uintptr_t>(&marker));
    levels.push_back(interp_->call({"info", "level"}));
    windows_->show_pattern(".", full_hd_, clicks % 2 ? "Grid" : "#AA0000");
    ++clicks;
  });
  interp_->call({"button", ".project", "-command", project.name()});
  // Each click comes from its own event, as a person's clicks do.
  std::function<void()> click;
  tk::Timer next;
  click = [&] {
    interp_->call({".project", "invoke"});
    if (clicks < kClicks) next = interp_->after(0, click);
  };
  next = interp_->after(0, click);
  ASSERT_TRUE(test_support::serve_until(
      *interp_, [&] { return clicks == kClicks; }, std::chrono::minutes(3)));
  ASSERT_EQ(windows_->open_windows().size(), 1U);
  const std::string last = windows_->open_windows()[0];
  until_mapped(last);
  interp_->call({"event", "generate", last, "<Escape>"});
  ASSERT_TRUE(until_closed());

  EXPECT_EQ(std::set<std::string>(levels.begin(), levels.end()).size(), 1U);
  const auto [low, high] = std::minmax_element(stack.begin(), stack.end());
  EXPECT_LT(*high - *low, 4096U) << "the stack grew with the clicks";
  EXPECT_EQ(words(interp_->call({"winfo", "children", "."})), std::vector<std::string>{".project"});
}

class ImageFiles {
 public:
  explicit ImageFiles(tk::Interp& interp) : interp_(interp) {
    dir_ = fs::temp_directory_path() / ("vextrel-img-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  ~ImageFiles() { fs::remove_all(dir_); }
  // A PNG of `w` x `h` pixels written by Tk.
  fs::path png(int w, int h) {
    const std::string img = interp_.call(
        {"image", "create", "photo", "-width", std::to_string(w), "-height", std::to_string(h)});
    interp_.call({img, "put", "#FF0000", "-to", "0", "0", std::to_string(w), std::to_string(h)});
    const fs::path p = dir_ / ("img" + std::to_string(w) + "x" + std::to_string(h) + ".png");
    interp_.call({img, "write", p.string(), "-format", "png"});
    interp_.call({"image", "delete", img});
    return p;
  }
  fs::path bytes(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return dir_ / name;
  }

 private:
  tk::Interp& interp_;
  fs::path dir_;
};

TEST_F(PatternsTest, AnImageThatCannotBeShownOpensNoWindowAndSaysWhy) {
  ImageFiles files(*interp_);
  const std::string png_head = "\x89PNG\r\n\x1a\n";
  struct Case {
    fs::path file;
    const char* reason;  // part of the reason, as the decoder words it
  };
  // Without the decoder Tk's loader reads the file, and says it in its words.
  const char* cut_reason = config::HAS_IMAGE_DECODER ? "截断" : "couldn't recognize image data";
  const Case cases[] = {
      {files.bytes("empty.png", ""), ""},
      {files.bytes("junk.jpg", "not an image"), ""},
      {files.bytes("cut.png", png_head + std::string("\x00\x00", 2)), cut_reason},
      {fs::path("/nonexistent/x.png"), ""},
  };
  for (const Case& c : cases) {
    // An open projection is replaced by nothing: the request failed.
    std::get<std::string>(windows_->show_pattern_image(".", full_hd_, files.png(10, 10)));
    testing::internal::CaptureStderr();
    const auto shown = windows_->show_pattern_image(".", full_hd_, c.file);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.file;
    ASSERT_TRUE(std::holds_alternative<patterns::Unshowable>(shown)) << c.file;
    const std::string& reason = std::get<patterns::Unshowable>(shown).reason;
    EXPECT_FALSE(reason.empty()) << c.file;
    EXPECT_THAT(reason, testing::HasSubstr(c.reason)) << c.file;
    EXPECT_TRUE(windows_->open_windows().empty()) << c.file;
    EXPECT_EQ(patterns::check_image(*interp_, c.file)->reason, reason) << c.file;
  }
  // A good file passes the check and leaves no photo behind.
  const std::string photos = interp_->call({"image", "names"});
  EXPECT_FALSE(patterns::check_image(*interp_, files.png(20, 20)));
  EXPECT_EQ(interp_->call({"image", "names"}), photos);
}

}  // namespace
