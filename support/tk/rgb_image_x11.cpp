// RGB images kept in the X server: an image type of our own ("rgbpixmap").
//
// Tk asks an image type for an instance per widget use (getProc), draws it
// through displayProc, releases each use with freeProc and, once every use
// is released, deletes the image with deleteProc. Here every use on one
// display and visual shares one instance, whose pixmap is made on its first
// draw: shapes made for states a widget never shows (pressed, disabled, a
// focus ring) never reach the server.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "support/tk/rgb_image.h"
#include "support/tk/x11_pixels.h"

namespace tk {

namespace {

struct Model;

struct Instance {
  Model* model = nullptr;
  int uses = 0;
  Display* display = nullptr;
  Visual* visual = nullptr;
  int depth = 0;
  Window root = 0;
  Pixmap pixmap = 0;  // made on the first draw, dropped when the pixels change
  GC gc = nullptr;

  void drop_pixmap() {
    if (pixmap) XFreePixmap(display, pixmap);
    if (gc) XFreeGC(display, gc);
    pixmap = 0;
    gc = nullptr;
  }
};

struct Model {
  Tk_ImageMaster master = nullptr;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  std::vector<std::unique_ptr<Instance>> instances;
};

// The pixels converted to the visual's layout and put into a new pixmap.
void upload(Instance& in) {
  const Model& m = *in.model;
  if (m.width <= 0 || m.height <= 0) return;
  XImage* image = new_pixel_image(in.display, in.visual, in.depth, m.width, m.height);
  if (!image) return;
  const Channel red(in.visual->red_mask);
  const Channel green(in.visual->green_mask);
  const Channel blue(in.visual->blue_mask);
  const std::uint8_t* p = m.rgb.data();
  for (int y = 0; y < m.height; ++y) {
    for (int x = 0; x < m.width; ++x, p += 3)
      XPutPixel(image, x, y, red.place(p[0]) | green.place(p[1]) | blue.place(p[2]));
  }
  in.pixmap = XCreatePixmap(in.display, in.root, static_cast<unsigned>(m.width),
                            static_cast<unsigned>(m.height), static_cast<unsigned>(in.depth));
  XGCValues values{};
  values.graphics_exposures = False;
  in.gc = XCreateGC(in.display, in.pixmap, GCGraphicsExposures, &values);
  XPutImage(in.display, in.pixmap, in.gc, image, 0, 0, 0, 0, static_cast<unsigned>(m.width),
            static_cast<unsigned>(m.height));
  XDestroyImage(image);  // frees the converted pixels too
}

int create_model(Tcl_Interp* interp, const char*, int objc, Tcl_Obj* const[], const Tk_ImageType*,
                 Tk_ImageMaster master, ClientData* data) {
  if (objc != 0) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj("rgbpixmap images take no options", -1));
    return TCL_ERROR;
  }
  auto* model = new Model;
  model->master = master;
  *data = model;
  Tk_ImageChanged(master, 0, 0, 0, 0, 0, 0);
  return TCL_OK;
}

ClientData get_instance(Tk_Window tkwin, ClientData data) {
  auto* model = static_cast<Model*>(data);
  Display* display = Tk_Display(tkwin);
  Visual* visual = Tk_Visual(tkwin);
  const int depth = Tk_Depth(tkwin);
  for (const auto& in : model->instances) {
    if (in->display == display && in->visual == visual && in->depth == depth) {
      ++in->uses;
      return in.get();
    }
  }
  auto in = std::make_unique<Instance>();
  in->model = model;
  in->uses = 1;
  in->display = display;
  in->visual = visual;
  in->depth = depth;
  in->root = RootWindowOfScreen(Tk_Screen(tkwin));
  model->instances.push_back(std::move(in));
  return model->instances.back().get();
}

void display_instance(ClientData data, Display*, Drawable drawable, int image_x, int image_y,
                      int width, int height, int drawable_x, int drawable_y) {
  auto* in = static_cast<Instance*>(data);
  if (width <= 0 || height <= 0) return;
  if (!in->pixmap) upload(*in);
  if (!in->pixmap) return;
  // No flush: the copy goes out with the rest of the widget's drawing.
  XCopyArea(in->display, in->pixmap, drawable, in->gc, image_x, image_y,
            static_cast<unsigned>(width), static_cast<unsigned>(height), drawable_x, drawable_y);
}

void free_instance(ClientData data, Display*) {
  auto* in = static_cast<Instance*>(data);
  if (--in->uses > 0) return;
  in->drop_pixmap();
  auto& list = in->model->instances;
  std::erase_if(list, [in](const std::unique_ptr<Instance>& p) { return p.get() == in; });
}

void delete_model(ClientData data) {
  // Tk has released every use by now; an instance left would be a leak of
  // ours, so it goes too.
  auto* model = static_cast<Model*>(data);
  for (const auto& in : model->instances)
    in->drop_pixmap();
  delete model;
}

Tk_ImageType make_type() {
  Tk_ImageType t{};
  t.name = "rgbpixmap";
  t.createProc = create_model;
  t.getProc = get_instance;
  t.displayProc = display_instance;
  t.freeProc = free_instance;
  t.deleteProc = delete_model;
  return t;
}

Tk_ImageType image_type = make_type();

void register_type() {
  static std::once_flag once;
  std::call_once(once, [] { Tk_CreateImageType(&image_type); });
}

Model* model_of(Interp& interp, const std::string& name) {
  const Tk_ImageType* type = nullptr;
  ClientData data =
      Tk_GetImageMasterData(static_cast<Tcl_Interp*>(interp.raw()), name.c_str(), &type);
  // Tk keeps a copy of the type it was given: ours is known by its functions.
  return type && type->createProc == create_model ? static_cast<Model*>(data) : nullptr;
}

bool fits(int width, int height, std::span<const std::uint8_t> rgb) {
  return width > 0 && height > 0 &&
         rgb.size() >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
}

}  // namespace

bool rgb_images_are_pixmaps(Interp& interp) {
  Tk_Window main = Tk_MainWindow(static_cast<Tcl_Interp*>(interp.raw()));
  return main && Tk_Visual(main)->c_class == TrueColor;
}

void rgb_image(Interp& interp, const std::string& name, int width, int height,
               std::span<const std::uint8_t> rgb) {
  if (!rgb_images_are_pixmaps(interp)) {
    interp.photo_from_rgb(width, height, rgb, name);
    return;
  }
  if (!fits(width, height, rgb)) throw TkError("image: pixel data does not match its size");
  register_type();
  Model* model = model_of(interp, name);
  if (!model) {
    interp.call({"image", "create", "rgbpixmap", name});
    model = model_of(interp, name);
    if (!model) throw TkError("image: no rgbpixmap image " + name);
  }
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
  model->rgb.assign(rgb.begin(), rgb.begin() + static_cast<std::ptrdiff_t>(n));
  model->width = width;
  model->height = height;
  for (const auto& in : model->instances)
    in->drop_pixmap();  // made again, with the new pixels, on the next draw
  Tk_ImageChanged(model->master, 0, 0, width, height, width, height);
}

bool rgb_image_holds(Interp& interp, const std::string& name, int width, int height,
                     std::span<const std::uint8_t> rgb) {
  const Model* model = model_of(interp, name);
  if (!model) return interp.photo_holds_rgb(name, width, height, rgb);
  if (!fits(width, height, rgb) || model->width != width || model->height != height) return false;
  return std::equal(model->rgb.begin(), model->rgb.end(), rgb.begin());
}

}  // namespace tk
