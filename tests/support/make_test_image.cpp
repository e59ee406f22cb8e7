// make-test-image: writes a test image of a given size and format (png, jpg,
// bmp, gif, webp) for the pattern tests and benchmarks. The picture is a solid
// colour with a one-pixel white border, so 1:1 placement can be checked by
// pixel; with --alpha the PNG carries an alpha channel of 0 (invisible if
// blended, red if alpha is dropped). Every format but jpg is lossless.
// With --photo the picture is like a photograph to a compressor (smooth
// shading with fine grain, so that a PNG of it is as large as a real one's)
// around a 64x64 block of the colour in the centre, which a benchmark can
// wait for on the screen.
// webp-anim writes an animation of three frames through libwebp's animation
// encoder, as gif2webp and img2webp do: on a canvas of WIDTH x HEIGHT, the
// first is the picture 4 pixels smaller inside a transparent margin of 2,
// which the encoder leaves out (the frame lies 2 pixels in from the canvas's
// corner); the second and third fill the canvas in other colours (the
// colour's channels turned, and inverted).
//   make-test-image FORMAT WIDTH HEIGHT RRGGBB OUT [--alpha|--photo]
#include <stb_image_write.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: make-test-image FORMAT WIDTH HEIGHT RRGGBB OUT [--alpha|--photo]\n");
    return 2;
  }
  const std::string format = argv[1];
  const int w = std::atoi(argv[2]);
  const int h = std::atoi(argv[3]);
  const unsigned long colour = std::strtoul(argv[4], nullptr, 16);
  const char* out = argv[5];
  const bool alpha = argc > 6 && std::strcmp(argv[6], "--alpha") == 0;
  const bool photo = argc > 6 && std::strcmp(argv[6], "--photo") == 0;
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
      if (photo && (std::abs(x - w / 2) >= 32 || std::abs(y - h / 2) >= 32)) {
        // Shading in three directions, plus grain from a small generator.
        grain = grain * 1103515245U + 12345U;
        const int noise = static_cast<int>((grain >> 16) % 4) - 2;
        p[0] = static_cast<unsigned char>(std::clamp(x * 255 / w + noise, 0, 255));
        p[1] = static_cast<unsigned char>(std::clamp(y * 255 / h + noise, 0, 255));
        p[2] = static_cast<unsigned char>(std::clamp((x + y) * 127 / (w + h) + 64 + noise, 0, 255));
      }
    }
  }
  bool ok = false;
  if (format == "png") ok = stbi_write_png(out, w, h, channels, px.data(), w * channels) != 0;
  if (format == "jpg") ok = stbi_write_jpg(out, w, h, channels, px.data(), 95) != 0;
  if (format == "bmp") ok = stbi_write_bmp(out, w, h, channels, px.data()) != 0;
  if (format == "gif" && !alpha) ok = write_gif(out, w, h, px);
  if (format == "webp" && !alpha) ok = write_webp(out, w, h, px);
  if (format == "webp-anim" && !alpha && w > 4 && h > 4)
    ok = write_webp_animation(out, w, h, static_cast<std::uint32_t>(colour & 0xFFFFFF));
  if (!ok) std::fprintf(stderr, "make-test-image: could not write %s\n", out);
  return ok ? 0 : 1;
}
