// Linux's words: a display's EDID comes from the display server (the X
// server's RandR, the Wayland compositor) or from the kernel's DRM
// connectors, an adapter is a /dev/tty* device, and every build has a
// console.
#include "vextrel/platform_words/platform_words.h"

namespace platform_words {

const std::string_view NO_DISPLAY_EDID = "显示服务器与内核均无 EDID 数据";

std::string no_display_edid_box(std::string_view unable) {
  return "显示服务器与内核均没有该显示器的 EDID 数据, 无法" + std::string(unable);
}

const std::string_view EDID_FIELDS_HELP =
    "控制台输出 EDID 逐字节字段解析表(配合 --dump 风格, 不开 GUI)";
const std::string_view PORT_HELP = "光机 RS485 串口(如 /dev/ttyUSB0), 配合 --dlpc-cmd";
const std::string_view MISSING_PORT =
    "错误: --dlpc-cmd 需要配合 --port 指定串口(如 --port /dev/ttyUSB0)";

}  // namespace platform_words
