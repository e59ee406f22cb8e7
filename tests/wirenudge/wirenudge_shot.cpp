// Shows the Wirenudge window for the README's screenshot:
//   wirenudge-shot SECONDS
// With WIRENUDGE_SHOT_PORT set to an injector simulator's port, the window
// connects to it and writes as a user would on the bench: the bit swap and
// the RGB order, then another register of bank 60 through the 0x606E row,
// which then shows its real target. The
// window closes after SECONDS; a script takes the picture meanwhile.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "wirenudge/wirenudge_gui.h"

namespace {

void set_entry(tk::Interp& interp, const char* entry, const char* text) {
  interp.call({entry, "delete", "0", "end"});
  interp.call({entry, "insert", "0", text});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wirenudge-shot SECONDS\n");
    return 2;
  }
  const int seconds = std::atoi(argv[1]);
  const char* port = std::getenv("WIRENUDGE_SHOT_PORT");
  try {
    tk::Interp interp("wirenudge");
    namespace w = wirenudge::widgets;
    wirenudge::InjectorWindow window(
        interp, port && *port ? std::optional<std::string>(port) : std::nullopt);
    interp.call({"wm", "geometry", ".", "+0+0"});
    tk::Timer connect;
    tk::Timer exercise;
    tk::Timer elsewhere;
    if (port && *port) {
      connect = interp.after(100, [&] { interp.call({w::kConnect, "invoke"}); });
      // After the simulator's start-up chatter, which the link drops.
      exercise = interp.after(700, [&] {
        interp.call({".q6e.w20", "invoke"});
        interp.call({".q6d.b07", "invoke"});
      });
      elsewhere = interp.after(1500, [&] {
        set_entry(interp, w::kRegister, "6F");
        interp.call({".q6e.w00", "invoke"});
      });
    }
    tk::Timer close = interp.after(seconds * 1000, [&] { interp.call({"destroy", "."}); });
    interp.mainloop();
  } catch (const tk::TkError& e) {
    std::fprintf(stderr, "wirenudge-shot: %s\n", e.what());
    return 1;
  }
  return 0;
}
