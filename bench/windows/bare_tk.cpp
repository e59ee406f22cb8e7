// The smallest Tk program, built exactly as the Windows programs are (same
// compiler flags, Tcl/Tk DLLs, manifest, windowed subsystem): what starting
// Tk under Wine costs by itself, to set the dashboard's start-up beside.
#include <string>

#include "support/tk/tk.h"

int main(int argc, char** argv) {
  tk::Interp interp;
  interp.call({"wm", "title", ".", "bare-tk"});
  interp.call({"label", ".l", "-text", "bare Tk"});
  interp.call({"pack", ".l"});
  // Optional auto-close after N seconds, as the dashboard's --seconds.
  if (argc == 3 && std::string(argv[1]) == "--seconds") {
    interp.call({"after", std::to_string(std::stoi(argv[2]) * 1000), "destroy", "."});
  }
  interp.mainloop();
  return 0;
}
