// The slot dialog: a custom slot's button name and image, with a preview of
// the image, its size and whether the projection will cut it. A chosen image
// is copied into the run directory at once, so the slot file only ever names
// files that live beside the program.
#include <fmt/format.h>

#include "support/text/text.h"
#include "support/tk/rgb_image.h"
#include "vextrel/app_gui/pattern_card.h"
#include "vextrel/app_gui/slot_preview_text.h"
#include "vextrel/patterns/thumbnail.h"

namespace app_gui {

namespace {

// The file text of a slot without an image; any text starting with "(" means
// "no image" when the dialog saves.
constexpr const char* kNoImage = "(未设置)";

// The dialog's main button, filled where the others are plain.
const kit::ButtonLook kSaveLook{
    .width = 70, .fill = "gray40", .hover = "gray25", .border = "gray40", .text = "#FFFFFF"};

// The preview's black box and the width of the note beside it, in kit
// units: a 16:9 screen in small.
constexpr kit::Size kPreviewBox{160, 90};
constexpr int kNoteWidth = 190;
// The one preview image; the dialog is modal, so one is ever shown.
constexpr const char* kPreviewImage = "vextrel_slot_preview";

}  // namespace

void PatternCard::show_slot_preview(const std::string& preview,
                                    const patterns::LoadedPicture* loaded) {
  const std::string image = preview + ".box.image";
  const std::string size = preview + ".facts.size";
  const std::string note = preview + ".facts.note";
  const auto show = [&](const std::string& picture, const std::string& placeholder,
                        const std::string& size_text, const std::string& note_text) {
    interp_.call({image, "configure", "-image", picture, "-text", placeholder});
    interp_.call({size, "configure", "-text", size_text});
    interp_.call({note, "configure", "-text", note_text});
  };
  if (!loaded) {
    show("", "无图片", "", "");
    return;
  }
  if (const auto* unshowable = std::get_if<patterns::Unshowable>(loaded)) {
    // A slot image spoiled since it was chosen: said here, before a
    // projection would refuse it.
    show("", "无法显示", "", unshowable->reason);
    return;
  }
  const tk::Picture& picture = *std::get<std::shared_ptr<const tk::Picture>>(*loaded);
  const patterns::Thumbnail thumb =
      patterns::thumbnail_of(picture, kit_.px(kPreviewBox.width), kit_.px(kPreviewBox.height));
  if (thumb.rgb.empty()) {
    show("", "无法显示", image_size_text(picture.width, picture.height), "");
    return;
  }
  tk::rgb_image(interp_, kPreviewImage, thumb.width, thumb.height, thumb.rgb);
  std::optional<DisplaySize> display;
  if (const auto d = target_(); d && d->rect)
    display = DisplaySize{d->rect->width, d->rect->height};
  show(kPreviewImage, "", image_size_text(picture.width, picture.height),
       cut_note(picture.width, picture.height, settings_.area(), display).value_or(""));
}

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

  // The image as it will be projected: a small picture on black, its size,
  // and a word when the projection will cut it.
  kit_.label(body + ".preview_label", "预览:", kit::Surface::kWindow);
  grid(body + ".preview_label", 2, 0, 1, kit_.pad(4));
  interp_.call({"grid", "configure", body + ".preview_label", "-sticky", "nw"});
  const std::string preview = body + ".preview";
  kit_.frame(preview, kit::Surface::kWindow);
  grid(preview, 2, 1, 2, kit_.pad(4));
  interp_.call({"grid", "configure", preview, "-padx", kit_.pad(6)});
  interp_.call({"frame", preview + ".box", "-background", "black", "-width",
                std::to_string(kit_.px(kPreviewBox.width)), "-height",
                std::to_string(kit_.px(kPreviewBox.height)), "-borderwidth", "0",
                "-highlightthickness", "0"});
  interp_.call({"label", preview + ".box.image", "-background", "black", "-foreground", "gray60",
                "-borderwidth", "0", "-highlightthickness", "0", "-padx", "0", "-pady", "0"});
  interp_.call(
      {"place", preview + ".box.image", "-relx", "0.5", "-rely", "0.5", "-anchor", "center"});
  interp_.call({"pack", preview + ".box", "-side", "left", "-anchor", "n"});
  const std::string facts = preview + ".facts";
  kit_.frame(facts, kit::Surface::kWindow);
  interp_.call({"pack", facts, "-side", "left", "-anchor", "n", "-padx", kit_.pad(10, 0)});
  kit_.label(facts + ".size", "", kit::Surface::kWindow);
  kit_.label(facts + ".note", "", kit::Surface::kWindow,
             {.text = "#E07A3F", .wraplength = kNoteWidth, .justify = "left"});
  interp_.call({"pack", facts + ".size", facts + ".note", "-anchor", "w"});
  if (slot.file) {
    // An absolute entry stays as it is.
    const patterns::LoadedPicture loaded =
        patterns::load_picture(interp_, settings_.run_dir() / *slot.file);
    show_slot_preview(preview, &loaded);
  } else {
    show_slot_preview(preview, nullptr);
  }
  int row = 3;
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

  add("choose", "选择图片...", {.width = 110}, [this, dialog, file_var, preview] {
    std::string filter;
    for (const std::string& ext : config::img_exts())
      filter += (filter.empty() ? "*" : " *") + ext;
    const auto chosen =
        choose_file_(dialog, "选择图片", {{"图片文件", filter}, {"所有文件", "*.*"}});
    if (!chosen) return;
    // Refused here rather than at the first projection, with the reason.
    // Decoded in full (a file cut short fails only at its end), once: the
    // preview is made from the same pixels.
    const patterns::LoadedPicture loaded = patterns::load_picture(interp_, *chosen);
    if (const auto* unshowable = std::get_if<patterns::Unshowable>(&loaded)) {
      shell_.message(BoxKind::kError, "图片无法显示",
                     fmt::format("{}\n{}", *chosen, unshowable->reason));
      return;
    }
    try {
      interp_.set_var(file_var, config::copy_image_into_script_dir(*chosen, settings_.run_dir()));
    } catch (const std::exception& e) {
      shell_.message(BoxKind::kError, "复制图片失败", e.what());
      return;
    }
    show_slot_preview(preview, &loaded);
  });
  add("clear", "清除图片", {.width = 90}, [this, file_var, preview] {
    interp_.set_var(file_var, kNoImage);
    show_slot_preview(preview, nullptr);
  });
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
    kit_.fit_button_text(slot_buttons_.at(static_cast<std::size_t>(idx)), name);
    interp_.try_call({"destroy", dialog});
  });
  add("cancel", "取消", {.width = 70}, [this, dialog] { interp_.try_call({"destroy", dialog}); });
  kit_.dialog_keys(dialog, buttons + ".save", buttons + ".cancel");
  kit_.show_dialog(dialog, ".");
  return dialog;
}

}  // namespace app_gui
