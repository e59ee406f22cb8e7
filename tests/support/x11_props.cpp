/*
 * Reads window properties and screen pixels, and paints windows, over an Xlib connection opened
 * and closed within each call. While connected, a function swaps in an error handler that drops
 * errors, and it syncs before putting the old one back, so that late errors do not reach the
 * default handler. That handler is shared by the whole process, so these calls must not overlap on
 * different threads.
 */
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
  // Each round replaces w by its parent until the parent is the root, which leaves w at the
  // top-level window. If `id` is the root itself, the parent is None and w stays there; a failed
  // query also leaves w where it stood.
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
  // The length counts 32-bit units, so at most 4 MiB are read. Xlib hands over 32-bit items as
  // unsigned longs, 8 bytes each on 64-bit Linux, which is why the data is read through that type.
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
  const std::vector<unsigned long> block = screen_block(display, x, y, 1, 1);
  if (block.empty()) return std::nullopt;
  return block.front();
}

std::vector<unsigned long> screen_block(const std::string& display, int x, int y, int w, int h) {
  std::vector<unsigned long> out;
  if (w < 1 || h < 1) return out;
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return out;
  XErrorHandler previous = XSetErrorHandler(ignore_error);
  XWindowAttributes root{};
  XGetWindowAttributes(d, DefaultRootWindow(d), &root);
  const Visual* v = root.visual;
  // 8-bit channels under the 24-bit true-colour masks of Xvfb.
  const bool rgb24 = v->red_mask == 0xff0000 && v->green_mask == 0xff00 && v->blue_mask == 0xff;
  // A screen with other colour masks is not read at all, and a rectangle reaching off the screen
  // makes XGetImage fail; both leave the result empty.
  if (XImage* image = rgb24 ? XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w),
                                        static_cast<unsigned>(h), AllPlanes, ZPixmap)
                            : nullptr) {
    out.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    // The pixel at (col, row) lands at index row * w + col; the mask drops bits above the three
    // colour bytes.
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < w; ++col)
        out.push_back(XGetPixel(image, col, row) & 0xffffff);
    XDestroyImage(image);
  }
  XSync(d, False);
  XSetErrorHandler(previous);
  XCloseDisplay(d);
  return out;
}

bool paint_then_clear(const std::string& display, unsigned long id, unsigned long rgb,
                      bool expose) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XErrorHandler previous = XSetErrorHandler(ignore_error);
  XWindowAttributes attributes{};
  const bool reached = id != 0 && XGetWindowAttributes(d, id, &attributes) != 0;
  if (reached) {
    XGCValues values{};
    values.foreground = rgb;  // a 24-bit true-colour screen: the pixel is the colour
    GC gc = XCreateGC(d, id, GCForeground, &values);
    XFillRectangle(d, id, gc, 0, 0, static_cast<unsigned>(attributes.width),
                   static_cast<unsigned>(attributes.height));
    XFreeGC(d, gc);
    // A width and height of 0 reach to the window's far edges. This clear sends no Expose event;
    // the one below repeats it with events on.
    XClearArea(d, id, 0, 0, 0, 0, False);
    if (expose) XClearArea(d, id, 0, 0, 0, 0, True);
  }
  XSync(d, False);
  XSetErrorHandler(previous);
  XCloseDisplay(d);
  return reached;
}

}  // namespace test_support
