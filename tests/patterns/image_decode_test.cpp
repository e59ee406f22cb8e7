// The image decoder on files of every format, and on hostile files.
#include "vextrel/patterns/image_decode.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using patterns::decode_image_file;
using patterns::RgbImage;

class ImageDecodeTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vextrel-decode-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path make(const std::string& format, int w, int h, bool alpha = false) {
    const fs::path p = dir_ / ("img." + format);
    const std::string cmd = std::string(MAKE_TEST_IMAGE) + " " + format + " " + std::to_string(w) +
                            " " + std::to_string(h) + " FF0000 " + p.string() +
                            (alpha ? " --alpha" : "");
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return p;
  }
  fs::path bytes(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return dir_ / name;
  }
  fs::path dir_;
};

TEST_F(ImageDecodeTest, EveryFormatGivesRgb) {
  for (const char* format : {"png", "jpg", "bmp", "webp"}) {
    const auto decoded = decode_image_file(make(format, 7, 5));
    ASSERT_TRUE(std::holds_alternative<RgbImage>(decoded))
        << format << ": " << std::get<std::string>(decoded);
    const RgbImage& img = std::get<RgbImage>(decoded);
    EXPECT_EQ(img.width, 7);
    EXPECT_EQ(img.height, 5);
    ASSERT_EQ(img.rgb.size(), 7U * 5 * 3);
    const std::size_t centre = (2 * 7 + 3) * 3;
    EXPECT_NEAR(img.rgb[centre], 255, 40) << format;  // red inside the white border
    EXPECT_NEAR(img.rgb[centre + 1], 0, 40) << format;
  }
}

TEST_F(ImageDecodeTest, AlphaIsDroppedNotBlended) {
  const RgbImage img = std::get<RgbImage>(decode_image_file(make("png", 5, 5, true)));
  const std::size_t centre = (2 * 5 + 2) * 3;
  EXPECT_EQ(img.rgb[centre], 255);
  EXPECT_EQ(img.rgb[centre + 1], 0);
}

TEST_F(ImageDecodeTest, HostileFiles) {
  // A PNG header that claims 100000 x 100000 pixels.
  const char header[] =
      "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x01\x86\xa0\x00\x01\x86\xa0\x08\x02\x00\x00\x00";
  std::string huge(header, sizeof header - 1);
  huge += std::string(4, '\0');
  const std::string webp_huge = std::string("RIFF\x24\x00\x00\x00WEBPVP8X\x0a\x00\x00\x00", 20) +
                                std::string("\x00\x00\x00\x00\xff\xff\x3f\xff\xff\x3f", 10);
  std::string truncated_jpg;
  {
    const fs::path j = make("jpg", 64, 64);
    std::ifstream in(j, std::ios::binary);
    truncated_jpg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    truncated_jpg.resize(truncated_jpg.size() / 3);
  }
  const std::pair<std::string, std::string> files[] = {
      {"empty.png", ""},          {"text.jpg", "hello"},
      {"huge.png", huge},         {"huge.webp", webp_huge},
      {"cut.jpg", truncated_jpg}, {"riff.webp", "RIFF\x01\x00\x00\x00WEBP"},
  };
  for (const auto& [name, content] : files) {
    const auto decoded = decode_image_file(bytes(name, content));
    // Either refused with a reason, or (a truncated JPEG) decoded as far as it goes.
    if (name != "cut.jpg") {
      EXPECT_TRUE(std::holds_alternative<std::string>(decoded)) << name;
    }
  }
  EXPECT_TRUE(std::holds_alternative<std::string>(decode_image_file(dir_ / "missing.png")));
  EXPECT_TRUE(std::holds_alternative<std::string>(decode_image_file(dir_)));
}

}  // namespace
