// Whether the light may be on, from the commands written and their replies.
#include "vextrel/dlpc/light_state.h"

#include <gtest/gtest.h>

namespace dlpc {
namespace {

using namespace std::chrono_literals;

const Frame kOk{TYPE_OK, "ok", {}};
const Frame kBusy{0xFF, "err:5", {}};

TEST(LightState, OnUntilALightOffIsConfirmed) {
  LightState light;
  const auto t0 = LightState::Clock::now();
  EXPECT_FALSE(light.may_be_on(t0));
  light.wrote({1, "M730S0"}, t0);
  EXPECT_TRUE(light.may_be_on(t0 + 1h));  // no timer: on until switched off
  EXPECT_EQ(light.exposure_end(t0), std::nullopt);
  light.wrote({2, "M730S1"}, t0 + 1s);
  EXPECT_TRUE(light.may_be_on(t0 + 2s));  // written, not yet answered
  light.answered({2, "M730S1"}, kBusy);
  EXPECT_TRUE(light.may_be_on(t0 + 2s));  // refused: still on
  light.answered({2, "M730S1"}, kOk);
  EXPECT_FALSE(light.may_be_on(t0 + 2s));
}

TEST(LightState, ARefusedLightOnLeavesTheLightAsItWas) {
  LightState light;
  const auto t0 = LightState::Clock::now();
  light.wrote({1, "M730S0T5000"}, t0);
  light.answered({1, "M730S0T5000"}, kBusy);  // the DLPC still starting
  EXPECT_FALSE(light.may_be_on(t0));
  // On, then a timer the board cannot take: still on, with no timer.
  light.wrote({2, "M730S0"}, t0);
  light.answered({2, "M730S0"}, kOk);
  light.wrote({3, "M730S0T2s"}, t0);
  light.answered({3, "M730S0T2s"}, {0xF4, "err:fmt", {}});
  EXPECT_TRUE(light.may_be_on(t0 + 1h));
  light.answered({2, "M730S0"}, kBusy);  // an older one's refusal says nothing
  EXPECT_TRUE(light.may_be_on(t0 + 1h));
}

TEST(LightState, ATimedExposureEndsByItself) {
  LightState light;
  const auto t0 = LightState::Clock::now();
  light.wrote({1, "M730S0T2000"}, t0);
  light.answered({1, "M730S0T2000"}, kOk);
  EXPECT_EQ(light.exposure_end(t0 + 1s), t0 + 2s);
  EXPECT_TRUE(light.may_be_on(t0 + 2s + LightState::kTimerMargin - 1ms));
  EXPECT_FALSE(light.may_be_on(t0 + 2s + LightState::kTimerMargin));
  EXPECT_EQ(light.exposure_end(t0 + 4s), std::nullopt);

  // The end-of-exposure reply says the light is off.
  light.wrote({2, "M730S0T60000"}, t0);
  light.answered({3, "M737"}, kOk);
  EXPECT_FALSE(light.may_be_on(t0 + 1s));
  // Without an exposure running, M737's reply says nothing about the light.
  light.wrote({4, "M730S0"}, t0);
  light.answered({5, "M737"}, kOk);
  EXPECT_TRUE(light.may_be_on(t0 + 1s));
}

}  // namespace
}  // namespace dlpc
