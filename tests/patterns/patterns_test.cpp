// Pattern windows on real Tk widgets under a private Xvfb server, read back
// from the canvas items.
#include "vextrel/patterns/patterns.h"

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

namespace {

namespace fs = std::filesystem;
using patterns::_area_box;
using patterns::Box;
using patterns::PatternWindows;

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

  // Canvas items of a kind with a given fill.
  std::vector<std::vector<std::string>> items(const std::string& window, const std::string& type,
                                              const std::string& fill = "") {
    const std::string canvas = PatternWindows::canvas_of(window);
    std::vector<std::vector<std::string>> out;
    for (const std::string& id : words(interp_->call({canvas, "find", "all"}))) {
      if (interp_->call({canvas, "type", id}) != type) continue;
      if (!fill.empty() && interp_->call({canvas, "itemcget", id, "-fill"}) != fill) continue;
      out.push_back(words(interp_->call({canvas, "coords", id})));
    }
    return out;
  }

  std::unique_ptr<PatternWindows> windows_;
  const Box full_hd_{0, 0, 1920, 1080};
};

TEST_F(PatternsTest, CheckerAndGridInTheDefaultArea) {
  std::string w = windows_->show_pattern(".", full_hd_, "Checker");
  until_mapped(w);
  const auto cells = items(w, "rectangle", "#FFFFFF");
  EXPECT_EQ(cells.size(), 72U);
  ASSERT_FALSE(cells.empty());
  EXPECT_THAT(cells.front(), testing::ElementsAre("640.0", "360.0", "680.0", "400.0"));

  w = windows_->show_pattern(".", full_hd_, "Grid");
  until_mapped(w);
  const auto lines = items(w, "line", "#FFFFFF");
  int vertical = 0;
  for (const auto& l : lines)
    vertical += l[0] == l[2];
  EXPECT_EQ(vertical, 33);
  EXPECT_EQ(lines.size() - static_cast<std::size_t>(vertical), 19U);
}

TEST_F(PatternsTest, FullArea) {
  std::string w = windows_->show_pattern(".", full_hd_, "Checker", 0, "full");
  until_mapped(w);
  EXPECT_EQ(items(w, "rectangle", "#FFFFFF").size(), 648U);
  w = windows_->show_pattern(".", full_hd_, "Grid", 0, "full");
  until_mapped(w);
  EXPECT_EQ(items(w, "line").size(), 97U + 55U);
}

TEST_F(PatternsTest, ColoursAndUnknownKinds) {
  struct Case {
    const char* kind;
    const char* fill;
  };
  for (const Case c : {Case{"#550000", "#550000"}, Case{"Red", "#FF0000"}, Case{"Green", "#00FF00"},
                       Case{"Blue", "#0000FF"}}) {
    const std::string w = windows_->show_pattern(".", full_hd_, c.kind);
    until_mapped(w);
    const auto rects = items(w, "rectangle", c.fill);
    ASSERT_EQ(rects.size(), 1U) << c.kind;
    EXPECT_THAT(rects[0], testing::ElementsAre("640.0", "360.0", "1280.0", "720.0"));
  }
  const std::string w = windows_->show_pattern(".", full_hd_, "Custom1");
  until_mapped(w);
  EXPECT_EQ(interp_->call({PatternWindows::canvas_of(w), "find", "all"}), "");
}

TEST_F(PatternsTest, AreaLargerThanTheWindow) {
  const std::string w = windows_->show_pattern(".", Box{0, 0, 640, 480}, "Red", 0, "800x600");
  until_mapped(w);
  const auto rects = items(w, "rectangle", "#FF0000");
  ASSERT_EQ(rects.size(), 1U);
  EXPECT_THAT(rects[0], testing::ElementsAre("-80.0", "-60.0", "720.0", "540.0"));
}

TEST_F(PatternsTest, WindowPlacementAndOverrideRedirect) {
  const std::string w = windows_->show_pattern(".", Box{-1366, 0, 1366, 768}, "Red");
  until_mapped(w);
  EXPECT_EQ(interp_->call({"wm", "overrideredirect", w}), "1");
  EXPECT_EQ(interp_->call({"wm", "geometry", w}), "1366x768+-1366+0");
  EXPECT_EQ(interp_->call({w, "cget", "-background"}), "black");
  EXPECT_EQ(interp_->call({PatternWindows::canvas_of(w), "cget", "-highlightthickness"}), "0");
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

TEST_F(PatternsTest, ImagePlacementAndMasks) {
  ImageFiles files(*interp_);
  struct Case {
    int size;
    const char* x;
    const char* y;
  };
  for (const Case c : {Case{100, "910.0", "490.0"}, Case{101, "909.0", "489.0"}}) {
    const std::string w = std::get<std::string>(
        windows_->show_pattern_image(".", full_hd_, files.png(c.size, c.size)));
    until_mapped(w);
    const auto images = items(w, "image");
    ASSERT_EQ(images.size(), 1U);
    EXPECT_THAT(images[0], testing::ElementsAre(c.x, c.y));
    const auto masks = items(w, "rectangle", "black");
    ASSERT_EQ(masks.size(), 4U);
    EXPECT_THAT(masks[0], testing::ElementsAre("-2.0", "-2.0", "1922.0", "360.0"));
    EXPECT_THAT(masks[3], testing::ElementsAre("1280.0", "360.0", "1922.0", "720.0"));
  }
}

TEST_F(PatternsTest, RedrawsReuseTheDecodedImage) {
  ImageFiles files(*interp_);
  const std::string w =
      std::get<std::string>(windows_->show_pattern_image(".", full_hd_, files.png(100, 100)));
  until_mapped(w);
  const std::string canvas = PatternWindows::canvas_of(w);
  const auto photo_shown = [&] {
    for (const std::string& id : words(interp_->call({canvas, "find", "all"})))
      if (interp_->call({canvas, "type", id}) == "image")
        return interp_->call({canvas, "itemcget", id, "-image"});
    return std::string();
  };
  const std::string photo = photo_shown();
  ASSERT_FALSE(photo.empty());
  for (int i = 0; i < 3; ++i)
    interp_->call({"event", "generate", w, "<Configure>"});
  EXPECT_EQ(items(w, "image").size(), 1U);
  EXPECT_EQ(photo_shown(), photo);
  // Closing the window frees the photo.
  windows_->close_all();
  EXPECT_FALSE(interp_->try_call({"image", "type", photo}));
}

TEST_F(PatternsTest, AnImageThatCannotBeShownOpensNoWindowAndSaysWhy) {
  ImageFiles files(*interp_);
  const std::string png_head = "\x89PNG\r\n\x1a\n";
  struct Case {
    fs::path file;
    const char* reason;  // part of the reason, as the decoder words it
  };
  const Case cases[] = {
      {files.bytes("empty.png", ""), ""},
      {files.bytes("junk.jpg", "not an image"), ""},
      {files.bytes("cut.png", png_head + std::string("\x00\x00", 2)), "截断"},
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
