#include "vextrel/dlpc/reply_pairing.h"

#include <algorithm>

#include "vextrel/dlpc/board_commands.h"

namespace dlpc {

bool ReplyPairing::line_free(Clock::time_point now) const {
  return in_flight_.empty() && (!settle_until_ || now >= *settle_until_);
}

void ReplyPairing::wrote(CommandRef command, Clock::time_point now) {
  in_flight_.push_back({std::move(command), now + times_.reply_wait});
}

void ReplyPairing::wrote_deferred(CommandRef command, Clock::time_point due, bool report) {
  deferred_.push_back({std::move(command), due + times_.reply_wait, report});
}

std::optional<CommandRef> ReplyPairing::answer(const Frame& frame) {
  for (std::deque<Owed>* owed : {&in_flight_, &deferred_}) {
    const auto it = std::find_if(owed->begin(), owed->end(),
                                 [&](const Owed& o) { return may_answer(o.command.cmd, frame); });
    if (it == owed->end()) continue;
    CommandRef answered = std::move(it->command);
    owed->erase(it);
    return answered;
  }
  return std::nullopt;
}

std::vector<CommandRef> ReplyPairing::overdue(Clock::time_point now) {
  std::vector<CommandRef> given_up;
  // Every command in flight waits as long, so they fall due in write order.
  while (!in_flight_.empty() && now >= in_flight_.front().deadline) {
    given_up.push_back(std::move(in_flight_.front().command));
    in_flight_.pop_front();
    settle_until_ = now + times_.settle;
  }
  for (auto it = deferred_.begin(); it != deferred_.end();) {
    if (now >= it->deadline) {
      if (it->report) given_up.push_back(std::move(it->command));
      it = deferred_.erase(it);
    } else {
      ++it;
    }
  }
  return given_up;
}

void ReplyPairing::clear() {
  in_flight_.clear();
  deferred_.clear();
  settle_until_.reset();
}

}  // namespace dlpc
