/*
 * Finds command frames in a byte stream that may arrive in pieces of any size, and builds the
 * frames that answer them. feed appends to a buffer kept between calls, reports each frame it can
 * complete, and leaves an unfinished tail for the next call.
 */
#include "tools/board_sim/sim_frames.h"

#include <algorithm>

#include "vextrel/dlpc/frame_protocol.h"

namespace board_sim {

std::vector<Incoming> CommandParser::feed(std::span<const std::uint8_t> data) {
  std::vector<Incoming> out;
  buf_.insert(buf_.end(), data.begin(), data.end());
  std::size_t pos = 0;
  for (;;) {
    const auto header =
        std::find(buf_.begin() + static_cast<std::ptrdiff_t>(pos), buf_.end(), dlpc::HEADER_TX);
    if (header == buf_.end()) {
      buf_.clear();
      return out;
    }
    pos = static_cast<std::size_t>(header - buf_.begin());
    const std::size_t have = buf_.size() - pos;
    if (have < 3) break;
    const std::size_t len = buf_[pos + 2];
    // No frame can have this length, so the header byte was a stray one; the search goes on one
    // byte later.
    if (len < 1 || len > dlpc::FRAME_MAX - 4) {
      ++pos;
      continue;
    }
    // A frame is LEN + 4 bytes: "M999" makes 8, with the text at offset 3 and the checksum over
    // the 6 bytes between header and CRC.
    if (have < len + 4) break;
    const std::span<const std::uint8_t> frame(buf_.data() + pos, len + 4);
    Incoming in;
    in.text.assign(frame.begin() + 3, frame.begin() + 3 + static_cast<std::ptrdiff_t>(len));
    if (frame.back() != dlpc::sum_crc(frame.subspan(1, len + 2))) {
      in.kind = Incoming::Kind::kBadChecksum;
      out.push_back(std::move(in));
      ++pos;  // the board answers 0xF1 and hunts for the next header
      continue;
    }
    // Checked after the checksum, so a frame for another board type is consumed whole.
    if (frame[1] != dlpc::BOARD_TYPE) in.kind = Incoming::Kind::kBadBoardType;
    out.push_back(std::move(in));
    pos += len + 4;
  }
  buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(pos));
  return out;
}

std::vector<std::uint8_t> reply_frame(std::uint8_t type, const std::string& payload) {
  std::string p = payload.substr(0, dlpc::FRAME_MAX - 4);
  while (p.size() < 2)
    p.push_back(' ');  // a reply carries at least two bytes
  std::vector<std::uint8_t> frame;
  frame.reserve(p.size() + 4);
  frame.push_back(dlpc::HEADER_RX);
  frame.push_back(type);
  frame.push_back(static_cast<std::uint8_t>(p.size()));
  for (const char c : p)
    frame.push_back(static_cast<std::uint8_t>(c));
  // The CRC is not in the frame yet, so this sums type, length and payload.
  frame.push_back(dlpc::sum_crc(std::span(frame).subspan(1)));
  return frame;
}

}  // namespace board_sim
