// display-probe: prints what display access finds on this machine (the
// displays with their EDIDs, where each EDID was found, each display's mode
// list). Built for every platform; on Windows it shows the real Win32 calls
// at work.
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "support/console/console_output.h"
#include "vextrel/display/display_win.h"
#include "vextrel/edid/edid_parse.h"

namespace {

constexpr const char* kUsage =
    "usage: display-probe [-h]\n"
    "Prints where this machine's display access reads the displays from, then\n"
    "every display it finds: device, monitor, mode, desktop rectangle, EDID,\n"
    "where the monitor and its EDID were found, and mode list. Exits with 1\n"
    "when the display server cannot be reached.\n";

// Why the display server could not be reached, for standard error.
std::string unreachable_reason(const display::DisplayPlatform::Unreachable& unreachable) {
  using Why = display::DisplayPlatform::Unreachable::Why;
  switch (unreachable.why) {
    case Why::kNotNamed:
      return "cannot reach the display server: DISPLAY is not set";
    case Why::kNoAnswer:
      return fmt::format("cannot reach the display server: cannot open X display \"{}\"",
                         unreachable.name);
    case Why::kNoRandr:
      return fmt::format("X display \"{}\" has no RandR extension", unreachable.name);
  }
  return "cannot reach the display server";
}

}  // namespace

int main(int argc, char** argv) {
  support::prepare_console_output(support::Newlines::kLineFeed);
  // Arguments are looked at before any display is opened.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::fprintf(stderr, "display-probe: %s '%s'\n%s",
                 arg.starts_with("-") ? "unknown option" : "unexpected argument", argv[i], kUsage);
    return 2;
  }
  auto& platform = display::system_display_platform();
  fmt::print("display source: {}\n", display::source_text(platform.source()));
  const auto displays = display::get_displays(platform);
  fmt::print("displays: {}\n", displays.size());
  if (const auto unreachable = platform.unreachable()) {
    // "displays: 0" alone would read as a desktop without monitors.
    std::fflush(stdout);
    fmt::print(stderr, "display-probe: {}\n", unreachable_reason(*unreachable));
    return 1;
  }
  int i = 1;
  for (const auto& d : displays) {
    fmt::print("display {}: device [{}] adapter [{}] monitor [{}] mode [{}]", i++, d.device,
               d.adapter, d.mon_name, d.cur_mode);
    if (d.rect)
      fmt::print(" rect {},{} {}x{}", d.rect->x, d.rect->y, d.rect->width, d.rect->height);
    fmt::print("\n");
    if (d.edid) {
      const auto e = edid::parse_edid(*d.edid);
      fmt::print("  edid: {} bytes, manufacturer {}, name [{}]\n", d.edid->size(), e.manufacturer,
                 e.name);
      fmt::print("{}\n", edid::hex_dump(*d.edid));
    } else {
      fmt::print("  edid: none\n");
    }
    // Where the platform found the monitor and its EDID.
    for (const std::string& line : platform.identity_lines(d.device))
      fmt::print("  {}\n", line);
    const auto modes = display::enum_modes(platform, d.device);
    fmt::print("  modes ({}): {}\n", modes.keys.size(), fmt::join(modes.keys, " "));
  }
  std::fflush(stdout);
  return 0;
}
