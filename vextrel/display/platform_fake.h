// A display platform made of a list of outputs, for tests, benches and
// screenshots. It answers every operation from a fixture that a test may
// change between calls (a display unplugged, a monitor renamed), behaves as a
// real platform does where the display logic relies on it (a switch lands on
// exactly the mode handed over, or is refused), and records each call it
// receives so that tests can check what the logic asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vextrel/display/display_platform.h"

namespace display {

struct FakeMode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t refresh_mhz = 0;  // the key's hertz are this / 1000, rounded down
  std::uint32_t bits = 32;
  bool interlaced = false;
  // Which of the platform's modes this is, where two modes look alike
  // (as two driver records of one timing do): it travels with the mode, so a
  // switch can tell them apart.
  std::uint32_t tag = 0;
  bool operator==(const FakeMode&) const = default;
};

struct FakeOutput {
  std::string device;  // "\\.\DISPLAY1", "HDMI-1"
  std::string adapter;
  std::string monitor;                            // empty: no monitor name
  std::optional<std::vector<std::uint8_t>> edid;  // empty bytes count as none read
  // Off the desktop: connected, driven, and shown only by
  // monitors_off_desktop() until extend_desktop() puts it on.
  bool on_desktop = true;
  std::optional<FakeMode> current;  // absent: the current mode cannot be read
  std::int32_t x = 0;               // where it sits on the virtual desktop
  std::int32_t y = 0;
  std::vector<FakeMode> modes;
  std::int32_t switch_result = 0;  // not 0: every switch of it is refused with this
};

struct FakeFixture {
  std::vector<FakeOutput> outputs;
  std::int32_t extend_result = 0;  // not 0: extend_desktop() refuses with this
  // After this many platform calls every further call fails.
  std::optional<std::size_t> fail_after;
  // A session that cannot switch modes, as the platform would report it.
  std::optional<DisplayPlatform::SwitchBlocker> switch_blocker;
  std::optional<DisplayPlatform::Source> compositor_without_outputs;
  // A display server that could not be reached (then `outputs` is empty).
  std::optional<DisplayPlatform::Unreachable> unreachable;
};

class FakePlatform final : public DisplayPlatform {
 public:
  explicit FakePlatform(FakeFixture fixture) : fixture_(std::move(fixture)) {}
  ~FakePlatform() override;
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  // The Mode this platform gives for `mode` of its fixture.
  static Mode mode_of(const FakeMode& mode);

  std::vector<Output> outputs() override;
  std::vector<Mode> modes(const std::string& device) override;
  std::optional<Mode> current_mode(const std::string& device) override;
  // Done (and current from then on) only for exactly a mode that modes() or
  // current_mode() gives; -1 in a session that cannot switch, -5 for a device
  // it does not know, -2 for any other mode, -1 for an output off the
  // desktop, and the output's switch_result when that is set.
  std::int32_t switch_mode(const std::string& device, const Mode& mode) override;
  std::vector<OffDesktopMonitor> monitors_off_desktop() override;
  // Puts every output off the desktop on it, unless extend_result says no.
  std::int32_t extend_desktop() override;

  Source source() override { return Source::kDemo; }
  std::optional<SwitchBlocker> switch_blocker() override { return fixture_.switch_blocker; }
  std::optional<Source> compositor_without_outputs() override {
    return fixture_.compositor_without_outputs;
  }
  std::optional<Unreachable> unreachable() override { return fixture_.unreachable; }
  // A pipe on POSIX: announce_change() makes it readable.
  int change_fd() override;
  bool take_changes() override;

  // Tells the watcher that the machine changed, as the system would after
  // fixture() was changed. POSIX only.
  void announce_change();

  // The fixture, for tests that change the machine between calls.
  FakeFixture& fixture() { return fixture_; }

  // Every call in order: "outputs", "modes {device}", "current_mode {device}",
  // "switch_mode {device} {key} ({mHz} mHz, #{tag})", "monitors_off_desktop",
  // "extend_desktop".
  const std::vector<std::string>& calls() const { return calls_; }
  // Calls whose text starts with `prefix`.
  std::size_t count(const std::string& prefix) const;

 private:
  bool fail(std::string call);  // records the call; true when it must fail
  FakeOutput* output(const std::string& device);

  FakeFixture fixture_;
  std::vector<std::string> calls_;
  int change_pipe_[2] = {-1, -1};
};

}  // namespace display
