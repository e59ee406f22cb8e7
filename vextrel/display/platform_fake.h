// A display platform built from a fixture, for tests. It answers every
// operation from the fixture and records each call it receives, so tests can
// check what the logic asked for (and that every opened key was closed).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "vextrel/display/display_platform.h"
#include "vextrel/display/platform_win32_desktop.h"

namespace display {

struct FakeMonitor {
  std::string name;         // DeviceName
  std::string description;  // DeviceString
  std::uint32_t state_flags = DISPLAY_DEVICE_ACTIVE;
  std::string device_id;
};

struct FakeMode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t hz = 0;
  std::uint32_t bits = 32;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t fixed_output = 0;  // a field outside the mode key
};

struct FakeAdapter {
  std::string name;  // DeviceName, "\\.\DISPLAY1"
  std::string description;
  std::uint32_t state_flags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
  std::vector<FakeMonitor> monitors;
  std::optional<FakeMode> current;  // absent: current settings unreadable
  std::vector<FakeMode> modes;
  std::int32_t change_result = DISP_CHANGE_SUCCESSFUL;
};

struct FakeKey {
  std::map<std::string, Win32Calls::RegValue> values;
  std::vector<std::string> subkeys;  // in registry order
  bool deny_open = false;
};

struct FakeFixture {
  std::vector<FakeAdapter> adapters;
  std::map<std::string, FakeKey> registry;  // full path -> key
  std::int32_t set_display_config_result = 0;
  // After this many platform calls every further call fails.
  std::optional<std::size_t> fail_after;
  // A session that cannot switch modes, as the platform would report it.
  std::optional<DisplayPlatform::SwitchBlocker> switch_blocker;
  std::optional<DisplayPlatform::Source> compositor_without_outputs;
  // A display server that could not be reached (then `adapters` is empty).
  std::optional<DisplayPlatform::Unreachable> unreachable;
};

// The Win32 calls answered from the fixture, each one recorded.
class FakeWin32Calls : public Win32Calls {
 public:
  explicit FakeWin32Calls(FakeFixture fixture) : fixture_(std::move(fixture)) {}
  FakeWin32Calls(const FakeWin32Calls&) = delete;
  FakeWin32Calls& operator=(const FakeWin32Calls&) = delete;

  // A registry value of binary data.
  static RegValue binary(std::vector<std::uint8_t> data) { return {REG_BINARY, std::move(data)}; }

  bool EnumDisplayDevicesW(const std::string* device, std::uint32_t index, DISPLAY_DEVICEW& record,
                           std::uint32_t flags) override;
  bool EnumDisplaySettingsW(const std::string& device, std::uint32_t index,
                            DEVMODEW& mode) override;
  std::int32_t ChangeDisplaySettingsExW(const std::string& device, DEVMODEW& mode,
                                        std::uint32_t flags) override;
  std::int32_t SetDisplayConfig(std::uint32_t flags) override;
  std::optional<RegKey> RegOpenKeyExW(const std::string& path) override;
  std::optional<RegValue> RegQueryValueExW(RegKey key, const std::string& name) override;
  std::optional<std::uint32_t> RegQueryInfoKeyW(RegKey key) override;
  std::optional<std::string> RegEnumKeyExW(RegKey key, std::uint32_t index) override;
  void RegCloseKey(RegKey key) override;

  // The fixture, for tests that change the machine between calls (a display
  // unplugged, a monitor renamed).
  FakeFixture& fixture() { return fixture_; }

  // Every call in order, e.g. "RegOpenKeyExW SYSTEM\...", "SetDisplayConfig 132".
  const std::vector<std::string>& calls() const { return calls_; }
  // Calls whose text starts with `prefix`.
  std::size_t count(const std::string& prefix) const;
  // Keys opened and not yet closed.
  std::size_t open_keys() const { return open_.size(); }
  // The record that the last ChangeDisplaySettingsExW received.
  const std::optional<DEVMODEW>& last_change() const { return last_change_; }

 private:
  bool fail(std::string call);  // records the call; true when it must fail
  const FakeAdapter* adapter(const std::string& name) const;

  FakeFixture fixture_;
  std::vector<std::string> calls_;
  std::map<RegKey, std::string> open_;
  RegKey next_key_ = 1;
  std::optional<DEVMODEW> last_change_;
};

// Displays made up from a fixture, behind the same logic as Windows' own.
class FakePlatform : public FakeWin32Calls, public Win32Desktop {
 public:
  explicit FakePlatform(FakeFixture fixture)
      : FakeWin32Calls(std::move(fixture)), Win32Desktop(static_cast<Win32Calls&>(*this)) {}
  ~FakePlatform() override;

  Source source() override { return Source::kDemo; }
  std::optional<SwitchBlocker> switch_blocker() override { return fixture().switch_blocker; }
  std::optional<Source> compositor_without_outputs() override {
    return fixture().compositor_without_outputs;
  }
  std::optional<Unreachable> unreachable() override { return fixture().unreachable; }
  // A pipe on POSIX: announce_change() makes it readable.
  int change_fd() override;
  bool take_changes() override;

  // Tells the watcher that the machine changed, as the system would after
  // fixture() was changed. POSIX only.
  void announce_change();

 private:
  int change_pipe_[2] = {-1, -1};
};

}  // namespace display
