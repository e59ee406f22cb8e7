// Small text helpers shared by both programs: UTF-8 aware padding and the
// upper-case hex notation used in every log, dump and table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace support {

// Number of Unicode code points in UTF-8 text: every byte that is not a
// continuation byte (10xxxxxx) starts one. A Chinese character counts as one.
// Malformed sequences never fail; each stray byte that starts a sequence counts.
std::size_t code_points(std::string_view text);

// The first character (code point) of UTF-8 text, as its bytes: as many as
// its lead byte announces, fewer when the text ends first. Empty for empty
// text; a stray continuation byte is a character of its own.
std::string_view first_character(std::string_view text);

// The local time now through strftime's `format` ("%H:%M:%S"); at most 63
// bytes.
std::string local_time_text(const char* format);

// `text` followed by spaces up to `width` code points; longer text unchanged.
std::string pad_right(std::string_view text, std::size_t width);

// Bytes as upper-case two-digit hex separated by single spaces ("B5 F0 02").
// Empty input gives empty text.
std::string hex_bytes(std::span<const std::uint8_t> bytes);

// "#rrggbb" (hex digits of either case) as its red, green and blue; nothing
// for any other text. The palettes, the pattern colours and the command
// line's colours are all written this way; Tk reads the other forms.
std::optional<std::array<std::uint8_t, 3>> hex_colour(std::string_view text);

// `text` without the ASCII blanks (space, tab, CR, LF, VT, FF) around it:
// what people type around a value.
std::string_view trim_blanks(std::string_view text);

// Whether `c` is ASCII white space as the devices' line protocols count it:
// the blanks above and the separator controls 0x1C to 0x1F.
bool is_ascii_space(unsigned char c);
// `text` without that white space around it.
std::string_view trim_ascii_space(std::string_view text);
// `text` without any white space around it, ASCII (as above) or Unicode
// (U+0085, U+00A0, U+1680, U+2000-200A, U+2028, U+2029, U+202F, U+205F,
// U+3000): what a command typed or pasted may carry.
std::string_view trim_space(std::string_view text);

// `text` without the spaces (U+0020 only) at its end.
std::string_view trim_trailing_spaces(std::string_view text);

// A number in its shortest form: at most six significant digits and no
// trailing zeros (20.0 -> "20", 3.25 -> "3.25").
std::string shortest_number(double v);

// The nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4);
// saturated at the type's limits, 0 for a value that is not a number.
long long round_half_even(double v);

// A decimal integer with optional blanks (space, tab, CR, LF, VT, FF) around
// it and an optional sign, as people type numbers; nothing for anything else.
std::optional<long long> parse_decimal(std::string_view text);

// UTF-8 text with every invalid sequence (bad lead or continuation byte,
// overlong form, surrogate, beyond U+10FFFF, cut short) replaced by U+FFFD.
std::string sanitize_utf8(std::string_view bytes);

// Whether `bytes` is valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace support
