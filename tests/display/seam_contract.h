// What every display platform answers the display logic, as one table of
// clauses run against each platform the tests can start: an X server,
// XWayland, the headless compositors, Windows under Wine. The display panel,
// the console modes and the start-up guard rely on these answers whichever
// desktop they run on.
//
// A clause that needs what a target cannot set up (a monitor to take off the
// desktop, two modes that share one key) is reported as not applicable in
// the test's output, never skipped; run_contract returns which, so that each
// test pins what its platform leaves out and a lost setup shows as a
// failure.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "vextrel/display/display_platform.h"

namespace seam_contract {

// Two modes of one output whose refresh rates differ by a fraction of a
// hertz, so that they share a mode key ("1280x720@60" for 60.04 and
// 60.00 Hz): the first as the platform lists them, then the other. Where
// the platform counts whole hertz only (Windows), both rates are the same.
struct TwinPair {
  std::string device;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t first_mhz = 0;
  std::uint64_t second_mhz = 0;
};

// A mode as another program prints what an output shows.
struct SeenMode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t refresh_mhz = 0;
};

struct ContractTarget {
  ContractTarget(std::string target_name, display::DisplayPlatform& target_platform)
      : name(std::move(target_name)), platform(target_platform) {}

  std::string name;  // in the output: "Xvfb", "KWin"
  display::DisplayPlatform& platform;
  // Whether modes can be switched in this session at all (not on XWayland).
  bool can_switch = true;
  // Changes the displays as another program would (xrandr, GNOME Settings,
  // kscreen-doctor), starting at `device`, and puts them back as they were;
  // false when it could not. Left empty where the platform tells of changes
  // otherwise than through a descriptor (Windows sends its windows a
  // message, and change_fd() is -1), or where no other program can change
  // them (a headless Weston's outputs under XWayland).
  std::function<bool(const std::string& device)> change_from_outside;
  // Takes a monitor that carries the adapter board's EDID (manufacturer
  // "QVK") off the desktop and names its device; nothing when it could not.
  // Left empty where the target has no second monitor to take off.
  std::function<std::optional<std::string>()> put_board_off_desktop;
  // Puts back what the start-up guard's extension leaves otherwise than the
  // target had it (a scale, a position); may be empty.
  std::function<void()> restore_layout;
  // What another program (xrandr) sees `device` show, so that a switch is
  // checked apart from what the platform itself reads back; nothing when it
  // cannot tell. Left empty where no such program is at hand.
  std::function<std::optional<SeenMode>(const std::string& device)> seen_by_others;
  // How far the rate that program prints may be from the platform's own: it
  // prints fewer digits.
  std::uint64_t seen_within_mhz = 0;
  // Two modes that share a key, where the target can offer them.
  std::optional<TwinPair> twins;
};

// Runs every clause on `target` in turn. A failed check is a GoogleTest
// failure that names the clause. Prints one line per clause: ran, failed,
// or not applicable and why. Returns the names of the clauses that were
// not applicable.
std::set<std::string> run_contract(ContractTarget& target);

}  // namespace seam_contract
