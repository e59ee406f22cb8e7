// Which command a reply frame answers. The board's replies carry no command
// of their own, so the link pairs them by rule:
//
// - One ordinary command is in flight at a time: the next is written only
//   once the last one's reply has come or its wait has run out. The board
//   answers within milliseconds, inside the read that follows the write, so
//   this costs nothing against a board that answers.
// - The light-off command overtakes: it is written even while another waits,
//   and both are then in flight. The board answers in the order it was
//   asked, so a reply goes to the oldest command in flight that it can
//   answer (board_commands.h: may_answer): a temperature reply never settles
//   the light-off, and the light-off's "ok" never fills a temperature.
// - A command whose wait runs out is given up and reported; for a settle
//   time after that no ordinary command is written, so that its reply, if it
//   comes late, finds nothing in flight and is taken for no command.
// - The end-of-exposure query (M737) is owed without holding the line: it
//   is answered when the exposure ends (or the light is switched off before),
//   and takes a plain "ok" that no command in flight can take, from shortly
//   before that moment on.
//
// What stays possible: a reply later than its wait and the settle time, of a
// form the command then in flight can take, is taken for that command. Where
// the light-off overtakes a command that takes the same plain "ok" and that
// command's own reply is lost, the light-off's "ok" is taken for it and the
// light-off is reported unanswered: the light then still counts as possibly on,
// the safe side. A light-off written during a settle can take the late plain
// "ok" of the command given up.
//
// Pure bookkeeping: no port, no thread, the clock passed in.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "vextrel/dlpc/frame_protocol.h"

namespace dlpc {

// A command the link wrote: the number send() gave it, and its text as given.
struct CommandRef {
  std::uint64_t id = 0;
  std::string cmd;
  bool operator==(const CommandRef&) const = default;
};

struct PairingTimes {
  // How long a command in flight waits for its reply, unless it says.
  std::chrono::milliseconds reply_wait;
  // How long the line stays free of new ordinary commands after a give-up.
  std::chrono::milliseconds settle;
  // Whether a reply must have the form its command's answer has: the
  // dashboard's link, where commands overtake; the console batch, one command
  // at a time, takes any reply.
  bool by_form = true;
};

class ReplyPairing {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ReplyPairing(PairingTimes times) : times_(times) {}

  // Whether an ordinary command may be written now: none is in flight and the
  // line has settled after the last give-up.
  bool line_free(Clock::time_point now) const;
  // A command was written and waits for its reply (the light-off too), for
  // `wait` or else the reply wait.
  void wrote(CommandRef command, Clock::time_point now,
             std::optional<std::chrono::milliseconds> wait = std::nullopt);
  // A command was written whose reply is due only at `due` (M737 during an
  // exposure); it holds nothing up, and takes no reply that comes more than
  // a reply wait before `due`. `report`: whether a reply still missing a
  // wait after `due` is reported.
  void wrote_deferred(CommandRef command, Clock::time_point due, bool report);
  // The light-off was written: a deferred command is answered as the light
  // goes off, from now on.
  void light_off_written(Clock::time_point now);
  // The command `frame`, read at `now`, answers, or none: a stray frame, or a
  // reply that came after its command was given up.
  std::optional<CommandRef> answer(const Frame& frame, Clock::time_point now);
  // Commands given up by `now`, in write order, each once (deferred ones only
  // when they are to be reported).
  std::vector<CommandRef> overdue(Clock::time_point now);
  // Whether any command waits for a reply (deferred ones included).
  bool owed() const { return !in_flight_.empty() || !deferred_.empty(); }
  // The port is gone: nothing that was asked over it is owed any more, and
  // the next port starts with a free line.
  void clear();

 private:
  struct Owed {
    CommandRef command;
    Clock::time_point deadline;
    bool report = true;
    Clock::time_point earliest{};  // deferred: no reply before
  };

  PairingTimes times_;
  std::deque<Owed> in_flight_;  // oldest first
  std::deque<Owed> deferred_;   // oldest first
  std::optional<Clock::time_point> settle_until_;
};

}  // namespace dlpc
