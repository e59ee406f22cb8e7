// The texts the dashboard shows for a display, apart from any window: the
// combo label, the mode list the EDID declares, and the lines of the
// byte-by-byte field view. The panels only put these into widgets.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "vextrel/display/display_win.h"
#include "vextrel/edid/edid_parse.h"

namespace app_gui {

// "{device}  {adapter}  [{mon_name}]"; the brackets stay when the monitor
// has no name.
std::string display_label(const display::DisplayRecord& record);

// A refresh rate with at most six significant digits and no trailing zeros
// or point: 60.0 gives "60", 59.9 gives "59.9".
std::string refresh_hz_text(double refresh);

// The modes an EDID declares, one line each, joined by line breaks without
// one after the last: detailed timings ("1920x1080 @60Hz  148.50MHz  DTD 首选"),
// then CEA video modes, established and standard timings with their tags.
std::string mode_list_text(const edid::EdidSummary& summary);

// What 应用 and 恢复 say when the session cannot switch modes: the desktop
// ($XDG_CURRENT_DESKTOP, empty when unknown) and what it lacks, or which of
// its compositor's interfaces showed no output.
std::string switch_blocked_text(
    display::DisplayPlatform::SwitchBlocker blocker, const std::string& desktop,
    std::optional<display::DisplayPlatform::Source> compositor_without_outputs = std::nullopt);

// One line of the field view and the colour tag it carries.
struct TaggedLine {
  std::string text;
  std::string tag;  // "field", "raw" or "note"
  bool operator==(const TaggedLine&) const = default;
};

// Every field row as its main line, then its raw bytes and its note when
// they are not empty.
std::vector<TaggedLine> field_view_lines(const std::vector<edid::FieldRow>& rows);

// "EDID 逐字节解析 — {device}  [{mon_name}]".
std::string field_view_title(const display::DisplayRecord& record);

}  // namespace app_gui
