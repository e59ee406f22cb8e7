// The about box: name, version, what the tool does, where its source lives.
#include <fmt/format.h>

#include "vextrel/app_gui/app_constants.h"
#include "vextrel/app_gui/top_bar.h"

namespace app_gui {

namespace {

// The five feature lines, each shown after a middle dot and two spaces.
constexpr const char* kFeatures[] = {
    "EDID 查看 / 逐字节解析 / 分辨率切换",
    "测试图案与校准图全屏投屏",
    "RS485 光机控制: 开关光机 / 光强 / 定时 / 温度 / TEC",
    "配套硬件: Vextrel（HDMI-0.16\" DLP 转接板）",
    "作者: Quorvath",
};

}  // namespace

// Builds the dialog from top to bottom and returns its widget path. Widgets are packed in the
// order of the calls, so moving a call moves its line in the box.
std::string TopBar::show_about() {
  tk::Interp& interp = shell_.interp();
  kit::Kit& kit = shell_.kit();
  const std::string dialog = shell_.next_name(".", "about");
  kit.dialog(dialog, ".", fmt::format("关于 {}", APP_NAME));
  const std::string body = dialog + ".body";
  kit.frame(body, kit::Surface::kWindow);
  interp.call(
      {"pack", body, "-fill", "both", "-expand", "1", "-padx", kit.pad(26), "-pady", kit.pad(20)});

  // Adds one left-aligned label under the body. The name becomes the last part of the widget path,
  // so each line needs its own.
  const auto line = [&](const std::string& name, const std::string& text,
                        const kit::LabelLook& look, const std::string& pady) {
    kit.label(body + "." + name, text, kit::Surface::kWindow, look);
    interp.call({"pack", body + "." + name, "-anchor", "w", "-pady", pady});
  };
  line("name", APP_NAME, {.font = TITLE_FONT}, "0");
  line("version", fmt::format("v{} — 3D 光固化光机调试台", APP_VERSION), {.text = "gray60"},
       kit.pad(0, 12));
  int n = 0;
  for (const char* feature : kFeatures)
    line("feature" + std::to_string(++n), fmt::format("·  {}", feature), {}, kit.pad(1));
  line("repo", fmt::format("仓库:  {}", REPO_URL), {.text = "#3B8ED0"}, kit.pad(12, 0));

  // The handler can run after this function has returned, so it holds its own copy of the dialog's
  // path; interp is held by reference and must outlive the dialog.
  kit.button(body + ".close", "关闭", kit::Surface::kWindow, {.width = 84}, [&interp, dialog] {
    interp.try_call({"destroy", dialog});
  });
  interp.call({"pack", body + ".close", "-anchor", "e", "-pady", kit.pad(14, 0)});
  // The button's path is passed on here, so the button is created first.
  kit.dialog_keys(dialog, body + ".close");
  kit.show_dialog(dialog, ".");
  return dialog;
}

}  // namespace app_gui
