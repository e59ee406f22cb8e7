// Reading an EDID from a file: raw binary, or hex text as people paste it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace edid_inspect {

// The largest file read. An EDID holds at most 256 blocks of 128 bytes; as hex
// text with separators that is under 100 KiB, so 1 MiB leaves room while
// keeping a mistaken argument (a disk image, /dev/zero) from eating memory.
inline constexpr std::size_t kMaxFileBytes = 1024 * 1024;

// Hex text: nothing but pairs of hexadecimal digits and white space, with at
// least one pair ("00 FF FF ..." or "00FFFF..."). Any other content, such as a
// binary EDID (its first byte is 0x00), gives nothing.
std::optional<std::vector<std::uint8_t>> parse_hex_text(std::string_view text);

struct ReadError {
  std::string reason;
};

// The EDID bytes of the file at `path`: its hex text decoded when it is hex
// text, otherwise its raw bytes. An empty file gives no bytes.
std::variant<std::vector<std::uint8_t>, ReadError> read_edid_file(const std::string& path);

}  // namespace edid_inspect
