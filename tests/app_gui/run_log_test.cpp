// Each run's log file: made at the first line, named by the run's start,
// written and flushed as lines come, the folder kept to the newest runs
// without touching anyone else's files, and a folder that cannot be written
// said once and then left alone.
#include "vextrel/app_gui/run_log.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "support/text/text_file.h"

namespace app_gui {
namespace {

namespace fs = std::filesystem;

fs::path utf8_path(const std::string& name) {
  return fs::path(std::u8string(name.begin(), name.end()));
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class RunLogTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vextrel-runlog-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    folder_ = dir_ / "logs";
  }
  void TearDown() override { fs::remove_all(dir_); }
  void touch(const fs::path& p) { std::ofstream(p, std::ios::binary) << "old"; }
  // The names in the folder, as UTF-8.
  std::set<std::string> names() {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder_)) {
      const std::u8string u8 = e.path().filename().u8string();
      out.insert(std::string(u8.begin(), u8.end()));
    }
    return out;
  }

  fs::path dir_;
  fs::path folder_;
};

TEST(RunLogName, NamedByTheRunsStart) {
  EXPECT_EQ(run_log_name("20250601-140307"), "vextrel-log-20250601-140307.txt");
  EXPECT_EQ(run_log_name("20250601-140307", 2), "vextrel-log-20250601-140307-2.txt");
}

TEST_F(RunLogTest, TheFileComesWithTheFirstLinesAndEachWriteIsOnDiskAtOnce) {
  RunLog log(folder_, "20250601-140307", "Vextrel v0 光机收发日志");
  EXPECT_FALSE(fs::exists(folder_));  // nothing said yet, nothing made
  EXPECT_EQ(log.append(""), std::nullopt);
  EXPECT_FALSE(fs::exists(folder_));

  EXPECT_EQ(log.append("14:03:08  → M999  [D5 01 04 4D 39 39 39 FD]\n"), std::nullopt);
  const fs::path file = folder_ / "vextrel-log-20250601-140307.txt";
  ASSERT_EQ(log.file(), file);
  const std::string first =
      "Vextrel v0 光机收发日志, 开始于 2025-06-01 14:03:07\n"
      "14:03:08  → M999  [D5 01 04 4D 39 39 39 FD]\n";
  // Read while the log is still open: flushed, as a crash would leave it.
  EXPECT_EQ(read(file), support::with_line_ends(first, support::kNativeLineEnds));
  EXPECT_EQ(log.append("14:03:08  ← okv20.0.0.1  []\n14:03:09  (无应答: M1)\n"), std::nullopt);
  EXPECT_EQ(read(file), support::with_line_ends(first + "14:03:08  ← okv20.0.0.1  []\n"
                                                        "14:03:09  (无应答: M1)\n",
                                                support::kNativeLineEnds));
}

TEST_F(RunLogTest, ASecondRunInTheSameSecondGetsAFileOfItsOwn) {
  fs::create_directories(folder_);
  touch(folder_ / "vextrel-log-20250601-140307.txt");
  RunLog log(folder_, "20250601-140307", "t");
  ASSERT_EQ(log.append("x\n"), std::nullopt);
  EXPECT_EQ(log.file(), folder_ / "vextrel-log-20250601-140307-2.txt");
  EXPECT_EQ(read(folder_ / "vextrel-log-20250601-140307.txt"), "old");
}

TEST_F(RunLogTest, TheNewestRunsAreKeptAndNobodyElsesFiles) {
  fs::create_directories(folder_);
  // 35 earlier runs, one a day, and a second one on the 6th, which is newer
  // than the first on that day although its name sorts before it.
  for (int day = 1; day <= 34; ++day)
    touch(folder_ / run_log_name(fmt::format("202501{:02}-080000", day)));
  touch(folder_ / run_log_name("20250106-080000", 2));
  // Names that are not ours, or not plain files, whatever they look like.
  const std::set<std::string> others = {"notes.txt",
                                        "日志 2025.txt",
                                        "vextrel-log-2025.txt",
                                        "vextrel-log-20250101-080000.txt.bak",
                                        "vextrel-log-2025010a-080000.txt",
                                        "vextrel-log-20250101-080000-99999.txt",
                                        "vextrel-log-20250101-080000-x.txt",
                                        "VEXTREL-LOG-20240101-080000.txt"};
  for (const std::string& name : others)
    touch(folder_ / utf8_path(name));
  fs::create_directories(folder_ / "vextrel-log-20240101-000000.txt");

  RunLog log(folder_, "20250601-140307", "t");
  ASSERT_EQ(log.append("x\n"), std::nullopt);
  // This run's and the 29 newest before it: the first five days and the
  // first run of the 6th are gone.
  std::set<std::string> expected = others;
  expected.insert("vextrel-log-20240101-000000.txt");  // the folder
  expected.insert(run_log_name("20250601-140307"));
  expected.insert(run_log_name("20250106-080000", 2));
  for (int day = 7; day <= 34; ++day)
    expected.insert(run_log_name(fmt::format("202501{:02}-080000", day)));
  EXPECT_EQ(names(), expected);
}

TEST_F(RunLogTest, AFolderThatCannotBeMadeIsSaidOnceAndNothingIsTriedAgain) {
  touch(folder_);  // a file where the folder goes
  RunLog log(folder_, "20250601-140307", "t");
  const auto failure = log.append("14:03:08  → M1  []\n");
  ASSERT_TRUE(failure.has_value());
  EXPECT_THAT(*failure, testing::HasSubstr(folder_.string()));
  EXPECT_TRUE(log.failed());
  EXPECT_EQ(log.file(), std::nullopt);
  EXPECT_EQ(log.append("14:03:09  ← ok  []\n"), std::nullopt);  // said once
  EXPECT_EQ(read(folder_), "old");
}

}  // namespace
}  // namespace app_gui
