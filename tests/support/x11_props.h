// A window property read straight from the X server, for checks of what the
// window manager is told (the icon a window carries).
#pragma once

#include <string>
#include <vector>

namespace test_support {

// The CARDINAL items of `property` on the top-level X window that holds the
// window `id` (Tk keeps its window manager hints on a wrapper around the
// window it names) on the X display `display` (":N"); empty when not set.
std::vector<unsigned long> x11_cardinals(const std::string& display, unsigned long id,
                                         const std::string& property);

}  // namespace test_support
