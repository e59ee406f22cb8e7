#include "tests/support/x11_props.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

std::optional<unsigned long> screen_pixel(const std::string& display, int x, int y) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return std::nullopt;
  XErrorHandler previous = XSetErrorHandler(ignore_error);
  std::optional<unsigned long> out;
  XWindowAttributes root{};
  XGetWindowAttributes(d, DefaultRootWindow(d), &root);
  if (XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap)) {
    const unsigned long p = XGetPixel(image, 0, 0);
    const Visual* v = root.visual;
    // 8-bit channels under the 24-bit true-colour masks of Xvfb.
    if (v->red_mask == 0xff0000 && v->green_mask == 0xff00 && v->blue_mask == 0xff) {
      out = p & 0xffffff;
    }
    XDestroyImage(image);
  }
  XSync(d, False);
  XSetErrorHandler(previous);
  XCloseDisplay(d);
  return out;
}

}  // namespace test_support
