// make-test-image: writes a test image of a given size and format (png, jpg,
// bmp, gif, webp) for the pattern tests and benchmarks. The picture is a solid
// colour with a one-pixel white border, so 1:1 placement can be checked by
// pixel; with --alpha the PNG carries an alpha channel of 0 (invisible if
// blended, red if alpha is dropped). Every format but jpg is lossless.
// With --photo the picture is like a photograph to a compressor (smooth
// shading with fine grain, so that a PNG of it is as large as a real one's)
// around a 64x64 block of the colour in the centre, which a benchmark can
// wait for on the screen. Its grain differs from pixel to pixel, which makes
// the encoders' adaptive filtering (per row, the filter with the smallest sum
// of absolute differences) pick Average for nearly every row. With --scene
// the picture is like a photographed scene instead: a few objects with soft
// edges over shading, and texture that neighbouring pixels share, as a
// camera's demosaicing and denoising leave it; adaptive filtering picks
// Paeth for nearly every row of it, as it does for the photos users save
// (2158 of 2160 rows at 3840x2160, as in a photo of that size saved by
// ImageMagick, and about as many bytes). The same centre block is in it. With
// --slice it is a layer as a resin printer projects it: black, with a few
// white discs and rectangles, the white border and the centre block.
// webp-anim writes an animation of three frames through libwebp's animation
// encoder, as gif2webp and img2webp do: on a canvas of WIDTH x HEIGHT, the
// first is the picture 4 pixels smaller inside a transparent margin of 2,
// which the encoder leaves out (the frame lies 2 pixels in from the canvas's
// corner); the second and third fill the canvas in other colours (the
// colour's channels turned, and inverted).
//
// A PNG is written by stb_image_write (--encoder stb, the default, which the
// tests and benches were made with) or by libpng (--encoder libpng) with
// libpng's default adaptive filtering and zlib level, as ImageMagick, GIMP
// and Pillow write theirs. Both choose each row's filter by the same measure,
// so the picture decides it; stb's deflate makes larger files. libpng also
// writes the other forms users' PNGs come in:
//   --grey     8-bit grey: each pixel the colour's luma (BT.601,
//              (299 R + 587 G + 114 B) / 1000, rounded), so the centre block
//              of 3060A0 is 595959 on the screen; give a grey RRGGBB to know
//              the value without arithmetic. stb writes it too.
//   --palette  8-bit indexed: the picture's own colours when there are at
//              most 256, else the colour, white, black and a 6x7x6 cube, each
//              pixel its nearest entry (the centre block and border exact).
//              libpng leaves its rows unfiltered, as ImageMagick does.
//   --16bit    16-bit RGB: each 8-bit value v as v * 257, as an 8-bit
//              picture saved at 16 bits (the centre block reads back as the
//              colour); the photo's grain goes on in the low byte, as in a
//              16-bit scan.
//   --interlace  Adam7.
//   make-test-image FORMAT WIDTH HEIGHT RRGGBB OUT [--alpha]
//                   [--photo|--scene|--slice] [--grey|--palette|--16bit]
//                   [--interlace] [--encoder stb|libpng]
#include <stb_image_write.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/support/png_writer.h"

namespace {

using Bytes = std::vector<unsigned char>;

bool write_file(const char* out, const unsigned char* data, std::size_t size) {
  std::FILE* f = std::fopen(out, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

void put16(Bytes& b, int v) {
  b.push_back(static_cast<unsigned char>(v & 0xFF));
  b.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

// Appends LZW codes least significant bit first, cut into the GIF's
// length-prefixed sub-blocks of at most 255 bytes.
class GifCodeWriter {
 public:
  void put(unsigned code, int width) {
    bits_ |= static_cast<std::uint32_t>(code) << nbits_;
    nbits_ += width;
    while (nbits_ >= 8) {
      bytes_.push_back(static_cast<unsigned char>(bits_ & 0xFF));
      bits_ >>= 8;
      nbits_ -= 8;
    }
  }
  void finish_into(Bytes& gif) {
    if (nbits_ > 0) bytes_.push_back(static_cast<unsigned char>(bits_ & 0xFF));
    for (std::size_t at = 0; at < bytes_.size(); at += 255) {
      const std::size_t n = std::min<std::size_t>(255, bytes_.size() - at);
      gif.push_back(static_cast<unsigned char>(n));
      gif.insert(gif.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes_.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    gif.push_back(0);  // block terminator
  }

 private:
  Bytes bytes_;
  std::uint32_t bits_ = 0;
  int nbits_ = 0;
};

// A single-frame GIF with a 256-entry palette of the picture's colours. The
// pixel data is LZW without compression: every pixel is a literal 9-bit code
// and a clear code every 128 pixels keeps the decoder's table (and so the
// code width) from growing.
bool write_gif(const char* out, int w, int h, const Bytes& rgb) {
  std::vector<std::array<unsigned char, 3>> palette;
  std::vector<unsigned> indices;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    const std::array<unsigned char, 3> c = {rgb[i], rgb[i + 1], rgb[i + 2]};
    std::size_t k = 0;
    while (k < palette.size() && palette[k] != c)
      ++k;
    if (k == palette.size()) {
      if (palette.size() == 256) return false;
      palette.push_back(c);
    }
    indices.push_back(static_cast<unsigned>(k));
  }
  palette.resize(256, {0, 0, 0});
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
  put16(gif, w);
  put16(gif, h);
  gif.insert(gif.end(), {0xF7, 0x00, 0x00});  // global palette of 2^(7+1) entries
  for (const auto& c : palette)
    gif.insert(gif.end(), c.begin(), c.end());
  gif.push_back(0x2C);  // image descriptor: whole screen, no local palette
  put16(gif, 0);
  put16(gif, 0);
  put16(gif, w);
  put16(gif, h);
  gif.push_back(0x00);
  gif.push_back(8);  // minimum code size: clear = 256, end = 257
  GifCodeWriter codes;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (i % 128 == 0) codes.put(256, 9);
    codes.put(indices[i], 9);
  }
  codes.put(257, 9);
  codes.finish_into(gif);
  gif.push_back(0x3B);  // trailer
  return write_file(out, gif.data(), gif.size());
}

bool write_webp(const char* out, int w, int h, const Bytes& rgb) {
  unsigned char* data = nullptr;
  const std::size_t size = WebPEncodeLosslessRGB(rgb.data(), w, h, w * 3, &data);
  const bool ok = size > 0 && write_file(out, data, size);
  WebPFree(data);
  return ok;
}

// Frame 1 is the picture (w - 4) x (h - 4) in a transparent margin of 2
// pixels; frames 2 and 3 are solid colours.
bool write_webp_animation(const char* out, int w, int h, std::uint32_t colour) {
  WebPAnimEncoderOptions options;
  WebPConfig config;
  if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config)) return false;
  config.lossless = 1;
  WebPAnimEncoder* enc = WebPAnimEncoderNew(w, h, &options);
  if (!enc) return false;
  const std::uint32_t opaque = 0xFF000000U;
  const std::uint32_t later[] = {opaque | ((colour & 0xFFFF) << 8) | (colour >> 16),  // GGBBRR
                                 opaque | (~colour & 0xFFFFFF)};
  bool ok = true;
  for (int f = 0; f < 3 && ok; ++f) {
    WebPPicture pic;
    ok = WebPPictureInit(&pic);
    pic.use_argb = 1;
    pic.width = w;
    pic.height = h;
    ok = ok && WebPPictureAlloc(&pic);
    for (int y = 0; ok && y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool margin = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
        const bool border = x == 2 || y == 2 || x == w - 3 || y == h - 3;
        std::uint32_t argb = margin ? 0 : border ? opaque | 0xFFFFFF : opaque | colour;
        if (f > 0) argb = later[f - 1];
        pic.argb[static_cast<std::size_t>(y) * pic.argb_stride + x] = argb;
      }
    }
    ok = ok && WebPAnimEncoderAdd(enc, &pic, f * 100, &config);
    WebPPictureFree(&pic);
  }
  WebPData data;
  WebPDataInit(&data);
  ok = ok && WebPAnimEncoderAdd(enc, nullptr, 300, nullptr) &&
       WebPAnimEncoderAssemble(enc, &data) && write_file(out, data.bytes, data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(enc);
  return ok;
}

enum class Picture { kPlain, kPhoto, kScene, kSlice };
enum class Form { kRgb, kAlpha, kGrey, kPalette, kRgb16 };
enum class Encoder { kStb, kLibpng };

struct Options {
  std::string format;
  int width = 0;
  int height = 0;
  std::uint32_t colour = 0;
  const char* out = nullptr;
  Picture picture = Picture::kPlain;
  Form form = Form::kRgb;
  bool interlace = false;
  Encoder encoder = Encoder::kStb;
};

constexpr const char* kUsage =
    "usage: make-test-image FORMAT WIDTH HEIGHT RRGGBB OUT [--alpha]\n"
    "                       [--photo|--scene|--slice] [--grey|--palette|--16bit]\n"
    "                       [--interlace] [--encoder stb|libpng]\n";

// Reads the options; false with `error` set for an unknown option or a
// combination that cannot be written.
bool parse(int argc, char** argv, Options& o, std::string& error) {
  o.format = argv[1];
  o.width = std::atoi(argv[2]);
  o.height = std::atoi(argv[3]);
  o.colour = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 16) & 0xFFFFFF);
  o.out = argv[5];
  bool forms = false;
  const auto set_form = [&](Form f) {
    if (forms) error = "--alpha, --grey, --palette and --16bit exclude each other";
    o.form = f;
    forms = true;
  };
  for (int i = 6; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--photo") {
      o.picture = Picture::kPhoto;
    } else if (a == "--scene") {
      o.picture = Picture::kScene;
    } else if (a == "--slice") {
      o.picture = Picture::kSlice;
    } else if (a == "--alpha") {
      set_form(Form::kAlpha);
    } else if (a == "--grey") {
      set_form(Form::kGrey);
    } else if (a == "--palette") {
      set_form(Form::kPalette);
    } else if (a == "--16bit") {
      set_form(Form::kRgb16);
    } else if (a == "--interlace") {
      o.interlace = true;
    } else if (a == "--encoder" && i + 1 < argc && std::strcmp(argv[i + 1], "stb") == 0) {
      o.encoder = Encoder::kStb;
      ++i;
    } else if (a == "--encoder" && i + 1 < argc && std::strcmp(argv[i + 1], "libpng") == 0) {
      o.encoder = Encoder::kLibpng;
      ++i;
    } else {
      error = "unknown option " + a;
    }
  }
  const bool png_only = o.form == Form::kGrey || o.form == Form::kPalette ||
                        o.form == Form::kRgb16 || o.interlace || o.encoder == Encoder::kLibpng;
  if (png_only && o.format != "png")
    error = "--grey, --palette, --16bit, --interlace and --encoder are for png";
  const bool libpng_only = o.form == Form::kPalette || o.form == Form::kRgb16 || o.interlace;
  if (libpng_only && o.encoder == Encoder::kStb)
    error = "stb_image_write writes no palette, 16-bit or interlaced PNG: add --encoder libpng";
  if (o.width <= 0 || o.height <= 0) error = "WIDTH and HEIGHT must be positive";
  return error.empty();
}

bool in_centre_block(const Options& o, int x, int y) {
  return std::abs(x - o.width / 2) < 32 && std::abs(y - o.height / 2) < 32;
}

// The slice's shapes, placed by fractions of the picture so that every size
// shows them: two discs and two rectangles, none reaching the centre block.
bool in_slice_shape(const Options& o, int x, int y) {
  const double u = (x + 0.5) / o.width;
  const double v = (y + 0.5) / o.height;
  const double aspect = static_cast<double>(o.width) / o.height;
  const auto disc = [&](double cu, double cv, double r) {
    const double du = (u - cu) * aspect;
    const double dv = v - cv;
    return du * du + dv * dv <= r * r;
  };
  return disc(0.22, 0.28, 0.14) || disc(0.78, 0.72, 0.1) ||
         (u >= 0.6 && u < 0.88 && v >= 0.12 && v < 0.34) ||
         (u >= 0.1 && u < 0.34 && v >= 0.62 && v < 0.9);
}

// A value in [-1, 1] for each point of a grid, from a hash of its place.
double grid_value(int gx, int gy, std::uint32_t salt) {
  std::uint32_t v = static_cast<std::uint32_t>(gx) * 0x9E3779B1U ^
                    static_cast<std::uint32_t>(gy) * 0x85EBCA77U ^ salt;
  v ^= v >> 15;
  v *= 0x2C1B3C6DU;
  v ^= v >> 12;
  v *= 0x297A2D39U;
  v ^= v >> 15;
  return static_cast<double>(v & 0xFFFF) / 32767.5 - 1.0;
}

// Texture that neighbouring pixels share, as a camera's demosaicing and
// denoising leave it: the grid's values, `cell` pixels apart, bilinearly
// between them.
double texture(int x, int y, int cell, std::uint32_t salt) {
  const int gx = x / cell, gy = y / cell;
  const double fx = static_cast<double>(x % cell) / cell;
  const double fy = static_cast<double>(y % cell) / cell;
  const double top = grid_value(gx, gy, salt) * (1 - fx) + grid_value(gx + 1, gy, salt) * fx;
  const double bottom =
      grid_value(gx, gy + 1, salt) * (1 - fx) + grid_value(gx + 1, gy + 1, salt) * fx;
  return top * (1 - fy) + bottom * fy;
}

// The scene: a few objects with soft edges in front of shading, and
// texture of three sizes on both; red, green and blue from 0 to 255.
std::array<double, 3> scene_rgb(const Options& o, int x, int y) {
  const double u = (x + 0.5) / o.width;
  const double v = (y + 0.5) / o.height;
  std::array<double, 3> rgb = {40 + 150 * u, 60 + 120 * v, 90 + 80 * (1 - u) * v};
  struct Disc {
    double cu, cv, r;
    double colour[3];
  };
  static constexpr Disc kDiscs[] = {{0.2, 0.3, 0.16, {200, 70, 40}},
                                    {0.75, 0.25, 0.12, {230, 200, 60}},
                                    {0.3, 0.78, 0.14, {60, 160, 80}},
                                    {0.8, 0.75, 0.18, {120, 90, 170}}};
  const double side = std::min(o.width, o.height);
  for (const Disc& d : kDiscs) {
    const double dx = (u - d.cu) * o.width, dy = (v - d.cv) * o.height;
    // Coverage over the edge's pixel, and shading towards the rim.
    const double dist = std::sqrt(dx * dx + dy * dy), r = d.r * side;
    const double cover = std::clamp(r - dist + 0.5, 0.0, 1.0);
    const double shade = 1.0 - 0.45 * (dist / r) * (dist / r);
    for (int c = 0; c < 3; ++c)
      rgb[c] = rgb[c] * (1 - cover) + d.colour[c] * shade * cover;
  }
  const double fine = 6 * texture(x, y, 3, 1) + 8 * texture(x, y, 11, 2);
  for (int c = 0; c < 3; ++c)
    rgb[c] = std::clamp(rgb[c] + fine + 2 * texture(x, y, 2, 3 + c), 0.0, 255.0);
  return rgb;
}

unsigned char luma(const unsigned char* p) {
  return static_cast<unsigned char>((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000);
}

// 8-bit indices and their palette: exact for a picture of at most 256
// colours, else the colour, white and black exact and every other pixel the
// nearest entry of a 6x7x6 cube (green, to which the eye is most sensitive,
// gets the seventh level).
void quantise(const Options& o, const Bytes& rgb, test_image::PngPicture& png) {
  std::unordered_map<std::uint32_t, unsigned char> exact;
  for (std::size_t i = 0; i + 2 < rgb.size() && exact.size() <= 256; i += 3) {
    const std::uint32_t c = (std::uint32_t{rgb[i]} << 16) | (rgb[i + 1] << 8) | rgb[i + 2];
    if (exact.size() < 256 || exact.count(c)) {
      exact.emplace(c, static_cast<unsigned char>(exact.size()));
    } else {
      exact.clear();
      break;
    }
  }
  png.pixels.resize(rgb.size() / 3);
  if (!exact.empty()) {
    png.palette.resize(exact.size());
    for (const auto& [c, k] : exact)
      png.palette[k] = {static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                        static_cast<unsigned char>(c)};
    for (std::size_t i = 0; i < png.pixels.size(); ++i)
      png.pixels[i] =
          exact.at((std::uint32_t{rgb[3 * i]} << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i + 2]);
    return;
  }
  const std::uint32_t reserved[] = {o.colour, 0xFFFFFF, 0x000000};
  for (std::uint32_t c : reserved)
    png.palette.push_back({static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                           static_cast<unsigned char>(c)});
  constexpr int kLevels[3] = {6, 7, 6};
  for (int r = 0; r < kLevels[0]; ++r)
    for (int g = 0; g < kLevels[1]; ++g)
      for (int b = 0; b < kLevels[2]; ++b)
        png.palette.push_back({static_cast<unsigned char>(r * 255 / (kLevels[0] - 1)),
                               static_cast<unsigned char>(g * 255 / (kLevels[1] - 1)),
                               static_cast<unsigned char>(b * 255 / (kLevels[2] - 1))});
  for (std::size_t i = 0; i < png.pixels.size(); ++i) {
    const unsigned char* p = &rgb[3 * i];
    const std::uint32_t c = (std::uint32_t{p[0]} << 16) | (p[1] << 8) | p[2];
    const auto* hit = std::find(std::begin(reserved), std::end(reserved), c);
    if (hit != std::end(reserved)) {
      png.pixels[i] = static_cast<unsigned char>(hit - std::begin(reserved));
      continue;
    }
    int k = 0;
    for (int ch = 0; ch < 3; ++ch)
      k = k * kLevels[ch] + (p[ch] * (kLevels[ch] - 1) + 127) / 255;
    png.pixels[i] = static_cast<unsigned char>(std::size(reserved) + k);
  }
}

// The 16-bit form of the 8-bit picture: v * 257, as ImageMagick and GIMP
// save an 8-bit photo at 16 bits (the scene so), and for the photo's
// shading a grain of its own in the low byte, as a 16-bit scan has.
Bytes widen(const Options& o, const Bytes& rgb) {
  Bytes out(rgb.size() * 2);
  std::uint32_t grain = 7;
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    const std::size_t pixel = i / 3;
    const int x = static_cast<int>(pixel % o.width);
    const int y = static_cast<int>(pixel / o.width);
    const bool border = x == 0 || y == 0 || x == o.width - 1 || y == o.height - 1;
    int v = rgb[i] * 257;
    if (o.picture == Picture::kPhoto && !border && !in_centre_block(o, x, y)) {
      grain = grain * 1103515245U + 12345U;
      v = std::clamp(v + static_cast<int>((grain >> 16) % 256) - 128, 0, 65535);
    }
    out[2 * i] = static_cast<unsigned char>(v >> 8);
    out[2 * i + 1] = static_cast<unsigned char>(v);
  }
  return out;
}

bool write_png(const Options& o, const Bytes& px, int channels) {
  Bytes grey;
  if (o.form == Form::kGrey) {
    grey.resize(px.size() / 3);
    for (std::size_t i = 0; i < grey.size(); ++i)
      grey[i] = luma(&px[3 * i]);
  }
  if (o.encoder == Encoder::kStb) {
    if (o.form == Form::kGrey)
      return stbi_write_png(o.out, o.width, o.height, 1, grey.data(), o.width) != 0;
    return stbi_write_png(o.out, o.width, o.height, channels, px.data(), o.width * channels) != 0;
  }
  test_image::PngPicture png;
  png.width = o.width;
  png.height = o.height;
  png.interlaced = o.interlace;
  using Colour = test_image::PngPicture::Colour;
  switch (o.form) {
    case Form::kRgb:
      png.pixels = px;
      break;
    case Form::kAlpha:
      png.colour = Colour::kRgba;
      png.pixels = px;
      break;
    case Form::kGrey:
      png.colour = Colour::kGrey;
      png.pixels = std::move(grey);
      break;
    case Form::kPalette:
      png.colour = Colour::kPalette;
      quantise(o, px, png);
      break;
    case Form::kRgb16:
      png.bit_depth = 16;
      png.pixels = widen(o, px);
      break;
  }
  return test_image::write_png_libpng(o.out, png);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  Options o;
  std::string error;
  if (!parse(argc, argv, o, error)) {
    std::fprintf(stderr, "make-test-image: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  const int w = o.width;
  const int h = o.height;
  const std::uint32_t colour = o.colour;
  const char* out = o.out;
  const bool alpha = o.form == Form::kAlpha;
  const int channels = alpha ? 4 : 3;
  Bytes px(static_cast<std::size_t>(w) * h * channels);
  std::uint32_t grain = 1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &px[(static_cast<std::size_t>(y) * w + x) * channels];
      const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      p[0] = border ? 255 : static_cast<unsigned char>(colour >> 16);
      p[1] = border ? 255 : static_cast<unsigned char>(colour >> 8);
      p[2] = border ? 255 : static_cast<unsigned char>(colour);
      if (alpha) p[3] = 0;
      if (o.picture == Picture::kPhoto && !in_centre_block(o, x, y)) {
        // Shading in three directions, plus grain from a small generator.
        grain = grain * 1103515245U + 12345U;
        const int noise = static_cast<int>((grain >> 16) % 4) - 2;
        p[0] = static_cast<unsigned char>(std::clamp(x * 255 / w + noise, 0, 255));
        p[1] = static_cast<unsigned char>(std::clamp(y * 255 / h + noise, 0, 255));
        p[2] = static_cast<unsigned char>(std::clamp((x + y) * 127 / (w + h) + 64 + noise, 0, 255));
      }
      if (o.picture == Picture::kScene && !border && !in_centre_block(o, x, y)) {
        const std::array<double, 3> rgb = scene_rgb(o, x, y);
        for (int c = 0; c < 3; ++c)
          p[c] = static_cast<unsigned char>(std::lround(rgb[c]));
      }
      if (o.picture == Picture::kSlice && !border && !in_centre_block(o, x, y))
        p[0] = p[1] = p[2] = in_slice_shape(o, x, y) ? 255 : 0;
    }
  }
  bool ok = false;
  if (o.format == "png") ok = write_png(o, px, channels);
  if (o.format == "jpg") ok = stbi_write_jpg(out, w, h, channels, px.data(), 95) != 0;
  if (o.format == "bmp") ok = stbi_write_bmp(out, w, h, channels, px.data()) != 0;
  if (o.format == "gif" && !alpha) ok = write_gif(out, w, h, px);
  if (o.format == "webp" && !alpha) ok = write_webp(out, w, h, px);
  if (o.format == "webp-anim" && !alpha && w > 4 && h > 4)
    ok = write_webp_animation(out, w, h, colour);
  if (!ok) std::fprintf(stderr, "make-test-image: could not write %s\n", out);
  return ok ? 0 : 1;
}
