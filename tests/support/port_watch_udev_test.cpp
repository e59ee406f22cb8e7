// The port watch's udev side and the port list, with a USB serial adapter
// plugged and pulled in a umockdev test bed: a private sysfs in which the
// test adds the adapter's devices, and uevents carried to the watch's udev
// monitor as the kernel and udevd would send them. Runs through
// tests/support/under_umockdev.sh, which preloads umockdev's library.
#include <gtest/gtest.h>
#include <poll.h>
#include <umockdev.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "support/serial/port_watch.h"
#include "support/serial/serial_port.h"
#include "tests/support/runtime_dir.h"

namespace {

// Whether the watch's descriptor becomes readable within `ms`.
bool readable(const serial::PortWatch& watch, int ms) {
  pollfd p{watch.fd(), POLLIN, 0};
  return ::poll(&p, 1, ms) == 1;
}

bool listed(const std::string& device) {
  const auto ports = serial::list_ports();
  return std::any_of(ports.begin(), ports.end(),
                     [&](const serial::PortInfo& p) { return p.device == device; });
}

// The test bed, freed with the test.
struct TestBed {
  UMockdevTestbed* bed = umockdev_testbed_new();
  ~TestBed() { g_object_unref(bed); }
  TestBed() = default;
  TestBed(const TestBed&) = delete;
  TestBed& operator=(const TestBed&) = delete;
};

// A device's sysfs path as the bed gave it (umockdev sends the "add" uevent
// of every device it adds).
struct Device {
  gchar* path = nullptr;
  ~Device() { g_free(path); }
  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
};

TEST(PortWatchUdev, TellsOfAUsbSerialAdapterPluggedAndPulledAndOfNothingElse) {
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload == nullptr || std::string(preload).find("umockdev") == std::string::npos)
    GTEST_SKIP() << "needs umockdev's preload (tests/support/under_umockdev.sh)";
  // The watch also follows the board simulators' folder in the runtime
  // directory, where tests running beside this one start simulators: a
  // runtime directory of its own keeps their links out of "nothing else".
  const test_support::RuntimeDir runtime;
  ASSERT_TRUE(runtime.ok());
  // The bed first: the watch's monitor then binds to the bed's uevent socket.
  TestBed tb;
  serial::PortWatch watch;
  ASSERT_GE(watch.fd(), 0);
  EXPECT_FALSE(watch.take_changes());
  EXPECT_FALSE(listed("/dev/ttyUSB7"));

  // The adapter's USB device and interface come first, as the kernel adds
  // them: not a tty, nothing to tell.
  Device usb, iface, driver, tty;
  usb.path = umockdev_testbed_add_device(tb.bed, "usb", "1-3", nullptr, "idVendor", "0403",
                                         "idProduct", "6001", "busnum", "1", "devnum", "7",
                                         "product", "USB-RS485 Cable", "serial", "FT12AB", nullptr,
                                         "DEVTYPE", "usb_device", nullptr);
  iface.path = umockdev_testbed_add_device(tb.bed, "usb", "1-3:1.0", usb.path, nullptr, "DEVTYPE",
                                           "usb_interface", nullptr);
  driver.path =
      umockdev_testbed_add_device(tb.bed, "usb-serial", "ttyUSB7", iface.path, nullptr, nullptr);
  ASSERT_NE(driver.path, nullptr);
  readable(watch, 200);
  EXPECT_FALSE(watch.take_changes());

  // Its tty: told within a second, and listed.
  tty.path = umockdev_testbed_add_device(tb.bed, "tty", "ttyUSB7", driver.path, "dev", "188:7",
                                         nullptr, "DEVNAME", "/dev/ttyUSB7", nullptr);
  ASSERT_NE(tty.path, nullptr);
  ASSERT_TRUE(readable(watch, 1000));
  EXPECT_TRUE(watch.take_changes());
  EXPECT_FALSE(watch.take_changes());  // read once
  EXPECT_TRUE(listed("/dev/ttyUSB7"));

  // Pulled: the kernel's "remove", then the device is gone.
  umockdev_testbed_uevent(tb.bed, tty.path, "remove");
  umockdev_testbed_remove_device(tb.bed, tty.path);
  ASSERT_TRUE(readable(watch, 1000));
  EXPECT_TRUE(watch.take_changes());
  EXPECT_FALSE(listed("/dev/ttyUSB7"));
  EXPECT_FALSE(readable(watch, 50));
}

}  // namespace
