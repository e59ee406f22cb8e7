// The slot dialog's preview pixels: sizes that keep the picture's shape and
// never enlarge it, colours that are averages of what each pixel stands for,
// and pictures whose pixels do not add up refused rather than read past.
#include "vextrel/patterns/thumbnail.h"

#include <gtest/gtest.h>

#include <functional>

namespace patterns {
namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// A w x h picture whose pixel (x, y) is colour(x, y).
tk::Picture picture(int w, int h, const std::function<Rgb(int, int)>& colour) {
  tk::Picture p{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
  std::uint8_t* out = p.bgrx.data();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x, out += 4) {
      const Rgb c = colour(x, y);
      out[0] = static_cast<std::uint8_t>(c.b);
      out[1] = static_cast<std::uint8_t>(c.g);
      out[2] = static_cast<std::uint8_t>(c.r);
      out[3] = 0xAA;  // the unused byte, of any value
    }
  }
  return p;
}

Rgb at(const Thumbnail& t, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * t.width + x) * 3;
  return {t.rgb[i], t.rgb[i + 1], t.rgb[i + 2]};
}

TEST(Thumbnail, SizesKeepTheShapeAndNeverEnlarge) {
  const struct {
    int w, h, max_w, max_h, tw, th;
  } cases[] = {
      {3840, 2160, 160, 90, 160, 90},  // a 4K frame
      {1920, 1200, 160, 90, 144, 90},  // taller than the box's shape
      {800, 600, 160, 90, 120, 90},   {1000, 10, 160, 90, 160, 2},
      {1, 10000, 160, 90, 1, 90},                             // a line stays a line, one pixel wide
      {10000, 1, 160, 90, 160, 1},    {2, 2, 160, 90, 2, 2},  // fits: kept as it is
      {160, 90, 160, 90, 160, 90},    {7, 5, 3, 3, 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.max_w << "x" << c.max_h);
    const Thumbnail t = thumbnail_of(picture(c.w, c.h,
                                             [](int, int) {
                                               return Rgb{1, 2, 3};
                                             }),
                                     c.max_w, c.max_h);
    EXPECT_EQ(t.width, c.tw);
    EXPECT_EQ(t.height, c.th);
    ASSERT_EQ(t.rgb.size(), static_cast<std::size_t>(c.tw) * c.th * 3);
    // A plain picture stays plain, whatever ranges its pixels fall into.
    for (int y = 0; y < t.height; ++y)
      for (int x = 0; x < t.width; ++x)
        ASSERT_EQ(at(t, x, y), (Rgb{1, 2, 3})) << x << "," << y;
  }
}

TEST(Thumbnail, EachPixelIsTheAverageOfWhatItStandsFor) {
  // Halves red and blue, in the screen's blue-green-red order: red stays red.
  const Thumbnail halves = thumbnail_of(picture(4, 2,
                                                [](int x, int) {
                                                  return x < 2 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
                                                }),
                                        2, 1);
  ASSERT_EQ(halves.width, 2);
  EXPECT_EQ(at(halves, 0, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(at(halves, 1, 0), (Rgb{0, 0, 255}));
  // A one-pixel checker reads as the grey it makes, not as black or white.
  const Thumbnail grey = thumbnail_of(picture(8, 8,
                                              [](int x, int y) {
                                                const int v = (x + y) % 2 ? 255 : 0;
                                                return Rgb{v, v, v};
                                              }),
                                      2, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      EXPECT_EQ(at(grey, x, y), (Rgb{128, 128, 128}));
  // A picture that fits keeps every pixel.
  const Thumbnail same = thumbnail_of(picture(3, 2,
                                              [](int x, int y) {
                                                return Rgb{x * 10, y * 20, 7};
                                              }),
                                      160, 90);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(at(same, x, y), (Rgb{x * 10, y * 20, 7}));
}

TEST(Thumbnail, PicturesThatDoNotAddUpGiveNothing) {
  tk::Picture short_pixels = picture(4, 4, [](int, int) { return Rgb{}; });
  short_pixels.bgrx.resize(short_pixels.bgrx.size() - 1);
  tk::Picture claims_more = picture(2, 2, [](int, int) { return Rgb{}; });
  claims_more.width = 2000;
  claims_more.height = 2000;
  const tk::Picture cases[] = {short_pixels, claims_more, tk::Picture{}, tk::Picture{-4, 4, {}}};
  for (const tk::Picture& p : cases) {
    const Thumbnail t = thumbnail_of(p, 160, 90);
    EXPECT_EQ(t.width, 0);
    EXPECT_TRUE(t.rgb.empty());
  }
  const tk::Picture fine = picture(4, 4, [](int, int) { return Rgb{}; });
  EXPECT_TRUE(thumbnail_of(fine, 0, 90).rgb.empty());
  EXPECT_TRUE(thumbnail_of(fine, 160, -1).rgb.empty());
}

}  // namespace
}  // namespace patterns
