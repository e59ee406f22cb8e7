#include "vextrel/patterns/patterns.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>

#include "support/files/regular_file.h"
#include "support/text/text.h"
#include "vextrel/patterns/image_decode.h"

namespace patterns {

namespace {

int floor_half(int n) {
  return n >= 0 ? n / 2 : -((-n + 1) / 2);
}

// Whole numbers of an area text; sizes beyond an int are not sizes.
std::optional<int> read_int(std::string_view t) {
  const auto n = support::parse_decimal(t);
  if (!n || *n < INT_MIN || *n > INT_MAX) return std::nullopt;
  return static_cast<int>(*n);
}

}  // namespace

Box _area_box(std::string_view area, int w, int h) {
  if (area == "full") return {0, 0, w, h};
  std::string lower(area);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  int aw = config::PAT_W;
  int ah = config::PAT_H;
  const std::size_t x = lower.find('x');
  if (x != std::string::npos) {
    const auto pw = read_int(std::string_view(lower).substr(0, x));
    const auto ph = read_int(std::string_view(lower).substr(x + 1));
    // Absurd sizes would only flood the canvas: treat them as unreadable.
    if (pw && ph && *pw >= 0 && *ph >= 0 && *pw <= 100000 && *ph <= 100000) {
      aw = *pw;
      ah = *ph;
    }
  }
  return {floor_half(w - aw), floor_half(h - ah), aw, ah};
}

namespace {

std::shared_ptr<const tk::Picture> picture_of(DecodedImage&& img) {
  auto picture = std::make_shared<tk::Picture>();
  picture->width = img.width;
  picture->height = img.height;
  picture->bgrx = std::move(img.pixels);
  return picture;
}

}  // namespace

std::optional<LoadedPicture> decode_picture(const std::filesystem::path& path) {
  try {
    auto decoded = decode_own_format(path, PixelLayout::kBgrx);
    if (!decoded) return std::nullopt;
    if (auto* error = std::get_if<std::string>(&*decoded)) return Unshowable{std::move(*error)};
    return picture_of(std::get<DecodedImage>(std::move(*decoded)));
  } catch (const std::bad_alloc&) {
    return Unshowable{kOutOfMemory};
  }
}

namespace {

// Tk's own loader reads PNG and GIF from their bytes (as binary data, as fast
// as from the file), which are read here: given the path, Tk would open a
// FIFO and wait for a writer.
constexpr std::uintmax_t kMaxTkImageBytes = 512ULL * 1024 * 1024;

std::variant<std::string, Unshowable> photo_data(const std::filesystem::path& path) {
  auto read = support::read_regular_file(path, kMaxTkImageBytes);
  if (const auto* refusal = std::get_if<support::FileRefusal>(&read)) {
    if (refusal->why == support::FileRefusal::Why::kTooLarge) {
      return Unshowable{"文件过大(超过 512 MB)"};
    }
    return Unshowable{support::refusal_text_zh(*refusal)};
  }
  // Tk makes an empty photo of no data at all, without a word.
  if (std::get<std::string>(read).empty()) return Unshowable{"文件为空(0 字节)"};
  return std::get<std::string>(std::move(read));
}

}  // namespace

LoadedPicture load_picture(tk::Interp& interp, const std::filesystem::path& path) {
  if (auto decoded = decode_picture(path)) return std::move(*decoded);
  auto data = photo_data(path);
  if (auto* refused = std::get_if<Unshowable>(&data)) return std::move(*refused);
  try {
    const std::string photo =
        interp.call_with_bytes({"image", "create", "photo", "-data"}, std::get<std::string>(data));
    auto picture = std::make_shared<tk::Picture>(tk::picture_from_photo(interp, photo));
    interp.try_call({"image", "delete", photo});
    return picture;
  } catch (const tk::TkError& e) {
    return Unshowable{e.what()};
  }
}

std::optional<Unshowable> check_image(tk::Interp& interp, const std::filesystem::path& path) {
  if (auto decoded = decode_own_format(path)) {
    if (auto* error = std::get_if<std::string>(&*decoded)) return Unshowable{std::move(*error)};
    return std::nullopt;
  }
  auto data = photo_data(path);
  if (auto* refused = std::get_if<Unshowable>(&data)) return std::move(*refused);
  try {
    interp.try_call({"image", "delete",
                     interp.call_with_bytes({"image", "create", "photo", "-data"},
                                            std::get<std::string>(data))});
  } catch (const tk::TkError& e) {
    return Unshowable{e.what()};
  }
  return std::nullopt;
}

namespace {

constexpr tk::Rgb kBlack{0, 0, 0};
constexpr tk::Rgb kWhite{255, 255, 255};

// "#RRGGBB", the only colour text the dashboard and the command line give.
std::optional<tk::Rgb> parse_colour(std::string_view text) {
  const auto c = support::hex_colour(text);
  if (!c) return std::nullopt;
  return tk::Rgb{(*c)[0], (*c)[1], (*c)[2]};
}

// A w x h tile, white where `white(x, y)`, black elsewhere; made once and
// shared by every window that tiles it.
std::shared_ptr<const tk::Picture> make_tile(int w, int h, bool (*white)(int x, int y)) {
  auto tile = std::make_shared<tk::Picture>();
  tile->width = w;
  tile->height = h;
  tile->bgrx.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint8_t v = white(x, y) ? 0xFF : 0x00;
      std::uint8_t* p = tile->bgrx.data() + (static_cast<std::size_t>(y) * w + x) * 4;
      p[0] = p[1] = p[2] = v;
      p[3] = 0xFF;
    }
  }
  return tile;
}

// Two by two cells, the first one white.
const std::shared_ptr<const tk::Picture>& checker_tile() {
  static const auto tile = make_tile(2 * CHECKER_CELL, 2 * CHECKER_CELL, [](int x, int y) {
    return (x < CHECKER_CELL) == (y < CHECKER_CELL);
  });
  return tile;
}

// One pitch of the grid: its first column and first row white.
const std::shared_ptr<const tk::Picture>& grid_tile() {
  static const auto tile =
      make_tile(GRID_PITCH, GRID_PITCH, [](int x, int y) { return x == 0 || y == 0; });
  return tile;
}

}  // namespace

tk::Scene pattern_scene(const std::string& kind, const std::string& area, int w, int h) {
  tk::Scene scene;
  scene.background = kBlack;
  const Box a = _area_box(area, w, h);
  std::optional<tk::Rgb> solid;
  if (!kind.empty() && kind[0] == '#') {
    solid = parse_colour(kind);
  } else if (kind == "Red") {
    solid = tk::Rgb{255, 0, 0};
  } else if (kind == "Green") {
    solid = tk::Rgb{0, 255, 0};
  } else if (kind == "Blue") {
    solid = tk::Rgb{0, 0, 255};
  }
  if (solid) {
    scene.fills.push_back({a, *solid});
  } else if (kind == "Checker") {
    // Whole cells, the last column and row running past the area's edge.
    const long long cols = (static_cast<long long>(a.width) + CHECKER_CELL - 1) / CHECKER_CELL;
    const long long rows = (static_cast<long long>(a.height) + CHECKER_CELL - 1) / CHECKER_CELL;
    scene.tiling = tk::Tiling{
        {a.x, a.y, static_cast<int>(cols * CHECKER_CELL), static_cast<int>(rows * CHECKER_CELL)},
        checker_tile()};
  } else if (kind == "Grid") {
    // Lines every GRID_PITCH pixels from the area's top-left corner up to
    // its far edges. A 1-pixel line from (x, y0) to (x, y1) covers y0 up to
    // y1 - 1, as X draws a line of width 1 with butt caps: so the tile
    // covers the area, and a line on the far edge itself (the area a whole
    // number of pitches) is one more fill, without the corner pixel.
    scene.tiling = tk::Tiling{a, grid_tile()};
    if (a.width % GRID_PITCH == 0)
      scene.fills.push_back({{a.x + a.width, a.y, 1, a.height}, kWhite});
    if (a.height % GRID_PITCH == 0)
      scene.fills.push_back({{a.x, a.y + a.height, a.width, 1}, kWhite});
  }
  // Any other kind shows nothing: the window stays black.
  return scene;
}

tk::Scene image_scene(std::shared_ptr<const tk::Picture> picture, const std::string& area, int w,
                      int h) {
  tk::Scene scene;
  scene.background = kBlack;
  const Box a = _area_box(area, w, h);
  if (picture) {
    scene.picture_x = a.x + floor_half(a.width - picture->width);
    scene.picture_y = a.y + floor_half(a.height - picture->height);
  }
  scene.picture = std::move(picture);
  scene.picture_clip = a;
  return scene;
}

struct PatternWindows::Window {
  std::string path;
  tk::Command on_escape;
  tk::Command on_destroy;
  tk::Timer auto_close;
  std::unique_ptr<tk::PaintedWindow> painter;
};

PatternWindows::PatternWindows(tk::Interp& interp) : interp_(interp) {}

PatternWindows::~PatternWindows() {
  close_all();
  closed_.clear();
}

void PatternWindows::forget(const std::string& window) {
  _OPEN.erase(std::remove(_OPEN.begin(), _OPEN.end(), window), _OPEN.end());
  const auto it = windows_.find(window);
  if (it == windows_.end()) return;
  Window& w = *it->second;
  w.auto_close.cancel();
  // Its Tcl commands may be running right now (Escape, <Destroy>): free them
  // only after the current event has been handled.
  closed_.push_back(std::move(it->second));
  windows_.erase(it);
  reaper_ = interp_.after(0, [this] { closed_.clear(); });
}

void PatternWindows::close(const std::string& window) {
  forget(window);
  interp_.try_call({"destroy", window});
}

void PatternWindows::close_all() {
  const std::vector<std::string> snapshot = _OPEN;
  for (const std::string& w : snapshot)
    close(w);
  _OPEN.clear();
}

std::string PatternWindows::_open_fullscreen(const std::string& parent, Box rect, int auto_close) {
  auto win = std::make_unique<Window>();
  const std::string base = parent == "." ? "" : parent;
  win->path = base + interp_.unique_name(".vxpattern");
  const std::string& w = win->path;

  // No background of Tk's: the painter owns every pixel of the window.
  interp_.call({"toplevel", w, "-background", "", "-highlightthickness", "0", "-borderwidth", "0"});
  interp_.call({"wm", "overrideredirect", w, "1"});
  // "+-1920" for a display left of the primary one.
  interp_.call(
      {"wm", "geometry", w, fmt::format("{}x{}+{}+{}", rect.width, rect.height, rect.x, rect.y)});
  interp_.try_call({"wm", "attributes", w, "-topmost", "1"});

  win->on_escape = interp_.command([this, w](const auto&) { close(w); });
  interp_.call({"bind", w, "<Escape>", win->on_escape.name()});
  win->on_destroy = interp_.command([this, w](const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == w) forget(w);  // the window itself, not a child
  });
  // The command name is ours (no outside text), so this binding script is safe.
  interp_.call({"bind", w, "<Destroy>", win->on_destroy.name() + " %W"});

  _OPEN.push_back(w);
  if (auto_close > 0) {
    win->auto_close = interp_.after(auto_close * 1000, [this, w] {
      if (windows_.count(w)) close(w);
    });
  }
  // An override-redirect window gets no key presses unless it takes the
  // focus by force; Escape would never reach it.
  interp_.try_call({"focus", "-force", w});
  windows_[w] = std::move(win);
  return w;
}

tk::Scene PatternWindows::scene(const std::string& window) const {
  const auto it = windows_.find(window);
  if (it == windows_.end() || !it->second->painter) return {};
  return it->second->painter->scene();
}

std::string PatternWindows::show(const std::string& parent, Box rect, int auto_close,
                                 tk::PaintedWindow::SceneFor scene_for) {
  close_all();
  const std::string w = _open_fullscreen(parent, rect, auto_close);
  // Until it is mapped the window reports 1 x 1: the display's size then.
  windows_.at(w)->painter = std::make_unique<tk::PaintedWindow>(
      interp_, w, [rect, scene_for = std::move(scene_for)](int width, int height) {
        return scene_for(std::max(width, rect.width), std::max(height, rect.height));
      });
  return w;
}

std::string PatternWindows::show_pattern(const std::string& parent, Box rect,
                                         const std::string& kind, int auto_close,
                                         const std::string& area) {
  return show(parent, rect, auto_close,
              [kind, area](int w, int h) { return pattern_scene(kind, area, w, h); });
}

std::variant<std::string, Unshowable> PatternWindows::show_pattern_image(
    const std::string& parent, Box rect, const std::filesystem::path& path, int auto_close,
    const std::string& area) {
  close_all();
  return show_pattern_picture(parent, rect, load_picture(interp_, path), auto_close, area);
}

std::variant<std::string, Unshowable> PatternWindows::show_pattern_picture(
    const std::string& parent, Box rect, LoadedPicture loaded, int auto_close,
    const std::string& area) {
  close_all();
  if (auto* unshowable = std::get_if<Unshowable>(&loaded)) return std::move(*unshowable);
  if (!tk::PaintedWindow::shows_pictures(interp_)) {
    return Unshowable{"显示器不是真彩色, 无法显示图片"};
  }
  // Decoded once: exposures only put the same pixels again.
  auto picture = std::get<std::shared_ptr<const tk::Picture>>(std::move(loaded));
  return show(parent, rect, auto_close,
              [picture, area](int w, int h) { return image_scene(picture, area, w, h); });
}

}  // namespace patterns
