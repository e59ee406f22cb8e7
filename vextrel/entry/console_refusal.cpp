#include "vextrel/entry/console_refusal.h"

#include "support/tk/tk.h"

namespace entry {

std::string console_refusal_text() {
  return "打包版 vextrel.exe 是窗口程序, 没有控制台输出。\n"
         "EDID 文本与逐字节字段表请用控制台版运行:\n"
         "vextrel-cli.exe --dump 或 vextrel-cli.exe --edid-fields";
}

int refuse_console_mode() {
  try {
    tk::Interp interp("vextrel");
    interp.call({"wm", "withdraw", "."});
    interp.call({"tk_messageBox", "-icon", "info", "-type", "ok", "-title", kConsoleRefusalTitle,
                 "-message", console_refusal_text()});
  } catch (const tk::TkError&) {
    // No display to show it on; the exit code still tells a script.
  }
  return 1;
}

}  // namespace entry
