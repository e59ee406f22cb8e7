// The kit's RGB images on a real X server: what a widget shows of them, a
// refill, a deletion while a widget shows one, refused pixels, and photos
// where the screen is not true colour.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/tk/rgb_image.h"
#include "tests/support/tk_suite.h"
#include "tests/support/x11_props.h"

namespace {

using test_support::serve_until;

// w x h pixels, each a colour of its own made from `seed` and its place.
std::vector<std::uint8_t> pattern(int w, int h, int seed) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      rgb.push_back(static_cast<std::uint8_t>(seed + 40 * x));
      rgb.push_back(static_cast<std::uint8_t>(255 - seed - 30 * y));
      rgb.push_back(static_cast<std::uint8_t>(seed * 7 + x * y));
    }
  }
  return rgb;
}

std::vector<unsigned long> as_screen_pixels(const std::vector<std::uint8_t>& rgb) {
  std::vector<unsigned long> out;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    out.push_back((static_cast<unsigned long>(rgb[i]) << 16U) |
                  (static_cast<unsigned long>(rgb[i + 1]) << 8U) | rgb[i + 2]);
  return out;
}

class RgbImageTest : public test_support::TkSuite<RgbImageTest> {
 public:
  static constexpr const char* kScreen = "640x480x24";

 protected:
  std::string call(const std::vector<std::string>& words) { return interp_->call(words); }

  // A label that shows the image and nothing else, mapped.
  void show(const std::string& image) {
    call({"label", ".l", "-image", image, "-borderwidth", "0", "-highlightthickness", "0", "-padx",
          "0", "-pady", "0"});
    call({"pack", ".l"});
    ASSERT_TRUE(serve_until(*interp_, [&] { return call({"winfo", "viewable", ".l"}) == "1"; }));
    interp_->update();
  }
  std::vector<unsigned long> shown(int w, int h) {
    interp_->update();
    return test_support::screen_block(display_, std::stoi(call({"winfo", "rootx", ".l"})),
                                      std::stoi(call({"winfo", "rooty", ".l"})), w, h);
  }
};

TEST_F(RgbImageTest, AWidgetShowsThePixelsAndTheirRefill) {
  ASSERT_TRUE(tk::rgb_images_are_pixmaps(*interp_));
  const auto first = pattern(6, 4, 10);
  tk::rgb_image(*interp_, "img", 6, 4, first);
  EXPECT_EQ(call({"image", "type", "img"}), "rgbpixmap");
  show("img");
  EXPECT_EQ(shown(6, 4), as_screen_pixels(first));
  // Refilled: the label draws the new pixels, and follows a new size.
  const auto second = pattern(6, 4, 90);
  tk::rgb_image(*interp_, "img", 6, 4, second);
  EXPECT_EQ(shown(6, 4), as_screen_pixels(second));
  const auto wider = pattern(9, 3, 50);
  tk::rgb_image(*interp_, "img", 9, 3, wider);
  interp_->update();
  EXPECT_EQ(call({"winfo", "reqwidth", ".l"}), "9");
  EXPECT_EQ(shown(9, 3), as_screen_pixels(wider));
}

TEST_F(RgbImageTest, HoldsOnlyExactlyItsPixels) {
  const auto px = pattern(5, 5, 3);
  tk::rgb_image(*interp_, "img", 5, 5, px);
  EXPECT_TRUE(tk::rgb_image_holds(*interp_, "img", 5, 5, px));
  auto off_by_one = px;
  off_by_one[37] ^= 1;
  EXPECT_FALSE(tk::rgb_image_holds(*interp_, "img", 5, 5, off_by_one));
  EXPECT_FALSE(tk::rgb_image_holds(*interp_, "img", 1, 25, px));  // same bytes, other shape
  EXPECT_FALSE(tk::rgb_image_holds(*interp_, "missing", 5, 5, px));
}

TEST_F(RgbImageTest, PixelsThatDoNotMatchTheSizeAreRefused) {
  const auto px = pattern(4, 4, 0);
  EXPECT_THROW(tk::rgb_image(*interp_, "img", 5, 4, px), tk::TkError);
  EXPECT_THROW(tk::rgb_image(*interp_, "img", 0, 4, px), tk::TkError);
  EXPECT_THROW(tk::rgb_image(*interp_, "img", 4, -1, px), tk::TkError);
  // Options are ours to give, not Tcl's.
  EXPECT_FALSE(
      interp_->try_call({"image", "create", "rgbpixmap", "other", "-file", "/etc/passwd"}));
}

TEST_F(RgbImageTest, DeletedWhileShownTheWidgetGoesOnAndTheNameCanBeUsedAgain) {
  tk::rgb_image(*interp_, "img", 6, 4, pattern(6, 4, 10));
  show("img");
  call({"image", "delete", "img"});
  interp_->update();  // the label redraws without it
  call({"destroy", ".l"});
  const auto again = pattern(3, 3, 200);
  tk::rgb_image(*interp_, "img", 3, 3, again);
  show("img");
  EXPECT_EQ(shown(3, 3), as_screen_pixels(again));
}

// A screen of 256 colour cells: photos, which know how to allocate them.
class RgbImageOnAColourMappedScreen : public test_support::TkSuite<RgbImageOnAColourMappedScreen> {
 public:
  static constexpr const char* kScreen = "640x480x8";
};

TEST_F(RgbImageOnAColourMappedScreen, ImagesArePhotos) {
  EXPECT_FALSE(tk::rgb_images_are_pixmaps(*interp_));
  const auto px = pattern(4, 4, 20);
  tk::rgb_image(*interp_, "img", 4, 4, px);
  EXPECT_EQ(interp_->call({"image", "type", "img"}), "photo");
  EXPECT_TRUE(tk::rgb_image_holds(*interp_, "img", 4, 4, px));
  interp_->call({"label", ".l", "-image", "img"});
  interp_->call({"pack", ".l"});
  EXPECT_TRUE(serve_until(*interp_, [&] {
    return interp_->call({"winfo", "viewable", ".l"}) == "1";
  }));
}

}  // namespace
