// A run of steps, each judged by its reply: stop at the first failure or go
// on, replies of other commands ignored, time-outs, refusals.
#include "vextrel/dlpc/step_run.h"

#include <gtest/gtest.h>

namespace dlpc {
namespace {

using namespace std::chrono_literals;
using Clock = StepRun::Clock;

bool success(const Frame& f) {
  return f.type_code == TYPE_OK;
}

std::vector<Step> three() {
  return {{"M301", success, 3s}, {"M302", success, 3s}, {"M1", success, 3s}};
}

TEST(StepRun, EachStepEndsByItsOwnReply) {
  StepRun run(three(), StepRun::OnFailure::kStop);
  const auto t0 = Clock::now();
  ASSERT_EQ(run.due()->command, "M301");
  run.sent(10, t0);
  EXPECT_EQ(run.due(), nullptr);  // one step at a time
  // A reply to another command (a temperature query between the steps).
  EXPECT_EQ(run.reply(9, {TYPE_OK, "okTL:246", {}}), std::nullopt);
  const auto first = run.reply(10, {TYPE_OK, "okPD3.0", {}});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->verdict, Verdict::kPassed);
  EXPECT_EQ(first->reply->payload, "okPD3.0");
  ASSERT_EQ(run.due()->command, "M302");
  run.sent(12, t0 + 1s);
  EXPECT_EQ(run.tick(t0 + 3999ms), std::nullopt);
  const auto second = run.tick(t0 + 4s);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->verdict, Verdict::kNoReply);
  EXPECT_EQ(second->index, 1U);
  // Stopped: M1 never goes, and a late reply changes nothing.
  EXPECT_TRUE(run.over());
  EXPECT_EQ(run.due(), nullptr);
  EXPECT_EQ(run.reply(12, {TYPE_OK, "ok", {}}), std::nullopt);
  EXPECT_FALSE(run.passed());
  EXPECT_EQ(run.results().size(), 2U);
}

TEST(StepRun, GoingOnPastFailuresAndRefusals) {
  StepRun run(three(), StepRun::OnFailure::kGoOn);
  const auto t0 = Clock::now();
  EXPECT_EQ(run.refused()->verdict, Verdict::kNotSent);
  run.sent(1, t0);
  EXPECT_EQ(run.reply(1, {0xFD, "err:OL", {}})->verdict, Verdict::kFailed);
  run.sent(2, t0);
  EXPECT_EQ(run.gave_up(3), std::nullopt);  // not this step's command
  EXPECT_EQ(run.gave_up(2)->verdict, Verdict::kNoReply);
  EXPECT_TRUE(run.over());
  EXPECT_EQ(run.refused(), std::nullopt);  // nothing is due any more
  EXPECT_FALSE(run.passed());
}

TEST(StepRun, PassesOnlyWhenEveryStepPassed) {
  StepRun run({{"M1", success, 1s}}, StepRun::OnFailure::kStop);
  run.sent(5, Clock::now());
  EXPECT_FALSE(run.passed());
  (void)run.reply(5, {TYPE_OK, "ok", {}});
  EXPECT_TRUE(run.passed());
  EXPECT_TRUE(StepRun({}, StepRun::OnFailure::kStop).passed());
}

}  // namespace
}  // namespace dlpc
