// Test helpers that change an X server's RandR setup the way a monitor's
// EDID would (kept apart so that test files need not include Xlib). Each
// works on the first output of the X display, on a connection of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// Creates a mode with the given timing (pixel clock in Hz, totals in pixels
// and lines) and adds it to the first output of the X display. It is named
// `name`, else "{W}x{H}_test"; an X server keeps one mode per name, so a
// second mode of the same size needs a name of its own. `mode_flags` are
// RandR's (RR_Interlace = 0x10, RR_DoubleScan = 0x20). False when the server
// refused.
bool add_output_mode(const std::string& display_name, unsigned width, unsigned height,
                     unsigned long dot_clock, unsigned htotal, unsigned vtotal,
                     const std::string& name = "", unsigned long mode_flags = 0);

// Takes the mode named `name` off the first output and destroys it, as when
// the monitor that offered it goes. False when there is no such mode or the
// server refused (the output shows it).
bool remove_output_mode(const std::string& display_name, const std::string& name);

// Sets the first output's "EDID" property, as a display driver sets it from
// the monitor it reads; remove_output_edid deletes it again.
bool set_output_edid(const std::string& display_name, const std::vector<std::uint8_t>& edid);
bool remove_output_edid(const std::string& display_name);

}  // namespace test_support
