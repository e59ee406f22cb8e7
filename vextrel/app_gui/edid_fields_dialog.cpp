// The byte-by-byte field view of an EDID: every field with the bytes it came
// from and what they mean.
#include "vextrel/app_gui/app_constants.h"
#include "vextrel/app_gui/display_panel.h"
#include "vextrel/app_gui/display_text.h"
#include "vextrel/app_gui/edid_views.h"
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
  const auto d = current_with_edid("逐字节解析");
  if (!d) return;
  show_field_view(shell_, ".", field_view_title(*d), *d->edid);
}

std::string show_field_view(PanelShell& shell, const std::string& parent, const std::string& title,
                            std::span<const std::uint8_t> edid) {
  tk::Interp& interp = shell.interp();
  kit::Kit& kit = shell.kit();
  const std::string dialog = shell.next_name(parent, "fields");
  kit.dialog(dialog, parent, title, {.resizable = true, .size = {1120, 700}});

  kit.button(dialog + ".close", "关闭", kit::Surface::kWindow, {.width = 90}, [&interp, dialog] {
    interp.try_call({"destroy", dialog});
  });
  interp.call({"pack", dialog + ".close", "-side", "bottom", "-pady", kit.pad(0, 8)});
  const kit::TextBox box =
      kit.text_box(dialog + ".text", {.font = MONO, .wrap = "char", .on = kit::Surface::kWindow});
  kit.fix_text_colours(box, kFieldViewBackground, kFieldColour);
  interp.call({"pack", box.frame, "-fill", "both", "-expand", "1", "-padx", kit.pad(8), "-pady",
               kit.pad(8, 4)});
  interp.call({box.text, "tag", "configure", "field", "-foreground", kFieldColour});
  interp.call({box.text, "tag", "configure", "raw", "-foreground", kRawColour});
  interp.call({box.text, "tag", "configure", "note", "-foreground", kNoteColour});

  for (const TaggedLine& l : field_view_lines(edid::edid_field_rows(edid)))
    interp.call({box.text, "insert", "end", l.text + "\n", l.tag});
  shell.read_only(box);
  kit.dialog_keys(dialog, dialog + ".close");
  kit.show_dialog(dialog, parent);
  return dialog;
}

}  // namespace app_gui
