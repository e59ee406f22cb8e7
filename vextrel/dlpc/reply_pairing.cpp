/*
 * Holds each written command in one of two queues, in_flight_ or deferred_, until a frame or the
 * clock removes it. answer() searches in_flight_ first and deferred_ second, and takes out the
 * first entry that may have the frame; overdue() takes out the entries whose deadline has come.
 * line_free() looks only at in_flight_ and settle_until_, so deferred entries never hold the line.
 */
#include "vextrel/dlpc/reply_pairing.h"

#include <algorithm>

#include "vextrel/dlpc/board_commands.h"

namespace dlpc {

bool ReplyPairing::line_free(Clock::time_point now) const {
  return in_flight_.empty() && (!settle_until_ || now >= *settle_until_);
}

void ReplyPairing::wrote(CommandRef command, Clock::time_point now,
                         std::optional<std::chrono::milliseconds> wait) {
  in_flight_.push_back({std::move(command), now + wait.value_or(times_.reply_wait)});
}

void ReplyPairing::wrote_deferred(CommandRef command, Clock::time_point due, bool report) {
  // The window is one reply wait to either side of `due`: with a wait of 500 ms and `due` at 10 s,
  // it runs from 9.5 s to 10.5 s.
  deferred_.push_back(
      {std::move(command), due + times_.reply_wait, report, due - times_.reply_wait});
}

void ReplyPairing::light_off_written(Clock::time_point now) {
  for (Owed& o : deferred_) {
    // std::min only moves times earlier, so a window already open stays open.
    o.earliest = std::min(o.earliest, now);
    o.deadline = std::min(o.deadline, now + times_.reply_wait);
  }
}

std::optional<CommandRef> ReplyPairing::answer(const Frame& frame, Clock::time_point now) {
  const auto takes = [&](const Owed& o) {
    if (now < o.earliest) return false;
    return !times_.by_form || may_answer(o.command.cmd, frame);
  };
  for (std::deque<Owed>* owed : {&in_flight_, &deferred_}) {
    const auto it = std::find_if(owed->begin(), owed->end(), takes);
    if (it == owed->end()) continue;
    CommandRef answered = std::move(it->command);
    owed->erase(it);
    return answered;
  }
  return std::nullopt;
}

std::vector<CommandRef> ReplyPairing::overdue(Clock::time_point now) {
  std::vector<CommandRef> given_up;
  for (auto it = in_flight_.begin(); it != in_flight_.end();) {
    if (now >= it->deadline) {
      given_up.push_back(std::move(it->command));
      it = in_flight_.erase(it);
      // The settle time counts from this call, not from the missed deadline.
      settle_until_ = now + times_.settle;
    } else {
      ++it;
    }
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
