// make-test-image's PNGs, read back through libpng: each kind holds the
// colour type, depth and interlacing asked for, the 64x64 centre block the
// benches wait for and the white border, and each encoder filters a photo's
// rows as the encoder it stands for does (stb_image_write: Average; libpng's
// default, as ImageMagick, GIMP and Pillow: Paeth).
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/png_row_filters.h"

namespace test_image {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 360;

// A PNG read with palettes expanded to RGB, grey kept grey and 16-bit
// samples kept 16-bit.
struct Read {
  int colour_type = -1;  // of the file
  int bit_depth = 0;
  int interlace = -1;
  int channels = 0;  // after the palette's expansion
  std::vector<std::vector<unsigned char>> rows;
  // The samples of pixel (x, y), 16-bit ones as their values.
  std::vector<int> at(int x, int y) const {
    std::vector<int> s;
    const unsigned char* p =
        rows[y].data() + static_cast<std::size_t>(x) * channels * (bit_depth / 8);
    for (int c = 0; c < channels; ++c)
      s.push_back(bit_depth == 16 ? (p[2 * c] << 8) | p[2 * c + 1] : p[c]);
    return s;
  }
};

bool read_png(const fs::path& file, Read& out) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_read_info(png, info);
    out.colour_type = png_get_color_type(png, info);
    out.bit_depth = png_get_bit_depth(png, info);
    out.interlace = png_get_interlace_type(png, info);
    png_set_expand(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out.channels = png_get_channels(png, info);
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    out.rows.assign(png_get_image_height(png, info), std::vector<unsigned char>(row_bytes));
    std::vector<png_bytep> rows;
    for (auto& row : out.rows)
      rows.push_back(row.data());
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return ok;
}

class MakeTestImage : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vextrel-maker-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // make-test-image FORMAT 640 360 3060A0 OUT ARGS: its exit code.
  int make(const std::string& format, const std::string& args, const fs::path& out) {
    const std::string cmd = std::string(MAKE_TEST_IMAGE) + " " + format + " " +
                            std::to_string(kWidth) + " " + std::to_string(kHeight) + " 3060A0 " +
                            out.string() + " " + args + " 2>/dev/null";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path dir_;
};

struct Kind {
  const char* name;
  const char* args;
  int colour_type;  // PNG_COLOR_TYPE_*
  int bit_depth;
  int interlace;            // PNG_INTERLACE_*
  std::vector<int> centre;  // the centre block's samples
  std::vector<int> white;   // the border's
  RowFilter filter;         // that most rows have
  double share;             // at least this share of the rows (0: no claim)
};

// 3060A0's luma, (299 * 0x30 + 587 * 0x60 + 114 * 0xA0) / 1000 rounded: 89.
const std::vector<int> kRgb = {0x30, 0x60, 0xA0};
const std::vector<int> kWhite = {255, 255, 255};
const std::vector<Kind> kKinds = {
    // Both encoders choose each row's filter by the same measure: the
    // photo's grain makes it Average, the scene's texture Paeth. (The
    // photo's centre block rows, a sixth of these 360, go to Up; at
    // 3840x2160 2157 rows are Average.)
    {"stb_photo", "--photo", 2, 8, 0, kRgb, kWhite, RowFilter::kAverage, 0.8},
    {"libpng_photo", "--photo --encoder libpng", 2, 8, 0, kRgb, kWhite, RowFilter::kAverage, 0.8},
    {"stb_scene", "--scene", 2, 8, 0, kRgb, kWhite, RowFilter::kPaeth, 0.95},
    {"libpng_scene", "--scene --encoder libpng", 2, 8, 0, kRgb, kWhite, RowFilter::kPaeth, 0.95},
    {"stb_grey_scene", "--scene --grey", 0, 8, 0, {89}, {255}, RowFilter::kPaeth, 0.95},
    {"libpng_grey_scene",
     "--scene --grey --encoder libpng",
     0,
     8,
     0,
     {89},
     {255},
     RowFilter::kPaeth,
     0.95},
    // libpng leaves a palette's rows unfiltered, as the PNG recommendations
    // advise and ImageMagick does.
    {"libpng_palette_scene", "--scene --palette --encoder libpng", 3, 8, 0, kRgb, kWhite,
     RowFilter::kNone, 1.0},
    {"libpng_palette_slice", "--slice --palette --encoder libpng", 3, 8, 0, kRgb, kWhite,
     RowFilter::kNone, 1.0},
    {"libpng_16bit_scene",
     "--scene --16bit --encoder libpng",
     2,
     16,
     0,
     {0x30 * 257, 0x60 * 257, 0xA0 * 257},
     {65535, 65535, 65535},
     RowFilter::kPaeth,
     0.95},
    {"libpng_16bit_photo",
     "--photo --16bit --encoder libpng",
     2,
     16,
     0,
     {0x30 * 257, 0x60 * 257, 0xA0 * 257},
     {65535, 65535, 65535},
     RowFilter::kNone,
     0.0},
    // A slice's rows repeat the row above but where a shape's edge is.
    {"libpng_slice", "--slice --encoder libpng", 2, 8, 0, kRgb, kWhite, RowFilter::kUp, 0.8},
    {"libpng_grey_slice",
     "--slice --grey --encoder libpng",
     0,
     8,
     0,
     {89},
     {255},
     RowFilter::kUp,
     0.8},
    // Adam7's small passes leave fewer rows to Paeth.
    {"libpng_interlaced_scene", "--scene --interlace --encoder libpng", 2, 8, 1, kRgb, kWhite,
     RowFilter::kPaeth, 0.6},
    {"libpng_interlaced_grey",
     "--grey --interlace --encoder libpng",
     0,
     8,
     1,
     {89},
     {255},
     RowFilter::kNone,
     0.0},
    {"libpng_rgba",
     "--alpha --encoder libpng",
     6,
     8,
     0,
     {0x30, 0x60, 0xA0, 0},
     {255, 255, 255, 0},
     RowFilter::kNone,
     0.0},
};

TEST_F(MakeTestImage, EachKindHoldsWhatItSays) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    const fs::path file = dir_ / (std::string(k.name) + ".png");
    ASSERT_EQ(make("png", k.args, file), 0);
    Read r;
    ASSERT_TRUE(read_png(file, r));
    EXPECT_EQ(r.colour_type, k.colour_type);
    EXPECT_EQ(r.bit_depth, k.bit_depth);
    EXPECT_EQ(r.interlace, k.interlace);
    ASSERT_EQ(r.rows.size(), static_cast<std::size_t>(kHeight));
    // The block's corners and middle (it spans 31 pixels either side of
    // the centre), and the border's corners.
    for (auto [x, y] : {std::pair{kWidth / 2 - 31, kHeight / 2 - 31},
                        {kWidth / 2, kHeight / 2},
                        {kWidth / 2 + 31, kHeight / 2 + 31}})
      EXPECT_EQ(r.at(x, y), k.centre) << x << "," << y;
    // The photo's shading runs to the edge; every other picture keeps the border.
    if (std::string(k.args).find("--photo") == std::string::npos) {
      for (auto [x, y] : {std::pair{0, 0}, {kWidth - 1, kHeight - 1}})
        EXPECT_EQ(r.at(x, y), k.white) << x << "," << y;
    }
    std::ifstream in(file, std::ios::binary);
    const RowFilterResult f =
        read_row_filters({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    ASSERT_EQ(f.error, "");
    EXPECT_GE(static_cast<double>(f.report.count(k.filter)), k.share * f.report.rows.size())
        << "rows with " << row_filter_name(k.filter) << ": " << f.report.count(k.filter) << " of "
        << f.report.rows.size();
  }
}

// The slice is a resin layer: mostly black, white where the shapes are.
TEST_F(MakeTestImage, SliceIsMostlyBlackWithWhiteShapes) {
  const fs::path file = dir_ / "slice.png";
  ASSERT_EQ(make("png", "--slice --encoder libpng", file), 0);
  Read r;
  ASSERT_TRUE(read_png(file, r));
  std::size_t black = 0, white = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const std::vector<int> p = r.at(x, y);
      black += p == std::vector<int>{0, 0, 0};
      white += p == std::vector<int>{255, 255, 255};
    }
  const double pixels = static_cast<double>(kWidth) * kHeight;
  EXPECT_GT(black / pixels, 0.7);
  EXPECT_GT(white / pixels, 0.1);
  EXPECT_EQ(black + white + 63 * 63, kWidth * static_cast<std::size_t>(kHeight));
}

// Forms one encoder or format cannot write are refused as usage errors, not
// written as something else.
TEST_F(MakeTestImage, RefusesWhatItCannotWrite) {
  const struct {
    const char* format;
    const char* args;
  } kRefused[] = {
      {"png", "--palette"},        {"png", "--16bit --encoder stb"},
      {"png", "--interlace"},      {"jpg", "--grey"},
      {"bmp", "--encoder libpng"}, {"png", "--grey --palette --encoder libpng"},
      {"png", "--encoder pillow"}, {"png", "--sepia"},
  };
  for (const auto& c : kRefused) {
    const fs::path file = dir_ / "refused";
    EXPECT_EQ(make(c.format, c.args, file), 2) << c.format << " " << c.args;
    EXPECT_FALSE(fs::exists(file)) << c.format << " " << c.args;
  }
}

}  // namespace
}  // namespace test_image
