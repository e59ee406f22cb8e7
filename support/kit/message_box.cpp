/*
 * Shows a message and does not return until the user has closed it. On Windows the call goes
 * straight to Tk's own message box. Elsewhere a dialog is built with a badge, wrapped text and one
 * button, and the function then waits in a nested event loop until that window is destroyed. Other
 * callbacks can therefore run before it returns, and even open a second box.
 */
#include "support/kit/message_box.h"

#include <cstdlib>

#include "support/kit/phrase_wrap.h"

namespace kit {

namespace {

// The text's widest line, in kit units: wide enough for a path on one line
// where the screen allows, narrow enough to read at a glance.
constexpr int kTextWidth = 420;
constexpr const char* kErrorRed = "#D9534F";
constexpr const char* kInfoBlue = "#3B8ED0";

#ifdef _WIN32
void native_box(Kit& kit, const std::string& parent, MessageKind kind, const std::string& title,
                const std::string& text) {
  kit.interp().try_call({"tk_messageBox", "-parent", parent, "-icon",
                         kind == MessageKind::kError ? "error" : "info", "-title", title,
                         "-message", text, "-type", "ok"});
}
#else
// Numbers the boxes, so one raised while another is open gets its own path: .kitmessage1, then
// .kitmessage2.
int box_count = 0;
#endif

}  // namespace

void message_box(Kit& kit, const std::string& parent_in, MessageKind kind, const std::string& title,
                 const std::string& text) {
  const std::string parent = parent_in.empty() ? "." : parent_in;
#ifdef _WIN32
  native_box(kit, parent, kind, title, text);
#else
  tk::Interp& interp = kit.interp();
  // Has to be read before the new dialog is made and shown, while the earlier holder still has the
  // grab.
  const std::string before = interp.try_call({"grab", "current"}).value_or("");
  const std::string box = std::string(kMessageBoxPath) + std::to_string(++box_count);
  kit.dialog(box, parent, title);

  const std::string body = box + ".body";
  kit.frame(body, Surface::kWindow);
  interp.call({"pack", body, "-fill", "both", "-expand", "1", "-padx", std::to_string(kit.px(20)),
               "-pady",
               interp.list_text({std::to_string(kit.px(18)), std::to_string(kit.px(14))})});
  const bool error = kind == MessageKind::kError;
  kit.chip(body + ".badge", error ? "!" : "i", Surface::kWindow,
           {.fill = Colour(error ? kErrorRed : kInfoBlue), .text = "#FFFFFF", .radius = 12});
  interp.call({body + ".badge", "configure", "-anchor", "center", "-width", "2"});
  interp.call({"grid", body + ".badge", "-row", "0", "-column", "0", "-sticky", "n"});

  const int width = kit.px(kTextWidth);
  std::string wrapped;
  // The limit and the measured widths are both in screen pixels.
  for (const std::string& line : wrap_phrases(text, width, [&](const std::string& s) {
         return std::atoi(interp.call({"font", "measure", "TkDefaultFont", s}).c_str());
       })) {
    wrapped += (wrapped.empty() ? "" : "\n") + line;
  }
  // No wrap length is passed, so the label breaks only at the newlines put in above.
  kit.label(body + ".text", wrapped, Surface::kWindow, {.justify = "left"});
  interp.call({"grid", body + ".text", "-row", "0", "-column", "1", "-sticky", "w", "-padx",
               interp.list_text({std::to_string(kit.px(14)), "0"})});

  const std::string ok = body + ".ok";
  // Destroying the window is what ends the tkwait below.
  kit.button(ok, "确定", Surface::kWindow, {.width = 84}, [&interp, box] {
    interp.try_call({"destroy", box});
  });
  interp.call({"grid", ok, "-row", "1", "-column", "0", "-columnspan", "2", "-sticky", "e", "-pady",
               interp.list_text({std::to_string(kit.px(18)), "0"})});
  kit.dialog_keys(box, ok, ok);
  kit.show_dialog(box, parent);
  interp.call({"focus", "-force", ok});
  // Tk reports an error if the window is already gone, hence the tolerant call.
  interp.try_call({"tkwait", "window", box});
  // The modal dialog under the box gets its grab back.
  if (!before.empty() && before != box && interp.exists(before)) {
    interp.try_call({"grab", "set", before});
  }
#endif
}

}  // namespace kit
