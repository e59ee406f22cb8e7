// The byte-by-byte field view of the selected display's EDID: every field
// with the bytes it came from and what they mean.
#include "vextrel/app_gui/app_constants.h"
#include "vextrel/app_gui/display_panel.h"
#include "vextrel/app_gui/display_text.h"
#include "vextrel/edid/edid_parse.h"

namespace app_gui {

namespace {

// The field lines are light on a dark panel in both appearances: the tag
// colours below were chosen for a dark background, so the panel stays dark.
const kit::Colour kFieldViewBackground{"#1E1F23", "#1E1F23"};
constexpr const char* kFieldColour = "#E8E8E8";
constexpr const char* kRawColour = "#7F7F7F";
constexpr const char* kNoteColour = "#9FB8CC";

}  // namespace

void DisplayPanel::show_edid_fields() {
  const auto d = current();
  if (!d) return;
  if (!d->edid || d->edid->empty()) {
    shell_.message(BoxKind::kInfo, "无 EDID", "该显示器注册表中没有 EDID 数据, 无法逐字节解析");
    return;
  }
  const std::string dialog = shell_.next_name(".", "fields");
  kit_.dialog(dialog, ".", field_view_title(*d), {.resizable = true, .size = {1120, 700}});

  kit_.button(dialog + ".close", "关闭", kit::Surface::kWindow, {.width = 90}, [this, dialog] {
    interp_.try_call({"destroy", dialog});
  });
  interp_.call({"pack", dialog + ".close", "-side", "bottom", "-pady", kit_.pad(0, 8)});
  const kit::TextBox box =
      kit_.text_box(dialog + ".text", {.font = MONO, .wrap = "char", .on = kit::Surface::kWindow});
  kit_.fix_text_colours(box, kFieldViewBackground, kFieldColour);
  interp_.call({"pack", box.frame, "-fill", "both", "-expand", "1", "-padx", kit_.pad(8), "-pady",
                kit_.pad(8, 4)});
  interp_.call({box.text, "tag", "configure", "field", "-foreground", kFieldColour});
  interp_.call({box.text, "tag", "configure", "raw", "-foreground", kRawColour});
  interp_.call({box.text, "tag", "configure", "note", "-foreground", kNoteColour});

  for (const TaggedLine& l : field_view_lines(edid::edid_field_rows(*d->edid)))
    interp_.call({box.text, "insert", "end", l.text + "\n", l.tag});
  shell_.read_only(box);
  kit_.dialog_keys(dialog, dialog + ".close");
  kit_.show_dialog(dialog, ".");
}

}  // namespace app_gui
