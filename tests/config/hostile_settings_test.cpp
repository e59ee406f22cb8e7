// The settings file and the slot images as a hostile or careless world leaves
// them: a FIFO or a folder at the name, a sparse giant, a read-only file, a
// link (to a system file, as root), and saves and copies killed midway.
// Each is refused clearly, blocks nothing, and leaves the user's data as it
// was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "tests/config/files_on_disk.h"
#include "vextrel/config/backup_file.h"
#include "vextrel/config/config.h"
#include "vextrel/config/replace_file.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

using config_test::files_in;
using config_test::read_file;

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// Runs `f` on a thread of its own and says whether it returned within a
// generous bound: a call that blocks on a FIFO never does. (The bound only
// tells a hang from an answer; it measures nothing.)
template <typename F>
bool returns(F f) {
  auto done = std::async(std::launch::async, std::move(f));
  return done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

class HostileSettings : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vextrel-hostile-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    config::SERIAL_CFG = config::SerialConfig{};
  }
  void TearDown() override {
    // A FIFO left behind by a failed check must not hang the clean-up.
    fs::remove_all(dir_);
  }
  fs::path file() const { return dir_ / "pattern_slots.json"; }
  void write(const fs::path& p, const std::string& text) const {
    std::ofstream(p, std::ios::binary) << text;
  }
  fs::path dir_;
};

TEST_F(HostileSettings, AFifoOrAFolderAtTheNameIsToldAndLeftAlone) {
  struct Case {
    const char* what;
    void (*make)(const fs::path&);
    const char* reason;
  };
  const Case cases[] = {
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "不是普通文件, 而是命名管道(FIFO)"},
      {"folder", [](const fs::path& p) { fs::create_directories(p); }, "不是普通文件, 而是文件夹"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    c.make(file());
    config::SlotFile opened;
    ASSERT_TRUE(returns([&] { opened = config::open_slot_file(file()); })) << c.what;
    EXPECT_EQ(opened.slots, config::default_slots()) << c.what;
    ASSERT_TRUE(opened.fault) << c.what;
    EXPECT_EQ(opened.fault->reason, c.reason) << c.what;
    EXPECT_TRUE(opened.fault->left_alone) << c.what;
    EXPECT_THAT(config::describe(*opened.fault), HasSubstr("保存配置时不会改动它")) << c.what;
    bool threw = false;
    ASSERT_TRUE(returns([&] {
      try {
        config::save_slots(config::default_slots(), "full", file());
      } catch (const std::runtime_error& e) {
        threw = std::string(e.what()).find("不是普通文件") != std::string::npos;
      }
    })) << c.what;
    EXPECT_TRUE(threw) << c.what;
    EXPECT_EQ(files_in(dir_), std::vector<std::string>{"pattern_slots.json"}) << c.what;
  }
}

TEST_F(HostileSettings, AGiantFileIsNeverReadPastTheLimit) {
  // 2 GB that take no disk: a sparse file, with a little text at its start.
  write(file(), "{\"area\": \"full\", ");
  fs::resize_file(file(), 2'000'000'000ULL);
  const config::SlotFile opened = config::open_slot_file(file());
  ASSERT_TRUE(opened.fault);
  EXPECT_EQ(opened.fault->reason, "文件过大(2000000000 字节, 最多 1048576 字节)");
  // The backup holds its first MiB, and says so.
  ASSERT_TRUE(opened.fault->backup);
  EXPECT_EQ(fs::file_size(*opened.fault->backup), 1048576U);
  EXPECT_EQ(read_file(*opened.fault->backup).substr(0, 17), "{\"area\": \"full\", ");
  EXPECT_EQ(opened.fault->backup_cut,
            std::make_pair(std::uintmax_t{1048576}, std::uintmax_t{2'000'000'000}));
  EXPECT_THAT(config::describe(*opened.fault),
              HasSubstr("(备份只保留了原文件 2000000000 字节中的前 1048576 字节。)"));
  // The next start and the first save find that backup again.
  EXPECT_EQ(config::open_slot_file(file()).fault->backup, opened.fault->backup);
  testing::internal::CaptureStderr();
  config::save_slots(config::default_slots(), "800x600", file());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(files_in(dir_),
            (std::vector<std::string>{"pattern_slots.json", "pattern_slots.json.bak"}));
  EXPECT_EQ(config::load_slots(file()).second, "800x600");
}

TEST_F(HostileSettings, AReadOnlyFileIsASaveFailureAndStaysAsItWas) {
  config::save_slots(config::default_slots(), "800x600", file());
  const std::string before = read_file(file());
  fs::permissions(file(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Root could write it all the same; it is refused by its mode, for anyone.
  try {
    config::save_slots(config::default_slots(), "full", file());
    ADD_FAILURE() << "saved over a read-only file";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), file().string() + " 是只读文件, 配置无法保存。");
  }
  EXPECT_EQ(read_file(file()), before);
  EXPECT_EQ(mode_of(file()), 0444U);
  EXPECT_EQ(files_in(dir_), std::vector<std::string>{"pattern_slots.json"});
}

TEST_F(HostileSettings, ASaveKeepsTheFilesPermissions) {
  config::save_slots(config::default_slots(), "800x600", file());
  fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
  config::save_slots(config::default_slots(), "full", file());
  EXPECT_EQ(mode_of(file()), 0600U);
  EXPECT_EQ(config::load_slots(file()).second, "full");
}

// Run under sudo (for the serial ports), a save must not hand the user's
// file to root: the user could no longer save it.
TEST_F(HostileSettings, ASaveByRootKeepsTheFilesOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root saves files of other users";
  config::save_slots(config::default_slots(), "800x600", file());
  ASSERT_EQ(::chown(file().c_str(), 4321, 4322), 0);
  config::save_slots(config::default_slots(), "full", file());
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321U);
  EXPECT_EQ(st.st_gid, 4322U);
  EXPECT_EQ(config::load_slots(file()).second, "full");
}

TEST_F(HostileSettings, ALinkedFileIsNeitherWrittenThroughNorReplaced) {
  const fs::path target = dir_ / "shared-settings.json";
  config::save_slots(config::default_slots(), "800x600", target);
  const std::string before = read_file(target);
  fs::create_symlink(target, file());
  // Read through the link, as a link to one's own file is meant.
  EXPECT_EQ(config::open_slot_file(file()).area, "800x600");
  try {
    config::save_slots(config::default_slots(), "full", file());
    ADD_FAILURE() << "saved through a link";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr(file().string() + " 是符号链接, 指向 " + target.string()));
    EXPECT_THAT(e.what(), HasSubstr("两者都保持原样"));
  }
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_EQ(fs::read_symlink(file()), target);
  EXPECT_EQ(read_file(target), before);
}

// A settings file linked to a file that is no settings file (as root, to
// /etc/shadow): nothing of the target is copied into a backup anyone may
// read, and nothing is written.
TEST_F(HostileSettings, NoBackupIsMadeThroughALink) {
  const fs::path secret = dir_ / "shadow";
  write(secret, "root:$y$secrethash:19700:0:99999:7:::\n");
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(secret, file());
  const config::SlotFile opened = config::open_slot_file(file());
  ASSERT_TRUE(opened.fault);
  EXPECT_EQ(opened.fault->reason, "第 1 行第 1 列不是有效的 JSON");
  EXPECT_TRUE(opened.fault->left_alone);
  EXPECT_FALSE(opened.fault->backup);
  EXPECT_THROW(config::save_slots(config::default_slots(), "full", file()), std::runtime_error);
  EXPECT_EQ(files_in(dir_), (std::vector<std::string>{"pattern_slots.json", "shadow"}));
  EXPECT_THROW(config::back_up_file(file(), 1 << 20), std::runtime_error);
}

TEST_F(HostileSettings, ABackupKeepsItsSourcesPermissions) {
  write(file(), "{broken");
  fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
  const config::SlotFile opened = config::open_slot_file(file());
  ASSERT_TRUE(opened.fault && opened.fault->backup);
  EXPECT_EQ(mode_of(*opened.fault->backup), 0600U);
  EXPECT_EQ(read_file(*opened.fault->backup), "{broken");
}

// A raw NUL ends the JSON reader's text: what follows it would be accepted
// unread. It is the broken file it is, backed up like any other.
TEST_F(HostileSettings, TextAfterANulIsNotIgnored) {
  const std::string text = std::string("{\"area\": \"full\"}\0garbage", 24);
  write(file(), text);
  const config::SlotFile opened = config::open_slot_file(file());
  ASSERT_TRUE(opened.fault);
  EXPECT_EQ(opened.fault->reason, "第 1 行第 17 列含有空字符(NUL)");
  EXPECT_EQ(opened.area, "640x360");
  ASSERT_TRUE(opened.fault->backup);
  EXPECT_EQ(read_file(*opened.fault->backup), text);
}

TEST_F(HostileSettings, OnlyTemporaryFilesOfGoneProcessesAreRemoved) {
  // A process that has ended, and one that runs (this one's parent).
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone);
  const std::string alive = std::to_string(::getppid());
  const std::vector<std::string> removed = {
      ".pattern_slots.json." + dead + "-0.tmp",
      ".photo.png." + dead + "-12.tmp",
  };
  const std::vector<std::string> kept = {
      ".pattern_slots.json." + alive + "-0.tmp",  // its process may still rename it
      "pattern_slots.json." + dead + "-0.tmp",    // not a name we make
      ".pattern_slots.json." + dead + ".tmp",
      ".pattern_slots.json." + dead + "-x.tmp",
      ".notes.txt." + dead + "-1.tmp",  // not a file this program writes here
      "photo.png",
  };
  for (const auto& name : removed)
    write(dir_ / name, "left by a kill");
  for (const auto& name : kept)
    write(dir_ / name, "keep");
  // A link with the name is not ours to remove, nor is its target.
  write(dir_ / "target", "keep");
  fs::create_symlink(dir_ / "target", dir_ / (".link." + dead + "-1.tmp"));
  fs::create_directories(dir_ / (".folder." + dead + "-1.tmp"));

  EXPECT_EQ(config::remove_stale_temporaries(dir_), 2);
  for (const auto& name : removed)
    EXPECT_FALSE(fs::exists(dir_ / name)) << name;
  for (const auto& name : kept)
    EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  EXPECT_TRUE(fs::is_symlink(dir_ / (".link." + dead + "-1.tmp")));
  EXPECT_EQ(read_file(dir_ / "target"), "keep");
}

TEST_F(HostileSettings, ImagesThatAreNotPlainFilesAreNotCopied) {
  const fs::path run = dir_ / "run";
  fs::create_directories(run);
  const fs::path fifo = dir_ / "picked.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& src : {fifo, fs::path("/dev/zero")}) {
    std::string said;
    ASSERT_TRUE(returns([&] {
      try {
        config::copy_image_into_script_dir(src, run);
      } catch (const std::runtime_error& e) {
        said = e.what();
      }
    })) << src;
    EXPECT_THAT(said, HasSubstr("不是普通文件")) << src;
  }
  EXPECT_TRUE(fs::is_empty(run));
}

// A copy killed midway leaves nothing under a name a slot could use: either
// the whole image or none, and its temporary file goes at the next start.
TEST_F(HostileSettings, KilledCopyLeavesNoCutOffImage) {
  const fs::path run = dir_ / "run";
  fs::create_directories(run);
  const fs::path src = dir_ / "big.png";
  write(src, std::string(32 << 20, 'p'));
  for (int round = 0; round < 12; ++round) {
    const pid_t child = fork();
    if (child == 0) {
      for (;;)
        config::copy_image_into_script_dir(src, run);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + round * 7));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  config::open_slot_file(run / "pattern_slots.json");
  for (const std::string& name : files_in(run)) {
    EXPECT_FALSE(name.starts_with(".")) << name << " left behind";
    EXPECT_EQ(fs::file_size(run / name), fs::file_size(src)) << name << " is cut off";
  }
}

// A full disk: the save fails and says so, the old file and no temporary
// file are left; a broken file that cannot be backed up is said so, with the
// warning to back it up by hand. A 64 KiB tmpfs of its own makes the disk.
TEST_F(HostileSettings, AFullDiskLosesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const fs::path disk = dir_ / "disk";
  fs::create_directories(disk);
  ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  const fs::path settings = disk / "pattern_slots.json";
  config::save_slots(config::default_slots(), "800x600", settings);
  const std::string before = read_file(settings);
  {
    std::ofstream filler(disk / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  auto slots = config::default_slots();
  for (auto& slot : slots)
    slot.name = std::string(8192, 'n');
  EXPECT_THROW(config::save_slots(slots, "full", settings), std::runtime_error);
  EXPECT_EQ(read_file(settings), before);
  EXPECT_EQ(files_in(disk), (std::vector<std::string>{"filler", "pattern_slots.json"}));

  // Broken by hand, on the full disk: no room for the backup.
  fs::resize_file(disk / "filler", fs::file_size(disk / "filler") - 8192);
  write(settings, std::string(8192, '{'));
  {
    std::ofstream filler(disk / "filler", std::ios::binary | std::ios::app);
    const std::string block(512, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  const config::SlotFile opened = config::open_slot_file(settings);
  ASSERT_TRUE(opened.fault);
  EXPECT_FALSE(opened.fault->backup);
  EXPECT_THAT(config::describe(*opened.fault), HasSubstr("请先自行备份"));
  EXPECT_EQ(read_file(settings), std::string(8192, '{'));
}

}  // namespace
