// The slot dialog: a custom slot's button name and image. A chosen image is
// copied into the run directory at once, so the slot file only ever names
// files that live beside the program.
#include <fmt/format.h>

#include "support/text/text.h"
#include "vextrel/app_gui/pattern_card.h"

namespace app_gui {

namespace {

// The file text of a slot without an image; any text starting with "(" means
// "no image" when the dialog saves.
constexpr const char* kNoImage = "(未设置)";

// The dialog's main button, filled where the others are plain.
const kit::ButtonLook kSaveLook{
    .width = 70, .fill = "gray40", .hover = "gray25", .border = "gray40", .text = "#FFFFFF"};

}  // namespace

std::string PatternCard::configure_slot(int idx) {
  const int n = idx + 1;
  const config::PatternSlot& slot = settings_.slot(idx);
  const std::string dialog = shell_.next_name(".", "slot");
  kit_.dialog(dialog, ".", fmt::format("配置自定义栏位 {}", n));
  const std::string name_var = "::vextrel_slot_name" + dialog;
  const std::string file_var = "::vextrel_slot_file" + dialog;
  interp_.set_var(name_var, slot.name);
  interp_.set_var(file_var, slot.file ? *slot.file : kNoImage);

  const std::string body = dialog + ".body";
  kit_.frame(body, kit::Surface::kWindow);
  interp_.call({"pack", body, "-fill", "both", "-expand", "1", "-padx", kit_.pad(16), "-pady",
                kit_.pad(14)});
  const auto grid = [&](const std::string& w, int row, int column, int span,
                        const std::string& pady) {
    interp_.call({"grid", w, "-row", std::to_string(row), "-column", std::to_string(column),
                  "-columnspan", std::to_string(span), "-sticky", "w", "-pady", pady});
  };
  kit_.label(body + ".name_label", "按钮名称:", kit::Surface::kWindow);
  grid(body + ".name_label", 0, 0, 1, kit_.pad(4));
  kit_.entry(body + ".name", {.width = 240, .on = kit::Surface::kWindow});
  interp_.call({body + ".name", "configure", "-textvariable", name_var});
  grid(body + ".name", 0, 1, 2, kit_.pad(4));
  interp_.call({"grid", "configure", body + ".name", "-padx", kit_.pad(6)});
  kit_.label(body + ".file_label", "图片文件:", kit::Surface::kWindow);
  grid(body + ".file_label", 1, 0, 1, kit_.pad(4));
  kit_.label_var(body + ".file", file_var, kit::Surface::kWindow, {.text = "#3B8ED0"});
  grid(body + ".file", 1, 1, 2, kit_.pad(4));
  interp_.call({"grid", "configure", body + ".file", "-padx", kit_.pad(6)});
  int row = 2;
  if (!config::HAS_IMAGE_DECODER) {
    kit_.label(body + ".hint",
               "(本程序未带图片解码库, 只能使用 PNG 和 GIF 图片; 带上它即可使用 JPG、BMP 和 WebP)",
               kit::Surface::kWindow, {.text = "#E07A3F"});
    grid(body + ".hint", row++, 0, 3, "0");
  }

  const std::string buttons = body + ".buttons";
  kit_.frame(buttons, kit::Surface::kWindow);
  grid(buttons, row, 0, 3, kit_.pad(10, 0));
  const auto add = [&](const std::string& name, const std::string& text, kit::ButtonLook look,
                       std::function<void()> action) {
    kit_.button(buttons + "." + name, text, kit::Surface::kWindow, look, std::move(action));
    interp_.call({"pack", buttons + "." + name, "-side", "left", "-padx", kit_.pad(0, 6)});
  };

  add("choose", "选择图片...", {.width = 110}, [this, dialog, file_var] {
    std::string filter;
    for (const std::string& ext : config::img_exts())
      filter += (filter.empty() ? "*" : " *") + ext;
    const auto chosen =
        choose_file_(dialog, "选择图片", {{"图片文件", filter}, {"所有文件", "*.*"}});
    if (!chosen) return;
    // Refused here rather than at the first projection, with the reason.
    if (const auto unshowable = patterns::check_image(interp_, *chosen)) {
      shell_.message(BoxKind::kError, "图片无法显示",
                     fmt::format("{}\n{}", *chosen, unshowable->reason));
      return;
    }
    try {
      interp_.set_var(file_var, config::copy_image_into_script_dir(*chosen, settings_.run_dir()));
    } catch (const std::exception& e) {
      shell_.message(BoxKind::kError, "复制图片失败", e.what());
    }
  });
  add("clear", "清除图片", {.width = 90},
      [this, file_var] { interp_.set_var(file_var, kNoImage); });
  // 保存 is drawn as the main button: it is the one Return presses.
  add("save", "保存", kSaveLook, [this, idx, n, dialog, name_var, file_var] {
    std::string name(support::trim_space(interp_.get_var(name_var)));
    if (name.empty()) name = fmt::format("自定义{}", n);
    const std::string file = interp_.get_var(file_var);
    settings_.set_slot(
        idx, {name, file.starts_with("(") ? std::nullopt : std::optional<std::string>(file)});
    try {
      settings_.save();
    } catch (const std::exception& e) {
      // The record is replaced in memory; the button and the dialog stay as
      // they are, so the user can try again.
      shell_.message(BoxKind::kError, "保存配置失败", e.what());
      return;
    }
    interp_.call({slot_buttons_.at(static_cast<std::size_t>(idx)), "configure", "-text", name});
    interp_.try_call({"destroy", dialog});
  });
  add("cancel", "取消", {.width = 70}, [this, dialog] { interp_.try_call({"destroy", dialog}); });
  kit_.dialog_keys(dialog, buttons + ".save", buttons + ".cancel");
  kit_.show_dialog(dialog, ".");
  return dialog;
}

}  // namespace app_gui
