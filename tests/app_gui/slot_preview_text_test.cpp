// What the slot dialog says about an image against the area it will be
// projected in: nothing when it fits, else what it is larger than.
#include "vextrel/app_gui/slot_preview_text.h"

#include <gtest/gtest.h>

namespace app_gui {
namespace {

TEST(SlotPreviewText, SizeInPixels) {
  EXPECT_EQ(image_size_text(1920, 1080), "1920x1080 像素");
  EXPECT_EQ(image_size_text(2, 2), "2x2 像素");
}

TEST(SlotPreviewText, AnImageLargerThanWhatShowsOfTheAreaIsCentredAndCut) {
  const std::optional<DisplaySize> hd = DisplaySize{1920, 1080};
  const std::optional<DisplaySize> small = DisplaySize{640, 480};
  const std::string cut = ": 投屏时居中显示, 超出的部分被裁掉";
  const struct {
    int w, h;
    const char* area;
    std::optional<DisplaySize> display;
    std::optional<std::string> note;
  } cases[] = {
      {640, 360, "640x360", hd, std::nullopt},  // exactly the area
      {100, 100, "640x360", hd, std::nullopt},
      {641, 360, "640x360", hd, "图片大于测试区域 640x360" + cut},
      {640, 361, "640x360", std::nullopt, "图片大于测试区域 640x360" + cut},  // no display chosen
      {1000, 500, "800x600", hd, "图片大于测试区域 800x600" + cut},
      {1920, 1080, "full", hd, std::nullopt},
      {3840, 2160, "full", hd, "图片大于显示器 1920x1080" + cut},
      {3840, 2160, "full", std::nullopt, std::nullopt},  // nothing to compare with
      // The display shows only part of a larger area.
      {700, 500, "800x600", small,
       "图片大于此显示器上可见的测试区域 640x480 (测试区域 800x600)" + cut},
      {640, 480, "800x600", small, std::nullopt},
      // Areas as a projection reads them: an unreadable one is 640x360.
      {700, 300, "abc", hd, "图片大于测试区域 640x360" + cut},
      {700, 300, "FULL", hd, "图片大于测试区域 640x360" + cut},
      {700, 300, "320x200", hd, "图片大于测试区域 320x200" + cut},
      {700, 300, "99999999999x1", hd, "图片大于测试区域 640x360" + cut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.area);
    EXPECT_EQ(cut_note(c.w, c.h, c.area, c.display), c.note);
  }
}

}  // namespace
}  // namespace app_gui
