// The window's hexadecimal entries: bank, register and value.
#pragma once

#include <optional>
#include <string_view>

namespace wirenudge {

// What is wrong with a typed field: nothing, nothing typed (blanks only),
// not a hexadecimal number, or one above FF.
enum class HexProblem { kNone, kEmpty, kNotHex, kTooLarge };

// The rule of is_hex_byte, with the reason a field breaks it.
HexProblem hex_problem(std::string_view text);

// The number a valid field holds (0..255); nothing for any other text.
std::optional<unsigned> hex_byte_value(std::string_view text);

// Valid when the trimmed text reads as a hexadecimal number 0..255: digits in
// either case, optionally after 0x or 0X. Signs and separators are refused.
bool is_hex_byte(std::string_view text);

}  // namespace wirenudge
