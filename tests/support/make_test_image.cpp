// make-test-image: writes a test image of a given size and format (png, jpg,
// bmp, webp) for the pattern tests and benchmarks. The picture is a solid
// colour with a one-pixel white border, so 1:1 placement can be checked by
// pixel; with --alpha the PNG carries an alpha channel of 0 (invisible if
// blended, red if alpha is dropped).
//   make-test-image FORMAT WIDTH HEIGHT RRGGBB OUT [--alpha]
#include <stb_image_write.h>
#include <webp/encode.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: make-test-image FORMAT WIDTH HEIGHT RRGGBB OUT [--alpha]\n");
    return 2;
  }
  const std::string format = argv[1];
  const int w = std::atoi(argv[2]);
  const int h = std::atoi(argv[3]);
  const unsigned long colour = std::strtoul(argv[4], nullptr, 16);
  const char* out = argv[5];
  const bool alpha = argc > 6 && std::strcmp(argv[6], "--alpha") == 0;
  const int channels = alpha ? 4 : 3;
  std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * channels);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &px[(static_cast<std::size_t>(y) * w + x) * channels];
      const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      p[0] = border ? 255 : static_cast<unsigned char>(colour >> 16);
      p[1] = border ? 255 : static_cast<unsigned char>(colour >> 8);
      p[2] = border ? 255 : static_cast<unsigned char>(colour);
      if (alpha) p[3] = 0;
    }
  }
  int ok = 0;
  if (format == "png") ok = stbi_write_png(out, w, h, channels, px.data(), w * channels);
  if (format == "jpg") ok = stbi_write_jpg(out, w, h, channels, px.data(), 95);
  if (format == "bmp") ok = stbi_write_bmp(out, w, h, channels, px.data());
  if (format == "webp") {
    unsigned char* data = nullptr;
    const std::size_t size = WebPEncodeLosslessRGB(px.data(), w, h, w * 3, &data);
    if (size > 0) {
      if (std::FILE* f = std::fopen(out, "wb")) {
        ok = std::fwrite(data, 1, size, f) == size;
        std::fclose(f);
      }
    }
    WebPFree(data);
  }
  if (!ok) std::fprintf(stderr, "make-test-image: could not write %s\n", out);
  return ok ? 0 : 1;
}
