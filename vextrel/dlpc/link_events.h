// What the light-engine link reports, as values: a command written, a reply
// frame received with the command it answers, a change or refusal of the
// connection, a command left without a reply, commands left waiting by a lost
// port, light-on commands dropped so that the light stays off. The dashboard
// decides from these values (which reply fills which read-out, whether a
// self-test step passed, which colour a status takes); text is rendered from
// them once, for the log and the status label.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/serial/serial_settings.h"
#include "vextrel/dlpc/frame_protocol.h"
#include "vextrel/dlpc/reply_pairing.h"

namespace dlpc {

// A command frame written to the port; `id` is the number send() gave it.
struct Sent {
  std::string cmd;
  std::vector<std::uint8_t> frame;
  std::uint64_t id = 0;
};

// A reply frame read from the port, and the command it answers: none for a
// stray frame or one that came after its command was given up
// (reply_pairing.h).
struct Received {
  Frame frame;
  std::optional<CommandRef> answers{};
};

// The connection changed, or the link refused a request.
struct Status {
  enum class Kind {
    kConnected,     // `opened`: the settings the port was opened with
    kDisconnected,  // closed on request, or to reopen with other settings
    kOpenFailed,    // `reason`: the serial support's text
    kLost,          // a read or write failed on the open port
    kNotConnected,  // a command sent with no port open; dropped
    kInvalid,       // `reason`: why the command cannot be framed
    kQueueFull,     // kMaxQueued commands wait already; dropped
    kNoSerial,      // this build has no serial support
  };
  Kind kind;
  serial::Settings opened{};
  std::string reason{};
  // Whether this status means trouble (shown in the failure colour).
  bool is_trouble() const { return kind != Kind::kConnected && kind != Kind::kDisconnected; }
};

// A written command given up without a reply (after the link's reply wait).
struct NoReply {
  std::string cmd;
  std::uint64_t id = 0;
};

// Commands still queued when the port was lost; they go out after the user
// reconnects.
struct LeftQueued {
  std::size_t count = 0;
};

// Light-on commands taken out of the queue before they were written: behind a
// light-off (the light must not come back on behind the user's back), or when
// the port was lost (the port that comes back may lead to another board).
struct DroppedLightOn {
  enum class Why { kBehindLightOff, kPortLost };
  Why why;
  std::size_t count = 0;
};

// The port is about to be let go while the light may be on: the link writes
// the light-off command first.
struct LightOffBeforeClose {};

using LinkEvent =
    std::variant<Sent, Received, Status, NoReply, LeftQueued, DroppedLightOn, LightOffBeforeClose>;

// The text a person reads for the event, as the log shows it (and the
// status label, for a Status):
//   "→ M730S0  [D5 01 06 4D 37 33 30 53 30 71]"
//   "← ok  [B5 F0 02 6F 6B CC]"
//   "已连接 COM9 @ 115200 8N1", "已断开", "连接失败: {reason}", ...
//   "(无应答: M999)"
//   "(串口丢失时有 3 条命令未发送, 重新连接后继续发送)"
//   "已丢弃 2 条排在关光机之前的开光命令"
std::string text_of(const LinkEvent& event);
std::string text_of(const Status& status);

// Whether the log shows the event in the failure colour: a command without a
// reply, commands left waiting or dropped, the light switched off on closing.
bool is_alert(const LinkEvent& event);

// Status text that opening with serial support missing reports.
extern const char* const NO_SERIAL_HINT;

}  // namespace dlpc
