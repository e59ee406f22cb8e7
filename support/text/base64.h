// Base64 (RFC 4648, the standard alphabet) as compositors send binary data
// in protocol strings: KDE's output devices send their EDID that way.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace support {

// The bytes `text` encodes; absent when it is not base64: a character
// outside the alphabet, padding anywhere but at the end, or a length that
// leaves a partial byte. Whitespace (a wrapped encoding) is skipped.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace support
