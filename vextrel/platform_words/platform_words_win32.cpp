// Windows' words: the EDID is the monitor's registry value, ports are COMn,
// and the windowed vextrel.exe has no console for the field table.
#include "vextrel/platform_words/platform_words.h"

namespace platform_words {

const std::string_view NO_DISPLAY_EDID = "注册表无 EDID 数据";

std::string no_display_edid_box(std::string_view unable) {
  return "该显示器注册表中没有 EDID 数据, 无法" + std::string(unable);
}

const std::string_view EDID_FIELDS_HELP =
    "控制台输出 EDID 逐字节字段解析表(配合 --dump 风格, 不开 GUI); exe 版不支持";
const std::string_view PORT_HELP = "光机 RS485 串口(如 COM9), 配合 --dlpc-cmd";
const std::string_view MISSING_PORT = "错误: --dlpc-cmd 需要配合 --port 指定串口(如 --port COM9)";

}  // namespace platform_words
