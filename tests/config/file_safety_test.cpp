// The file handling of the settings and the slot images on the platform's
// own calls, the same on Linux and on Windows (where it runs under Wine):
// what is not a plain file is refused, read-only files are not replaced,
// copies never overwrite, temporary files of gone processes go, and slot
// image names stay inside the run directory in the platform's own forms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "support/files/regular_file.h"
#include "tests/config/files_on_disk.h"
#include "vextrel/config/config.h"
#include "vextrel/config/replace_file.h"
#include "vextrel/config/slot_image_name.h"

namespace {

namespace fs = std::filesystem;
using support::FileKind;
using support::FileRefusal;
using testing::HasSubstr;

using config_test::read_file;

#ifdef _WIN32
// DOS's device names stand for the device in any folder (Windows 10), and
// opening one would open the device: a serial adapter's lines would toggle.
constexpr const char* kDevice = "NUL";
#else
constexpr const char* kDevice = "/dev/null";
#endif

class FileSafety : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vextrel-files-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir_, ec))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  fs::path write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }
  fs::path dir_;
};

TEST_F(FileSafety, OnlyPlainFilesAreRead) {
  const fs::path plain = write("plain.bin", std::string("a\0b", 3));
  const auto read = support::read_regular_file(plain, 100);
  ASSERT_TRUE(std::holds_alternative<std::string>(read));
  EXPECT_EQ(std::get<std::string>(read), std::string("a\0b", 3));

  struct Case {
    fs::path path;
    FileRefusal::Why why;
    FileKind kind;
    const char* text;
  };
  const Case cases[] = {
      {dir_, FileRefusal::Why::kNotRegular, FileKind::kDirectory, "不是普通文件, 而是文件夹"},
      {kDevice, FileRefusal::Why::kNotRegular, FileKind::kCharDevice, "不是普通文件, 而是字符设备"},
  };
#ifdef _WIN32
  const std::vector<Case> more = {
      {dir_ / "COM9", FileRefusal::Why::kNotRegular, FileKind::kCharDevice,
       "不是普通文件, 而是字符设备"},
      {"\\\\.\\pipe\\vextrel-test", FileRefusal::Why::kNotRegular, FileKind::kCharDevice,
       "不是普通文件, 而是字符设备"},
  };
#else
  const std::vector<Case> more;
#endif
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), more.begin(), more.end());
  for (const Case& c : all) {
    const auto refused = support::read_regular_file(c.path, 100);
    ASSERT_TRUE(std::holds_alternative<FileRefusal>(refused)) << c.path;
    const FileRefusal& r = std::get<FileRefusal>(refused);
    EXPECT_EQ(r.why, c.why) << c.path;
    EXPECT_EQ(r.kind, c.kind) << c.path;
    EXPECT_EQ(support::refusal_text_zh(r), c.text) << c.path;
  }
  // Too large is told from the size alone.
  const auto large = support::read_regular_file(write("large.bin", std::string(101, 'x')), 100);
  ASSERT_TRUE(std::holds_alternative<FileRefusal>(large));
  EXPECT_EQ(support::refusal_text_zh(std::get<FileRefusal>(large)),
            "文件过大(101 字节, 最多 100 字节)");
  const auto missing = support::read_regular_file(dir_ / "missing", 100);
  ASSERT_TRUE(std::holds_alternative<FileRefusal>(missing));
  EXPECT_EQ(std::get<FileRefusal>(missing).why, FileRefusal::Why::kCannotOpen);
}

TEST_F(FileSafety, AReadOnlySettingsFileIsNotReplaced) {
  const fs::path file = dir_ / "pattern_slots.json";
  config::save_slots(config::default_slots(), "800x600", file);
  const std::string before = read_file(file);
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  try {
    config::save_slots(config::default_slots(), "full", file);
    ADD_FAILURE() << "replaced a read-only file";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), file.string() + " 是只读文件, 配置无法保存。");
  }
  EXPECT_EQ(read_file(file), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FileSafety, ASaveReplacesTheFileWhole) {
  const fs::path file = dir_ / "pattern_slots.json";
  write("pattern_slots.json", "{broken");
  testing::internal::CaptureStderr();
  config::save_slots(config::default_slots(), "full", file);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(config::load_slots(file).second, "full");
  EXPECT_EQ(read_file(dir_ / "pattern_slots.json.bak"), "{broken");
}

TEST_F(FileSafety, CopiesNeverOverwriteAndKeepTheSourcesTimes) {
  const fs::path run = dir_ / "run";
  fs::create_directories(run / "taken.png");  // a folder takes a name too
  std::ofstream(run / "taken_1.png") << "older";
  const fs::path src = write("taken.png", "image");
  const auto written = fs::file_time_type::clock::now() - std::chrono::hours(30 * 24);
  fs::last_write_time(src, written);
  EXPECT_EQ(config::copy_image_into_script_dir(src, run), "taken_2.png");
  EXPECT_EQ(read_file(run / "taken_1.png"), "older");
  EXPECT_EQ(read_file(run / "taken_2.png"), "image");
  const auto copied = fs::last_write_time(run / "taken_2.png");
  EXPECT_LT(copied > written ? copied - written : written - copied, std::chrono::seconds(2));
  // Nothing else is left in the run directory: no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(run), fs::directory_iterator()), 3);

  std::string said;
  try {
    config::copy_image_into_script_dir(kDevice, run);
  } catch (const std::runtime_error& e) {
    said = e.what();
  }
  EXPECT_THAT(said, HasSubstr("不是普通文件, 而是字符设备"));
}

// A long picked name (80 Chinese characters is 240 bytes) still copies: the
// temporary name beside it stays under the system's limit.
TEST_F(FileSafety, AnImageOfALongNameIsCopied) {
  const fs::path run = dir_ / "run";
  fs::create_directories(run);
#ifdef _WIN32
  const std::string name = std::string(160, 'a') + ".png";  // a whole path stays under MAX_PATH
#else
  const std::string name = std::string(247, 'a') + ".png";  // 251 of NAME_MAX's 255 bytes
#endif
  const fs::path src = write(name, "image");
  EXPECT_EQ(config::copy_image_into_script_dir(src, run), name);
  EXPECT_EQ(read_file(run / name), "image");
}

TEST_F(FileSafety, TemporaryFilesOfGoneProcessesGo) {
  // No process has an id this large on either system.
  write(".pattern_slots.json.2147483000-3.tmp", "left by a kill");
  write("photo.png", "keep");
  EXPECT_EQ(config::remove_stale_temporaries(dir_), 1);
  EXPECT_FALSE(fs::exists(dir_ / ".pattern_slots.json.2147483000-3.tmp"));
  EXPECT_TRUE(fs::exists(dir_ / "photo.png"));
}

TEST(SlotImageNames, ThePlatformsOwnFormsOfOutsideAreRefused) {
  struct Case {
    const char* stored;
    const char* taken;  // nullptr: refused
  };
#ifdef _WIN32
  const Case cases[] = {
      {"sub\\y.png", "sub\\y.png"},
      {"C:\\Windows\\win.ini", nullptr},
      {"C:x.png", nullptr},
      {"\\x.png", nullptr},
      {"\\\\server\\share\\x.png", nullptr},
      {"..\\up.png", nullptr},
      {"sub\\..\\..\\up.png", nullptr},
  };
#else
  const Case cases[] = {
      {"sub/y.png", "sub/y.png"}, {"/etc/passwd", nullptr},    {"../up.png", nullptr},
      {"a\\b.png", "a\\b.png"},   {"//server/x.png", nullptr},
  };
#endif
  for (const Case& c : cases) {
    const config::SlotImageName judged = config::judge_slot_image_name(c.stored, {});
    if (c.taken) {
      EXPECT_TRUE(judged.taken()) << c.stored << ": " << judged.refusal;
      EXPECT_EQ(judged.name, c.taken);
    } else {
      EXPECT_FALSE(judged.taken()) << c.stored;
    }
  }
}

}  // namespace
