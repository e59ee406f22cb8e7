// The slot file: the three generations, the value rules, hostile files, the
// exact saved text, atomic saves, and copying images into the run directory.
#include "vextrel/config/config.h"
#include "tests/config/files_on_disk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using config::load_slots;
using config::PatternSlot;
using config::SERIAL_CFG;
using config::SerialConfig;

using config_test::files_in;
using config_test::read_file;

// Exercises loading, saving and repairing the slot file, and copying images next to it, on real
// files in a folder made afresh for each fixture test. Slots and area are returned by the loader,
// but serial settings travel through the global SERIAL_CFG, which loading may change and saving
// writes out. Tests that care about it therefore set it before each load. load_slots() only reads,
// while open_slot_file() also reports faults and refused images, makes the backup and clears
// leftover temporary files; save_slots() makes the backup itself if none was made before.
class ConfigTest : public testing::Test {
 protected:
  void SetUp() override {
    // Tests in one process share this name, and a killed run may have left the folder behind under
    // a reused process id, so it is emptied before use.
    dir_ = fs::temp_directory_path() / ("vextrel-config-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The settings are global and would otherwise carry over from the test before.
    SERIAL_CFG = SerialConfig{};
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path file() const { return dir_ / "pattern_slots.json"; }
  // Binary mode keeps the bytes as given, which the tests of marks, NULs and broken UTF-8 depend
  // on. The temporary stream closes at the end of the statement, so the file is complete before it
  // is loaded.
  void write(const std::string& text) const { std::ofstream(file(), std::ios::binary) << text; }
  // Returns the slots and the area only; the serial settings of the text end up in SERIAL_CFG.
  std::pair<std::vector<PatternSlot>, std::string> load(const std::string& text) const {
    write(text);
    return load_slots(file());
  }
  fs::path dir_;
};

TEST_F(ConfigTest, NoFileGivesDefaults) {
  const auto [slots, area] = load_slots(file());
  ASSERT_EQ(slots.size(), 10U);
  EXPECT_EQ(slots[0], (PatternSlot{"自定义1", std::nullopt}));
  EXPECT_EQ(slots[9], (PatternSlot{"自定义10", std::nullopt}));
  EXPECT_EQ(area, "640x360");
  EXPECT_EQ(SERIAL_CFG, SerialConfig{});
}

TEST_F(ConfigTest, Generations) {
  // A port that is not the default, so the checks below can tell "left alone" from "reset".
  SERIAL_CFG.port = "COM3";
  // Oldest: an array of slot objects; serial settings untouched.
  auto [slots, area] = load(R"([{"name": "A", "file": "a.png"}, {"name": "B", "file": null}])");
  EXPECT_EQ(slots[0], (PatternSlot{"A", "a.png"}));
  EXPECT_EQ(slots[1], (PatternSlot{"B", std::nullopt}));
  EXPECT_EQ(slots[2].name, "自定义3");
  EXPECT_EQ(area, "640x360");
  EXPECT_EQ(SERIAL_CFG.port, "COM3");
  // Middle: area and slots, no serial.
  std::tie(slots, area) = load(R"({"area": "800x600", "slots": [{"name": "X"}]})");
  EXPECT_EQ(area, "800x600");
  EXPECT_EQ(slots[0].name, "X");
  EXPECT_EQ(SERIAL_CFG.port, "COM3");
  // Current: serial settings taken.
  std::tie(slots, area) = load(
      R"({"area": "full", "slots": [], "serial": {"port": "COM9", "baud": 9600, "bytesize": 7, "parity": "E", "stopbits": 2}})");
  EXPECT_EQ(area, "full");
  EXPECT_EQ(SERIAL_CFG, (SerialConfig{"COM9", 9600, 7, "E", 2}));
}

// Three outcomes for a serial field: a usable value is converted, a missing or empty one (also
// baud 0) becomes the default, and one that cannot be converted leaves the setting as it was.
// Without a serial object, nothing in SERIAL_CFG changes.
TEST_F(ConfigTest, ValueRules) {
  struct Case {
    const char* json;
    std::string area;
    SerialConfig serial;
  };
  // Every field differs from its default, so a result shows whether it was kept or reset: a baud
  // of "abc" leaves 57600, while a missing baud gives 115200.
  const SerialConfig before{"COM1", 57600, 7, "O", 2};
  // Numbers may come as text with spaces around them, and 7.9 is cut to 7. true is not taken as
  // the number 1, so stopbits stays 2. Parity is the first character in upper case, "even" giving
  // "E"; it is a character and not a byte, so "ñx" gives the whole "ñ".
  const Case cases[] = {
      {R"({"area": ""})", "640x360", before},
      {R"({"area": null})", "640x360", before},
      {R"({"area": "1024x768"})", "1024x768", before},
      {R"({"area": 5})", "5", before},
      {R"({"serial": {"port": "COM9", "baud": "abc", "bytesize": 6, "parity": "even", "stopbits": "2"}})",
       "640x360",
       {"COM9", 57600, 6, "E", 2}},
      {R"({"serial": {"baud": 0, "parity": ""}})", "640x360", {"", 115200, 8, "N", 1}},
      {R"({"serial": {"baud": " -19200 ", "bytesize": 7.9, "parity": "o", "stopbits": true}})",
       "640x360",
       {"", -19200, 7, "O", 2}},
      {R"({"serial": {"baud": 1e300, "bytesize": [1], "stopbits": {"a": 1}, "port": 12}})",
       "640x360",
       {"12", 57600, 7, "N", 2}},
      {R"({"serial": "COM4"})", "640x360", before},
      {R"({"serial": {"parity": "ñx"}})", "640x360", {"", 115200, 8, "ñ", 1}},
  };
  for (const Case& c : cases) {
    // Each case may change the settings, so they are put back before the next one.
    SERIAL_CFG = before;
    const auto [slots, area] = load(c.json);
    EXPECT_EQ(area, c.area) << c.json;
    EXPECT_EQ(SERIAL_CFG, c.serial) << c.json;
  }
}

// An item's position in the array decides its slot, so unusable items such as 42, "x" and null
// still take up a place and get the default name. That puts "J", the tenth item, at index 9. A
// number is accepted as a name but not as a file.
TEST_F(ConfigTest, SlotItems) {
  const auto [slots, area] = load(R"({"slots": [
      {"name": "", "file": ""}, 42, {"name": "C", "file": "c.png"}, "x", null,
      {"name": 7, "file": 9}, {}, {}, {}, {"name": "J"}, {"name": "K"}, {"name": "L"}]})");
  EXPECT_EQ(slots[0], (PatternSlot{"自定义1", std::nullopt}));
  EXPECT_EQ(slots[1], (PatternSlot{"自定义2", std::nullopt}));  // a number keeps its place
  EXPECT_EQ(slots[2], (PatternSlot{"C", "c.png"}));
  EXPECT_EQ(slots[5], (PatternSlot{"7", std::nullopt}));
  EXPECT_EQ(slots[9].name, "J");
  EXPECT_EQ(slots.size(), 10U);  // "K" and "L" are ignored
  // Slots that are not an array are ignored as a whole.
  const auto [slots2, area2] = load(R"({"slots": {"name": "x"}})");
  EXPECT_EQ(slots2, config::default_slots());
}

// `text` as a JSON string, a NUL as the escape \u0000.
std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // A raw NUL is not allowed inside a JSON string, so it has to be written as an escape. Apart
    // from it, only quotes and backslashes are escaped, so other control characters must not be
    // passed in.
    if (c == '\0') {
      out += "\\u0000";
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out + "\"";
}

// Stored names are reduced to a path relative to the run directory, and it is the end point that
// counts: "sub/../y.png" comes back to the directory and is taken as "y.png", while
// "sub/../../up.png" ends one level above it and is refused. An absolute name is taken only if it
// lies inside. "sub/.." is the directory itself and so names no file.
TEST_F(ConfigTest, SlotImagesAreFilesInTheRunDirectory) {
  struct Case {
    std::string stored;
    std::optional<std::string> taken;  // nothing: refused
    const char* reason = "";
  };
  const std::string inside = (dir_ / "inside.png").string();
  // Names with a NUL need an explicit length, or the string would end at the NUL: "a\0.png" is 6
  // characters and "ok.png\0../../etc/passwd" is 23.
  const Case cases[] = {
      {"y.png", "y.png"},
      {"sub/dir/y.png", "sub/dir/y.png"},
      {"sub/../y.png", "y.png"},
      {inside, "inside.png"},  // an absolute name an older file may hold
      {"/abs/x.png", std::nullopt, "是绝对路径, 不在运行目录内"},
      {"../up.png", std::nullopt, "经由 .. 指向运行目录之外"},
      {"sub/../../up.png", std::nullopt, "经由 .. 指向运行目录之外"},
      {std::string("a\0.png", 6), std::nullopt, "含有空字符(NUL)"},
      {std::string("ok.png\0../../etc/passwd", 23), std::nullopt, "含有空字符(NUL)"},
      {"sub/..", std::nullopt, "不是文件名"},
  };
  for (const Case& c : cases) {
    write(R"({"slots": [{"name": "甲", "file": )" + json_string(c.stored) + "}]}");
    const config::SlotFile opened = config::open_slot_file(file());
    // A refused image is not a fault of the file: the file still loads and only that slot loses
    // its image.
    EXPECT_FALSE(opened.fault) << c.stored;
    EXPECT_EQ(opened.slots[0].file, c.taken) << c.stored;
    if (c.taken) {
      EXPECT_TRUE(opened.refused.empty()) << c.stored;
      continue;
    }
    // Stops here if the list is empty, because the lines below index into it.
    ASSERT_EQ(opened.refused.size(), 1U) << c.stored;
    EXPECT_EQ(opened.refused[0].slot, 0);
    EXPECT_EQ(opened.refused[0].stored, c.stored);
    EXPECT_EQ(opened.refused[0].reason, c.reason) << c.stored;
  }
  // The user is told the slot, its name and the name as stored, a NUL
  // written out rather than cutting the text short.
  config::RefusedSlotImage refused{2, "标定图", std::string("ok.png\0/x", 9), "含有空字符(NUL)"};
  // The slot is counted from 0 in the struct but from 1 in the message, so 2 is shown as 3.
  EXPECT_EQ(config::describe(refused),
            "栏位 3(标定图): 图片文件名 “ok.png\\u0000/x” 含有空字符(NUL), 按未配置处理");
}

TEST_F(ConfigTest, NamesOutsideTheRunDirectoryAreNeverWritten) {
  // A slot set in memory to an image elsewhere works for this run only.
  auto slots = config::default_slots();
  slots[0].file = "/elsewhere/x.png";
  slots[1].file = "../x.png";
  slots[2].file = "kept.png";
  config::save_slots(slots, "full", file());
  const auto [read, area] = load_slots(file());
  EXPECT_EQ(read[0].file, std::nullopt);
  EXPECT_EQ(read[1].file, std::nullopt);
  EXPECT_EQ(read[2].file, "kept.png");
}

// A file is taken as a whole or not at all. Several of these texts hold a proper area or port, so
// getting the defaults back shows that nothing was picked out of a refused file.
TEST_F(ConfigTest, HostileFilesGiveDefaults) {
  const std::string valid = R"({"area": "800x600", "serial": {"port": "COMX"}})";
  const std::vector<std::string> files = {
      "\xEF\xBB\xBF" + valid,                               // byte-order mark
      R"({"area": "800x600",)",                             // not JSON
      "{\"area\": \"\xFF\xFE\"}",                           // not UTF-8
      std::string(2'000'000, ' ') + valid,                  // far too large
      std::string(100000, '[') + std::string(100000, ']'),  // deeply nested
      "42",
      "\"text\"",
      "",
      std::string("{\"area\": \"a\0b\"}", 15),
      "{\"area\": 1e500}",  // a number beyond any type
  };
  for (const std::string& f : files) {
    SERIAL_CFG = SerialConfig{};
    const auto [slots, area] = load(f);
    EXPECT_EQ(area, "640x360") << f.substr(0, 40);
    EXPECT_EQ(slots, config::default_slots());
    EXPECT_EQ(SERIAL_CFG, SerialConfig{});
    // Loading must not repair or replace the file, since it may be the user's only copy.
    EXPECT_EQ(read_file(file()), f);  // the file is left as it was
  }
}

TEST_F(ConfigTest, SavedTextMatchesGoldenAndReadsBack) {
  auto slots = config::default_slots();
  // The quotes, the tab and the space make sure that escaping is part of the compared text.
  slots[0] = {"棋盘 \"A\"", "logo.png"};
  slots[3] = {"Tab\there", "sub dir/img.webp"};
  SERIAL_CFG = SerialConfig{"/dev/ttyUSB0", 115200, 8, "N", 1};
  config::save_slots(slots, "800x600", file());
  const std::string text = read_file(file());
  const fs::path golden = fs::path(VEXTREL_FIXTURES) / "config" / "pattern_slots.golden.json";
  // With this variable set, the golden file is rewritten just before the comparison, so such a run
  // accepts the new text; check the changed fixture by eye before keeping it.
  if (std::getenv("VEXTREL_REGEN_GOLDEN")) std::ofstream(golden, std::ios::binary) << text;
  EXPECT_EQ(text, read_file(golden));
  EXPECT_NE(text.back(), '\n');

  const SerialConfig saved = SERIAL_CFG;
  // Cleared so that the settings compared below can only have come from the file.
  SERIAL_CFG = SerialConfig{};
  const auto [loaded, area] = load_slots(file());
  EXPECT_EQ(loaded, slots);
  EXPECT_EQ(area, "800x600");
  EXPECT_EQ(SERIAL_CFG, saved);
  // The temporary file used for saving must be gone as well.
  EXPECT_EQ(files_in(dir_), std::vector<std::string>{"pattern_slots.json"});
}

// Here the file is loaded with load_slots(), which leaves the backup to the save. The old bytes
// must be in the .bak file by the time the new text replaces them.
TEST_F(ConfigTest, AFileThatCouldNotBeReadIsBackedUpBeforeTheFirstSave) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"trailing comma", R"({"area": "full", "slots": [{"name": "A", "file": "a.png"},]})"},
      {"byte-order mark", "\xEF\xBB\xBF{\"area\": \"full\"}"},
      {"not an object", "42"},
      {"not UTF-8", "{\"area\": \"\xFF\"}"},
  };
  for (const Case& c : cases) {
    // A .bak left by the previous case would push this one to the next free name, so each case
    // starts with an empty folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    write(c.text);
    const auto [slots, area] = load_slots(file());
    EXPECT_EQ(slots, config::default_slots()) << c.what;

    testing::internal::CaptureStderr();
    config::save_slots(slots, "800x600", file());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(dir_ / "pattern_slots.json.bak"), c.text) << c.what;
    EXPECT_EQ(said, "pattern_slots.json 无法读取, 已备份为 pattern_slots.json.bak\n") << c.what;
    EXPECT_EQ(load_slots(file()).second, "800x600") << c.what;

    // Later saves go over a readable file: no second backup.
    testing::internal::CaptureStderr();
    // The file now holds what the first save wrote, so there is nothing left to preserve.
    config::save_slots(slots, "full", file());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
    EXPECT_EQ(files_in(dir_),
              (std::vector<std::string>{"pattern_slots.json", "pattern_slots.json.bak"}));
  }
}

// open_slot_file() makes the backup at start and hands the reason and the backup's path to the
// caller. The broken file stays in place, so both later starts and the first save must notice that
// its content has been kept already.
TEST_F(ConfigTest, AnUnreadableFileIsBackedUpAtStartWithTheReason) {
  struct Case {
    const char* what;
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"trailing comma", "{\"area\": \"full\",\n  \"slots\": [{\"name\": \"A\"},]}",
       "第 2 行第 27 列不是有效的 JSON"},
      // The column counts characters, not bytes (21), up to where the
      // reader stopped: the end of the unexpected "x".
      {"after Chinese text", "{\"area\": \"全屏\" \"x\"}", "第 1 行第 17 列不是有效的 JSON"},
      {"byte-order mark", "\xEF\xBB\xBF{}", "文件以字节顺序标记(BOM)开头"},
      {"not UTF-8", "{\"area\": \"\xFF\"}", "文件不是 UTF-8 文本"},
      {"not an object", "42", "顶层既不是对象也不是列表"},
      {"too deep", std::string(40, '[') + std::string(40, ']'), "嵌套超过 32 层"},
      {"empty", "", "第 1 行第 1 列不是有效的 JSON"},
      // Refused by the reader without a syntax error: a number beyond any type.
      {"number out of range", "{\"area\": 1e500}", "含有超出范围的数字"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    write(c.text);
    const config::SlotFile opened = config::open_slot_file(file());
    EXPECT_EQ(opened.slots, config::default_slots()) << c.what;
    ASSERT_TRUE(opened.fault) << c.what;
    EXPECT_EQ(opened.fault->reason, c.reason) << c.what;
    EXPECT_EQ(opened.fault->backup, dir_ / "pattern_slots.json.bak") << c.what;
    EXPECT_EQ(read_file(dir_ / "pattern_slots.json.bak"), c.text) << c.what;
    EXPECT_EQ(read_file(file()), c.text) << c.what;  // left in place until a save

    // Still broken at the next start: told again, but kept only once.
    EXPECT_EQ(config::open_slot_file(file()).fault->backup, dir_ / "pattern_slots.json.bak");
    // Nor copied again by the first save.
    testing::internal::CaptureStderr();
    // Replaces the broken file without a word on stderr, because the backup made at start already
    // holds its bytes.
    config::save_slots(opened.slots, "full", file());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
    EXPECT_EQ(files_in(dir_),
              (std::vector<std::string>{"pattern_slots.json", "pattern_slots.json.bak"}));
    EXPECT_FALSE(config::open_slot_file(file()).fault) << c.what;
  }
}

TEST_F(ConfigTest, TheUserIsToldWhichFileWasKeptWhereAndWhy) {
  write("{broken");
  const config::SlotFile opened = config::open_slot_file(file());
  ASSERT_TRUE(opened.fault);
  EXPECT_EQ(config::describe(*opened.fault),
            file().string() + "\n无法读取: 第 1 行第 2 列不是有效的 JSON。\n\n原文件已备份为 " +
                (dir_ / "pattern_slots.json.bak").string() + ", 本次使用默认的栏位和串口设置。");
  // A missing file or a readable one is no fault.
  EXPECT_FALSE(config::open_slot_file(dir_ / "none.json").fault);
  config::save_slots(config::default_slots(), "full", file());
  EXPECT_FALSE(config::open_slot_file(file()).fault);
}

// Filled in by hand, because a full disk is hard to bring about in a test. With backup_error set,
// the message must not claim that a backup exists but tell the user to make one before the next
// save.
TEST(SlotFileFault, ABackupThatCouldNotBeMadeIsSaidWithAWarning) {
  config::SlotFileFault fault;
  fault.file = "/run/pattern_slots.json";
  fault.reason = "文件不是 UTF-8 文本";
  fault.backup_error = "无法备份: No space left on device";
  EXPECT_EQ(
      config::describe(fault),
      "/run/pattern_slots.json\n无法读取: 文件不是 UTF-8 文本。\n\n原文件无法备份(无法备份: No "
      "space left on device), 请先自行备份, 否则下次保存设置时会被覆盖。");
}

// Backup names are tried in order: .bak and .bak.1 are taken by files with other content, so the
// new one goes to .bak.2.
TEST_F(ConfigTest, AnOlderBackupIsNeverOverwritten) {
  std::ofstream(dir_ / "pattern_slots.json.bak") << "first";
  std::ofstream(dir_ / "pattern_slots.json.bak.1") << "second";
  write("{broken");
  testing::internal::CaptureStderr();
  config::save_slots(config::default_slots(), "full", file());
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::HasSubstr("pattern_slots.json.bak.2"));
  EXPECT_EQ(read_file(dir_ / "pattern_slots.json.bak"), "first");
  EXPECT_EQ(read_file(dir_ / "pattern_slots.json.bak.1"), "second");
  EXPECT_EQ(read_file(dir_ / "pattern_slots.json.bak.2"), "{broken");
}

TEST_F(ConfigTest, NoBackupForAMissingOrReadableFile) {
  config::save_slots(config::default_slots(), "full", file());  // no file before
  config::save_slots(config::default_slots(), "800x600", file());
  EXPECT_EQ(files_in(dir_), std::vector<std::string>{"pattern_slots.json"});
}

// A save that opened one of these names for plain writing would follow the link and overwrite the
// victim. The loop covers names built from the process id and a counter from 0 to 3.
TEST_F(ConfigTest, SaveNeverWritesThroughALinkLeftAtATemporaryName) {
  // Someone plants links at the names a temporary file might take.
  const fs::path victim = dir_ / "victim";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, dir_ / ".pattern_slots.json.tmp");
  for (int n = 0; n < 4; ++n)
    fs::create_symlink(victim, dir_ / (".pattern_slots.json." + std::to_string(::getpid()) + "-" +
                                       std::to_string(n) + ".tmp"));
  config::save_slots(config::default_slots(), "full", file());
  EXPECT_EQ(read_file(victim), "keep");
  // Moving a planted link into place would also leave the victim untouched, so the result is
  // checked to be a file of its own.
  EXPECT_FALSE(fs::is_symlink(file()));
  EXPECT_EQ(load_slots(file()).second, "full");
}

TEST_F(ConfigTest, SaveIntoAReadOnlyFolderFails) {
  // Permission bits do not stop root, so the save would succeed and the test would fail for no
  // reason.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  // No temporary file can be made there.
  EXPECT_THROW(config::save_slots(config::default_slots(), "full", file()), std::runtime_error);
  // The folder must be writable again before TearDown(), or its contents could not be removed.
  fs::permissions(dir_, fs::perms::owner_all);
}

TEST_F(ConfigTest, SaveFailureIsReported) {
  fs::create_directories(file());  // a folder where the file should be
  try {
    config::save_slots(config::default_slots(), "full", file());
    ADD_FAILURE() << "saved over a folder";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("不是普通文件"));
    EXPECT_EQ(files_in(dir_), std::vector<std::string>{"pattern_slots.json"});  // no temporary left
  }
}

// A child process saves two different contents in turn and is killed at varying moments. Whatever
// the moment, the file must hold one of the two texts in full, never a mixture or a part.
TEST_F(ConfigTest, KilledSaveLeavesAWholeFile) {
  auto a = config::default_slots();
  auto b = config::default_slots();
  // The long strings make the second text much longer than the first, so a cut or mixed file
  // matches neither.
  for (auto& s : b)
    s = {std::string(300, 'b'), std::string(300, 'f')};
  // Puts a whole file in place before the first kill, which may come before the child has saved
  // anything.
  config::save_slots(a, "640x360", file());
  const std::string text_a = read_file(file());
  // The expected text is built without writing it, from the same settings the child inherits
  // through fork().
  const std::string text_b = config::slots_json_text(b, "full", SERIAL_CFG);
  for (int round = 0; round < 20; ++round) {
    const pid_t child = fork();
    if (child == 0) {
      // The child never leaves this loop, so it cannot run on into the rest of the test; only the
      // signal ends it.
      for (int i = 0;; ++i)
        config::save_slots(i % 2 ? a : b, i % 2 ? "640x360" : "full", file());
    }
    // Waits from 5 ms in the first round to 62 ms in the last, to hit different points of a save.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + round * 3));
    kill(child, SIGKILL);
    int status = 0;
    // Once this returns, the child is gone and the file can no longer change while it is read.
    waitpid(child, &status, 0);
    const std::string now = read_file(file());
    EXPECT_TRUE(now == text_a || now == text_b)
        << "round " << round << ": " << now.size() << " bytes";
  }
  // The kills leave temporary files; the next start removes them, and only
  // them.
  config::open_slot_file(file());
  EXPECT_EQ(files_in(dir_), std::vector<std::string>{"pattern_slots.json"});
}

// The number goes before the last extension only, so "archive.tar.gz" becomes "archive.tar_1.gz",
// and ".hidden", which counts as a name without an extension, becomes ".hidden_1". The first free
// number is taken.
TEST_F(ConfigTest, CopyImageNaming) {
  const fs::path src_dir = dir_ / "pictures";
  const fs::path run = dir_ / "run";
  fs::create_directories(src_dir);
  fs::create_directories(run);
  std::ofstream(src_dir / "logo.png") << "new";
  std::ofstream(run / "logo.png") << "old";
  std::ofstream(run / "logo_1.png") << "old1";
  std::ofstream(src_dir / "archive.tar.gz") << "tar";
  std::ofstream(run / "archive.tar.gz") << "x";
  std::ofstream(src_dir / ".hidden") << "h";
  std::ofstream(run / ".hidden") << "x";
  fs::create_directories(run / "shot.png");  // a folder takes the name too
  std::ofstream(src_dir / "shot.png") << "s";

  EXPECT_EQ(config::copy_image_into_script_dir(src_dir / "logo.png", run), "logo_2.png");
  EXPECT_EQ(read_file(run / "logo_2.png"), "new");
  EXPECT_EQ(read_file(run / "logo.png"), "old");
  // Copying the same picture again makes another copy; equal content is not looked for.
  EXPECT_EQ(config::copy_image_into_script_dir(src_dir / "logo.png", run), "logo_3.png");
  EXPECT_EQ(config::copy_image_into_script_dir(src_dir / "archive.tar.gz", run),
            "archive.tar_1.gz");
  EXPECT_EQ(config::copy_image_into_script_dir(src_dir / ".hidden", run), ".hidden_1");
  EXPECT_EQ(config::copy_image_into_script_dir(src_dir / "shot.png", run), "shot_1.png");
  // A file already in the run directory is not copied (also through "..").
  EXPECT_EQ(config::copy_image_into_script_dir(run / ".." / "run" / "logo.png", run), "logo.png");
  // The names up to logo_3.png are taken, so a needless copy would have shown up as logo_4.png.
  EXPECT_FALSE(fs::exists(run / "logo_4.png"));
  EXPECT_THROW(config::copy_image_into_script_dir(src_dir / "missing.png", run),
               std::runtime_error);
}

TEST_F(ConfigTest, CopyKeepsTimesAndPermissions) {
  const fs::path src = dir_ / "pic.png";
  const fs::path run = dir_ / "run";
  fs::create_directories(run);
  std::ofstream(src) << "px";
  fs::permissions(src, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Two days back, so the time of a fresh copy cannot match by chance.
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(src, when);
  const std::string name = config::copy_image_into_script_dir(src, run);
  EXPECT_EQ(fs::last_write_time(run / name), when);
  EXPECT_EQ(fs::status(run / name).permissions(), fs::status(src).permissions());
}

TEST(ConfigConstants, ExtensionsAndRunDirectory) {
  const auto exts = config::img_exts();
  // Stops here if the list is too short for the two lines below to index it.
  ASSERT_GE(exts.size(), 2U);
  EXPECT_EQ(exts[0], ".png");
  EXPECT_EQ(exts[1], ".gif");
  // PNG and GIF are offered in every build; four more extensions come only with an image decoder.
  EXPECT_EQ(exts.size(), config::HAS_IMAGE_DECODER ? 6U : 2U);
  // The run directory is the test executable's folder, not the working one.
  EXPECT_TRUE(fs::exists(config::base_dir() / "config_test"));
  EXPECT_EQ(config::slot_config().filename(), "pattern_slots.json");
}

}  // namespace
