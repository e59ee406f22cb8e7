// Where an installed program keeps its settings: the user's data folder
// named by the environment, and the check that picks it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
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

TEST(RunDir, WritableFolders) {
  const fs::path dir = fs::temp_directory_path() / ("vextrel-rundir-" + std::to_string(getpid()));
  fs::create_directories(dir);
  EXPECT_TRUE(support::writable_dir(dir));
  EXPECT_FALSE(support::writable_dir(dir / "missing"));
  fs::remove_all(dir);
  // The build folder is writable, so a program run from it keeps its folder.
  EXPECT_EQ(support::run_dir("vextrel"), support::executable_dir());
}

}  // namespace
