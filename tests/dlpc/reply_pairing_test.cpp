// Which command a reply answers: one command in flight, the light-off
// overtaking, late replies after a give-up, and M737 owed without holding the
// line. A clock of our own, no thread.
#include "vextrel/dlpc/reply_pairing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vextrel/dlpc/board_commands.h"

namespace dlpc {
namespace {

using namespace std::chrono_literals;
using Clock = ReplyPairing::Clock;
using testing::ElementsAre;

Frame ok(const std::string& payload = "ok") {
  return {TYPE_OK, payload, {}};
}
Frame refusal() {
  return {0xFD, "err:OL", {}};
}

struct PairingTest : testing::Test {
  ReplyPairing pairing{{2000ms, 1000ms}};
  Clock::time_point t0 = Clock::now();
};

TEST_F(PairingTest, OneCommandInFlightTakesTheReply) {
  EXPECT_TRUE(pairing.line_free(t0));
  pairing.wrote({1, "M999"}, t0);
  EXPECT_FALSE(pairing.line_free(t0 + 10ms));
  EXPECT_EQ(pairing.answer(ok("okv20.0.0.1"), t0 + 10ms), (CommandRef{1, "M999"}));
  EXPECT_TRUE(pairing.line_free(t0 + 10ms));
  // Nothing is owed now: a second frame is a stray.
  EXPECT_EQ(pairing.answer(ok(), t0 + 20ms), std::nullopt);
  EXPECT_TRUE(pairing.overdue(t0 + 1h).empty());
}

TEST_F(PairingTest, ALateReplyAfterTheGiveUpAnswersNothing) {
  pairing.wrote({1, "M1"}, t0);
  EXPECT_TRUE(pairing.overdue(t0 + 1999ms).empty());
  EXPECT_THAT(pairing.overdue(t0 + 2000ms), ElementsAre(CommandRef{1, "M1"}));
  EXPECT_TRUE(pairing.overdue(t0 + 5000ms).empty());  // reported once
  // The line settles before the next command, so the late "ok" finds
  // nothing to answer.
  EXPECT_FALSE(pairing.line_free(t0 + 2999ms));
  EXPECT_EQ(pairing.answer(ok(), t0 + 2500ms), std::nullopt);
  EXPECT_TRUE(pairing.line_free(t0 + 3000ms));
}

TEST_F(PairingTest, TheLightOffOvertakesAndTheFormsTellTheRepliesApart) {
  // M201 waits; the light-off is written behind it. Its "ok" can only be the
  // light-off's, in either order of arrival.
  for (const bool temperature_first : {true, false}) {
    ReplyPairing p{{2000ms, 1000ms}};
    p.wrote({1, "M201"}, t0);
    p.wrote({2, "M730S1"}, t0 + 170ms);
    const Frame temperature = ok("okTL:246");
    const Frame first = temperature_first ? temperature : ok();
    const Frame second = temperature_first ? ok() : temperature;
    EXPECT_EQ(p.answer(first, t0 + 300ms)->id, temperature_first ? 1U : 2U);
    EXPECT_EQ(p.answer(second, t0 + 300ms)->id, temperature_first ? 2U : 1U);
    EXPECT_FALSE(p.owed());
  }
}

TEST_F(PairingTest, RepliesGoToTheOldestCommandThatCanTakeThem) {
  pairing.wrote({1, "M1"}, t0);
  pairing.wrote({2, "M730S1"}, t0 + 170ms);
  // The board answers in order: the first "ok" is M1's.
  EXPECT_EQ(pairing.answer(ok(), t0 + 300ms)->id, 1U);
  EXPECT_EQ(pairing.answer(ok(), t0 + 300ms)->id, 2U);
  // A refusal answers whatever is asked, a temperature query included.
  pairing.wrote({3, "M202"}, t0 + 1s);
  EXPECT_EQ(pairing.answer(refusal(), t0 + 1s)->id, 3U);
  // The light-off's refusal goes to the temperature query before it; the
  // query's own reply then finds nothing it may answer, rather than passing
  // for the light-off's "ok".
  pairing.wrote({4, "M201"}, t0 + 2s);
  pairing.wrote({5, "M730S1"}, t0 + 2s);
  EXPECT_EQ(pairing.answer(refusal(), t0 + 2s)->id, 4U);
  EXPECT_EQ(pairing.answer(ok("okTL:246"), t0 + 2s), std::nullopt);
  EXPECT_EQ(pairing.answer(ok(), t0 + 2s)->id, 5U);
}

TEST_F(PairingTest, AReplyOfTheWrongFormIsNotTaken) {
  const struct {
    const char* cmd;
    const char* payload;
    bool taken;
  } cases[] = {
      {"M201", "okTL:246", true}, {"M201", "okv20.0.0.1", false}, {"M202", "ok", false},
      {"m202 ", "okTL:-5", true}, {"M732", "okR1G2B3", true},     {"M732", "okTL:1", false},
      {"M999", "okv1", true},     {"M999", "ok", false},          {"M1", "okTL:246", true},
      {"M731S100", "ok", true},   {"M8S330", "okv1", true},       {"X1", "anything", true},
      {"M730S1", "ok", true},     {"M730S1", "okTL:246", false},  {"M737", "okv1", false},
  };
  for (const auto& c : cases) {
    ReplyPairing p{{2000ms, 1000ms}};
    p.wrote({7, c.cmd}, t0);
    EXPECT_EQ(p.answer(ok(c.payload), t0).has_value(), c.taken) << c.cmd << " " << c.payload;
    // One command at a time, as the console batch asks: any reply is its.
    ReplyPairing any{{2000ms, 1000ms, false}};
    any.wrote({7, c.cmd}, t0);
    EXPECT_TRUE(any.answer(ok(c.payload), t0).has_value()) << c.cmd << " " << c.payload;
  }
}

TEST_F(PairingTest, TheEndOfExposureQueryHoldsNothingUp) {
  // During a 10 s exposure.
  pairing.wrote_deferred({1, "M737"}, t0 + 10s, true);
  EXPECT_TRUE(pairing.line_free(t0));
  pairing.wrote({2, "M201"}, t0 + 170ms);
  // The temperature goes to M201; a late temperature or an early "ok" to
  // nobody.
  EXPECT_EQ(pairing.answer(ok("okTL:246"), t0 + 200ms)->id, 2U);
  EXPECT_EQ(pairing.answer(ok("okTL:246"), t0 + 3s), std::nullopt);
  EXPECT_EQ(pairing.answer(ok(), t0 + 3s), std::nullopt);
  pairing.wrote({3, "M1"}, t0 + 9s);
  EXPECT_EQ(pairing.answer(ok(), t0 + 9s)->id, 3U);  // the command in flight comes first
  EXPECT_TRUE(pairing.overdue(t0 + 11s).empty());
  EXPECT_EQ(pairing.answer(ok(), t0 + 10s)->id, 1U);  // the exposure's end
  // Missing after the exposure and a wait: reported, when it is to be.
  pairing.wrote_deferred({4, "M737"}, t0 + 20s, true);
  pairing.wrote_deferred({5, "M737"}, t0 + 20s, false);
  EXPECT_THAT(pairing.overdue(t0 + 22s), ElementsAre(CommandRef{4, "M737"}));
  EXPECT_FALSE(pairing.owed());
}

TEST_F(PairingTest, ALightOffEndsTheExposureEarly) {
  pairing.wrote_deferred({1, "M737"}, t0 + 60s, true);
  pairing.wrote({2, "M730S1"}, t0 + 5s);
  pairing.light_off_written(t0 + 5s);
  // The board answers both as the light goes off.
  EXPECT_EQ(pairing.answer(ok(), t0 + 5s)->id, 2U);
  EXPECT_EQ(pairing.answer(ok(), t0 + 5s)->id, 1U);
  // Had the second "ok" not come, M737 would be missing soon after, not at
  // the minute's end.
  pairing.wrote_deferred({3, "M737"}, t0 + 60s, true);
  pairing.light_off_written(t0 + 5s);
  EXPECT_THAT(pairing.overdue(t0 + 7s), ElementsAre(CommandRef{3, "M737"}));
}

TEST_F(PairingTest, ACommandMayWaitLongerThanTheLinkDoes) {
  pairing.wrote({1, "M301"}, t0, 3000ms);
  pairing.wrote({2, "M730S1"}, t0 + 100ms);
  EXPECT_THAT(pairing.overdue(t0 + 2100ms), ElementsAre(CommandRef{2, "M730S1"}));
  EXPECT_EQ(pairing.answer(ok("okPD3.0"), t0 + 2500ms)->id, 1U);
}

TEST_F(PairingTest, ALostPortForgetsEverything) {
  pairing.wrote({1, "M1"}, t0);
  (void)pairing.overdue(t0 + 2s);
  pairing.wrote({2, "M1"}, t0 + 2s);
  pairing.clear();
  EXPECT_TRUE(pairing.line_free(t0 + 2s));  // no settle carried to the next port
  EXPECT_EQ(pairing.answer(ok(), t0 + 2s), std::nullopt);
  EXPECT_TRUE(pairing.overdue(t0 + 1h).empty());
}

TEST(BoardCommands, WhatCountsAsLightOffAndLightOn) {
  const struct {
    const char* cmd;
    bool off, on;
    std::optional<std::chrono::milliseconds> timer;
  } cases[] = {
      {"M730S1", true, false, {}},
      {" m730s1\t", true, false, {}},
      {"M730S1\u3000", true, false, {}},  // a full-width space typed by an input method
      {"M730S10", false, false, {}},
      {"M730S1T5", false, false, {}},
      {"M730S0", false, true, {}},
      {"m730s0t2000", false, true, 2000ms},
      {"M730S0T40000", false, true, 40000ms},
      {"M730S0T", false, true, {}},
      {"M730S0T-5", false, true, {}},
      {"M730S0Tx", false, true, {}},
      {"M730", false, false, {}},
      {"M7S1", false, false, {}},
      {"", false, false, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_light_off(c.cmd), c.off) << c.cmd;
    EXPECT_EQ(is_light_on(c.cmd), c.on) << c.cmd;
    EXPECT_EQ(exposure_time(c.cmd), c.timer) << c.cmd;
  }
  EXPECT_TRUE(is_exposure_end_query(" m737 "));
  EXPECT_FALSE(is_exposure_end_query("M7370"));
}

}  // namespace
}  // namespace dlpc
