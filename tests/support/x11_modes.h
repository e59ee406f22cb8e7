// Test helpers that change an X server's RandR setup the way a monitor's
// EDID would (kept apart so that test files need not include Xlib).
#pragma once

#include <string>

namespace test_support {

// Creates a mode with the given timing (pixel clock in Hz, totals in pixels
// and lines) and adds it to the first output of the X display. False when the
// server refused.
bool add_output_mode(const std::string& display_name, unsigned width, unsigned height,
                     unsigned long dot_clock, unsigned htotal, unsigned vtotal);

}  // namespace test_support
