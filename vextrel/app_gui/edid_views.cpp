// The EDID summary rows and the EDID file view.
#include "vextrel/app_gui/edid_views.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <variant>

#include "support/text/text.h"
#include "vextrel/app_gui/app_constants.h"
#include "vextrel/app_gui/display_text.h"
#include "vextrel/edid/edid_file.h"
#include "vextrel/edid/edid_parse.h"
#include "vextrel/platform_words/platform_words.h"

namespace app_gui {

// Draws an EDID into widgets and opens an EDID file in a dialog of its own. The bytes run through
// one path, whether they come from a display or from a file: show_edid clears the old rows,
// parses, adds one key/value row per summary line and fills the two text boxes. show_edid_file
// reads and trims the file, builds the dialog with its three cards and hands their widgets to
// show_edid. The row counter belongs to the caller, and edid_rows_in reads the rows back by the
// widget names that add_edid_row gives them.
void add_edid_row(PanelShell& shell, const std::string& inner, int& count, const std::string& key,
                  const std::string& value) {
  tk::Interp& interp = shell.interp();
  kit::Kit& kit = shell.kit();
  // The counter goes up before it is used and show_edid does not reset it, so a name is not reused
  // within one container: after eight rows, the next EDID starts at row9.
  const std::string row = fmt::format("{}.row{}", inner, ++count);
  kit.frame(row, kit::Surface::kCard);
  interp.call({"pack", row, "-fill", "x", "-pady", kit.pad(1)});
  // The key column is 132 units wide: a frame of that width holds the label.
  const std::string key_box = row + ".keybox";
  interp.call({"ttk::frame", key_box, "-style", "KitCard.TFrame", "-width", kit.pad(132)});
  // Without this the packer would shrink the frame to its label and the values would no longer
  // line up. It also stops the height from following the label, hence the explicit height set at
  // the end.
  interp.call({"pack", "propagate", key_box, "0"});
  kit.label(key_box + ".key", key, kit::Surface::kCard, {.text = "gray60"});
  interp.call({"pack", key_box + ".key", "-side", "left", "-anchor", "w"});
  kit.label(row + ".value", value, kit::Surface::kCard);
  interp.call({"pack", key_box, "-side", "left", "-fill", "y"});
  interp.call(
      {"pack", row + ".value", "-side", "left", "-fill", "x", "-expand", "1", "-anchor", "w"});
  // The key frame takes the label's height.
  interp.call(
      {key_box, "configure", "-height", interp.call({"winfo", "reqheight", key_box + ".key"})});
}

std::vector<std::pair<std::string, std::string>> edid_rows_in(tk::Interp& interp,
                                                              const std::string& inner) {
  std::vector<std::pair<std::string, std::string>> rows;
  // Tk lists children in stacking order, which for rows that were never raised or lowered is the
  // order they were created in. Every child must be a row with both labels, as their paths are
  // built from its name.
  for (const std::string& row : interp.list_items(interp.call({"winfo", "children", inner}))) {
    rows.emplace_back(interp.call({row + ".keybox.key", "cget", "-text"}),
                      interp.call({row + ".value", "cget", "-text"}));
  }
  return rows;
}

void show_edid(PanelShell& shell, const EdidView& view, int& count,
               std::span<const std::uint8_t> edid) {
  tk::Interp& interp = shell.interp();
  for (const std::string& child : interp.list_items(interp.call({"winfo", "children", view.rows})))
    interp.try_call({"destroy", child});
  // Both text boxes are emptied too, otherwise the previous display's modes and bytes would stay
  // beside the failure row.
  if (edid.empty()) {
    add_edid_row(shell, view.rows, count, "EDID",
                 fmt::format("读取失败({})", platform_words::NO_DISPLAY_EDID));
    shell.set_text(view.mode_list, "");
    shell.set_text(view.hex, "");
    return;
  }
  const edid::EdidSummary summary = edid::parse_edid(edid);
  for (const auto& [key, value] : edid::edid_info_lines(summary))
    add_edid_row(shell, view.rows, count, key, value);
  shell.set_text(view.mode_list, mode_list_text(summary));
  shell.set_text(view.hex, edid::hex_dump(edid));
}

namespace {

std::string file_name_of(const std::string& path) {
  return support::sanitize_utf8(std::filesystem::path(path).filename().string());
}

}  // namespace

std::string edid_file_title(const std::string& path) {
  return "EDID 文件 — " + file_name_of(path);
}

std::string show_edid_file(PanelShell& shell, const std::string& path) {
  auto read = edid::read_edid_file(path);
  // Returns before any widget is made, so a failed read leaves no half-built dialog behind.
  if (const auto* failure = std::get_if<edid::ReadError>(&read)) {
    // The reason edid-inspect gives for the same file.
    shell.message(BoxKind::kError, "EDID 文件无法读取",
                  support::sanitize_utf8(fmt::format("{}\n{}", path, failure->reason)));
    return "";
  }
  std::vector<std::uint8_t> bytes = std::move(std::get<std::vector<std::uint8_t>>(read));
  // Taken from the whole file, before the next line cuts it. The min there keeps resize from
  // padding a short file with zero bytes: it only ever shortens.
  const std::string warning = edid::edid_warning(bytes);
  bytes.resize(std::min(bytes.size(), edid::kMaxEdidBytes));

  tk::Interp& interp = shell.interp();
  kit::Kit& kit = shell.kit();
  const std::string dialog = shell.next_name(".", "edidfile");
  const std::string title = edid_file_title(path);
  kit.dialog(dialog, ".", title, {.resizable = true, .size = {900, 760}});

  const std::string buttons = dialog + ".buttons";
  kit.frame(buttons, kit::Surface::kWindow);
  // Packed before the body, so the button row keeps its space when the window is made too small
  // for both.
  interp.call({"pack", buttons, "-side", "bottom", "-fill", "x", "-padx", kit.pad(12), "-pady",
               kit.pad(4, 10)});
  kit.button(buttons + ".close", "关闭", kit::Surface::kWindow, {.width = 90}, [&interp, dialog] {
    interp.try_call({"destroy", dialog});
  });
  interp.call({"pack", buttons + ".close", "-side", "right"});
  // The closure owns copies of the name and bytes because it runs after this function has
  // returned. The shell is held by reference and must outlive the dialog.
  kit.button(buttons + ".fields", "逐字节解析", kit::Surface::kWindow, {.width = 110},
             [&shell, dialog, name = file_name_of(path), bytes] {
               show_field_view(shell, dialog, "EDID 逐字节解析 — " + name, bytes);
             });
  interp.call({"pack", buttons + ".fields", "-side", "right", "-padx", kit.pad(0, 8)});
  if (!warning.empty()) {
    // What edid-inspect warns about: the bytes are shown all the same.
    kit.label(buttons + ".warning", support::sanitize_utf8("警告: " + warning),
              kit::Surface::kWindow, {.text = "#E07A3F", .wraplength = 520});
    interp.call({"pack", buttons + ".warning", "-side", "left"});
  }

  const std::string body = dialog + ".body";
  kit.frame(body, kit::Surface::kWindow);
  interp.call({"pack", body, "-fill", "both", "-expand", "1", "-padx", kit.pad(12), "-pady",
               kit.pad(10, 0)});
  interp.call({"grid", "columnconfigure", body, "0", "-weight", "1"});
  // The weight shares out spare height: with 1, 1 and 0, 100 extra pixels give the first two cards
  // 50 each and the raw bytes none. The first row gets no gap above it.
  const auto place = [&](const Card& card, int row, int weight) {
    interp.call({"grid", card.frame, "-row", std::to_string(row), "-column", "0", "-sticky", "nsew",
                 "-pady", interp.list_text({row == 0 ? "0" : kit.pad(10), "0"})});
    interp.call(
        {"grid", "rowconfigure", body, std::to_string(row), "-weight", std::to_string(weight)});
  };
  const Card info = shell.card(body, "EDID 信息");
  place(info, 0, 1);
  const kit::ScrollFrame rows = kit.scrollable(info.content + ".rows", 150, kit::Surface::kCard);
  interp.call({"pack", rows.frame, "-fill", "both", "-expand", "1"});
  const Card modes = shell.card(body, "支持的模式 (EDID 解算)");
  place(modes, 1, 1);
  const kit::TextBox mode_list =
      kit.text_box(modes.content + ".list", {.font = MONO, .height = 130});
  interp.call({"pack", mode_list.frame, "-fill", "both", "-expand", "1"});
  const Card raw = shell.card(body, "EDID 原始数据");
  place(raw, 2, 0);
  const kit::TextBox hex =
      kit.text_box(raw.content + ".hex", {.font = MONO, .wrap = "none", .height = 130});
  interp.call({"pack", hex.frame, "-fill", "x"});

  // A local counter is enough here, since the rows container is new and is filled only once.
  int count = 0;
  show_edid(shell, {rows.inner, mode_list, hex}, count, bytes);
  kit.dialog_keys(dialog, buttons + ".close");
  kit.show_dialog(dialog, ".");
  return dialog;
}

}  // namespace app_gui
