/*
 * Moves the cursor next_ through steps_, one step at a time. A step offered by due() becomes under
 * way in sent() and ends through reply(), gave_up() or tick(); refused() ends it without sending.
 * They all close it in finish(), the one place that records a result and advances next_.
 */
#include "vextrel/dlpc/step_run.h"

#include <algorithm>

namespace dlpc {

StepRun::StepRun(std::vector<Step> steps, OnFailure on_failure)
    : steps_(std::move(steps)), on_failure_(on_failure) {}

const Step* StepRun::due() const {
  if (over() || under_way_) return nullptr;
  return &steps_[next_];
}

void StepRun::sent(std::uint64_t id, Clock::time_point now) {
  if (!due()) return;
  under_way_ = UnderWay{id, now + steps_[next_].timeout};
}

std::optional<StepResult> StepRun::refused() {
  if (!due()) return std::nullopt;
  return finish(Verdict::kNotSent, std::nullopt);
}

std::optional<StepResult> StepRun::reply(std::uint64_t id, const Frame& frame) {
  if (!under_way_ || under_way_->id != id) return std::nullopt;
  // A step without a check passes on any reply.
  const bool passed = !steps_[next_].check || steps_[next_].check(frame);
  return finish(passed ? Verdict::kPassed : Verdict::kFailed, frame);
}

std::optional<StepResult> StepRun::gave_up(std::uint64_t id) {
  if (!under_way_ || under_way_->id != id) return std::nullopt;
  return finish(Verdict::kNoReply, std::nullopt);
}

std::optional<StepResult> StepRun::tick(Clock::time_point now) {
  if (!under_way_ || now < under_way_->deadline) return std::nullopt;
  return finish(Verdict::kNoReply, std::nullopt);
}

std::optional<StepRun::Clock::time_point> StepRun::deadline() const {
  if (!under_way_) return std::nullopt;
  return under_way_->deadline;
}

bool StepRun::over() const {
  return stopped_ || next_ >= steps_.size();
}

bool StepRun::passed() const {
  // The size test catches a run that stopped early or is still going; a run with no steps counts
  // as passed.
  return results_.size() == steps_.size() &&
         std::all_of(results_.begin(), results_.end(),
                     [](const StepResult& r) { return r.passed(); });
}

StepResult StepRun::finish(Verdict verdict, std::optional<Frame> reply) {
  // Built before next_ advances, since it needs the index and command of the step that is ending.
  StepResult result{next_, steps_[next_].command, verdict, std::move(reply)};
  under_way_.reset();
  ++next_;
  if (!result.passed() && on_failure_ == OnFailure::kStop) stopped_ = true;
  results_.push_back(result);
  return result;
}

}  // namespace dlpc
