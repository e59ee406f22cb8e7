// The EDID views the display panel opens besides its own cards: the
// byte-by-byte field view, and an EDID file shown as the panel shows a
// display (summary rows, declared modes, hex dump, field view). Also the
// summary rows themselves, which the panel and the file view both build.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vextrel/app_gui/panel_shell.h"

namespace app_gui {

// Adds one key/value row to the summary frame `inner` (rows are numbered by
// `count`, which it advances).
void add_edid_row(PanelShell& shell, const std::string& inner, int& count, const std::string& key,
                  const std::string& value);
// The rows below `inner`, as (key, value).
std::vector<std::pair<std::string, std::string>> edid_rows_in(tk::Interp& interp,
                                                              const std::string& inner);

// Where an EDID is shown: its summary rows, the modes it declares and its
// hex dump.
struct EdidView {
  std::string rows;  // the summary frame's inner frame
  kit::TextBox mode_list;
  kit::TextBox hex;
};

// Replaces what `view` shows with `edid` (rows numbered by `count`); no
// bytes show as a connector without a display does.
void show_edid(PanelShell& shell, const EdidView& view, int& count,
               std::span<const std::uint8_t> edid);

// The field view of `edid` over `parent`, titled `title`; returns its path.
std::string show_field_view(PanelShell& shell, const std::string& parent, const std::string& title,
                            std::span<const std::uint8_t> edid);

// Reads the EDID file at `path` (binary, hex text or xxd, as edid-inspect
// reads them) and shows it in a dialog titled with the file's name; returns
// the dialog's path. A file that cannot be read is refused in a box with
// edid-inspect's reason, and "" comes back.
std::string show_edid_file(PanelShell& shell, const std::string& path);

// The dialog's title for the file at `path`: "EDID 文件 — {name}".
std::string edid_file_title(const std::string& path);

}  // namespace app_gui
