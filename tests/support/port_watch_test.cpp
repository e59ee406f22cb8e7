// The port watch's simulator-folder side (udev's side is in
// port_watch_udev_test.cpp). The folder may be made after the watch starts.
#include "support/serial/port_watch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/runtime_dir.h"

namespace {

namespace fs = std::filesystem;

// Whether the watch's descriptor becomes readable within `ms`.
bool readable(const serial::PortWatch& watch, int ms = 1000) {
  pollfd p{watch.fd(), POLLIN, 0};
  return ::poll(&p, 1, ms) == 1;
}

TEST(PortWatch, TellsOfSimulatorLinksEvenInAFolderMadeLater) {
  const test_support::RuntimeDir runtime;
  ASSERT_TRUE(runtime.ok());
  serial::PortWatch watch;
  ASSERT_GE(watch.fd(), 0);
  EXPECT_FALSE(watch.take_changes());

  // Something else in the runtime folder: nothing to tell.
  std::ofstream(runtime.path() / "other-program.sock") << "x";
  EXPECT_FALSE(readable(watch, 100) && watch.take_changes());

  const fs::path dir = runtime.path() / "vextrel-sim";
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  ASSERT_TRUE(readable(watch));
  EXPECT_TRUE(watch.take_changes());
  EXPECT_FALSE(watch.take_changes());  // read once

  fs::create_symlink("/dev/pts/999", dir / "board");
  ASSERT_TRUE(readable(watch));
  EXPECT_TRUE(watch.take_changes());
  fs::remove(dir / "board");
  ASSERT_TRUE(readable(watch));
  EXPECT_TRUE(watch.take_changes());
  EXPECT_FALSE(readable(watch, 50));

  // The folder removed and made again: still watched.
  fs::remove(dir);
  ASSERT_TRUE(readable(watch));
  watch.take_changes();
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  ASSERT_TRUE(readable(watch));
  EXPECT_TRUE(watch.take_changes());
  fs::create_symlink("/dev/pts/998", dir / "board");
  ASSERT_TRUE(readable(watch));
  EXPECT_TRUE(watch.take_changes());
}

}  // namespace
