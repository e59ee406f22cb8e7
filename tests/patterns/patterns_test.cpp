// Pattern windows on real Tk widgets under a private Xvfb server, read back
// from the canvas items.
#include "vextrel/patterns/patterns.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/xvfb_server.h"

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
    const char* spec;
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
    EXPECT_EQ(_area_box(c.spec, c.w, c.h), c.box) << c.spec;
}

class PatternsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new test_support::XvfbServer("1920x1080x24"); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (server_->display().empty()) GTEST_SKIP() << "Xvfb could not be started";
    setenv("DISPLAY", server_->display().c_str(), 1);
    interp_ = std::make_unique<tk::Interp>();
    interp_->call({"wm", "withdraw", "."});
    windows_ = std::make_unique<PatternWindows>(*interp_);
  }
  void TearDown() override {
    windows_.reset();
    interp_.reset();
  }

  // Runs `check` on the open window after `ms`, then closes it.
  void after_then_close(int ms, std::function<void(const std::string& window)> check) {
    timer_ = interp_->after(ms, [this, check] {
      ASSERT_EQ(windows_->open_windows().size(), 1U);
      check(windows_->open_windows()[0]);
      windows_->close_all();
    });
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

  static test_support::XvfbServer* server_;
  std::unique_ptr<tk::Interp> interp_;
  std::unique_ptr<PatternWindows> windows_;
  tk::Timer timer_;
  const Box full_hd_{0, 0, 1920, 1080};
};
test_support::XvfbServer* PatternsTest::server_ = nullptr;

TEST_F(PatternsTest, CheckerAndGridInTheDefaultArea) {
  after_then_close(300, [&](const std::string& w) {
    const auto cells = items(w, "rectangle", "#FFFFFF");
    EXPECT_EQ(cells.size(), 72U);
    EXPECT_THAT(cells.front(), testing::ElementsAre("640.0", "360.0", "680.0", "400.0"));
  });
  windows_->show_pattern(".", full_hd_, "Checker");
  after_then_close(300, [&](const std::string& w) {
    const auto lines = items(w, "line", "#FFFFFF");
    int vertical = 0;
    for (const auto& l : lines)
      vertical += l[0] == l[2];
    EXPECT_EQ(vertical, 33);
    EXPECT_EQ(lines.size() - static_cast<std::size_t>(vertical), 19U);
  });
  windows_->show_pattern(".", full_hd_, "Grid");
}

TEST_F(PatternsTest, FullArea) {
  after_then_close(
      300, [&](const std::string& w) { EXPECT_EQ(items(w, "rectangle", "#FFFFFF").size(), 648U); });
  windows_->show_pattern(".", full_hd_, "Checker", 0, "full");
  after_then_close(300,
                   [&](const std::string& w) { EXPECT_EQ(items(w, "line").size(), 97U + 55U); });
  windows_->show_pattern(".", full_hd_, "Grid", 0, "full");
}

TEST_F(PatternsTest, ColoursAndUnknownKinds) {
  struct Case {
    const char* kind;
    const char* fill;
  };
  for (const Case c : {Case{"#550000", "#550000"}, Case{"Red", "#FF0000"}, Case{"Green", "#00FF00"},
                       Case{"Blue", "#0000FF"}}) {
    after_then_close(200, [&](const std::string& w) {
      const auto rects = items(w, "rectangle", c.fill);
      ASSERT_EQ(rects.size(), 1U) << c.kind;
      EXPECT_THAT(rects[0], testing::ElementsAre("640.0", "360.0", "1280.0", "720.0"));
    });
    windows_->show_pattern(".", full_hd_, c.kind);
  }
  after_then_close(200, [&](const std::string& w) {
    EXPECT_EQ(interp_->call({PatternWindows::canvas_of(w), "find", "all"}), "");
  });
  windows_->show_pattern(".", full_hd_, "Custom1");
}

TEST_F(PatternsTest, AreaLargerThanTheWindow) {
  after_then_close(300, [&](const std::string& w) {
    const auto rects = items(w, "rectangle", "#FF0000");
    ASSERT_EQ(rects.size(), 1U);
    EXPECT_THAT(rects[0], testing::ElementsAre("-80.0", "-60.0", "720.0", "540.0"));
  });
  windows_->show_pattern(".", Box{0, 0, 640, 480}, "Red", 0, "800x600");
}

TEST_F(PatternsTest, WindowPlacementAndOverrideRedirect) {
  after_then_close(300, [&](const std::string& w) {
    EXPECT_EQ(interp_->call({"wm", "overrideredirect", w}), "1");
    EXPECT_EQ(interp_->call({"wm", "geometry", w}), "1366x768+-1366+0");
    EXPECT_EQ(interp_->call({w, "cget", "-background"}), "black");
    EXPECT_EQ(interp_->call({PatternWindows::canvas_of(w), "cget", "-highlightthickness"}), "0");
  });
  windows_->show_pattern(".", Box{-1366, 0, 1366, 768}, "Red");
}

TEST_F(PatternsTest, EscapeClosesAndUnregisters) {
  timer_ = interp_->after(300, [&] {
    const std::string w = windows_->open_windows().at(0);
    interp_->call({"event", "generate", w, "<Escape>"});
  });
  windows_->show_pattern(".", full_hd_, "Grid");
  EXPECT_TRUE(windows_->open_windows().empty());
  windows_->close_all();  // nothing left to do
}

TEST_F(PatternsTest, AutoCloseAfterTheGivenSeconds) {
  const auto start = std::chrono::steady_clock::now();
  windows_->show_pattern(".", full_hd_, "Checker", 1);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_TRUE(windows_->open_windows().empty());
}

TEST_F(PatternsTest, SecondProjectionClosesTheFirst) {
  std::string first;
  tk::Timer second_timer;
  timer_ = interp_->after(200, [&] {
    first = windows_->open_windows().at(0);
    second_timer = interp_->after(200, [&] {
      EXPECT_EQ(windows_->open_windows().size(), 1U);
      EXPECT_FALSE(interp_->exists(first));
      windows_->close_all();
    });
    windows_->show_pattern(".", full_hd_, "Grid");  // nested: returns when the second closes
  });
  windows_->show_pattern(".", full_hd_, "Checker");
  EXPECT_TRUE(windows_->open_windows().empty());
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
    const fs::path p = files.png(c.size, c.size);
    after_then_close(300, [&](const std::string& w) {
      const auto images = items(w, "image");
      ASSERT_EQ(images.size(), 1U);
      EXPECT_THAT(images[0], testing::ElementsAre(c.x, c.y));
      const auto masks = items(w, "rectangle", "black");
      ASSERT_EQ(masks.size(), 4U);
      EXPECT_THAT(masks[0], testing::ElementsAre("-2.0", "-2.0", "1922.0", "360.0"));
      EXPECT_THAT(masks[3], testing::ElementsAre("1280.0", "360.0", "1922.0", "720.0"));
    });
    windows_->show_pattern_image(".", full_hd_, p);
  }
}

TEST_F(PatternsTest, UnreadableImagesLeaveTheWindowBlack) {
  ImageFiles files(*interp_);
  const std::string png_head = "\x89PNG\r\n\x1a\n";
  for (const fs::path& p :
       {files.bytes("empty.png", ""), files.bytes("junk.jpg", "not an image"),
        files.bytes("cut.png", png_head + "\x00\x00"), fs::path("/nonexistent/x.png")}) {
    after_then_close(200, [&](const std::string& w) {
      EXPECT_EQ(interp_->call({PatternWindows::canvas_of(w), "find", "all"}), "") << p;
    });
    windows_->show_pattern_image(".", full_hd_, p);
  }
}

}  // namespace
