// The image decoder on files of every format, and the one-line reasons it
// gives for files it cannot show.
#include "vextrel/patterns/image_decode.h"
#include "vextrel/patterns/png_decode.h"
#ifdef VEXTREL_TEST_OVER_LIBDEFLATE
#include "tests/patterns/png_over_libdeflate.h"
#endif

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string_view>

namespace {

namespace fs = std::filesystem;
using patterns::decode_image_file;
using patterns::DecodedImage;

constexpr unsigned kColour = 0x2060A0;  // three different channels: a swap shows

class ImageDecodeTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vextrel-decode-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // make-test-image's picture: kColour inside a one-pixel white border.
  fs::path make(const std::string& format, int w, int h, bool alpha = false) {
    const fs::path p = dir_ / ("img." + format);
    const std::string cmd = std::string(MAKE_TEST_IMAGE) + " " + format + " " + std::to_string(w) +
                            " " + std::to_string(h) + " 2060A0 " + p.string() +
                            (alpha ? " --alpha" : "");
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return p;
  }
  std::string made_bytes(const std::string& format, int w, int h) {
    std::ifstream in(make(format, w, h), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path bytes(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return dir_ / name;
  }
  fs::path dir_;
};

std::vector<std::uint8_t> picture(int w, int h) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      for (const int shift : {16, 8, 0})
        rgb.push_back(border ? 255 : static_cast<std::uint8_t>(kColour >> shift));
    }
  }
  return rgb;
}

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::string le32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

std::string le24(std::uint32_t v) {
  return le32(v).substr(0, 3);
}

unsigned read_le24(const std::string& s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]) | (static_cast<std::uint8_t>(s[at + 1]) << 8) |
         (static_cast<std::uint8_t>(s[at + 2]) << 16);
}

// `webp` with the canvas size of its VP8X chunk (which follows the RIFF
// header) replaced.
std::string with_canvas(std::string webp, std::uint32_t w, std::uint32_t h) {
  return webp.replace(24, 6, le24(w - 1) + le24(h - 1));
}

// A PNG signature and IHDR chunk (8-bit RGB, CRC not filled in), nothing else.
std::string png_header(std::uint32_t w, std::uint32_t h) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) +
         std::string("\x08\x02\x00\x00\x00", 5) + be32(0);
}

// The first `n` bytes of `s`.
std::string cut(const std::string& s, std::size_t n) {
  return s.substr(0, n);
}

// A string literal's bytes, zeros included.
template <std::size_t N>
std::string raw(const char (&s)[N]) {
  return {s, N - 1};
}

std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const char c : bytes) {
    crc ^= static_cast<std::uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

std::string png_chunk(const std::string& type, const std::string& data) {
  return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// A whole PNG of the given IHDR colour type and bit depth: `extra` chunks
// (PLTE, tRNS, gAMA) before the pixel data, `scanlines` (each with its
// filter byte) in one uncompressed deflate block.
std::string make_png(std::uint32_t w, std::uint32_t h, int depth, int colour_type,
                     const std::string& extra, const std::string& scanlines) {
  const auto n = static_cast<std::uint16_t>(scanlines.size());
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const char c : scanlines) {
    a = (a + static_cast<std::uint8_t>(c)) % 65521;
    b = (b + a) % 65521;
  }
  const std::string zlib = raw("\x78\x01\x01") +
                           std::string{static_cast<char>(n), static_cast<char>(n >> 8),
                                       static_cast<char>(~n), static_cast<char>(~n >> 8)} +
                           scanlines + be32((b << 16) | a);
  const std::string ihdr = be32(w) + be32(h) +
                           std::string{static_cast<char>(depth), static_cast<char>(colour_type)} +
                           raw("\x00\x00\x00");
  return raw("\x89PNG\r\n\x1a\n") + png_chunk("IHDR", ihdr) + extra + png_chunk("IDAT", zlib) +
         png_chunk("IEND", "");
}

// A PNG as libpng writes it: random samples of every bit of the given
// depth (palette indices within the palette, which has an entry for every
// index and a tRNS chunk), rows filtered with the filters of `filters`
// (libpng's PNG_FILTER_* mask) and interlaced or not.
std::string libpng_file(std::uint32_t w, std::uint32_t h, int depth, int colour, int filters,
                        bool interlaced, std::mt19937& rng) {
  std::string out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    ADD_FAILURE() << "libpng could not write the fixture";
    return {};
  }
  png_set_write_fn(
      p, &out,
      [](png_structp ps, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(ps))->append(reinterpret_cast<char*>(data), n);
      },
      nullptr);
  png_set_IHDR(p, info, w, h, depth, colour, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette(colour == PNG_COLOR_TYPE_PALETTE ? 1U << depth : 0);
  std::vector<png_byte> alpha(palette.size() / 2 + 1);
  if (!palette.empty()) {
    for (png_color& c : palette)
      c = {static_cast<png_byte>(rng()), static_cast<png_byte>(rng()),
           static_cast<png_byte>(rng())};
    for (png_byte& a : alpha)
      a = static_cast<png_byte>(rng());
    png_set_PLTE(p, info, palette.data(), static_cast<int>(palette.size()));
    png_set_tRNS(p, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
  }
  png_set_filter(p, PNG_FILTER_TYPE_BASE, filters);
  png_write_info(p, info);
  const std::size_t row_bytes = png_get_rowbytes(p, info);
  std::vector<std::vector<png_byte>> rows(h, std::vector<png_byte>(row_bytes));
  // Mostly smooth, so that every filter has work to do, with random steps.
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::size_t i = 0; i < row_bytes; ++i) {
      rows[y][i] = rng() % 4 == 0 ? static_cast<png_byte>(rng())
                                  : static_cast<png_byte>(i * 7 + y * 3 + rng() % 5);
    }
  }
  std::vector<png_bytep> pointers;
  for (auto& row : rows)
    pointers.push_back(row.data());
  png_write_image(p, pointers.data());
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  return out;
}

// The filter types of a plain (not interlaced) PNG's rows, as written.
std::vector<int> row_filters(const std::string& png, std::uint32_t h, std::size_t row_bytes) {
  std::string zlib;
  for (std::size_t pos = 8; pos + 12 <= png.size();) {
    const auto n = static_cast<std::size_t>((static_cast<std::uint8_t>(png[pos]) << 24) |
                                            (static_cast<std::uint8_t>(png[pos + 1]) << 16) |
                                            (static_cast<std::uint8_t>(png[pos + 2]) << 8) |
                                            static_cast<std::uint8_t>(png[pos + 3]));
    if (png.compare(pos + 4, 4, "IDAT") == 0) zlib += png.substr(pos + 8, n);
    pos += 12 + n;
  }
  std::vector<std::uint8_t> raw_rows(h * (row_bytes + 1));
  uLongf size = raw_rows.size();
  EXPECT_EQ(
      uncompress(raw_rows.data(), &size, reinterpret_cast<const Bytef*>(zlib.data()), zlib.size()),
      Z_OK);
  std::vector<int> filters;
  for (std::uint32_t y = 0; y < h; ++y)
    filters.push_back(raw_rows[y * (row_bytes + 1)]);
  return filters;
}

// libpng's reading of `png` as the pattern windows show it: palettes and
// grey expanded, alpha and the low byte of 16-bit samples dropped, no
// gamma; 8-bit RGB. (libpng's simplified API would take 16-bit samples as
// linear light and re-encode them, which is not what is shown.)
std::vector<std::uint8_t> libpng_rgb(const std::string& png) {
  struct Reader {
    const std::string* png;
    std::size_t at;
  } reader{&png, 8};
  std::vector<std::uint8_t> rgb;
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    ADD_FAILURE() << "libpng could not read the fixture";
    return {};
  }
  png_set_read_fn(p, &reader, [](png_structp ps, png_bytep out, png_size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(ps));
    if (r->at + n > r->png->size()) png_error(ps, "cut short");
    std::memcpy(out, r->png->data() + r->at, n);
    r->at += n;
  });
  png_set_sig_bytes(p, 8);
  png_read_info(p, info);
  png_set_expand(p);
  png_set_strip_16(p);
  png_set_strip_alpha(p);
  png_set_gray_to_rgb(p);
  const int passes = png_set_interlace_handling(p);
  png_read_update_info(p, info);
  const png_uint_32 w = png_get_image_width(p, info);
  const png_uint_32 h = png_get_image_height(p, info);
  rgb.resize(std::size_t{w} * h * 3);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < h; ++y)
      png_read_row(p, rgb.data() + std::size_t{y} * w * 3, nullptr);
  }
  png_read_end(p, nullptr);
  png_destroy_read_struct(&p, &info, nullptr);
  return rgb;
}

// Baseline 8x8 JPEGs of one colour as libjpeg writes them at quality 100
// (every quantiser 1) with optimised Huffman tables.
const std::string kJpegQuantTable = raw("\xFF\xDB\x00\x43\x00") + std::string(64, '\x01');
// Grey 0x60.
const std::string kGreyJpeg =
    raw("\xFF\xD8") + kJpegQuantTable +
    raw("\xFF\xC0\x00\x0B\x08\x00\x08\x00\x08\x01\x01\x11\x00") + raw("\xFF\xC4\x00\x14\x00\x01") +
    std::string(15, '\0') + raw("\x09") + raw("\xFF\xC4\x00\x14\x10\x01") + std::string(15, '\0') +
    raw("\x00") + raw("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x3F\xDF\xFF\xD9");
// CMYK with Adobe's APP14 segment, so the inks are stored inverted:
// C 0x40, M 0xC0, Y 0xFF, K 0x80 stored is RGB 0x20 0x60 0x80.
const std::string kAdobeCmykJpeg =
    raw("\xFF\xD8\xFF\xEE\x00\x0E"
        "Adobe\x00\x64\x00\x00\x00\x00\x00") +
    kJpegQuantTable +
    raw("\xFF\xC0\x00\x14\x08\x00\x08\x00\x08\x04\x43\x11\x00\x4D\x11\x00\x59\x11\x00\x4B\x11"
        "\x00") +
    raw("\xFF\xC4\x00\x15\x00\x01\x01") + std::string(14, '\0') + raw("\x0A\x00") +
    raw("\xFF\xC4\x00\x14\x10\x01") + std::string(15, '\0') + raw("\x00") +
    raw("\xFF\xDA\x00\x0E\x04\x43\x00\x4D\x00\x59\x00\x4B\x00\x00\x3F\x00") +
    raw("\x3F\xE4\x00\x7F\x09\xFF\xD9");

// The screen's layout holds the same pixels as RGB, each as blue, green,
// red and a byte nobody reads.
void expect_same_in_both_layouts(const fs::path& file, const std::string& what) {
  const auto rgb = decode_image_file(file, patterns::PixelLayout::kRgb);
  const auto bgrx = decode_image_file(file, patterns::PixelLayout::kBgrx);
  ASSERT_TRUE(std::holds_alternative<DecodedImage>(rgb)) << what;
  ASSERT_TRUE(std::holds_alternative<DecodedImage>(bgrx)) << what;
  const DecodedImage& a = std::get<DecodedImage>(rgb);
  const DecodedImage& b = std::get<DecodedImage>(bgrx);
  EXPECT_EQ(b.layout, patterns::PixelLayout::kBgrx) << what;
  ASSERT_EQ(b.width, a.width) << what;
  ASSERT_EQ(b.height, a.height) << what;
  ASSERT_EQ(b.pixels.size(), a.pixels.size() / 3 * 4) << what;
  for (std::size_t i = 0; i < a.pixels.size() / 3; ++i) {
    ASSERT_EQ(b.pixels[4 * i], a.pixels[3 * i + 2]) << what << " pixel " << i;
    ASSERT_EQ(b.pixels[4 * i + 1], a.pixels[3 * i + 1]) << what << " pixel " << i;
    ASSERT_EQ(b.pixels[4 * i + 2], a.pixels[3 * i]) << what << " pixel " << i;
  }
}

TEST_F(ImageDecodeTest, LosslessFormatsGiveExactPixels) {
  // 7 pixels wide: BMP rows of 21 bytes are padded to 24.
  for (const char* format : {"png", "bmp", "gif", "webp"}) {
    const auto decoded = decode_image_file(make(format, 7, 5));
    ASSERT_TRUE(std::holds_alternative<DecodedImage>(decoded))
        << format << ": " << std::get<std::string>(decoded);
    const DecodedImage& img = std::get<DecodedImage>(decoded);
    EXPECT_EQ(img.width, 7) << format;
    EXPECT_EQ(img.height, 5) << format;
    EXPECT_EQ(img.pixels, picture(7, 5)) << format;
    expect_same_in_both_layouts(make(format, 7, 5), format);
  }
}

// make-test-image's animation: frame 1 is the picture 4 pixels smaller than
// the canvas, 2 pixels in from its corner; frames 2 and 3 fill the canvas
// in other colours.
TEST_F(ImageDecodeTest, AnAnimatedWebpShowsItsFirstFrameWhereItLiesOnTheCanvas) {
  const std::string anim = made_bytes("webp-anim", 11, 8);
  // The file is the layout the case is about: three frames, the first not
  // at the canvas's corner (offsets are stored halved).
  std::vector<std::size_t> frames;
  for (std::size_t at = anim.find("ANMF"); at != std::string::npos; at = anim.find("ANMF", at + 1))
    frames.push_back(at);
  ASSERT_EQ(frames.size(), 3U);
  ASSERT_EQ(read_le24(anim, frames[0] + 8), 1U);
  ASSERT_EQ(read_le24(anim, frames[0] + 11), 1U);

  const auto decoded = decode_image_file(bytes("anim.webp", anim));
  const auto* img = std::get_if<DecodedImage>(&decoded);
  ASSERT_TRUE(img) << std::get<std::string>(decoded);
  EXPECT_EQ(img->width, 11);
  EXPECT_EQ(img->height, 8);
  // The canvas around the frame starts transparent black, and alpha is
  // dropped: black, not the background colour the encoder wrote (white).
  std::vector<std::uint8_t> want(11 * 8 * 3, 0);
  const std::vector<std::uint8_t> frame = picture(7, 4);
  for (std::size_t y = 0; y < 4; ++y)
    std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(y * 7 * 3), 7 * 3,
                want.begin() + static_cast<std::ptrdiff_t>(((y + 2) * 11 + 2) * 3));
  EXPECT_EQ(img->pixels, want);
  expect_same_in_both_layouts(dir_ / "anim.webp", "animated webp");
}

TEST_F(ImageDecodeTest, JpegIsNearTheColours) {
  const auto decoded = decode_image_file(make("jpg", 16, 12));
  ASSERT_TRUE(std::holds_alternative<DecodedImage>(decoded)) << std::get<std::string>(decoded);
  const DecodedImage& img = std::get<DecodedImage>(decoded);
  ASSERT_EQ(img.width, 16);
  ASSERT_EQ(img.height, 12);
  const auto want = picture(16, 12);
  ASSERT_EQ(img.pixels.size(), want.size());
  // Lossy (quality 95): the white border's sharp edge rings into its
  // neighbours by some 15 levels.
  int worst = 0;
  for (std::size_t i = 0; i < want.size(); ++i)
    worst = std::max(worst, std::abs(int{img.pixels[i]} - int{want[i]}));
  EXPECT_LE(worst, 24);
  expect_same_in_both_layouts(make("jpg", 16, 12), "jpg");
}

TEST_F(ImageDecodeTest, AlphaIsDroppedNotBlended) {
  const DecodedImage img = std::get<DecodedImage>(decode_image_file(make("png", 5, 5, true)));
  EXPECT_EQ(img.pixels, picture(5, 5));
  expect_same_in_both_layouts(make("png", 5, 5, true), "png with alpha");
}

TEST_F(ImageDecodeTest, EveryPngPixelFormatBecomesEightBitRgb) {
  const std::string plte = png_chunk("PLTE", raw("\x00\x00\x00\x20\x60\xA0\xFF\x80\x00"));
  const struct {
    const char* name;
    std::string png;
    std::vector<std::uint8_t> rgb;
  } cases[] = {
      {"grey 1-bit",
       make_png(3, 1, 1, 0, "", raw("\x00\xA0")),
       {255, 255, 255, 0, 0, 0, 255, 255, 255}},
      {"grey 16-bit: the high byte",
       make_png(1, 1, 16, 0, "", raw("\x00\x12\x34")),
       {0x12, 0x12, 0x12}},
      // Neither alpha nor gamma is applied.
      {"grey and alpha",
       make_png(1, 1, 8, 4, png_chunk("gAMA", be32(100000)), raw("\x00\x40\x00")),
       {0x40, 0x40, 0x40}},
      {"RGBA 16-bit",
       make_png(1, 1, 16, 6, "", raw("\x00\x12\x34\x56\x78\x9A\xBC\x00\x00")),
       {0x12, 0x56, 0x9A}},
      // The transparent colour and palette entries stay as they are.
      {"RGB with a transparent colour",
       make_png(1, 1, 8, 2, png_chunk("tRNS", raw("\x00\x20\x00\x60\x00\xA0")),
                raw("\x00\x20\x60\xA0")),
       {0x20, 0x60, 0xA0}},
      {"palette 2-bit with transparency",
       make_png(2, 1, 2, 3, plte + png_chunk("tRNS", raw("\x00\x00\x00")), raw("\x00\x60")),
       {0x20, 0x60, 0xA0, 0xFF, 0x80, 0x00}},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_image_file(bytes("pixel.png", c.png));
    const auto* img = std::get_if<DecodedImage>(&decoded);
    ASSERT_TRUE(img) << c.name << ": " << std::get<std::string>(decoded);
    EXPECT_EQ(img->pixels, c.rgb) << c.name;
    expect_same_in_both_layouts(bytes("pixel.png", c.png), c.name);
  }
}

// Every colour type at every bit depth PNG allows, each filter alone and
// libpng's adaptive choice among all five, plain and Adam7-interlaced,
// against libpng pixel for pixel. Sizes that are not a multiple of 8 leave
// Adam7 passes short or empty and rows ending inside a byte.
TEST_F(ImageDecodeTest, PngsOfEveryKindMatchLibpng) {
  const struct {
    int colour;
    std::vector<int> depths;
    int channels;
  } kinds[] = {
      {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}, 1}, {PNG_COLOR_TYPE_RGB, {8, 16}, 3},
      {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}, 1},  {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}, 2},
      {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}, 4},
  };
  const struct {
    const char* name;
    int mask;
    int type;  // the filter byte every row must carry; -1 for any
  } filters[] = {
      {"None", PNG_FILTER_NONE, 0},   {"Sub", PNG_FILTER_SUB, 1},
      {"Up", PNG_FILTER_UP, 2},       {"Average", PNG_FILTER_AVG, 3},
      {"Paeth", PNG_FILTER_PAETH, 4}, {"adaptive", PNG_ALL_FILTERS, -1},
  };
  std::mt19937 rng(38);
  for (const auto& kind : kinds) {
    for (const int depth : kind.depths) {
      for (const auto& filter : filters) {
        for (const bool interlaced : {false, true}) {
          for (const auto& [w, h] : {std::pair{37U, 23U}, std::pair{1U, 1U}, std::pair{5U, 3U}}) {
            const std::string what = "colour type " + std::to_string(kind.colour) + ", " +
                                     std::to_string(depth) + "-bit, " + filter.name +
                                     (interlaced ? ", interlaced, " : ", ") + std::to_string(w) +
                                     "x" + std::to_string(h);
            const std::string png =
                libpng_file(w, h, depth, kind.colour, filter.mask, interlaced, rng);
            // libpng writes a row of one pixel with no filter, whatever is asked.
            if (filter.type >= 0 && !interlaced && w > 1) {
              const std::size_t row_bytes = (w * kind.channels * depth + 7) / 8;
              for (const int type : row_filters(png, h, row_bytes))
                ASSERT_EQ(type, filter.type) << what << ": the fixture is not what it says";
            }
            const auto decoded = decode_image_file(bytes("kind.png", png));
            const auto* img = std::get_if<DecodedImage>(&decoded);
            ASSERT_TRUE(img) << what << ": " << std::get<std::string>(decoded);
            ASSERT_EQ(img->width, static_cast<int>(w)) << what;
            ASSERT_EQ(img->height, static_cast<int>(h)) << what;
            ASSERT_EQ(img->pixels, libpng_rgb(png)) << what;
            expect_same_in_both_layouts(bytes("kind.png", png), what);
          }
        }
      }
    }
  }
}

// A whole 8-bit RGB PNG of `scanlines` (each with its filter byte),
// deflated by zlib.
std::string deflated_rgb_png(std::uint32_t w, std::uint32_t h, const std::string& scanlines) {
  std::string zlib(compressBound(static_cast<uLong>(scanlines.size())), '\0');
  uLongf n = zlib.size();
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(zlib.data()), &n,
                      reinterpret_cast<const Bytef*>(scanlines.data()), scanlines.size(), 6),
            Z_OK);
  zlib.resize(n);
  return raw("\x89PNG\r\n\x1a\n") +
         png_chunk("IHDR", be32(w) + be32(h) + raw("\x08\x02\x00\x00\x00")) +
         png_chunk("IDAT", zlib) + png_chunk("IEND", "");
}

// Pictures of a projector's size are inflated on a second thread while this
// one unfilters, through a ring of rows that the two share: the same pixels
// as libpng's at the sizes around where that starts, plain and interlaced,
// and damage found by either thread refused without leaving one waiting.
TEST_F(ImageDecodeTest, LargePngsDecodedOnTwoThreadsMatchLibpng) {
  const struct {
    std::uint32_t w, h;
    int depth, colour, filters;
    bool interlaced;
  } cases[] = {
      {512, 511, 8, PNG_COLOR_TYPE_RGB, PNG_FILTER_PAETH, false},  // just below: one thread
      {512, 512, 8, PNG_COLOR_TYPE_RGB, PNG_FILTER_PAETH, false},
      {1031, 517, 8, PNG_COLOR_TYPE_RGB, PNG_ALL_FILTERS, false},
      {600, 500, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_FILTER_PAETH, true},
      {700, 400, 16, PNG_COLOR_TYPE_GRAY, PNG_ALL_FILTERS, false},
      {900, 300, 8, PNG_COLOR_TYPE_PALETTE, PNG_FILTER_SUB, true},
  };
  std::mt19937 rng(512);
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " colour type " +
                             std::to_string(c.colour) + (c.interlaced ? ", interlaced" : "");
    const std::string png = libpng_file(c.w, c.h, c.depth, c.colour, c.filters, c.interlaced, rng);
    const auto decoded = decode_image_file(bytes("large.png", png));
    const auto* img = std::get_if<DecodedImage>(&decoded);
    ASSERT_TRUE(img) << what << ": " << std::get<std::string>(decoded);
    ASSERT_EQ(img->pixels, libpng_rgb(png)) << what;
    expect_same_in_both_layouts(bytes("large.png", png), what);
  }

  constexpr std::uint32_t kW = 800;
  constexpr std::uint32_t kH = 600;
  std::string scanlines;
  for (std::uint32_t y = 0; y < kH; ++y) {
    scanlines += '\x04';  // Paeth
    for (std::uint32_t i = 0; i < kW * 3; ++i)
      scanlines += static_cast<char>(rng() % 8);
  }
  ASSERT_TRUE(std::holds_alternative<DecodedImage>(
      decode_image_file(bytes("whole.png", deflated_rgb_png(kW, kH, scanlines)))));
  const std::size_t row = kW * 3 + 1;
  std::string bad_filter = scanlines;
  bad_filter[(kH / 2) * row] = '\x05';  // found by the unfiltering thread
  std::string bad_last = scanlines;
  bad_last[(kH - 1) * row] = '\x07';
  std::string cut_short = deflated_rgb_png(kW, kH, scanlines.substr(0, 400 * row));
  std::string flipped = deflated_rgb_png(kW, kH, scanlines);  // the deflate data itself damaged
  const std::size_t idat = flipped.find("IDAT");
  const std::size_t idat_size = flipped.size() - 12 - (idat + 4) - 4;
  for (std::size_t at = idat + 4 + idat_size / 2; at < idat + 4 + idat_size / 2 + 64; ++at)
    flipped[at] = static_cast<char>(~flipped[at]);
  flipped.replace(idat + 4 + idat_size, 4, be32(crc32(flipped.substr(idat, 4 + idat_size))));
  const struct {
    const char* name;
    std::string png;
  } damaged[] = {
      {"filter type 5 halfway down", deflated_rgb_png(kW, kH, bad_filter)},
      {"filter type 7 on the last row", deflated_rgb_png(kW, kH, bad_last)},
      {"the rows stop at 400 of 600", cut_short},
      {"the deflate data damaged halfway", flipped},
      {"rows past the picture for megabytes",
       deflated_rgb_png(kW, kH, scanlines + std::string(4 * 1024 * 1024, '\0'))},
  };
  for (const auto& d : damaged) {
    const auto decoded = decode_image_file(bytes("damaged.png", d.png));
    const auto* reason = std::get_if<std::string>(&decoded);
    EXPECT_EQ(reason ? *reason : "(decoded)", "PNG 图片数据损坏") << d.name;
  }
}

#ifdef VEXTREL_TEST_OVER_LIBDEFLATE
// The Windows build inflates with libdeflate, the whole stream at once; the
// Linux build with ISA-L, as a stream, on a thread of its own for large
// pictures. Each file shows alike over both, or is refused with the same
// words.
TEST_F(ImageDecodeTest, BothInflatesShowTheSameFiles) {
  std::mt19937 rng(7);
  std::vector<std::pair<std::string, std::string>> files;
  for (const int colour : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_PALETTE,
                           PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB_ALPHA}) {
    for (const bool interlaced : {false, true}) {
      files.emplace_back("colour type " + std::to_string(colour) + (interlaced ? ", Adam7" : ""),
                         libpng_file(41, 29, 8, colour, PNG_ALL_FILTERS, interlaced, rng));
    }
  }
  files.emplace_back("16-bit RGB",
                     libpng_file(33, 17, 16, PNG_COLOR_TYPE_RGB, PNG_ALL_FILTERS, false, rng));
  files.emplace_back("600x500, two threads over ISA-L",
                     libpng_file(600, 500, 8, PNG_COLOR_TYPE_RGB, PNG_FILTER_PAETH, false, rng));
  const std::string pixel = raw("\x00\x20\x60\xA0");  // one RGB pixel with its filter byte
  files.emplace_back("a few bytes past the last row",
                     deflated_rgb_png(1, 1, pixel + std::string(7, '\0')));
  files.emplace_back("megabytes past the last row",
                     deflated_rgb_png(1, 1, pixel + std::string(4 * 1024 * 1024, '\0')));
  files.emplace_back("a row short", deflated_rgb_png(1, 2, pixel));
  files.emplace_back("filter type 6", deflated_rgb_png(1, 1, raw("\x06\x20\x60\xA0")));
  files.emplace_back("a chunk type that is not letters",
                     deflated_rgb_png(1, 1, pixel).insert(33, png_chunk(std::string("a1b2"), "x")));
  for (const auto& [what, png] : files) {
    for (const auto layout : {patterns::PixelLayout::kRgb, patterns::PixelLayout::kBgrx}) {
      const auto* data = reinterpret_cast<const std::uint8_t*>(png.data());
      const auto isal = patterns::decode_png_memory({data, png.size()}, layout);
      const auto other =
          png_over_libdeflate::decode(data, png.size(), layout == patterns::PixelLayout::kBgrx);
      if (const auto* img = std::get_if<DecodedImage>(&isal)) {
        EXPECT_EQ(other.refusal, "") << what;
        EXPECT_EQ(other.width, img->width) << what;
        EXPECT_EQ(other.height, img->height) << what;
        EXPECT_EQ(other.pixels, img->pixels) << what;
      } else {
        EXPECT_EQ(other.refusal, std::get<std::string>(isal)) << what;
      }
    }
  }
}
#endif

// Damage that leaves the file whole to its IEND: each refused as damaged,
// never shown with wrong or missing pixels.
TEST_F(ImageDecodeTest, DamagedPngsAreRefused) {
  const std::string row = raw("\x00\x20\x60\xA0\x10\x20\x30");  // 2 RGB pixels
  std::mt19937 rng(5);
  const std::string good = libpng_file(64, 48, 8, PNG_COLOR_TYPE_RGB, PNG_ALL_FILTERS, false, rng);
  std::string bad_crc = good;  // one bit of the pixel data flipped, its chunk's CRC now wrong
  bad_crc[good.find("IDAT") + 40] ^= 0x10;
  std::string bad_ihdr_crc = good;
  bad_ihdr_crc[29] ^= 0x01;  // the last byte of IHDR's CRC
  // The zlib stream's checksum (before the IDAT's CRC) wrong, the CRC made right.
  std::string bad_adler = make_png(2, 1, 8, 2, "", row);
  const std::size_t idat = bad_adler.find("IDAT");
  const std::size_t idat_size = bad_adler.size() - 12 - (idat + 4) - 4;
  bad_adler[idat + 4 + idat_size - 1] ^= 0x01;
  bad_adler.replace(idat + 4 + idat_size, 4, be32(crc32(bad_adler.substr(idat, 4 + idat_size))));
  const std::string plte = png_chunk("PLTE", raw("\x00\x00\x00"));
  const struct {
    const char* name;
    std::string png;
  } cases[] = {
      {"a chunk's CRC wrong", bad_crc},
      {"the header's CRC wrong", bad_ihdr_crc},
      {"the zlib checksum wrong", bad_adler},
      {"filter type 5", make_png(2, 1, 8, 2, "", raw("\x05") + row.substr(1))},
      {"a row short", make_png(2, 2, 8, 2, "", row)},
      {"half a row", make_png(2, 1, 8, 2, "", row.substr(0, 4))},
      {"a palette image without PLTE", make_png(1, 1, 8, 3, "", raw("\x00\x00"))},
      {"PLTE in a grey image", make_png(1, 1, 8, 0, plte, raw("\x00\x00"))},
      {"4-bit RGB", make_png(2, 1, 4, 2, "", raw("\x00\x12\x34\x56"))},
      {"16-bit palette", make_png(1, 1, 16, 3, plte, raw("\x00\x00\x00"))},
      {"colour type 5", make_png(1, 1, 8, 5, "", raw("\x00\x00"))},
      {"no columns", make_png(0, 1, 8, 2, "", raw("\x00"))},
      {"an unknown critical chunk", make_png(2, 1, 8, 2, png_chunk("CRIT", "x"), row)},
      {"an empty palette", make_png(1, 1, 8, 3, png_chunk("PLTE", ""), raw("\x00\x00"))},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_image_file(bytes("damaged.png", c.png));
    const auto* reason = std::get_if<std::string>(&decoded);
    EXPECT_EQ(reason ? *reason : "(decoded)", "PNG 图片数据损坏") << c.name;
  }
}

// Bytes of pixel data left over after the last row: a few, as some encoders
// leave, are shown as libpng shows them; a stream that goes on for megabytes
// after the picture (a cheap way to keep a decoder busy) is refused.
TEST_F(ImageDecodeTest, PixelDataPastTheLastRow) {
  const std::string row = raw("\x00\x20\x60\xA0");  // one RGB pixel
  const auto png_of = [](const std::string& scanlines) {
    std::string zlib(compressBound(static_cast<uLong>(scanlines.size())), '\0');
    uLongf n = zlib.size();
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(zlib.data()), &n,
                        reinterpret_cast<const Bytef*>(scanlines.data()), scanlines.size(), 9),
              Z_OK);
    zlib.resize(n);
    return raw("\x89PNG\r\n\x1a\n") +
           png_chunk("IHDR", be32(1) + be32(1) + raw("\x08\x02\x00\x00\x00")) +
           png_chunk("IDAT", zlib) + png_chunk("IEND", "");
  };
  const auto few = decode_image_file(bytes("few.png", png_of(row + std::string(7, '\0'))));
  ASSERT_TRUE(std::holds_alternative<DecodedImage>(few)) << std::get<std::string>(few);
  EXPECT_EQ(std::get<DecodedImage>(few).pixels, (std::vector<std::uint8_t>{0x20, 0x60, 0xA0}));
  const auto lots =
      decode_image_file(bytes("lots.png", png_of(row + std::string(4 * 1024 * 1024, '\0'))));
  ASSERT_TRUE(std::holds_alternative<std::string>(lots));
  EXPECT_EQ(std::get<std::string>(lots), "PNG 图片数据损坏");
}

TEST_F(ImageDecodeTest, GreyAndCmykJpegsBecomeRgb) {
  const struct {
    const char* name;
    std::string jpeg;
    std::array<int, 3> colour;
  } cases[] = {
      {"grey", kGreyJpeg, {0x60, 0x60, 0x60}},
      {"Adobe CMYK", kAdobeCmykJpeg, {0x20, 0x60, 0x80}},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_image_file(bytes("colour.jpg", c.jpeg));
    const auto* img = std::get_if<DecodedImage>(&decoded);
    ASSERT_TRUE(img) << c.name << ": " << std::get<std::string>(decoded);
    ASSERT_EQ(img->width, 8) << c.name;
    ASSERT_EQ(img->height, 8) << c.name;
    for (std::size_t i = 0; i < img->pixels.size(); ++i)
      ASSERT_NEAR(img->pixels[i], c.colour[i % 3], 2) << c.name << " byte " << i;
    expect_same_in_both_layouts(bytes("colour.jpg", c.jpeg), c.name);
  }
}

TEST_F(ImageDecodeTest, RefusalsSayWhy) {
  const std::string png = made_bytes("png", 64, 64);
  const std::string jpg = made_bytes("jpg", 64, 64);
  const std::string gif = made_bytes("gif", 64, 64);
  const std::string bmp = made_bytes("bmp", 64, 64);
  const std::string webp = made_bytes("webp", 64, 64);
  const std::string anim = made_bytes("webp-anim", 64, 64);
  const std::size_t first_frame = anim.find("ANMF");
  ASSERT_NE(first_frame, std::string::npos);
  // The RIFF header, VP8X and ANIM of the animation, and no frame.
  const std::string no_frames =
      "RIFF" + le32(static_cast<std::uint32_t>(first_frame - 8)) + anim.substr(8, first_frame - 8);
  std::string bad_frame = anim;  // frame 1's lossless bitstream after its header all 1 bits
  const std::size_t vp8l = anim.find("VP8L", first_frame);
  ASSERT_NE(vp8l, std::string::npos);
  std::fill_n(bad_frame.begin() + static_cast<std::ptrdiff_t>(vp8l) + 13,
              read_le24(anim, vp8l + 4) - 5, '\xFF');
  std::string bad_zlib = png;  // every byte of the pixel data's zlib stream wrong
  const std::size_t idat = bad_zlib.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  std::fill(bad_zlib.begin() + static_cast<std::ptrdiff_t>(idat) + 4, bad_zlib.end() - 12, '\xFF');
  std::string bad_huffman = jpg;  // scan data of all 1 bits: no Huffman code is that long
  const std::size_t sos = bad_huffman.find("\xFF\xDA");
  ASSERT_NE(sos, std::string::npos);
  for (std::size_t i = sos + 2 + 12; i + 3 < bad_huffman.size(); i += 2)
    bad_huffman.replace(i, 2, "\xFF\x00", 2);  // FF 00: a data byte FF
  std::string noise(300, '\0');                // starts with 0: no image signature
  std::mt19937 rng(7);
  for (std::size_t i = 1; i < noise.size(); ++i)
    noise[i] = static_cast<char>(rng());
  // A JPEG frame header (SOF0) claiming 65535 x 65535, then nothing.
  const std::string jpg_huge(
      "\xFF\xD8\xFF\xC0\x00\x11\x08\xFF\xFF\xFF\xFF\x03"
      "\x01\x22\x00\x02\x11\x01\x03\x11\x01",
      21);
  // A BMP info header for 20000 x 20000, rows top-down (negative height).
  const std::string bmp_huge = "BM" + le32(54) + le32(0) + le32(54) + le32(40) + le32(20000) +
                               le32(static_cast<std::uint32_t>(-20000)) +
                               std::string("\x01\x00\x18\x00", 4) + std::string(24, '\0');
  // A 12-bit JPEG's frame (SOF1) and scan headers, no data.
  const std::string jpg_12bit =
      raw("\xFF\xD8\xFF\xC1\x00\x0B\x0C\x00\x08\x00\x08\x01\x01\x11\x00"
          "\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\xFF\xD9");
  // An extended WebP canvas of 4194304 x 4194304 (above what libwebp reports).
  const std::string webp_huge = std::string("RIFF\x24\x00\x00\x00WEBPVP8X\x0a\x00\x00\x00", 20) +
                                std::string("\x00\x00\x00\x00\xff\xff\x3f\xff\xff\x3f", 10);

  const std::string truncated = "图片不完整(文件被截断)";
  const std::string unsupported = "不支持的图片格式(支持 PNG、GIF、JPEG、BMP、WebP)";
  const struct {
    const char* name;
    std::string content;
    std::string reason;
  } cases[] = {
      {"empty.png", "", "文件为空(0 字节)"},
      {"text.jpg", "hello", unsupported},
      {"noise.png", noise, unsupported},
      {"huge.png", png_header(60000, 60000), "图片过大(60000x60000, 最多 1 亿像素)"},
      {"max.png", png_header(0xFFFFFFFF, 0xFFFFFFFF),
       "图片过大(4294967295x4294967295, 最多 1 亿像素)"},
      {"huge.gif", std::string("GIF89a\xFF\xFF\xFF\xFF\x00\x00\x00", 13),
       "图片过大(65535x65535, 最多 1 亿像素)"},
      {"huge.jpg", jpg_huge, "图片过大(65535x65535, 最多 1 亿像素)"},
      {"huge.bmp", bmp_huge, "图片过大(20000x20000, 最多 1 亿像素)"},
      {"huge.webp", webp_huge, "图片过大(4194304x4194304, 最多 1 亿像素)"},
      // Under libwebp's own limit of 2^32 pixels, and without the frames.
      {"huge-anim.webp", cut(with_canvas(anim, 16384, 16384), first_frame + 40),
       "图片过大(16384x16384, 最多 1 亿像素)"},
      {"cut-header.png", cut(png, 20), truncated},
      {"cut.png", cut(png, png.size() / 2), truncated},
      // stb itself refuses a cut JPEG ("expected marker").
      {"cut.jpg", cut(jpg, jpg.size() / 3), truncated},
      {"no-end.jpg", cut(jpg, jpg.size() - 2), truncated},
      // stb would show these two with the missing part black.
      {"cut.gif", cut(gif, gif.size() / 2), truncated},
      {"cut.bmp", cut(bmp, bmp.size() / 2), truncated},
      {"cut.webp", cut(webp, webp.size() / 2), truncated},
      {"cut-anim.webp", cut(anim, anim.size() / 2), truncated},
      // The first frame whole, the last cut.
      {"cut-last-frame.webp", cut(anim, anim.size() - 4), truncated},
      {"bad-zlib.png", bad_zlib, "PNG 图片数据损坏"},
      {"riff.webp", std::string("RIFF\x01\x00\x00\x00WEBP", 12), "WebP 图片数据损坏"},
      {"no-frames.webp", no_frames, "WebP 图片数据损坏"},
      {"bad-frame.webp", bad_frame, "WebP 图片数据损坏"},
      // Frames larger than the canvas they are to be drawn on.
      {"small-canvas.webp", with_canvas(anim, 8, 8), "WebP 图片数据损坏"},
      {"bad-huffman.jpg", bad_huffman, "JPEG 图片数据损坏"},
      {"12bit.jpg", jpg_12bit, "不支持 12 位精度的 JPEG"},
      // A BMP that declares 528 columns and no rows (found by fuzzing).
      {"no-rows.bmp",
       std::string("BM\xb6\x01\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x10\x02\0\0\0\0\0\0"
                   "\x01\0\x18\0\0\0\0\0\0\0\0\0\0\0",
                   40),
       "BMP 图片数据损坏"},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_image_file(bytes(c.name, c.content));
    const auto* reason = std::get_if<std::string>(&decoded);
    EXPECT_EQ(reason ? *reason : "(decoded)", c.reason) << c.name;
  }
}

TEST_F(ImageDecodeTest, UnreadableFilesGiveTheSystemsReason) {
  const fs::path missing = dir_ / "missing.png";
  const fs::path unreadable = bytes("locked.png", "\x89PNG\r\n\x1a\n");
  fs::permissions(unreadable, fs::perms::none);
  const bool root = ::geteuid() == 0;  // root reads it all the same
  for (const fs::path& path : root ? std::vector{missing} : std::vector{missing, unreadable}) {
    const auto decoded = decode_image_file(path);
    ASSERT_TRUE(std::holds_alternative<std::string>(decoded)) << path;
    EXPECT_EQ(std::get<std::string>(decoded),
              std::string("无法读取文件: ") + std::strerror(path == missing ? ENOENT : EACCES));
  }
}

// Only a plain file is read: a FIFO would block the open until someone writes
// to it, /dev/zero would be read up to the limit, and a folder is no image.
// Each is refused at once with what it is.
TEST_F(ImageDecodeTest, WhatIsNotAPlainFileIsRefusedWithoutWaiting) {
  const fs::path fifo = dir_ / "slot.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    fs::path path;
    const char* reason;
  } cases[] = {
      {fifo, "不是普通文件, 而是命名管道(FIFO)"},
      {"/dev/zero", "不是普通文件, 而是字符设备"},
      {dir_, "不是普通文件, 而是文件夹"},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_image_file(c.path);
    ASSERT_TRUE(std::holds_alternative<std::string>(decoded)) << c.path;
    EXPECT_EQ(std::get<std::string>(decoded), c.reason) << c.path;
  }
}

}  // namespace
