// EDID files: reading raw binary, or hex text as people paste it or xxd
// prints it; writing either form so that every reader here takes it back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace edid {

// The largest file read. An EDID holds at most 256 blocks of 128 bytes; as hex
// text with separators that is under 100 KiB (xxd output under 150 KiB), so
// 1 MiB leaves room while keeping a mistaken argument (a disk image,
// /dev/zero) from eating memory.
inline constexpr std::size_t kMaxFileBytes = 1024 * 1024;

// The most an EDID can hold: the extension count is one byte, so the base
// block and up to 255 extension blocks. Anything beyond is not decoded.
inline constexpr std::size_t kMaxEdidBlocks = 256;
inline constexpr std::size_t kMaxEdidBytes = kMaxEdidBlocks * 128;

// Whether file content is hex text rather than binary bytes. See edid_file.cpp
// for the rule.
bool is_text(std::string_view content);

struct HexTextError {
  std::string reason;  // "line 3: odd number of hex digits in 'ABC'"
  // Where, and what without quoting it: for a file that may not be hex text
  // at all (a mistaken argument), whose content is never repeated.
  int line = 0;
  int column = 0;    // in characters, from 1
  std::string what;  // "a word that is not hex"
};

// Hex text, line by line, after an optional UTF-8 byte-order mark:
// - pairs of hex digits in either case, alone or in runs, separated by any
//   white space: "00 FF FF ...", "00ffff...";
// - xxd lines: an offset ending with ':', then the hex groups, then after two
//   spaces the ASCII column, which is ignored:
//   "00000000: 00ff ffff ffff ff00 1e6d 0000 0000 0000  .........m......".
// A run with an odd number of digits, or a word that is not hex, is an error
// naming its line. Text with no hex digits at all gives no bytes.
std::variant<std::vector<std::uint8_t>, HexTextError> decode_hex_text(std::string_view text);

// decode_hex_text without the reason: nothing for text that is not hex or
// holds no bytes.
std::optional<std::vector<std::uint8_t>> parse_hex_text(std::string_view text);

struct ReadError {
  std::string reason;
};

// The EDID bytes of the file at `path`: its hex text decoded when it is text
// (is_text), otherwise its raw bytes. An empty file gives no bytes. A file
// that cannot be read, is not a plain file (a FIFO, a device), is too large,
// or is text but not hex text is an error; the error names where the text
// stops being hex, never the text itself.
std::variant<std::vector<std::uint8_t>, ReadError> read_edid_file(const std::string& path);

// What is wrong with `bytes` as an EDID, in one line for the user, or empty:
// they do not begin with the header 00 FF FF FF FF FF FF 00, or there are more
// than kMaxEdidBytes (the caller then decodes only that many). No bytes at all
// give no warning: that is how a connector without a display reads.
std::string edid_warning(std::span<const std::uint8_t> bytes);

// How an EDID is saved: its raw bytes, or hex text (16 bytes a line, "00 FF
// FF ...") that decode_hex_text reads back.
enum class EdidFileFormat { kBinary, kHexText };

// The form a file name asks for: hex text for ".txt" in any case, else the
// raw bytes.
EdidFileFormat format_for(const std::string& path);

// The bytes as hex text: 16 upper-case pairs a line, single spaces, each
// line ending in "\n"; empty for no bytes.
std::string hex_text(std::span<const std::uint8_t> bytes);

// Writes `bytes` to `path` in `format` (text with the platform's line ends);
// throws std::runtime_error naming the file and the reason when it cannot.
void write_edid_file(const std::string& path, std::span<const std::uint8_t> bytes,
                     EdidFileFormat format);

}  // namespace edid
