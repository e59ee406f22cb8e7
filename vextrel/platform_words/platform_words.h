// The texts that name the platform's own things: where a display's EDID
// comes from, what a serial port is called, which build lacks a console.
// Each text is written once per platform, in platform_words_win32.cpp and
// platform_words_linux.cpp; the build takes the one of its platform, so a
// Linux user is never told of a registry or of COM9.
#pragma once

#include <string>
#include <string_view>

namespace platform_words {

// Why a display has no EDID bytes, inside "EDID 读取失败(...)": Windows
// reads them from the registry; Linux from the display server (RandR, the
// compositor) or the kernel's DRM connectors. An empty EDID file reads the
// same, as the kernel's file of a connector without a display does.
extern const std::string_view NO_DISPLAY_EDID;

// The box shown when the chosen display has no EDID for `unable` ("逐字节解析",
// "导出"): "该显示器注册表中没有 EDID 数据, 无法逐字节解析" on Windows.
std::string no_display_edid_box(std::string_view unable);

// The help texts of --edid-fields and --port.
extern const std::string_view EDID_FIELDS_HELP;
extern const std::string_view PORT_HELP;

// --dlpc-cmd without --port.
extern const std::string_view MISSING_PORT;

}  // namespace platform_words
