// The simulator folder: which of its entries the port lists offer (and to
// which program), which folders are trusted at all, and how a simulator
// picks its link's name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/serial/port_list.h"
#include "support/serial/sim_links.h"
#include "tests/support/runtime_dir.h"

namespace {

namespace fs = std::filesystem;
using serial::PortInfo;

// A pseudo-terminal that exists while the object lives, as a running
// simulator's does.
class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
      path_ = ::ptsname(master_);
    }
  }
  ~Pty() { close(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  void close() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  const std::string& path() const { return path_; }

 private:
  int master_ = -1;
  std::string path_;
};

class SimLinks : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.ok());
    ASSERT_FALSE(pty_.path().empty());
    dir_ = runtime_.path() / "vextrel-sim";
    ASSERT_EQ(::mkdir(dir_.c_str(), 0700), 0);
  }
  void link(const std::string& name, const std::string& target) {
    fs::create_symlink(target, dir_ / name);
  }
  std::vector<std::string> listed() const {
    std::vector<std::string> names;
    for (const PortInfo& p : serial::list_simulator_links())
      names.push_back(fs::path(p.device).filename().string() + "  " + p.description);
    return names;
  }

  test_support::RuntimeDir runtime_;
  Pty pty_;
  fs::path dir_;
};

TEST(SimLinkDir, RuntimeDirOrTmpPerUser) {
  const std::string tmp = "/tmp/vextrel-sim-" + std::to_string(::geteuid());
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  struct Case {
    const char* value;  // nullptr: unset
    std::string dir;
  };
  const Case cases[] = {
      {"/run/user/1000", "/run/user/1000/vextrel-sim"},
      {"", tmp},
      {nullptr, tmp},
  };
  for (const Case& c : cases) {
    if (c.value) {
      ::setenv("XDG_RUNTIME_DIR", c.value, 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    EXPECT_EQ(serial::simulator_link_dir(), fs::path(c.dir)) << (c.value ? c.value : "unset");
  }
  if (old) {
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

// Only links that carry a simulator's name and lead to a live
// pseudo-terminal are offered, boards before injectors, in number order.
TEST_F(SimLinks, ListsLinksToLiveTerminalsOnly) {
  // Its simulator was killed and the terminal has gone. (A closed
  // pseudo-terminal's own path would do only until a test running alongside
  // is handed the same number.)
  const std::string gone_path = (runtime_.path() / "closed-terminal").string();
  link("board-10", pty_.path());
  link("board", pty_.path());
  link("injector-3", pty_.path());
  link("board-9", pty_.path());
  link("board-2", "/dev/null");                  // not a terminal
  link("board-3", gone_path);                    // its simulator was killed
  link("board-4", (dir_ / "nowhere").string());  // dangling, inside the folder
  link("board-05", pty_.path());                 // not a name a simulator gives
  link("boards", pty_.path());
  link("terminal", pty_.path());
  std::ofstream(dir_ / "board-6") << "a file\n";
  fs::create_directory(dir_ / "board-7");

  EXPECT_EQ(listed(), (std::vector<std::string>{
                          "board  board-sim 模拟器",
                          "board-9  board-sim 模拟器",
                          "board-10  board-sim 模拟器",
                          "injector-3  board-sim I2C 注入器模拟",
                      }));
  const auto ports = serial::list_simulator_links();
  ASSERT_FALSE(ports.empty());
  EXPECT_EQ(ports[0].device, (dir_ / "board").string());
}

TEST_F(SimLinks, NothingWithoutTheFolder) {
  fs::remove(dir_);
  EXPECT_TRUE(serial::list_simulator_links().empty());
}

// A folder others may write (or own) could hold links they planted: nothing
// from it is offered, and no simulator links itself there.
TEST_F(SimLinks, FolderOthersCouldWriteIsIgnored) {
  link("board", pty_.path());
  struct Case {
    mode_t mode;
    bool trusted;
  };
  const Case cases[] = {
      {0700, true}, {0755, true}, {0777, false}, {0770, false}, {0702, false}, {01777, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(::chmod(dir_.c_str(), c.mode), 0);
    EXPECT_EQ(serial::list_simulator_links().size(), c.trusted ? 1U : 0U) << std::oct << c.mode;
    const serial::SimulatorLink made = serial::link_simulator("injector", pty_.path());
    EXPECT_EQ(made.path.empty(), !c.trusted) << std::oct << c.mode;
    if (!c.trusted) {
      EXPECT_EQ(made.error, dir_.string() + " is not private to this user (owner or permissions)");
    }
    fs::remove(dir_ / "injector");
  }
}

// The folder may not be a link either, even to a private folder: whoever
// made the link chose where it leads.
TEST_F(SimLinks, FolderThatIsALinkIsIgnored) {
  const fs::path real = runtime_.path() / "elsewhere";
  fs::rename(dir_, real);
  fs::create_directory_symlink(real, dir_);
  fs::create_symlink(pty_.path(), real / "board");
  EXPECT_TRUE(serial::list_simulator_links().empty());
  EXPECT_TRUE(serial::link_simulator("board", pty_.path()).path.empty());
}

// Owned by another user: only root can set that up here.
TEST_F(SimLinks, FolderOfAnotherUserIsIgnored) {
  link("board", pty_.path());
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder away";
  ASSERT_EQ(::chown(dir_.c_str(), 65534, 65534), 0);
  EXPECT_TRUE(serial::list_simulator_links().empty());
  EXPECT_TRUE(serial::link_simulator("board", pty_.path()).path.empty());
}

TEST_F(SimLinks, LinkTakesTheFirstFreeName) {
  Pty other;
  // A terminal that has gone. Not a closed pseudo-terminal's own path: tests
  // running alongside may be handed that number again at once, and the link
  // would then lead to a live terminal.
  const std::string gone_path = (runtime_.path() / "closed-terminal").string();
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> present;  // name, target ("" a file)
    const char* base;
    std::string taken;
  };
  const std::string live = other.path();
  const Case cases[] = {
      {"empty folder", {}, "board", "board"},
      {"injector", {{"board", live}}, "injector", "injector"},
      {"another simulator runs", {{"board", live}}, "board", "board-2"},
      {"two run", {{"board", live}, {"board-2", live}}, "board", "board-3"},
      {"a gap is filled", {{"board", live}, {"board-3", live}}, "board", "board-2"},
      {"stale link replaced", {{"board", gone_path}}, "board", "board"},
      {"link elsewhere replaced", {{"board", "/dev/null"}}, "board", "board"},
      {"a file is left alone", {{"board", ""}}, "board", "board-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, target] : c.present) {
      if (target.empty()) {
        std::ofstream(dir_ / name) << "not a link\n";
      } else {
        link(name, target);
      }
    }
    const serial::SimulatorLink made = serial::link_simulator(c.base, pty_.path());
    EXPECT_EQ(made.error, "");
    EXPECT_EQ(made.path, dir_ / c.taken);
    EXPECT_EQ(fs::read_symlink(dir_ / c.taken), fs::path(pty_.path()));
    for (const auto& [name, target] : c.present) {
      if (name == c.taken) continue;
      EXPECT_TRUE(fs::exists(fs::symlink_status(dir_ / name))) << name << " was removed";
    }
    std::vector<fs::path> made_here;
    for (const auto& entry : fs::directory_iterator(dir_))
      made_here.push_back(entry.path());
    for (const fs::path& p : made_here)
      fs::remove(p);
  }
}

TEST_F(SimLinks, FolderIsMadePrivateWhenMissing) {
  fs::remove(dir_);
  const mode_t old_mask = ::umask(0);
  const serial::SimulatorLink made = serial::link_simulator("board", pty_.path());
  ::umask(old_mask);
  EXPECT_EQ(made.path, dir_ / "board");
  struct stat st {};
  ASSERT_EQ(::lstat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700U);
  EXPECT_EQ(serial::list_simulator_links().size(), 1U);
}

TEST_F(SimLinks, FolderCannotBeMade) {
  const fs::path missing = runtime_.path() / "gone";
  ::setenv("XDG_RUNTIME_DIR", missing.c_str(), 1);
  const serial::SimulatorLink made = serial::link_simulator("board", pty_.path());
  EXPECT_TRUE(made.path.empty());
  EXPECT_EQ(made.error,
            "cannot create " + (missing / "vextrel-sim").string() + ": No such file or directory");
}

// A simulator removes its own link only: a link that now leads elsewhere
// belongs to someone else.
TEST_F(SimLinks, UnlinkRemovesOnlyOurLink) {
  link("board", pty_.path());
  link("board-2", "/dev/null");
  serial::unlink_simulator(dir_ / "board-2", pty_.path());
  serial::unlink_simulator(dir_ / "board", pty_.path());
  serial::unlink_simulator(dir_ / "board-3", pty_.path());  // already gone: nothing happens
  EXPECT_FALSE(fs::is_symlink(dir_ / "board"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "board-2"));
}

}  // namespace

// Each program's list keeps its own simulators and every real port: the
// dashboard never offers the injector simulator as a light-engine board, nor
// Wirenudge the board simulator as an injector. Only a simulator's own name
// inside the folder marks a port as a simulator's; a look-alike anywhere else
// (a link given with --link, a device that happens to be called "board") is an
// ordinary port that both lists keep.
TEST_F(SimLinks, EachProgramKeepsItsOwnSimulators) {
  using serial::Simulator;
  link("board", pty_.path());
  link("board-2", pty_.path());
  link("injector", pty_.path());
  std::vector<PortInfo> ports = {{"/dev/ttyUSB0", "USB-RS485", "", ""},
                                 {"/dev/ttyACM0", "Pico", "", ""}};
  for (const PortInfo& p : serial::list_simulator_links())
    ports.push_back(p);
  const std::string d = dir_.string();
  const std::string other = (runtime_.path() / "elsewhere").string();
  const std::vector<std::string> ordinary = {"/tmp/board",
                                             other + "/injector",
                                             d + "/board-05",
                                             d + "/injectors",
                                             d + "/board-1000",
                                             d + "/injector-0",
                                             d + "/",
                                             "",
                                             d,
                                             d + "/sub/board",
                                             "board",
                                             "COM5",
                                             d + "/../vextrel-sim",
                                             "/dev/pts/" + d + "/injector"};
  for (const std::string& device : ordinary)
    ports.push_back({device, "", "", ""});
  const auto devices = [](const std::vector<PortInfo>& list) {
    std::vector<std::string> out;
    for (const PortInfo& p : list)
      out.push_back(p.device);
    return out;
  };
  std::vector<std::string> for_dashboard = {"/dev/ttyUSB0", "/dev/ttyACM0", d + "/board",
                                            d + "/board-2"};
  std::vector<std::string> for_wirenudge = {"/dev/ttyUSB0", "/dev/ttyACM0", d + "/injector"};
  for (const std::string& device : ordinary) {
    for_dashboard.push_back(device);
    for_wirenudge.push_back(device);
  }
  EXPECT_EQ(devices(serial::keep_simulators_of(ports, Simulator::kBoard)), for_dashboard);
  EXPECT_EQ(devices(serial::keep_simulators_of(ports, Simulator::kInjector)), for_wirenudge);

  // A simulator's name is enough: a link whose terminal has gone is not
  // offered by the folder, but a stale name handed in stays out too.
  EXPECT_EQ(serial::simulator_of(d + "/injector-7"), Simulator::kInjector);
  EXPECT_EQ(serial::simulator_of(d + "/board-99"), Simulator::kBoard);
  EXPECT_EQ(serial::simulator_of(d + "/terminal"), std::nullopt);
}
