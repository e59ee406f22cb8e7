/*
 * Answers display calls from an in-memory fixture and keeps a text log of them. An operation on
 * outputs or modes first hands its description to fail(), which logs it and decides whether it
 * must fail; only then is the fixture read and its modes turned into Mode records. A successful
 * switch or extension is written back to the fixture, so later queries see it. Change notices run
 * apart from this, over a pipe that is neither logged nor subject to fail().
 */
#include "vextrel/display/platform_fake.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "vextrel/display/display_win.h"
#include "vextrel/display/switch_codes.h"

namespace display {

namespace {

constexpr std::size_t kTagBytes = 4;

// The tag of a mode this platform gave, read back from its identity.
std::optional<std::uint32_t> tag_of(const Mode& mode) {
  if (mode.native.size() != kTagBytes) return std::nullopt;
  std::uint32_t tag = 0;
  // Lowest byte first, the order in which mode_of() writes them: tag 258 is stored as 2, 1, 0, 0
  // and read back as 2 + 1 * 256.
  for (std::size_t i = 0; i < kTagBytes; ++i)
    tag |= std::uint32_t{mode.native[i]} << (8 * i);
  return tag;
}

}  // namespace

Mode FakePlatform::mode_of(const FakeMode& m) {
  Mode mode;
  mode.width = m.width;
  mode.height = m.height;
  // Whole hertz, rounded down: 59940 mHz gives 59 here, while refresh_mhz keeps the exact rate.
  mode.hz = static_cast<std::uint32_t>(m.refresh_mhz / 1000);
  mode.refresh_mhz = m.refresh_mhz;
  mode.bits_per_pixel = m.bits;
  mode.interlaced = m.interlaced;
  for (std::size_t i = 0; i < kTagBytes; ++i)
    mode.native.push_back(static_cast<std::uint8_t>(m.tag >> (8 * i)));
  return mode;
}

FakePlatform::~FakePlatform() {
#ifndef _WIN32
  for (const int fd : change_pipe_)
    if (fd >= 0) ::close(fd);
#endif
}

bool FakePlatform::fail(std::string call) {
  calls_.push_back(std::move(call));
  // The call is counted before the test: with fail_after 2, the first two calls pass, and the
  // third and later ones fail but are still logged.
  return fixture_.fail_after && calls_.size() > *fixture_.fail_after;
}

std::size_t FakePlatform::count(const std::string& prefix) const {
  // A plain prefix match: "modes HDMI-1" also counts the calls for HDMI-10.
  return static_cast<std::size_t>(std::count_if(
      calls_.begin(), calls_.end(), [&](const std::string& c) { return c.starts_with(prefix); }));
}

// The pointer leads into the fixture's own vector, so switch_mode() can change the output through
// it; it holds only until that vector is resized or replaced.
FakeOutput* FakePlatform::output(const std::string& device) {
  for (FakeOutput& o : fixture_.outputs) {
    if (o.device == device) return &o;
  }
  return nullptr;
}

std::vector<Output> FakePlatform::outputs() {
  std::vector<Output> outputs;
  if (fail("outputs")) return outputs;
  for (const FakeOutput& f : fixture_.outputs) {
    if (!f.on_desktop) continue;
    Output o;
    o.device = f.device;
    o.adapter = f.adapter;
    o.monitor = f.monitor;
    // As Windows' registry and the kernel's sysfs files are read: a value of
    // no bytes is no EDID.
    if (f.edid && !f.edid->empty()) o.edid = f.edid;
    if (f.current) {
      o.current = mode_of(*f.current);
      o.desktop = Rect{f.x, f.y, static_cast<std::int32_t>(f.current->width),
                       static_cast<std::int32_t>(f.current->height)};
    }
    outputs.push_back(std::move(o));
  }
  return outputs;
}

std::vector<Mode> FakePlatform::modes(const std::string& device) {
  std::vector<Mode> modes;
  if (fail("modes " + device)) return modes;
  if (const FakeOutput* o = output(device)) {
    for (const FakeMode& m : o->modes)
      modes.push_back(mode_of(m));
  }
  return modes;
}

std::optional<Mode> FakePlatform::current_mode(const std::string& device) {
  if (fail("current_mode " + device)) return std::nullopt;
  const FakeOutput* o = output(device);
  if (o == nullptr || !o->on_desktop || !o->current) return std::nullopt;
  return mode_of(*o->current);
}

std::int32_t FakePlatform::switch_mode(const std::string& device, const Mode& mode) {
  const std::optional<std::uint32_t> tag = tag_of(mode);
  if (fail(fmt::format("switch_mode {} {} ({} mHz, #{})", device, mode_key(mode), mode.refresh_mhz,
                       tag ? fmt::to_string(*tag) : "?"))) {
    return switch_code::kFailed;
  }
  // As XWayland's platform does: it knows it cannot switch, and says so.
  if (fixture_.switch_blocker) return switch_code::kFailed;
  FakeOutput* o = output(device);
  if (o == nullptr) return switch_code::kNoSuchOutput;
  if (!o->on_desktop) return switch_code::kFailed;
  // Exactly a mode this platform gave, compared whole (its tag included):
  // never one that only shares its key.
  std::optional<FakeMode> target;
  // The current mode is tried first because a fixture need not list it among its modes.
  if (o->current && mode_of(*o->current) == mode) target = o->current;
  for (const FakeMode& m : o->modes) {
    if (!target && mode_of(m) == mode) target = m;
  }
  if (!target) return switch_code::kNoSuchMode;
  // Tested after the lookup, so an unknown mode gives kNoSuchMode even on an output set to refuse
  // every switch.
  if (o->switch_result != switch_code::kDone) return o->switch_result;
  // Like a real display: the new mode is the current one from now on.
  o->current = target;
  return switch_code::kDone;
}

std::vector<OffDesktopMonitor> FakePlatform::monitors_off_desktop() {
  std::vector<OffDesktopMonitor> off;
  if (fail("monitors_off_desktop")) return off;
  for (const FakeOutput& f : fixture_.outputs) {
    if (f.on_desktop) continue;
    OffDesktopMonitor m{f.device, std::nullopt};
    if (f.edid && !f.edid->empty()) m.edid = f.edid;
    off.push_back(std::move(m));
  }
  return off;
}

std::int32_t FakePlatform::extend_desktop() {
  if (fail("extend_desktop")) return switch_code::kExtendFailed;
  if (fixture_.extend_result != 0) return fixture_.extend_result;
  for (FakeOutput& f : fixture_.outputs)
    f.on_desktop = true;
  return 0;
}

int FakePlatform::change_fd() {
#ifndef _WIN32
  // Made on first use. Only the read end is non-blocking, so that the loop in take_changes() ends
  // on an empty pipe instead of waiting.
  if (change_pipe_[0] < 0 && ::pipe(change_pipe_) == 0) {
    ::fcntl(change_pipe_[0], F_SETFL, O_NONBLOCK);
  }
  return change_pipe_[0];
#else
  return -1;
#endif
}

bool FakePlatform::take_changes() {
#ifndef _WIN32
  if (change_pipe_[0] < 0) return false;
  char buffer[64];
  bool any = false;
  // Drains the pipe, so notices merge: three announcements give one true, and the next call gives
  // false.
  while (::read(change_pipe_[0], buffer, sizeof buffer) > 0)
    any = true;
  return any;
#else
  return false;
#endif
}

void FakePlatform::announce_change() {
#ifndef _WIN32
  // change_fd() makes the pipe if need be, so a notice sent before the watcher asks for the
  // descriptor still reaches it.
  if (change_fd() >= 0) (void)!::write(change_pipe_[1], "c", 1);
#endif
}

}  // namespace display
