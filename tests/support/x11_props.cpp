#include "tests/support/x11_props.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace test_support {

namespace {
// A window gone or not yet made is an empty answer, not the end of the test
// program (Xlib's default handler exits).
int ignore_error(Display*, XErrorEvent*) {
  return 0;
}
}  // namespace

std::vector<unsigned long> x11_cardinals(const std::string& display, unsigned long id,
                                         const std::string& property) {
  std::vector<unsigned long> out;
  Display* d = XOpenDisplay(display.c_str());
  if (!d || id == 0) {
    if (d) XCloseDisplay(d);
    return out;
  }
  XErrorHandler previous = XSetErrorHandler(ignore_error);
  // Up to the child of the root window: what the window manager sees.
  Window w = id;
  for (;;) {
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) break;
    if (children) XFree(children);
    if (parent == root || parent == None) break;
    w = parent;
  }
  const Atom atom = XInternAtom(d, property.c_str(), True);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (atom != None &&
      XGetWindowProperty(d, w, atom, 0, 1 << 20, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 32) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    out.assign(items, items + count);
  }
  if (data) XFree(data);
  XSync(d, False);
  XSetErrorHandler(previous);
  XCloseDisplay(d);
  return out;
}

}  // namespace test_support
