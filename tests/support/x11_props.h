// Window properties and screen pixels read straight from the X server, for
// checks of what the window manager is told (the icon a window carries) and
// of what is on the screen.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace test_support {

// The CARDINAL items of `property` on the top-level X window that holds the
// window `id` (Tk keeps its window manager hints on a wrapper around the
// window it names) on the X display `display` (":N"); empty when not set.
std::vector<unsigned long> x11_cardinals(const std::string& display, unsigned long id,
                                         const std::string& property);

// The colour at (x, y) of the screen of `display` (":N") as 0xRRGGBB, read
// on a connection of its own; nothing when it cannot be read.
std::optional<unsigned long> screen_pixel(const std::string& display, int x, int y);

// The w x h block of the screen at (x, y), row by row, each pixel as
// 0xRRGGBB; empty when it cannot be read.
std::vector<unsigned long> screen_block(const std::string& display, int x, int y, int w, int h);

// Paints all of the window `id` with 0xRRGGBB `rgb` from a connection of
// its own, then has the X server clear the window without telling anyone
// (no exposure): the window then shows the server's own fill, or still
// `rgb` where the server leaves the filling to the window's program. With
// `expose`, the server then reports the window exposed, as when a window
// that covered it goes, and the program redraws it. False when the window
// cannot be reached.
bool paint_then_clear(const std::string& display, unsigned long id, unsigned long rgb, bool expose);

}  // namespace test_support
