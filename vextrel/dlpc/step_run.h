// A sequence of commands, each judged by its reply: the power self-test, the
// console batch, and any run of checks built on them. A step is a command, a
// check of its reply and a time-out; the run hands out one step at a time and
// yields each step's reply (or its time-out) and its verdict as values.
//
// The run does no I/O and keeps no clock: its driver sends each step through
// whatever link it has, and tells the run what came back and when.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vextrel/dlpc/frame_protocol.h"

namespace dlpc {

struct Step {
  std::string command;
  // Whether a reply passes the step.
  std::function<bool(const Frame&)> check;
  std::chrono::milliseconds timeout;
};

enum class Verdict {
  kPassed,   // answered, and the check passed
  kFailed,   // answered, and the check failed
  kNoReply,  // no reply within the time-out, or the link gave the command up
  kNotSent,  // the link refused the command
};

struct StepResult {
  std::size_t index = 0;  // in the run's steps
  std::string command;
  Verdict verdict = Verdict::kNoReply;
  std::optional<Frame> reply;  // for kPassed and kFailed
  bool passed() const { return verdict == Verdict::kPassed; }
};

class StepRun {
 public:
  using Clock = std::chrono::steady_clock;
  // Whether a step that does not pass ends the run (the self-test) or the
  // next one still goes (the console batch).
  enum class OnFailure { kStop, kGoOn };

  StepRun(std::vector<Step> steps, OnFailure on_failure);

  // The step to send now: none while one is under way and once the run is
  // over.
  const Step* due() const;
  // The due step went out as command `id` at `now`.
  void sent(std::uint64_t id, Clock::time_point now);
  // The due step was refused by the link: it ends at once (nothing when no
  // step is due).
  std::optional<StepResult> refused();
  // A reply frame that answers command `id`: the end of the step under way
  // when it is that step's.
  std::optional<StepResult> reply(std::uint64_t id, const Frame& frame);
  // The link gave command `id` up: the step under way ends without a reply
  // when it is that step's.
  std::optional<StepResult> gave_up(std::uint64_t id);
  // The step under way ends without a reply once its time-out has passed.
  std::optional<StepResult> tick(Clock::time_point now);
  // When the step under way times out.
  std::optional<Clock::time_point> deadline() const;

  bool over() const;
  const std::vector<StepResult>& results() const { return results_; }
  // Whether every step ran and passed.
  bool passed() const;

 private:
  StepResult finish(Verdict verdict, std::optional<Frame> reply);

  std::vector<Step> steps_;
  OnFailure on_failure_;
  std::size_t next_ = 0;  // the step due or under way
  bool stopped_ = false;
  struct UnderWay {
    std::uint64_t id;
    Clock::time_point deadline;
  };
  std::optional<UnderWay> under_way_;
  std::vector<StepResult> results_;
};

}  // namespace dlpc
