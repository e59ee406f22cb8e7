// The window's hexadecimal entries: bank, register and value.
#pragma once

#include <string_view>

namespace wirenudge {

// Valid when the trimmed text reads as a hexadecimal number 0..255: digits in
// either case, optionally after 0x or 0X. Signs and separators are refused.
bool is_hex_byte(std::string_view text);

}  // namespace wirenudge
