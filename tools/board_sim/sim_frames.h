// The board side of the frame protocol: command frames in, reply frames out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace board_sim {

// One command frame as the board sees it.
struct Incoming {
  enum class Kind { kCommand, kBadChecksum, kBadBoardType } kind = Kind::kCommand;
  std::string text;
};

// Cuts command frames (D5 01 LEN text CRC) out of the byte stream, one byte
// of resynchronisation at a time; keeps at most one frame's worth of bytes.
class CommandParser {
 public:
  std::vector<Incoming> feed(std::span<const std::uint8_t> data);

 private:
  std::vector<std::uint8_t> buf_;
};

// B5 TYPE LEN payload CRC.
std::vector<std::uint8_t> reply_frame(std::uint8_t type, const std::string& payload);

}  // namespace board_sim
