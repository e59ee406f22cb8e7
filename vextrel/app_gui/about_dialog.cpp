// The about box: name, version, what the tool does, where its source lives.
#include <fmt/format.h>

#include "vextrel/app_gui/app.h"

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

void App::_show_about() {
  const std::string dialog = next_name(".", "about");
  kit_->dialog(dialog, ".", fmt::format("关于 {}", APP_NAME));
  const std::string body = dialog + ".body";
  kit_->frame(body, kit::Surface::kWindow);
  interp_.call({"pack", body, "-fill", "both", "-expand", "1", "-padx", kit_->pad(26), "-pady",
                kit_->pad(20)});

  const auto line = [&](const std::string& name, const std::string& text,
                        const kit::LabelLook& look, const std::string& pady) {
    kit_->label(body + "." + name, text, kit::Surface::kWindow, look);
    interp_.call({"pack", body + "." + name, "-anchor", "w", "-pady", pady});
  };
  line("name", APP_NAME, {.font = TITLE_FONT}, "0");
  line("version", fmt::format("v{} — 3D 光固化光机调试台", APP_VERSION), {.text = "gray60"},
       kit_->pad(0, 12));
  int n = 0;
  for (const char* feature : kFeatures)
    line("feature" + std::to_string(++n), fmt::format("·  {}", feature), {}, kit_->pad(1));
  line("repo", fmt::format("仓库:  {}", REPO_URL), {.text = "#3B8ED0"}, kit_->pad(12, 0));

  kit_->button(body + ".close", "关闭", kit::Surface::kWindow, {.width = 84}, [this, dialog] {
    interp_.try_call({"destroy", dialog});
  });
  interp_.call({"pack", body + ".close", "-anchor", "e", "-pady", kit_->pad(14, 0)});
  kit_->dialog_keys(dialog, body + ".close");
  kit_->show_dialog(dialog, ".");
}

}  // namespace app_gui
