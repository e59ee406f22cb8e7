// The reply-frame parser over arbitrary bytes cut into arbitrary chunks: the
// first byte of the input seeds the chunk sizes. Checks that at most 31 bytes
// stay buffered after every call and that every frame returned is valid.
// Every frame then goes through what reads the board's replies: the payload
// decoders, and the pairing with the commands that may be waiting, which must
// never hand a reply to a command whose answer has another form.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "vextrel/dlpc/board_commands.h"
#include "vextrel/dlpc/board_replies.h"
#include "vextrel/dlpc/frame_protocol.h"
#include "vextrel/dlpc/reply_pairing.h"

namespace {

void read_reply(const dlpc::Frame& f, std::uint64_t& next_id, dlpc::ReplyPairing& pairing) {
  (void)dlpc::describe(f);
  if (const auto t = dlpc::temperature_of(f); t && t->find('.') == std::string::npos) std::abort();
  (void)dlpc::current_of(f);
  const bool ok = dlpc::is_ok_reply(f);
  (void)dlpc::fpdo_text(ok, ok ? dlpc::pd_payload(f) : std::string());
  // A command of each form waits; whatever the frame, the one it answers can
  // take it.
  const auto now = dlpc::ReplyPairing::Clock::now();
  for (const char* cmd : {"M201", "M732", "M999", "M730S1"})
    pairing.wrote({next_id++, cmd}, now);
  if (const auto answered = pairing.answer(f, now); answered && !dlpc::may_answer(answered->cmd, f))
    std::abort();
  pairing.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint32_t seed = data[0] * 2654435761U + 1;
  const std::span<const std::uint8_t> stream(data + 1, size - 1);
  dlpc::FrameParser parser;
  dlpc::ReplyPairing pairing({std::chrono::milliseconds(2000), std::chrono::milliseconds(1000)});
  std::uint64_t next_id = 1;
  std::size_t pos = 0;
  while (pos < stream.size()) {
    seed = seed * 1103515245U + 12345U;
    const std::size_t chunk = std::min<std::size_t>(1 + (seed >> 16) % 40, stream.size() - pos);
    for (const dlpc::Frame& f : parser.feed(stream.subspan(pos, chunk))) {
      const std::size_t len = f.raw.size() - 4;
      if (f.raw.size() < dlpc::FRAME_MIN || f.raw.size() > dlpc::FRAME_MAX) std::abort();
      if (f.raw[0] != dlpc::HEADER_RX || f.raw[2] != len) std::abort();
      if (f.raw.back() != dlpc::sum_crc(std::span(f.raw).subspan(1, len + 2))) std::abort();
      read_reply(f, next_id, pairing);
    }
    if (parser.buffered() > 31) std::abort();
    pos += chunk;
  }
  return 0;
}
