// The Windows build's own PNG decoder (libdeflate and the row unfiltering,
// cross-built), under Wine: PNGs of the kinds real encoders write, decoded
// pixel for pixel as Tk's own PNG loader decodes them (the reference here, on
// the same Windows build), a 4K slot shown through the dashboard, and
// damaged files refused with the words the Linux build uses.
//
// The images are made on the Linux side before the run
// (tests/windows/make_png_images.sh) in the folder VEXTREL_WINE_PNG_IMAGES
// names.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "support/tk/painted_window.h"
#include "tests/app_gui/dashboard_fixture.h"
#include "vextrel/patterns/image_decode.h"
#include "vextrel/patterns/patterns.h"

namespace dashboard_test {
namespace {

using ::testing::HasSubstr;

fs::path png_images() {
  const char* dir = std::getenv("VEXTREL_WINE_PNG_IMAGES");
  return dir ? fs::path(dir) : fs::path();
}

class PngSlotTest : public DashboardTest {
 protected:
  void SetUp() override {
    DashboardTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_FALSE(png_images().empty()) << "VEXTREL_WINE_PNG_IMAGES is not set";
    ASSERT_TRUE(fs::exists(png_images() / "photo.png")) << png_images();
  }
  // The file as Tk's loader decodes it.
  tk::Picture tk_decoded(const fs::path& file) {
    const std::string photo = call({"image", "create", "photo", "-file", file.string()});
    tk::Picture picture = tk::picture_from_photo(*interp_, photo);
    call({"image", "delete", photo});
    return picture;
  }
};

// Every pixel's red, green and blue (the fourth byte is unused); the first
// pixel that differs, or -1.
long long first_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return 0;
  for (std::size_t i = 0; i < a.size(); i += 4) {
    if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) {
      return static_cast<long long>(i / 4);
    }
  }
  return -1;
}

TEST_F(PngSlotTest, EveryKindOfPngDecodesAsTksLoaderDoes) {
  // Made by ImageMagick over libpng: a filter chosen per row, Paeth on every
  // row (as libpng's adaptive filtering mostly chooses for photographs),
  // alpha, grey, palette, 16-bit, interlaced.
  for (const char* name : {"photo.png", "alpha.png", "paeth.png", "grey.png", "grey-alpha.png",
                           "palette.png", "deep.png", "interlaced.png"}) {
    const fs::path file = png_images() / name;
    auto decoded = patterns::decode_image_file(file, patterns::PixelLayout::kBgrx);
    ASSERT_TRUE(std::holds_alternative<patterns::DecodedImage>(decoded))
        << name << ": " << std::get<std::string>(decoded);
    const auto& ours = std::get<patterns::DecodedImage>(decoded);
    const tk::Picture reference = tk_decoded(file);
    EXPECT_EQ(ours.width, reference.width) << name;
    EXPECT_EQ(ours.height, reference.height) << name;
    EXPECT_EQ(first_difference(ours.pixels, reference.bgrx), -1) << name;
  }
}

TEST_F(PngSlotTest, AFourKPngSlotIsShownByTheProgramsOwnDecoder) {
  fs::copy_file(png_images() / "photo.png", run_dir_ / "photo.png");
  std::ofstream(run_dir_ / "pattern_slots.json", std::ios::binary)
      << R"({"slots": [{"name": "照片", "file": "photo.png"}]})";
  // Not left to Tk: the file is decoded without it.
  EXPECT_TRUE(patterns::decode_picture(run_dir_ / "photo.png").has_value());
  open(two_displays());
  call({app_->pattern_card().slot_buttons()[0], "invoke"});
  EXPECT_TRUE(boxes_.empty()) << boxes_.at(0);
  ASSERT_EQ(app_->pattern_windows().open_windows().size(), 1U);
  const tk::Scene shown = app_->pattern_windows().scene(app_->pattern_windows().open_windows()[0]);
  ASSERT_TRUE(shown.picture);
  ASSERT_EQ(shown.picture->width, 3840);
  ASSERT_EQ(shown.picture->height, 2160);
  // The picture's centre block, 3060A0, in the screen's byte order.
  const std::size_t centre = (1080U * 3840 + 1920) * 4;
  EXPECT_EQ(shown.picture->bgrx[centre], 0xA0);
  EXPECT_EQ(shown.picture->bgrx[centre + 1], 0x60);
  EXPECT_EQ(shown.picture->bgrx[centre + 2], 0x30);
  app_->pattern_windows().close_all();
}

TEST_F(PngSlotTest, DamagedPngsAreRefusedAsOnLinux) {
  struct Case {
    const char* file;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"cut.png", "图片不完整(文件被截断)"},                 // half the file
      {"flipped.png", "PNG 图片数据损坏"},                   // one byte of the pixel data changed
      {"huge.png", "图片过大(60000x60000, 最多 1 亿像素)"},  // a header claiming 3.6 gigapixels
  };
  std::string slots;
  for (const Case& c : cases) {
    const auto decoded = patterns::decode_image_file(png_images() / c.file);
    ASSERT_TRUE(std::holds_alternative<std::string>(decoded)) << c.file;
    EXPECT_EQ(std::get<std::string>(decoded), c.reason) << c.file;
    fs::copy_file(png_images() / c.file, run_dir_ / c.file);
    slots += fmt::format(R"({}{{"name": "{}", "file": "{}"}})", slots.empty() ? "" : ", ", c.file,
                         c.file);
  }
  std::ofstream(run_dir_ / "pattern_slots.json", std::ios::binary)
      << R"({"slots": [)" << slots << "]}";
  open(two_displays());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    boxes_.clear();
    call({app_->pattern_card().slot_buttons()[i], "invoke"});
    EXPECT_TRUE(app_->pattern_windows().open_windows().empty()) << cases[i].file;
    ASSERT_EQ(boxes_.size(), 1U) << cases[i].file;
    EXPECT_THAT(boxes_[0], HasSubstr(std::string("图片无法显示 | ")));
    EXPECT_THAT(boxes_[0], HasSubstr(std::string("\n") + cases[i].reason)) << cases[i].file;
  }
}

}  // namespace
}  // namespace dashboard_test
