// Where the program keeps its settings and images: beside a portable copy,
// in the user's data folder for an installed one (root included, who may
// write into /usr/bin), and the user's data folder named by the environment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/rundir/run_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(RunDir, UserDataFolderFromTheEnvironment) {
  const struct {
    std::map<std::string, std::string> env;
    fs::path want;
  } cases[] = {
      {{{"XDG_DATA_HOME", "/data/me"}, {"HOME", "/home/me"}}, "/data/me/vextrel"},
      {{{"HOME", "/home/me"}}, "/home/me/.local/share/vextrel"},
      // A relative XDG_DATA_HOME is not a valid one.
      {{{"XDG_DATA_HOME", "rel/data"}, {"HOME", "/home/me"}}, "/home/me/.local/share/vextrel"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/me"}}, "/home/me/.local/share/vextrel"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    const auto env = [&](const char* name) {
      const auto it = c.env.find(name);
      return it == c.env.end() ? std::string() : it->second;
    };
    EXPECT_EQ(support::user_data_dir("vextrel", env), c.want);
  }
}

TEST(RunDir, PortableCopyIsAFolderOfTheUsersOwnOutsideTheSystem) {
  const struct {
    const char* path;
    bool owned;
    bool writable;
    bool portable;
  } cases[] = {
      {"/home/me/vextrel", true, true, true},  // unpacked or built in one's home
      {"/tmp/vextrel-0.3.4", true, true, true},
      {"/media/me/STICK/vextrel", true, true, true},
      // Installed: root owns /usr/bin and may write there, and still nothing
      // of ours belongs there.
      {"/usr/bin", true, true, false},
      {"/usr/local/bin", true, true, false},
      {"/opt/vextrel/bin", true, true, false},
      {"/usr", true, true, false},
      {"/usr/../home/me/vextrel", true, true, true},  // what the path comes to
      {"/usrlocal/bin", true, true, true},            // only the folders themselves
      {"/optional/vextrel", true, true, true},
      // Someone else's folder (root running a user's copy, a user running a
      // copy in a shared folder), writable or not.
      {"/home/alice/vextrel", false, true, false},
      {"/srv/tools", false, false, false},
      // One's own folder made read-only.
      {"/home/me/vextrel", true, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(support::is_portable_copy({c.path, c.owned, c.writable}), c.portable)
        << c.path << " owned " << c.owned << " writable " << c.writable;
  }
}

class RunDirFolders : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vextrel-rundir-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "program");
  }
  void TearDown() override { fs::remove_all(root_); }

  // The environment of a user whose data folder lies below `root_`.
  support::EnvReader env_with_data(const fs::path& data) const {
    return [data](const char* name) {
      return std::string(name) == "XDG_DATA_HOME" ? data.string() : std::string();
    };
  }

  fs::path root_;
};

TEST_F(RunDirFolders, OwnFolderIsKept) {
  const fs::path program = root_ / "program";
  const support::ProgramFolder facts = support::inspect_program_folder(program);
  EXPECT_TRUE(facts.owned);
  EXPECT_TRUE(facts.writable);
  EXPECT_EQ(support::run_dir_for(program, "vextrel", env_with_data(root_ / "data")), program);
  EXPECT_FALSE(fs::exists(root_ / "data"));  // no data folder made for nothing
}

// A program folder that belongs to another user: as root (who may write
// anywhere) a folder handed to "nobody", otherwise the file system's root.
TEST_F(RunDirFolders, SomeoneElsesFolderSendsFilesToTheDataFolder) {
  fs::path program = "/";
  if (::geteuid() == 0) {
    program = root_ / "program";
    ASSERT_EQ(::chown(program.c_str(), 65534, 65534), 0);
  }
  const support::ProgramFolder facts = support::inspect_program_folder(program);
  EXPECT_FALSE(facts.owned);
  if (::geteuid() == 0) {
    EXPECT_TRUE(facts.writable);  // root could have written there
  }
  const fs::path data = root_ / "data";
  EXPECT_EQ(support::run_dir_for(program, "vextrel", env_with_data(data)), data / "vextrel");
  EXPECT_TRUE(fs::is_directory(data / "vextrel"));
}

TEST_F(RunDirFolders, ReadOnlyOwnFolderSendsFilesToTheDataFolder) {
  const fs::path program = root_ / "program";
  fs::permissions(program, fs::perms::owner_read | fs::perms::owner_exec);
  // Root passes any mode check: only an ordinary user sees the folder closed.
  EXPECT_EQ(support::inspect_program_folder(program).writable, ::geteuid() == 0);
  if (::geteuid() != 0) {
    EXPECT_EQ(support::run_dir_for(program, "vextrel", env_with_data(root_ / "data")),
              root_ / "data" / "vextrel");
  }
  fs::permissions(program, fs::perms::owner_all);
}

TEST_F(RunDirFolders, NoUsableDataFolderKeepsTheProgramFolder) {
  fs::path program = "/";  // not a portable copy for anyone but root
  if (::geteuid() == 0) {
    program = root_ / "program";
    ASSERT_EQ(::chown(program.c_str(), 65534, 65534), 0);
  }
  // No home at all, and a data folder that cannot be made (a file is in
  // the way): the program's folder stays, so a save names the real failure.
  const auto no_home = [](const char*) { return std::string(); };
  EXPECT_EQ(support::run_dir_for(program, "vextrel", no_home), program);
  std::ofstream(root_ / "file") << "x";
  EXPECT_EQ(support::run_dir_for(program, "vextrel", env_with_data(root_ / "file")), program);
}

TEST(RunDir, WritableFolders) {
  const fs::path dir = fs::temp_directory_path() / ("vextrel-writable-" + std::to_string(getpid()));
  fs::create_directories(dir);
  EXPECT_TRUE(support::writable_dir(dir));
  EXPECT_FALSE(support::writable_dir(dir / "missing"));
  fs::remove_all(dir);
  // A build folder of one's own is a portable copy: a program run from it
  // keeps its files there.
  EXPECT_EQ(support::run_dir("vextrel"), support::executable_dir());
}

}  // namespace
