// A board at the far end of a fake port, for the link's tests: the reply
// frame of a payload, the command a written frame carries, and a board that
// answers each command from a table.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/dlpc/fake_port.h"
#include "vextrel/dlpc/frame_protocol.h"

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

inline Bytes reply_frame(std::uint8_t type, const std::string& payload) {
  // Byte by byte: GCC 12 at -O2 warns wrongly (-Warray-bounds) on an insert
  // after a three-byte initialiser.
  Bytes frame;
  frame.reserve(payload.size() + 4);
  frame.push_back(dlpc::HEADER_RX);
  frame.push_back(type);
  frame.push_back(static_cast<std::uint8_t>(payload.size()));
  for (const char c : payload)
    frame.push_back(static_cast<std::uint8_t>(c));
  frame.push_back(dlpc::sum_crc(std::span(frame).subspan(1)));
  return frame;
}

inline Bytes ok_frame(const std::string& payload = "ok") {
  return reply_frame(dlpc::TYPE_OK, payload);
}

// The command text of a written command frame.
inline std::string command_in(const Bytes& written) {
  if (written.size() < 4) return {};
  return std::string(written.begin() + 3, written.end() - 1);
}

// Answers each command found in `replies` with its frame; others go
// unanswered.
inline FakePortState::Answer answer_from(std::map<std::string, Bytes> replies) {
  return [replies = std::move(replies)](const Bytes& written) -> std::vector<Bytes> {
    const auto it = replies.find(command_in(written));
    if (it == replies.end()) return {};
    return {it->second};
  };
}

}  // namespace test_support
