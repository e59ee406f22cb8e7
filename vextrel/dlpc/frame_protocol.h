// The light-engine board's RS485 frame protocol. The PC sends command frames
// (D5 01 LEN command... checksum); the board answers each with one reply frame
// (B5 TYPE LEN payload... checksum). Both carry ASCII text; the checksum is
// the low byte of the sum of everything between header and checksum.
//
// Pure computation: no port, no thread. A FrameParser keeps state between
// calls and belongs to one thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace dlpc {

inline constexpr std::uint8_t HEADER_TX = 0xD5;   // command frames, PC to board
inline constexpr std::uint8_t HEADER_RX = 0xB5;   // reply frames, board to PC
inline constexpr std::uint8_t BOARD_TYPE = 0x01;  // second byte of every command frame
inline constexpr std::size_t FRAME_MIN = 6;       // smallest reply frame (LEN 2)
inline constexpr std::size_t FRAME_MAX = 32;      // largest frame (LEN 28)
inline constexpr int DEFAULT_BAUD = 115200;       // 8 data bits, no parity, 1 stop bit

// The one reply type that means success.
inline constexpr std::uint8_t TYPE_OK = 0xF0;

// Reply type code -> name.
extern const std::array<std::pair<std::uint8_t, std::string_view>, 11> TYPE_NAMES;
// The number N of an "err:N" payload -> name of the DLPC error.
extern const std::array<std::string_view, 6> DLPC_ERR_NAMES;

// One received reply frame.
struct Frame {
  std::uint8_t type_code = 0;
  std::string payload;            // ASCII, bytes >= 0x80 as U+FFFD, white space trimmed
  std::vector<std::uint8_t> raw;  // header through checksum
  bool operator==(const Frame&) const = default;
};

// Low 8 bits of the sum of the bytes.
std::uint8_t sum_crc(std::span<const std::uint8_t> bytes);

// The command frame of `cmd` (white space around it removed), or the reason
// it cannot be framed: "空命令", "命令过长(>28 字节, 帧上限 32)", or a text
// naming the first character outside ASCII.
using FrameOrError = std::variant<std::vector<std::uint8_t>, std::string>;
FrameOrError build_frame(std::string_view cmd);

// Cuts reply frames out of the received byte stream. Bytes that belong to no
// valid frame are dropped; after a bad length or checksum the search goes on
// one byte after the rejected header, so a genuine frame that starts inside
// the rejected bytes is still found. Between calls at most 31 bytes are kept.
class FrameParser {
 public:
  // Appends `data` and returns the frames it completes, in stream order.
  std::vector<Frame> feed(std::span<const std::uint8_t> data);
  std::size_t buffered() const { return buf_.size(); }

 private:
  std::vector<std::uint8_t> buf_;
};

// The one-line reading of a reply frame, as every log line shows it.
std::string describe(const Frame& frame);

}  // namespace dlpc
