// The console form of one display's EDID, shared by the main program's EDID
// dump and the edid-inspect tool.
#pragma once

#include <string>

#include "vextrel/edid/edid_parse.h"

namespace edid {

// The lines printed for one EDID, each followed by "\n":
// - no bytes: "   EDID 读取失败({why})", {why} in the platform's words
//   (platform_words::NO_DISPLAY_EDID: "注册表无 EDID 数据" on Windows);
// - with `fields`: the field table of edid_field_text, unchanged;
// - otherwise the summary lines (three spaces, the key padded to 14
//   characters, ": ", the value), the supported modes and the hex dump.
std::string edid_console_text(Bytes raw, bool fields);

}  // namespace edid
