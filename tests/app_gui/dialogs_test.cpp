// The about box and the byte-by-byte field view: every line, the tags, and
// modality.
#include <fmt/format.h>

#include "tests/app_gui/dashboard_fixture.h"
#include "vextrel/app_gui/app_constants.h"
#include "vextrel/app_gui/display_text.h"

namespace dashboard_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

TEST_F(DashboardTest, AboutBoxLinesAndModality) {
  open(two_displays());
  press("关于");
  ASSERT_EQ(dialogs().size(), 1U);
  const std::string about = dialogs()[0];
  EXPECT_EQ(call({"wm", "title", about}), "关于 Vextrel");
  EXPECT_EQ(call({"wm", "resizable", about}), "0 0");
  EXPECT_EQ(call({"wm", "transient", about}), ".");
  EXPECT_THAT(labels_in(about),
              ElementsAre("Vextrel", "v0.3.4 — 3D 光固化光机调试台",
                          "·  EDID 查看 / 逐字节解析 / 分辨率切换", "·  测试图案与校准图全屏投屏",
                          "·  RS485 光机控制: 开关光机 / 光强 / 定时 / 温度 / TEC",
                          "·  配套硬件: Vextrel（HDMI-0.16\" DLP 转接板）", "·  作者: Quorvath",
                          fmt::format("仓库:  {}", app_gui::REPO_URL)));
  // Modal: the grab is the dialog's now and again after 150 ms.
  EXPECT_EQ(call({"grab", "current"}), about);
  call({"grab", "release", about});
  test_support::serve_for(*interp_, std::chrono::milliseconds(300));
  EXPECT_EQ(call({"grab", "current"}), about);

  press("关闭", about);
  EXPECT_TRUE(dialogs().empty());
  // A fresh box per click.
  press("关于");
  ASSERT_EQ(dialogs().size(), 1U);
  EXPECT_NE(dialogs()[0], about);
  // The window's close control closes it too.
  call({call({"wm", "protocol", dialogs()[0], "WM_DELETE_WINDOW"})});
  EXPECT_TRUE(dialogs().empty());
}

TEST_F(DashboardTest, FieldViewLinesTagsAndTitle) {
  open(two_displays());
  press("逐字节解析");
  ASSERT_EQ(dialogs().size(), 1U);
  const std::string view = dialogs()[0];
  EXPECT_EQ(call({"wm", "title", view}), "EDID 逐字节解析 — \\\\.\\DISPLAY1  [Acer V193W]");
  EXPECT_EQ(call({"wm", "resizable", view}), "1 1");
  EXPECT_THAT(call({"wm", "geometry", view}), testing::StartsWith("1120x700"));
  EXPECT_EQ(call({"grab", "current"}), view);

  const std::string text = view + ".text.text";
  EXPECT_EQ(call({text, "cget", "-state"}), "disabled");
  EXPECT_EQ(call({text, "cget", "-wrap"}), "char");
  // Every line of the rows, each with its tag.
  const auto expected = app_gui::field_view_lines(
      edid::edid_field_rows(fixture_edid("acer-ACR0025-2CB249CB6475.bin")));
  ASSERT_FALSE(expected.empty());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string index = std::to_string(i + 1) + ".0";
    ASSERT_EQ(call({text, "get", index, index + " lineend"}), expected[i].text) << i;
    EXPECT_EQ(call({text, "tag", "names", index}), expected[i].tag) << i;
  }
  EXPECT_EQ(call({text, "get", std::to_string(expected.size() + 1) + ".0", "end-1c"}), "");
  EXPECT_EQ(call({text, "tag", "cget", "field", "-foreground"}), "#E8E8E8");
  EXPECT_EQ(call({text, "tag", "cget", "raw", "-foreground"}), "#7F7F7F");
  EXPECT_EQ(call({text, "tag", "cget", "note", "-foreground"}), "#9FB8CC");

  // The light field lines stay readable in the light appearance: the panel
  // is dark in both.
  for (const char* mode : {"Light", "Dark"}) {
    call({find(mode, ".top.appearance"), "invoke"});
    EXPECT_EQ(call({text, "cget", "-background"}), "#1E1F23") << mode;
  }
  press("关闭", view);
  EXPECT_TRUE(dialogs().empty());
}

TEST_F(DashboardTest, FieldViewKeepsTheEdidItOpenedWith) {
  open(two_displays());
  press("逐字节解析");
  const std::string view = dialogs().at(0);
  const std::string before = call({view + ".text.text", "get", "1.0", "end"});
  for (FakeOutput& o : platform_->fixture().outputs)
    o.edid.reset();  // the EDID is gone
  call({app_->display_panel().widgets().displays, "set", ""});
  press("刷新");
  EXPECT_EQ(call({view + ".text.text", "get", "1.0", "end"}), before);
}

}  // namespace
}  // namespace dashboard_test
