/*
 * Keeps a Tk window painted with a scene that a callback supplies for the window's size. Tk's
 * expose and resize events reach State::on_event, which calls paint(); that fetches or reuses the
 * scene and draws background, tiling, fills and picture, the last on top. Pixels go out through
 * GDI on Windows and through Xlib elsewhere, where images and tiles are cached between exposures.
 * scene_pixel computes the same layering for one point without a window. Drawing resources belong
 * to the window's display, so they are released when Tk destroys the window or when the object
 * goes, whichever is first.
 */
#include "support/tk/painted_window.h"

// Tk's Windows declarations (Tk_GetHWND) need the Win32 types first.
#ifdef _WIN32
#include <windows.h>
#endif

#include <tcl.h>
#include <tk.h>

#ifdef _WIN32
#include <tkPlatDecls.h>
#else
#include <X11/Xutil.h>

#include "support/tk/x11_pixels.h"
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

namespace tk {

// Right and bottom edges are exclusive, so rectangles that merely touch give an empty result.
// {0,0,10,10} and {6,4,10,10} meet in {6,4,4,6}.
Rect intersect(Rect a, Rect b) {
  const int x0 = std::max(a.x, b.x);
  const int y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.width, b.x + b.width);
  const int y1 = std::min(a.y + a.height, b.y + b.height);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

namespace {

// Rows follow each other without padding, four bytes a pixel in the order blue, green, red,
// unused. The point must lie inside the picture; nothing is checked here. The casts keep the
// offset from being computed in int.
Rgb picture_rgb(const Picture& p, int x, int y) {
  const std::uint8_t* bgrx =
      p.bgrx.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                       static_cast<std::size_t>(x)) *
                          4;
  return {bgrx[2], bgrx[1], bgrx[0]};
}

// The remainder in C++ takes the sign of a: -3 % 8 is -3, while a tile needs column 5. n must be
// positive.
int modulo(int a, int n) {
  const int m = a % n;
  return m < 0 ? m + n : m;
}

bool inside(const Rect& r, int x, int y) {
  return x >= r.x && y >= r.y && x - r.x < r.width && y - r.y < r.height;
}

// The parts of `r` outside `hole`: up to four bands.
std::vector<Rect> around(Rect r, Rect hole) {
  // Clipped to r first, so that no band below can come out with a negative size or reach outside
  // r.
  hole = intersect(r, hole);
  if (hole.empty()) return {r};
  // Above and below span the full width, left and right only the hole's height, so no two bands
  // overlap. For r {0,0,10,10} and hole {3,2,4,5} they are {0,0,10,2}, {0,7,10,3}, {0,2,3,5} and
  // {7,2,3,5}: 80 pixels, the 100 less the hole's 20.
  std::vector<Rect> parts{
      {r.x, r.y, r.width, hole.y - r.y},                                                  // above
      {r.x, hole.y + hole.height, r.width, r.y + r.height - (hole.y + hole.height)},      // below
      {r.x, hole.y, hole.x - r.x, hole.height},                                           // left
      {hole.x + hole.width, hole.y, r.x + r.width - (hole.x + hole.width), hole.height},  // right
  };
  std::erase_if(parts, [](const Rect& p) { return p.empty(); });
  return parts;
}

}  // namespace

// Each layer that covers the point replaces the colour found so far, and among fills the last one
// wins. Keep the order in step with State::paint, or the two will disagree.
Rgb scene_pixel(const Scene& scene, int x, int y) {
  Rgb colour = scene.background;
  if (scene.tiling && scene.tiling->tile && inside(scene.tiling->rect, x, y)) {
    const Picture& t = *scene.tiling->tile;
    // The pattern is anchored at the tiling's corner, not the window's: with the rectangle at x 5
    // and a tile 8 wide, x 14 takes column 1.
    colour = picture_rgb(t, modulo(x - scene.tiling->rect.x, t.width),
                         modulo(y - scene.tiling->rect.y, t.height));
  }
  for (const Fill& f : scene.fills)
    if (inside(f.rect, x, y)) colour = f.colour;
  if (const Picture* p = scene.picture.get()) {
    if (inside(scene.picture_clip, x, y) &&
        inside({scene.picture_x, scene.picture_y, p->width, p->height}, x, y)) {
      colour = picture_rgb(*p, x - scene.picture_x, y - scene.picture_y);
    }
  }
  return colour;
}

// Tk holds the address of this object as its event handler's data, so it must not move while the
// handler is registered. A null window means that everything has been released, and the methods
// that may run later test for it.
struct PaintedWindow::State {
  Tcl_Interp* interp = nullptr;
  Tk_Window window = nullptr;  // null once Tk has destroyed it
  SceneFor scene_for;
  Scene scene;
  // No window has size -1, so the first paint is sure to ask for a scene.
  int scene_w = -1;
  int scene_h = -1;
  GC gc = nullptr;
  // One entry for each colour used so far, keyed by red, green and blue. Each non-null entry is a
  // Tk reference that release() gives back.
  std::map<std::tuple<int, int, int>, XColor*> colours;
  // Whether the display takes a picture's bytes as they are, without conversion pixel by pixel.
  bool direct = false;
#ifndef _WIN32
  XImage* image = nullptr;  // over the current picture's pixels, when direct
  // What the cached image and tile were made of, held so that neither can
  // be freed (and its address reused) while they are.
  std::shared_ptr<const Picture> image_of;
  Pixmap tile = None;  // the current tiling's tile, on the server
  std::shared_ptr<const Picture> tile_of;
  // Separate from gc, which has to stay a solid fill for fill().
  GC tile_gc = nullptr;
#endif

  ~State() {
    release();
  }

  // Reached from the DestroyNotify event and from the destructor; the second call finds no window
  // and returns. The window is cleared last because freeing the GCs and the tile still needs its
  // display.
  void release() {
    if (!window) return;
    Tk_DeleteEventHandler(window, ExposureMask | StructureNotifyMask, &State::on_event, this);
#ifndef _WIN32
    drop_image();
    drop_tile();
#endif
    for (const auto& [key, colour] : colours)
      Tk_FreeColor(colour);
    colours.clear();
    if (gc) XFreeGC(Tk_Display(window), gc);
    gc = nullptr;
    window = nullptr;
  }

  static void on_event(ClientData data, XEvent* event) {
    auto* self = static_cast<State*>(data);
    if (event->type == DestroyNotify) {
      self->release();
    } else if (event->type == ConfigureNotify) {
      // A new size may move everything (a centred area): all of it again.
      if (self->window &&
          (event->xconfigure.width != self->scene_w || event->xconfigure.height != self->scene_h) &&
          self->scene_w >= 0) {
        // paint() records the new size, so a ConfigureNotify that only moves the window repaints
        // nothing. Before the first paint scene_w is still -1, and the drawing is left to the
        // first exposure.
        self->paint({0, 0, event->xconfigure.width, event->xconfigure.height},
                    event->xconfigure.width, event->xconfigure.height);
      }
    } else if (event->type == Expose) {
      self->paint({event->xexpose.x, event->xexpose.y, event->xexpose.width, event->xexpose.height},
                  Tk_Width(self->window), Tk_Height(self->window));
    }
  }

  // Asks Tk for a colour once and reuses the answer. A failed allocation is remembered as null too
  // and is drawn as pixel value 0.
  unsigned long pixel(Rgb c) {
    const std::tuple<int, int, int> key{c.r, c.g, c.b};
    auto it = colours.find(key);
    if (it == colours.end()) {
      XColor wanted{};
      // Stretches 8 bits to X's 16 so that both ends match: 255 * 257 is 65535, and 0x80 becomes
      // 0x8080.
      wanted.red = static_cast<unsigned short>(c.r * 257);
      wanted.green = static_cast<unsigned short>(c.g * 257);
      wanted.blue = static_cast<unsigned short>(c.b * 257);
      XColor* got = Tk_GetColorByValue(window, &wanted);
      it = colours.emplace(key, got).first;
    }
    return it->second ? it->second->pixel : 0;
  }

  void fill(Rect r, Rgb colour) {
    if (r.empty()) return;
    XSetForeground(Tk_Display(window), gc, pixel(colour));
    XFillRectangle(Tk_Display(window), Tk_WindowId(window), gc, r.x, r.y,
                   static_cast<unsigned>(r.width), static_cast<unsigned>(r.height));
  }

  // Calls scene_for only when the size differs from the last one, so a burst of small exposures
  // costs one call. At an unchanged size the stored scene is painted again, even if the callback
  // would now answer differently.
  const Scene& current_scene(int w, int h) {
    if (w != scene_w || h != scene_h) {
      scene = scene_for(w, h);
      scene_w = w;
      scene_h = h;
    }
    return scene;
  }

  // Paints the `exposed` part of the window, which is w x h.
  void paint(Rect exposed, int w, int h) {
    if (!window) return;
    const Scene& s = current_scene(w, h);
    const Picture* pic = s.picture.get();
    // Where the picture lands: painted once, never first cleared, so that
    // it does not flash black on every exposure.
    const Rect shown =
        pic ? intersect(
                  intersect(s.picture_clip, {s.picture_x, s.picture_y, pic->width, pic->height}),
                  exposed)
            : Rect{};
    // A tiling without a tile counts as none, so its area gets the background, as in scene_pixel.
    const Tiling* tiling = s.tiling && s.tiling->tile ? &*s.tiling : nullptr;
    const Rect tiled = tiling ? intersect(tiling->rect, exposed) : Rect{};
    // The background only where neither covers: each pixel written once.
    for (const Rect& r : around(exposed, shown)) {
      for (const Rect& part : around(r, tiled))
        fill(part, s.background);
    }
    if (!tiled.empty()) fill_tiled(*tiling, tiled);
    for (const Fill& f : s.fills)
      fill(intersect(f.rect, exposed), f.colour);
    // The source offset is where the visible part begins inside the picture: with picture_x at -20
    // and shown.x at 0, copying starts at column 20.
    if (!shown.empty()) put(s.picture, shown, shown.x - s.picture_x, shown.y - s.picture_y);
  }

#ifdef _WIN32
  void fill_tiled(const Tiling& t, Rect to) {
    const Picture& tile = *t.tile;
    // A packed DIB, header then rows, for a pattern brush.
    std::vector<std::uint8_t> packed(sizeof(BITMAPINFOHEADER) + tile.bgrx.size());
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = tile.width;
    header.biHeight = -tile.height;  // top-down
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    std::memcpy(packed.data(), &header, sizeof header);
    // Rows of 32-bit pixels already meet the DIB's four-byte row alignment, so the tile's bytes
    // can follow the header unchanged.
    std::memcpy(packed.data() + sizeof header, tile.bgrx.data(), tile.bgrx.size());
    HBRUSH brush = CreateDIBPatternBrushPt(packed.data(), DIB_RGB_COLORS);
    if (!brush) return;
    HWND hwnd = Tk_GetHWND(Tk_WindowId(window));
    if (HDC dc = GetDC(hwnd)) {
      // Ties the pattern to the tiling's corner instead of the exposed part, so that partial
      // repaints join without a seam. A corner at -3 with a tile 8 wide gives origin 5.
      SetBrushOrgEx(dc, modulo(t.rect.x, tile.width), modulo(t.rect.y, tile.height), nullptr);
      const RECT r{to.x, to.y, to.x + to.width, to.y + to.height};
      FillRect(dc, &r, brush);
      ReleaseDC(hwnd, dc);
    }
    DeleteObject(brush);
  }

  void put(const std::shared_ptr<const Picture>& shared, Rect to, int src_x, int src_y) {
    const Picture& pic = *shared;
    // A top-down DIB of just the rows shown, so that no source origin has
    // to be counted from the bottom.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = pic.width;
    info.bmiHeader.biHeight = -to.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Skips whole rows only. The columns are skipped by src_x in the call below, because biWidth
    // must stay the picture's full width for the rows to line up.
    const std::uint8_t* rows =
        pic.bgrx.data() + static_cast<std::size_t>(src_y) * static_cast<std::size_t>(pic.width) * 4;
    HWND hwnd = Tk_GetHWND(Tk_WindowId(window));
    HDC dc = GetDC(hwnd);
    if (!dc) return;
    SetDIBitsToDevice(dc, to.x, to.y, static_cast<DWORD>(to.width), static_cast<DWORD>(to.height),
                      src_x, 0, 0, static_cast<UINT>(to.height), rows, &info, DIB_RGB_COLORS);
    ReleaseDC(hwnd, dc);
  }
#else
  // Also fine when nothing is cached, but it needs the window for its display, so it has to run
  // before release() clears that.
  void drop_tile() {
    if (tile != None) XFreePixmap(Tk_Display(window), tile);
    if (tile_gc) XFreeGC(Tk_Display(window), tile_gc);
    tile = None;
    tile_gc = nullptr;
    tile_of.reset();
  }

  void fill_tiled(const Tiling& t, Rect to) {
    Display* display = Tk_Display(window);
    const Picture& pic = *t.tile;
    // Compares the shared object, not its pixels: the same tile is uploaded once and reused, and a
    // new Picture object replaces it.
    if (tile_of != t.tile) {
      drop_tile();
      tile =
          XCreatePixmap(display, Tk_WindowId(window), static_cast<unsigned>(pic.width),
                        static_cast<unsigned>(pic.height), static_cast<unsigned>(Tk_Depth(window)));
      // The tile goes to its pixmap as a picture goes to the window.
      put_converted(tile, pic, {0, 0, pic.width, pic.height}, 0, 0);
      XGCValues values{};
      values.fill_style = FillTiled;
      values.tile = tile;
      tile_gc = XCreateGC(display, Tk_WindowId(window), GCFillStyle | GCTile, &values);
      tile_of = t.tile;
    }
    // The origin travels as 16 bits: one tile's worth of it is the same.
    XSetTSOrigin(display, tile_gc, modulo(t.rect.x, pic.width), modulo(t.rect.y, pic.height));
    XFillRectangle(display, Tk_WindowId(window), tile_gc, to.x, to.y,
                   static_cast<unsigned>(to.width), static_cast<unsigned>(to.height));
  }

  void drop_image() {
    if (!image) return;
    // XDestroyImage frees data together with the structure. These bytes belong to the picture's
    // vector, so leaving the pointer in would free them twice.
    image->data = nullptr;  // the picture's own memory
    XDestroyImage(image);
    image = nullptr;
    image_of.reset();
  }

  void put(const std::shared_ptr<const Picture>& shared, Rect to, int src_x, int src_y) {
    if (!direct) {
      put_converted(Tk_WindowId(window), *shared, to, src_x, src_y);
      return;
    }
    const Picture& pic = *shared;
    Display* display = Tk_Display(window);
    // The XImage only wraps the picture's memory and copies nothing, so one is kept for as long as
    // the same picture is shown. image_of keeps that memory alive.
    if (image_of != shared) {
      drop_image();
      // Rows are padded to 32 bits and are width * 4 bytes apart, as the picture stores them. The
      // const_cast is there because Xlib's parameter is not const.
      image = XCreateImage(
          display, Tk_Visual(window), static_cast<unsigned>(Tk_Depth(window)), ZPixmap, 0,
          reinterpret_cast<char*>(const_cast<std::uint8_t*>(pic.bgrx.data())),
          static_cast<unsigned>(pic.width), static_cast<unsigned>(pic.height), 32, pic.width * 4);
      // image_of is still empty here, so the next exposure tries again.
      if (!image) return;
      // Our bytes are little-endian whatever the server's order: Xlib
      // swaps them on the way where the server wants otherwise.
      image->byte_order = LSBFirst;
      image_of = shared;
    }
    XPutImage(display, Tk_WindowId(window), gc, image, src_x, src_y, to.x, to.y,
              static_cast<unsigned>(to.width), static_cast<unsigned>(to.height));
  }

  // Puts the part of `pic` from (src_x, src_y) at `to` of `target` in the
  // visual's own layout, pixel by pixel: for a small tile, or a display
  // that takes no picture as it is.
  void put_converted(Drawable target, const Picture& pic, Rect to, int src_x, int src_y) {
    Display* display = Tk_Display(window);
    Visual* visual = Tk_Visual(window);
    // Only as large as the part wanted, so a small exposure of a large picture converts few
    // pixels.
    XImage* part = new_pixel_image(display, visual, Tk_Depth(window), to.width, to.height);
    if (!part) return;
    const Channel red(visual->red_mask);
    const Channel green(visual->green_mask);
    const Channel blue(visual->blue_mask);
    for (int y = 0; y < to.height; ++y) {
      // Found anew for each row, since `to` may be narrower than the picture and the end of one
      // part row is not the start of the next.
      const std::uint8_t* p = pic.bgrx.data() + (static_cast<std::size_t>(src_y + y) *
                                                     static_cast<std::size_t>(pic.width) +
                                                 static_cast<std::size_t>(src_x)) *
                                                    4;
      for (int x = 0; x < to.width; ++x, p += 4)
        XPutPixel(part, x, y, red.place(p[2]) | green.place(p[1]) | blue.place(p[0]));
    }
    XPutImage(display, target, gc, part, 0, 0, to.x, to.y, static_cast<unsigned>(to.width),
              static_cast<unsigned>(to.height));
    XDestroyImage(part);  // frees the pixels too
  }
#endif
};

// Copies the photo's pixels, so the result does not depend on the image afterwards. Tk describes
// its layout by pitch, pixelSize and offset, and these must be used instead of assuming packed
// RGB. Alpha is dropped: a transparent pixel keeps whatever colour is stored for it.
Picture picture_from_photo(Interp& interp, const std::string& photo) {
  Tk_PhotoHandle handle = Tk_FindPhoto(static_cast<Tcl_Interp*>(interp.raw()), photo.c_str());
  if (!handle) throw TkError("photo: no image " + photo);
  Tk_PhotoImageBlock block{};
  Tk_PhotoGetImage(handle, &block);
  Picture picture;
  picture.width = block.width;
  picture.height = block.height;
  picture.bgrx.resize(static_cast<std::size_t>(block.width) *
                      static_cast<std::size_t>(block.height) * 4);
  std::uint8_t* out = picture.bgrx.data();
  for (int y = 0; y < block.height; ++y) {
    const unsigned char* p = block.pixelPtr + static_cast<std::ptrdiff_t>(y) * block.pitch;
    for (int x = 0; x < block.width; ++x, p += block.pixelSize, out += 4) {
      // offset gives the places of red, green and blue in that order, so they are read backwards
      // for BGR. With offsets 0, 1, 2 the pixel 10 20 30 becomes 30 20 10 FF.
      out[0] = p[block.offset[2]];
      out[1] = p[block.offset[1]];
      out[2] = p[block.offset[0]];
      out[3] = 0xFF;
    }
  }
  return picture;
}

PaintedWindow::PaintedWindow(Interp& interp, const std::string& window, SceneFor scene_for)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.interp = static_cast<Tcl_Interp*>(interp.raw());
  s.scene_for = std::move(scene_for);
  s.window = Tk_NameToWindow(s.interp, window.c_str(), Tk_MainWindow(s.interp));
  if (!s.window) {
    // Copied before the reset, which clears the interpreter's result. The throw leaves nothing
    // behind: the window is null, so release() returns at once.
    const std::string message = Tcl_GetStringResult(s.interp);
    Tcl_ResetResult(s.interp);
    throw TkError(message);
  }
  // Tk may put off creating the real window until it is mapped, and the GC below needs its id.
  Tk_MakeWindowExist(s.window);
  s.gc = XCreateGC(Tk_Display(s.window), Tk_WindowId(s.window), 0, nullptr);
#ifdef _WIN32
  s.direct = true;
#else
  const Visual* visual = Tk_Visual(s.window);
  // In little-endian order these masks put blue in the first byte, green in the second and red in
  // the third, which is the picture's own layout. Any other visual goes through put_converted.
  s.direct = visual->c_class == TrueColor && Tk_Depth(s.window) == 24 &&
             visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
             visual->blue_mask == 0xff;
#endif
  // Registered last, when the GC and the direct flag that painting uses are set.
  Tk_CreateEventHandler(s.window, ExposureMask | StructureNotifyMask, &State::on_event, &s);
}

// Defined here, where State is a complete type, as unique_ptr needs in order to delete it.
// Deleting it runs release().
PaintedWindow::~PaintedWindow() = default;

// Asks the callback afresh for the present size instead of returning the stored scene, so it can
// differ from what was last painted. Once the window is destroyed the scene is a default one.
Scene PaintedWindow::scene() const {
  if (!state_->window) return {};
  return state_->scene_for(Tk_Width(state_->window), Tk_Height(state_->window));
}

bool PaintedWindow::direct() const {
  return state_->direct;
}

bool PaintedWindow::shows_pictures([[maybe_unused]] Interp& interp) {
#ifdef _WIN32
  return true;
#else
  const Tk_Window main = Tk_MainWindow(static_cast<Tcl_Interp*>(interp.raw()));
  if (!main) return false;
  const int visual_class = Tk_Visual(main)->c_class;
  // put_converted builds pixels from the visual's colour masks, which only these two classes have.
  // DirectColor passes here but is never direct.
  return visual_class == TrueColor || visual_class == DirectColor;
#endif
}

}  // namespace tk
