// Opaque RGB images for widgets: the widget kit's rounded shapes, which Tk
// draws thousands of times per screen (tiled button middles, card edges,
// scroll bar troughs).
//
// On an X11 true-colour display they are an image type of our own: the
// pixels go to the X server once, as a pixmap, when a widget first draws
// the image, and each draw is then one XCopyArea. A Tk photo does far more
// per draw (a clip region set and cleared around the copy, and an XFlush
// after every draw: a write to the server and a wake-up of it, thousands
// of times a screen), keeps its pixels twice in the program, and has Tk
// build a colour table of 256 colour allocations, each a round trip to the
// server, before the first photo shows. Elsewhere (Windows, a display that
// is not true colour) the images are photos.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "support/tk/tk.h"

namespace tk {

// Creates (or refills) the image `name` from 8-bit RGB rows. Throws TkError
// when the pixels do not match the size.
void rgb_image(Interp& interp, const std::string& name, int width, int height,
               std::span<const std::uint8_t> rgb);
// Whether the image `name` holds exactly these pixels.
bool rgb_image_holds(Interp& interp, const std::string& name, int width, int height,
                     std::span<const std::uint8_t> rgb);
// Whether rgb_image makes server pixmaps here rather than photos.
bool rgb_images_are_pixmaps(Interp& interp);

}  // namespace tk
