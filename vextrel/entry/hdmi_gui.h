// The main program's entry: command line, the start-up topology guard, and
// exactly one mode (the console EDID dump, the light-engine batch, the
// test-pattern mode or the dashboard).
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/serial/serial_port.h"
#include "vextrel/config/config.h"
#include "vextrel/display/display_platform.h"
#include "vextrel/entry/dashboard_mode.h"
#include "vextrel/entry/pattern_mode.h"

namespace entry {

// Where a run reads displays and writes its text. The program passes the
// platform of its build and the standard streams; tests pass fakes.
struct Environment {
  display::DisplayPlatform& platform;
  std::ostream& out;
  std::ostream& err;
  std::string prog = "vextrel";
  serial::PortOpener port_opener = serial::open_port;
  bool has_serial = serial::HAS_SERIAL;
  // Where pattern_slots.json and slot images live.
  std::filesystem::path run_dir = config::base_dir();
  // The test-pattern mode opens a window and waits for Escape; tests of the
  // start-up order put a stand-in here.
  std::function<int(const PatternRequest&, display::DisplayPlatform&, const std::filesystem::path&,
                    std::ostream&)>
      pattern_mode = run_pattern_mode;
  // The dashboard, the mode without console options; tests put a stand-in.
  std::function<int(const DashboardRequest&)> dashboard = run_dashboard;
  // Set in the windowed Windows program, which has no console: --dump and
  // --edid-fields run this instead (it tells the user and returns the exit
  // code).
  std::function<int()> console_refusal = {};
};

// Runs the program with its arguments (without the program name) and returns
// the process exit code.
int vextrel_main(const std::vector<std::string>& args, const Environment& env);

// Console EDID mode: every active display's decoded EDID, or with
// `edid_fields` its field table. 1 when there is no display (with the
// reason when the display server could not be reached), else 0.
int run_dump(display::DisplayPlatform& platform, bool edid_fields, std::ostream& out);

}  // namespace entry
