// The smallest Tk program, built exactly as the Windows programs are (same
// compiler flags, Tcl/Tk DLLs, manifest, windowed subsystem): what starting
// Tk under Wine costs by itself, to set the dashboard's start-up beside.
//   bare-tk [--seconds N]
//   bare-tk --image FILE [--seconds N]   the image full screen through a Tk
//                                        photo, as a plain Tk program would
//                                        project it (PNG or GIF)
#include <string>

#include "support/tk/tk.h"

int main(int argc, char** argv) {
  tk::Interp interp;
  std::string image;
  std::string seconds;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--image") image = argv[i + 1];
    if (option == "--seconds") seconds = argv[i + 1];
  }
  interp.call({"wm", "title", ".", "bare-tk"});
  if (image.empty()) {
    interp.call({"label", ".l", "-text", "bare Tk"});
    interp.call({"pack", ".l"});
  } else {
    const std::string photo = interp.call({"image", "create", "photo", "-file", image});
    const std::string w = interp.call({"winfo", "screenwidth", "."});
    const std::string h = interp.call({"winfo", "screenheight", "."});
    interp.call({"wm", "overrideredirect", ".", "1"});
    interp.call({"wm", "geometry", ".", w + "x" + h + "+0+0"});
    interp.call({"label", ".l", "-image", photo, "-borderwidth", "0", "-background", "black"});
    interp.call({"pack", ".l", "-fill", "both", "-expand", "1"});
  }
  // Optional auto-close after N seconds, as the dashboard's --seconds.
  if (!seconds.empty()) {
    interp.call({"after", std::to_string(std::stoi(seconds) * 1000), "destroy", "."});
  }
  interp.mainloop();
  return 0;
}
