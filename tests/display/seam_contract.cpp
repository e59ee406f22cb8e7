/*
 * Runs a fixed table of clauses against one display platform and prints a verdict for each.
 * run_contract walks the table in order, hands every clause a fresh Run, and learns of a failure
 * by comparing the count of GoogleTest's failed parts before and after the check, so it has to be
 * called from within a running test. The clauses work on the live desktop, one after another, so
 * what one leaves behind is what the next one finds. Those that must change nothing compare a
 * snapshot from layout() with a later one. Those that switch to other modes hold a KeepsMode,
 * which puts the earlier mode back when the clause returns.
 */
#include "tests/display/seam_contract.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "tests/support/wait_for.h"
#include "vextrel/display/display_win.h"
#include "vextrel/display/switch_codes.h"

#ifndef _WIN32
#include <poll.h>
#endif

namespace seam_contract {

namespace {

using display::DisplayPlatform;
using display::Mode;
using display::Output;
using display::Rect;

// The same timing: what tells two modes apart on a screen, whatever record
// the platform keeps beside it.
bool same_timing(const Mode& a, const Mode& b) {
  // hz, preferred and native take no part, so a mode built by hand with an empty or foreign record
  // still equals a listed one of the same timing.
  return a.width == b.width && a.height == b.height && a.refresh_mhz == b.refresh_mhz &&
         a.interlaced == b.interlaced && a.bits_per_pixel == b.bits_per_pixel;
}

bool same_timing(const std::optional<Mode>& a, const std::optional<Mode>& b) {
  // Two absent modes are equal, an absent and a present one are not. Once both sides agree on
  // has_value(), testing a alone is enough before both are dereferenced. Callers may pass a plain
  // Mode for either side, which converts to an optional.
  return a.has_value() == b.has_value() && (!a || same_timing(*a, *b));
}

// What the desktop shows: compared before and after a call that must change
// nothing. Modes compare by their timing: Windows fills fields of the
// current-settings record that no mode is told apart by (a printer's form
// name among them) anew after each switch.
struct Shown {
  std::string device;
  std::optional<Mode> current;
  std::optional<Rect> desktop;
  bool operator==(const Shown& o) const {
    return device == o.device && same_timing(current, o.current) && desktop == o.desktop;
  }
};

std::string describe(const Mode& m) {
  // The platform's record: its bytes when short (an X mode ID), else its
  // length and a digest (Windows' display-mode record is 220 bytes long).
  std::string native;
  // Up to 16 bytes are printed in full, two hex digits a byte: {0x5A, 0x5A, 0x5A} gives "5a5a5a",
  // and an empty record gives "native []".
  if (m.native.size() <= 16) {
    for (const std::uint8_t b : m.native)
      native += fmt::format("{:02x}", b);
  } else {
    // This is 32-bit FNV-1a: xor in a byte, then multiply, wrapping modulo 2^32. It serves the
    // failure text alone, to show that two long records differ; no check compares digests.
    std::uint32_t digest = 2166136261U;
    for (const std::uint8_t b : m.native)
      digest = (digest ^ b) * 16777619U;
    native = fmt::format("{} bytes, digest {:08x}", m.native.size(), digest);
  }
  return fmt::format("{}x{} {} mHz ({} Hz) {} bpp{}{} native [{}]", m.width, m.height,
                     m.refresh_mhz, m.hz, m.bits_per_pixel, m.interlaced ? " interlaced" : "",
                     m.preferred ? " preferred" : "", native);
}

std::string describe(const std::optional<Mode>& m) {
  // Dereferencing picks the overload for a plain Mode, so this does not call itself.
  return m ? describe(*m) : "no mode";
}

std::string describe(const std::vector<Shown>& layout) {
  std::string text;
  for (const Shown& s : layout) {
    text += fmt::format("\n  {}: {}", s.device, describe(s.current));
    if (s.desktop)
      text += fmt::format(" at {},{} {}x{}", s.desktop->x, s.desktop->y, s.desktop->width,
                          s.desktop->height);
  }
  return text.empty() ? "\n  no output" : text;
}

std::vector<Shown> layout(DisplayPlatform& p) {
  std::vector<Shown> shown;
  // Device and mode are moved out of the listing, so outputs() has to hand over a list of its own
  // rather than a view of what the platform keeps.
  for (Output& o : p.outputs())
    shown.push_back({std::move(o.device), std::move(o.current), o.desktop});
  return shown;
}

void expect_unchanged(DisplayPlatform& p, const std::vector<Shown>& before) {
  const std::vector<Shown> after = layout(p);
  // The vectors compare element by element, so outputs listed in another order count as a change,
  // as does one that appears or goes away.
  EXPECT_TRUE(after == before) << "was:" << describe(before) << "\nnow:" << describe(after);
}

bool is_board(const std::optional<std::vector<std::uint8_t>>& edid) {
  // Bytes 8 and 9 of an EDID hold the manufacturer ID. The size test comes first because a block
  // of fewer than 10 bytes has no byte 9 to read; such a block, like a missing one, is not the
  // board's.
  return edid && edid->size() >= 10 && (*edid)[8] == display::BOARD_MANUFACTURER_ID[0] &&
         (*edid)[9] == display::BOARD_MANUFACTURER_ID[1];
}

bool readable(int fd) {
#ifdef _WIN32
  (void)fd;
  return false;
#else
  pollfd p{fd, POLLIN, 0};
  // A timeout of 0 asks without waiting; outside_change does the waiting by asking again through
  // wait_for.
  return ::poll(&p, 1, 0) > 0;
#endif
}

// The first output that shows a mode: where the switching clauses switch.
std::optional<Output> first_shown(DisplayPlatform& p) {
  for (Output& o : p.outputs())
    if (o.current) return std::move(o);
  return std::nullopt;
}

// Checks that `device` shows exactly `mode`, that the listing reads it under
// its key, and that another program sees it where the target has one.
void expect_shown(const ContractTarget& t, const std::string& device, const Mode& mode) {
  DisplayPlatform& p = t.platform;
  if (t.seen_by_others) {
    const std::optional<SeenMode> seen = t.seen_by_others(device);
    // The larger rate is the one subtracted from, because the rates are unsigned and a negative
    // difference would wrap to a huge one. With the 5 mHz that the Xvfb test allows, 60040 seen
    // for 60036 passes, while the twin at 60000 is 40 away from 60040 and fails.
    EXPECT_TRUE(seen && seen->width == mode.width && seen->height == mode.height &&
                (seen->refresh_mhz > mode.refresh_mhz
                     ? seen->refresh_mhz - mode.refresh_mhz
                     : mode.refresh_mhz - seen->refresh_mhz) <= t.seen_within_mhz)
        << "others see "
        << (seen ? fmt::format("{}x{} {} mHz", seen->width, seen->height, seen->refresh_mhz)
                 : "nothing")
        << "\n instead of " << describe(mode);
  }
  const std::optional<Mode> now = p.current_mode(device);
  // This is the check that tells twins apart: the key compared below drops the fraction of a
  // hertz, so both modes of a pair would pass there.
  EXPECT_TRUE(same_timing(now, mode))
      << "shows " << describe(now) << "\n instead of " << describe(mode);
  for (const display::DisplayRecord& d : display::get_displays(p)) {
    if (d.device != device) continue;
    EXPECT_EQ(d.cur_mode, display::mode_key(mode));
  }
}

// Switches the output back to the mode it showed when the clause began,
// should the clause end early.
class KeepsMode {
 public:
  KeepsMode(DisplayPlatform& p, std::string device, Mode saved)
      : p_(p), device_(std::move(device)), saved_(std::move(saved)) {}
  ~KeepsMode() {
    // Runs on every way out of the clause, a failed ASSERT included. The switch is left out when
    // the saved timing is already shown. After twins() it has real work even on success: in the
    // Xvfb test that clause ends on the 60.04 Hz mode, and this brings back the 60.00 Hz one that
    // was shown before.
    if (!same_timing(p_.current_mode(device_), saved_)) p_.switch_mode(device_, saved_);
  }
  // A copy would switch the output back a second time, at the end of its own scope.
  KeepsMode(const KeepsMode&) = delete;
  KeepsMode& operator=(const KeepsMode&) = delete;

 private:
  // Held by reference, so the platform must outlive the guard.
  DisplayPlatform& p_;
  std::string device_;
  Mode saved_;
};

// One clause being checked on a target.
struct Run {
  ContractTarget& target;
  std::optional<std::string> lacks;  // set: not applicable, and why

  DisplayPlatform& p() { return target.platform; }
  // Returns void so that a clause can record the reason and leave in one statement, "return
  // r.not_applicable(...)". It does not end the clause by itself.
  void not_applicable(std::string why) { lacks = std::move(why); }
};

void current_and_desktop(Run& r) {
  const std::vector<Output> outputs = r.p().outputs();
  if (outputs.empty()) return r.not_applicable("no output on the desktop");
  const std::vector<display::DisplayRecord> displays = display::get_displays(r.p());
  // Fatal, because the loop below indexes displays by the position in outputs. The two lists must
  // also agree in order, which the device comparison in the loop checks.
  ASSERT_EQ(displays.size(), outputs.size());
  std::set<std::string> devices;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const Output& o = outputs[i];
    SCOPED_TRACE(o.device);
    EXPECT_FALSE(o.device.empty());
    // insert() answers false in second when the name is already in the set, which is how a
    // repeated name is caught.
    EXPECT_TRUE(devices.insert(o.device).second) << "two outputs of one name";
    EXPECT_EQ(o.current.has_value(), o.desktop.has_value());
    EXPECT_EQ(displays[i].device, o.device);
    // An output without a mode must carry an empty key, not a key made from a default mode.
    EXPECT_EQ(displays[i].cur_mode, o.current ? display::mode_key(*o.current) : "");
    EXPECT_EQ(displays[i].rect, o.desktop);
  }
}

void current_mode_listed(Run& r) {
  bool any = false;
  for (const Output& o : r.p().outputs()) {
    // Outputs at another colour depth are passed over, and if that leaves none to check the clause
    // reports itself as not applicable.
    if (!o.current || o.current->bits_per_pixel != 32) continue;
    any = true;
    SCOPED_TRACE(o.device);
    // Read alone, as a restore reads it, the mode is the one the desktop
    // lists.
    const std::optional<Mode> alone = r.p().current_mode(o.device);
    // Compares with Mode's own ==, not with same_timing as most checks here do.
    EXPECT_TRUE(alone == o.current) << describe(alone) << "\n beside " << describe(o.current);
    const display::ModeList list = display::enum_modes(r.p(), o.device);
    const std::string key = display::mode_key(*o.current);
    EXPECT_NE(std::find(list.keys.begin(), list.keys.end(), key), list.keys.end())
        << key << " is not among the " << list.keys.size() << " keys listed";
  }
  if (!any) r.not_applicable("no output shows a 32-bit mode");
}

void unknown_device(Run& r) {
  const std::vector<Shown> before = layout(r.p());
  const std::optional<Output> shown = first_shown(r.p());
  Mode some;
  // A mode that is really shown is offered where there is one, so that the unknown name is what
  // has to cause the refusal. With no output showing a mode, the default Mode is used.
  if (shown) some = *shown->current;
  for (const char* name : {"\\\\.\\DISPLAY99", "NO-SUCH-OUTPUT"}) {
    SCOPED_TRACE(name);
    // Confirms that the invented name belongs to no output here before anything is switched under
    // it.
    ASSERT_TRUE(std::none_of(before.begin(), before.end(),
                             [&](const Shown& s) { return s.device == name; }));
    EXPECT_TRUE(r.p().modes(name).empty());
    EXPECT_NE(r.p().switch_mode(name, some), 0);
  }
  expect_unchanged(r.p(), before);
}

void switch_and_restore(Run& r) {
  if (!r.target.can_switch) return r.not_applicable("the session cannot switch modes");
  const std::optional<Output> shown = first_shown(r.p());
  if (!shown) return r.not_applicable("no output shows a mode");
  const std::string& device = shown->device;
  // Read through current_mode() rather than taken from the listing, since this is the value that
  // both the loop and KeepsMode switch back to.
  const std::optional<Mode> saved = r.p().current_mode(device);
  ASSERT_TRUE(saved);
  // Every other 32-bit timing is tried. On the fake's first output, which shows 1920x1080 at 59950
  // mHz, that means its twin at 59940 and the 32-bit 1280x720 mode; the 16-bit 1280x720 mode is
  // left out.
  std::vector<Mode> others;
  for (const Mode& m : r.p().modes(device))
    if (m.bits_per_pixel == 32 && !same_timing(m, *saved)) others.push_back(m);
  if (others.empty()) return r.not_applicable(device + " lists no other mode");
  const KeepsMode keep(r.p(), device, *saved);
  for (const Mode& m : others) {
    SCOPED_TRACE("to " + describe(m));
    // Not fatal, so one mode that fails does not keep the rest from being tried. Each pass ends by
    // asking for the saved mode again, which makes it the starting point of the next.
    EXPECT_EQ(r.p().switch_mode(device, m), 0);
    expect_shown(r.target, device, m);
    // What 恢复 does: back to what current_mode() read before, exactly.
    EXPECT_EQ(r.p().switch_mode(device, *saved), 0);
    expect_shown(r.target, device, *saved);
  }
}

void switch_to_shown(Run& r) {
  if (!r.target.can_switch) return r.not_applicable("the session cannot switch modes");
  bool any = false;
  for (const Output& o : r.p().outputs()) {
    if (!o.current) continue;
    any = true;
    SCOPED_TRACE(o.device);
    const std::optional<Mode> now = r.p().current_mode(o.device);
    ASSERT_TRUE(now);
    // Taken anew for each output, so a change caused by one switch is not blamed on the next
    // output as well.
    const std::vector<Shown> before = layout(r.p());
    // Asking for what is already shown must count as success, with code 0, and not as a refusal.
    EXPECT_EQ(r.p().switch_mode(o.device, *now), 0);
    expect_unchanged(r.p(), before);
  }
  if (!any) r.not_applicable("no output shows a mode");
}

void unlisted_mode(Run& r) {
  const std::optional<Output> shown = first_shown(r.p());
  if (!shown) return r.not_applicable("no output shows a mode");
  const std::string& device = shown->device;
  const std::vector<Mode> listed = r.p().modes(device);
  // Starts from the width shown in case the mode list does not hold that mode; 8 more than the
  // widest is then a width that no listed mode has. With 1920 as the widest, the made-up mode is
  // 1928 wide.
  std::uint32_t widest = shown->current->width;
  for (const Mode& m : listed)
    widest = std::max(widest, m.width);
  // A record that no platform keeps: three bytes are neither a mode ID nor
  // Windows' display-mode record.
  const std::vector<std::uint8_t> foreign = {0x5A, 0x5A, 0x5A};
  Mode wider = *shown->current;
  wider.width = widest + 8;
  wider.preferred = false;
  wider.native = foreign;
  // Copied after wider has its new width, so the two cases differ in the record alone: one
  // foreign, one empty.
  Mode timing_only = wider;
  timing_only.native.clear();
  // Based on a mode with a rate: Wine's driver takes a rate of 0 (Xvfb's
  // own mode) to match any rate asked for.
  Mode other_rate = *shown->current;
  if (other_rate.refresh_mhz == 0) {
    // If no listed mode has a rate either, the shown mode stays the base.
    const auto rated = std::find_if(listed.begin(), listed.end(),
                                    [](const Mode& m) { return m.refresh_mhz != 0; });
    if (rated != listed.end()) other_rate = *rated;
  }
  // Both rate fields move together, so the mode does not contradict itself: 59950 mHz becomes
  // 66950 while hz grows by 7.
  other_rate.hz += 7;
  other_rate.refresh_mhz += 7000;
  other_rate.preferred = false;
  other_rate.native = foreign;
  const std::pair<const char*, Mode> cases[] = {
      {"a size no mode has, with a foreign record", wider},
      {"a size no mode has, made from its timing alone", timing_only},
      {"the size shown at a rate no mode has, with a foreign record", other_rate},
  };
  const std::vector<Shown> before = layout(r.p());
  for (const auto& [what, mode] : cases) {
    SCOPED_TRACE(std::string(what) + ": " + describe(mode));
    // The width is new by construction, but a rate 7 Hz higher might happen to be listed. The
    // clause then stops here instead of expecting a refusal of a real mode.
    ASSERT_TRUE(std::none_of(listed.begin(), listed.end(),
                             [&](const Mode& m) { return same_timing(m, mode); }));
    EXPECT_NE(r.p().switch_mode(device, mode), 0);
    // A refusal code is not enough: a platform could answer non-zero and still have disturbed the
    // desktop.
    expect_unchanged(r.p(), before);
  }
}

// The first listed 32-bit mode from `from` on at the twin's size and rate,
// to the millihertz whichever way the platform rounds its last digit.
std::optional<std::size_t> twin_at(const std::vector<Mode>& listed, const TwinPair& t,
                                   std::uint64_t mhz, std::size_t from) {
  for (std::size_t i = from; i < listed.size(); ++i) {
    const Mode& m = listed[i];
    // Distance between unsigned rates, taken from the larger one. With the limit of 1 below, a
    // request for 59940 accepts 59939 to 59941, and the twin at 59950 stays out.
    const std::uint64_t off = m.refresh_mhz > mhz ? m.refresh_mhz - mhz : mhz - m.refresh_mhz;
    if (m.width == t.width && m.height == t.height && m.bits_per_pixel == 32 && off <= 1) return i;
  }
  return std::nullopt;
}

void twins(Run& r) {
  if (!r.target.twins) return r.not_applicable("no output offers two modes of one key");
  if (!r.target.can_switch) return r.not_applicable("the session cannot switch modes");
  const TwinPair& t = *r.target.twins;
  const std::vector<Mode> listed = r.p().modes(t.device);
  const std::optional<std::size_t> first = twin_at(listed, t, t.first_mhz, 0);
  // The search goes on behind the first hit. Where both rates are given as equal, this keeps the
  // same entry from being found twice, and it also enforces the order in which the pair is listed.
  const std::optional<std::size_t> second =
      first ? twin_at(listed, t, t.second_mhz, *first + 1) : std::nullopt;
  ASSERT_TRUE(first && second) << "the modes of " << t.device << " at " << t.first_mhz << " and "
                               << t.second_mhz << " mHz are not both listed, in that order, at "
                               << "their rates";
  // Both references point into listed, which must stay alive and unchanged until the clause ends.
  const Mode& kept_first = listed[*first];
  const Mode& other = listed[*second];
  const std::string key = display::mode_key(kept_first);
  ASSERT_EQ(display::mode_key(other), key) << "the pair does not share a key";

  // The list keeps the first of the key.
  const display::ModeList list = display::enum_modes(r.p(), t.device);
  // Fatal, because at(key) below would throw if the key were missing.
  ASSERT_EQ(list.modes.count(key), 1U);
  // The full comparison, not the timing alone, tells which entry was kept even where both twins
  // have the same rate.
  EXPECT_TRUE(list.modes.at(key) == kept_first)
      << "kept " << describe(list.modes.at(key)) << "\n instead of " << describe(kept_first);

  const std::optional<Mode> saved = r.p().current_mode(t.device);
  ASSERT_TRUE(saved);
  const KeepsMode keep(r.p(), t.device, *saved);
  // The other one shown first: a platform that keeps the mode shown when
  // asked for one of the same key would stay on it.
  EXPECT_EQ(r.p().switch_mode(t.device, other), 0);
  expect_shown(r.target, t.device, other);
  // 应用 on the key.
  EXPECT_EQ(display::apply_mode(r.p(), t.device, list.modes.at(key)), std::make_pair(true, 0));
  expect_shown(r.target, t.device, kept_first);
  // Where the platform tells the two apart at all (Windows lists both at
  // the same whole hertz, in like records).
  if (kept_first.refresh_mhz != other.refresh_mhz) {
    const std::optional<Mode> now = r.p().current_mode(t.device);
    // Meaningful only when the rates differ; with equal ones the right mode would fail this check
    // too.
    EXPECT_FALSE(now && now->refresh_mhz == other.refresh_mhz) << "the other one is shown";
  }
}

void guard_nothing_off(Run& r) {
  // The guard is expected to act once it finds the board's monitor off the desktop, so a target
  // that starts out that way cannot show the idle answer.
  for (const display::OffDesktopMonitor& m : r.p().monitors_off_desktop())
    if (is_board(m.edid)) return r.not_applicable("the board's monitor is off the desktop");
  const std::vector<Shown> before = layout(r.p());
  EXPECT_EQ(display::ensure_display_extend(r.p()), -1);
  expect_unchanged(r.p(), before);
}

void guard_board_off(Run& r) {
  if (!r.target.put_board_off_desktop)
    return r.not_applicable("no monitor can be taken off the desktop here");
  const std::optional<std::string> device = r.target.put_board_off_desktop();
  ASSERT_TRUE(device) << "the board's monitor could not be taken off the desktop";
  // Reads the outputs afresh at each call, once before the guard runs and once after. A monitor
  // off the desktop may be listed without a mode and rectangle or not be listed at all; both give
  // false.
  const auto on_desktop = [&] {
    for (const Output& o : r.p().outputs())
      if (o.device == *device) return o.current.has_value() && o.desktop.has_value();
    return false;
  };
  // Without this, a monitor that never left the desktop would pass the check after the guard has
  // run.
  EXPECT_FALSE(on_desktop());
  const std::vector<display::OffDesktopMonitor> off = r.p().monitors_off_desktop();
  EXPECT_TRUE(std::any_of(off.begin(), off.end(), [](const display::OffDesktopMonitor& m) {
    return is_board(m.edid);
  })) << "the platform does not see the board's monitor off the desktop";
  EXPECT_EQ(display::ensure_display_extend(r.p()), 0);
  EXPECT_TRUE(on_desktop()) << *device << " is not on the desktop";
  if (r.target.restore_layout) r.target.restore_layout();
}

void outside_change(Run& r) {
  const int fd = r.p().change_fd();
  if (!r.target.change_from_outside) {
    // A descriptor exists but nothing here can make it fire, so the clause does not apply. With -1
    // the clause still counts as run, on the check that no change is pending.
    if (fd != -1) return r.not_applicable("no other program here can change the displays");
    // Windows tells a window of the program instead; nothing is pending here.
    EXPECT_FALSE(r.p().take_changes());
    return;
  }
  ASSERT_GE(fd, 0);
  // Asking again must give the same descriptor, since a caller may go on watching the one it got
  // first.
  EXPECT_EQ(r.p().change_fd(), fd);
  // Earlier clauses have switched modes, and what they left pending would pass for the outside
  // change. The limit of 100 keeps a platform that answers true without end from hanging the test.
  for (int i = 0; i < 100 && r.p().take_changes(); ++i) {
  }
  const std::optional<Output> shown = first_shown(r.p());
  ASSERT_TRUE(shown);
  ASSERT_TRUE(r.target.change_from_outside(shown->device));
  // The order matters: take_changes() consumes what is pending, so it is asked only once the
  // descriptor is readable. Both must hold in the same attempt.
  EXPECT_TRUE(test_support::wait_for([&] { return readable(fd) && r.p().take_changes(); }))
      << "the change was not told";
}

void blocked_session(Run& r) {
  if (!r.p().switch_blocker()) {
    // The platform's own finding and the target's can_switch must agree. A target that wrongly
    // claims it cannot switch fails here, where the other clauses would merely report not
    // applicable.
    EXPECT_TRUE(r.target.can_switch) << "the platform sees nothing that blocks switching";
    return r.not_applicable("the session switches modes");
  }
  EXPECT_FALSE(r.target.can_switch);
  const std::vector<Shown> before = layout(r.p());
  bool any = false;
  for (const Shown& s : before) {
    if (!s.current) continue;
    any = true;
    std::vector<Mode> modes = r.p().modes(s.device);
    // The shown mode is added in case the list lacks it: in a blocked session even a switch that
    // would change nothing has to be refused.
    modes.push_back(*s.current);
    for (const Mode& m : modes) {
      SCOPED_TRACE(s.device + " to " + describe(m));
      EXPECT_EQ(r.p().switch_mode(s.device, m), display::switch_code::kFailed);
    }
  }
  // Compared once, after all the attempts, so a failure here does not name the mode that caused
  // it.
  expect_unchanged(r.p(), before);
  if (!any) r.not_applicable("no output shows a mode");
}

struct Clause {
  // This is the string that run_contract returns and that the tests compare against their expected
  // sets, so renaming a clause means changing those sets too.
  const char* name;
  const char* what;
  void (*check)(Run&);
};

// Clauses run in this order. The guard is checked with nothing off the desktop before the clause
// that takes the board's monitor off, and outside-change follows the switching clauses, whose
// leftover notices it drains.
const Clause kClauses[] = {
    {"current-and-desktop",
     "every output has a current mode exactly when it has a desktop rectangle, and its listed "
     "mode is the key of that mode",
     current_and_desktop},
    {"current-mode-listed",
     "the current mode, read alone, is the one the desktop lists, and its key is among the keys "
     "of the mode list (32-bit modes)",
     current_mode_listed},
    {"unknown-device",
     "an unknown device has no modes and refuses a switch with a non-zero code, changing nothing",
     unknown_device},
    {"switch-and-restore",
     "a switch to another listed mode shows exactly that mode; switching back to the saved "
     "current mode shows exactly the saved mode",
     switch_and_restore},
    {"switch-to-shown", "a switch to the mode shown now is done and changes nothing",
     switch_to_shown},
    {"unlisted-mode",
     "a mode the platform never listed (made by hand, with a foreign record) is refused with a "
     "non-zero code, changing nothing",
     unlisted_mode},
    {"twins",
     "of two modes that share a key, the list keeps the first; applying the key shows the "
     "first, never the other",
     twins},
    {"guard-nothing-off",
     "with no board's monitor off the desktop the start-up guard answers -1 and extends nothing",
     guard_nothing_off},
    {"guard-board-off",
     "with the board's monitor off the desktop the start-up guard answers 0 and the monitor is "
     "on the desktop",
     guard_board_off},
    {"outside-change",
     "a change made by another program makes change_fd() readable and take_changes() true (or "
     "change_fd() is -1 where the platform tells its windows)",
     outside_change},
    {"blocked-session",
     "a session that cannot switch (XWayland) refuses every switch with -1, changing nothing",
     blocked_session},
};

int failures_so_far() {
  // current_test_info() is null when no test is running, so this may be called only from inside
  // one.
  const testing::TestResult* result =
      testing::UnitTest::GetInstance()->current_test_info()->result();
  int failed = 0;
  // Fatal and non-fatal failures both count; parts that record a success or a skip do not.
  for (int i = 0; i < result->total_part_count(); ++i)
    if (result->GetTestPartResult(i).failed()) ++failed;
  return failed;
}

}  // namespace

std::set<std::string> run_contract(ContractTarget& target) {
  std::set<std::string> not_applicable;
  for (const Clause& clause : kClauses) {
    Run run{target, std::nullopt};
    const int failed_before = failures_so_far();
    {
      // The trace lives in a block of its own, so it names this clause in each failure of the
      // check and is gone before the next clause starts.
      SCOPED_TRACE(fmt::format("{}: clause {}: {}", target.name, clause.name, clause.what));
      clause.check(run);
    }
    std::string verdict = "ran";
    // Failure outranks a recorded reason: a clause that failed a check and then called
    // not_applicable() is printed as FAILED and stays out of the returned set.
    if (failures_so_far() != failed_before) {
      verdict = "FAILED";
    } else if (run.lacks) {
      verdict = "not applicable: " + *run.lacks;
      not_applicable.insert(clause.name);
    }
    fmt::print("[ contract ] {}: {}: {}\n", target.name, clause.name, verdict);
  }
  // Pushes the verdict lines out of stdout's buffer now, so they are not lost if the process dies
  // later.
  std::fflush(stdout);
  return not_applicable;
}

}  // namespace seam_contract
