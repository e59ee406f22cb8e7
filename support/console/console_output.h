// Console output set up for UTF-8 text on every platform. On Windows the
// console's code page is switched to UTF-8 so Chinese text shows as such;
// elsewhere terminals already take UTF-8 and nothing changes.
#pragma once

namespace support {

enum class Newlines {
  kPlatform,  // "\n" becomes CR LF on Windows, as console programs there write
  kLineFeed,  // "\n" stays one line feed everywhere
};

// Call once at the start of main, before anything is printed.
void prepare_console_output(Newlines newlines);

}  // namespace support
