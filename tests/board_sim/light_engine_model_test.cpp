// The simulator's board model: replies, the start-up gate and timed exposure.
#include "tools/board_sim/light_engine_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/board_sim/sim_frames.h"
#include "vextrel/dlpc/frame_protocol.h"

namespace {

using namespace std::chrono_literals;
using board_sim::Clock;
using board_sim::LightEngineModel;
using board_sim::Reply;
using testing::ElementsAre;
using testing::IsEmpty;

// Feeds commands to a simulated board at hand-picked time points instead of sleeping, so delays
// and exposures are checked to the millisecond. Each call returns the replies due at that moment:
// an empty list means nothing is sent yet, and a held reply comes out of a later tick() or
// command(). The last test leaves the model aside and checks the bytes that carry commands and
// replies.
TEST(LightEngineModel, Replies) {
  const auto t0 = Clock::now();
  LightEngineModel m({}, t0);
  struct Case {
    const char* cmd;
    Reply reply;
  };
  const Case cases[] = {
      {"M1", {0xF0, "ok"}},
      {"M730S0", {0xF0, "ok"}},
      {"M731S54", {0xF0, "ok"}},
      {"M731S800", {0xF0, "ok"}},
      {"M731S53", {0xFD, "err:OL"}},
      {"M731S801", {0xFD, "err:OL"}},
      {"M731", {0xF4, "err:fmt"}},
      {"M732", {0xF0, "okR32800G31200B32000"}},
      {"M201", {0xF0, "okTL:246"}},
      {"M202", {0xF0, "okTL:312"}},
      {"M999", {0xF0, "okv20.0.0.1"}},
      {"M8S200", {0xF0, "ok"}},
      {"M8S351", {0xFD, "err:OL"}},
      {"M301", {0xF0, "okPD3.0"}},
      {"M302", {0xF0, "ok20V3.25A"}},
      {"M7S0", {0xF0, "ok"}},
      {"M42", {0xFE, "err:cmd"}},
  };
  for (const Case& c : cases)
    EXPECT_THAT(m.command(c.cmd, t0), ElementsAre(c.reply)) << c.cmd;
}

TEST(LightEngineModel, StartUpGateAndRestart) {
  const auto t0 = Clock::now();
  board_sim::ModelOptions o;
  o.startup_delay = 500ms;
  LightEngineModel m(o, t0);
  for (const char* cmd : {"M730S0", "M731S100", "M732"}) {
    EXPECT_THAT(m.command(cmd, t0 + 100ms), ElementsAre(Reply{0xFF, "err:5"})) << cmd;
  }
  EXPECT_THAT(m.command("M999", t0 + 100ms), ElementsAre(Reply{0xF0, "okv20.0.0.1"}));
  EXPECT_THAT(m.command("M730S0", t0 + 600ms), ElementsAre(Reply{0xF0, "ok"}));
  // M888 restarts the board: the light is off and the 500 ms delay counts again from 700 ms, so
  // the command at 900 ms still falls inside it.
  EXPECT_THAT(m.command("M888", t0 + 700ms), ElementsAre(Reply{0xF0, "ok"}));
  EXPECT_FALSE(m.light_on());
  EXPECT_THAT(m.command("M730S0", t0 + 900ms), ElementsAre(Reply{0xFF, "err:5"}));
}

TEST(LightEngineModel, TimedExposureAndLateOk) {
  const auto t0 = Clock::now();
  LightEngineModel m({}, t0);
  EXPECT_THAT(m.command("M730S0T2000", t0), ElementsAre(Reply{0xF0, "ok"}));
  EXPECT_TRUE(m.light_on());
  // The exposure ends at 2000 ms, so M737 gets no reply yet; its ok is the one the tick at 2000 ms
  // returns.
  EXPECT_THAT(m.command("M737", t0 + 500ms), IsEmpty());
  EXPECT_THAT(m.tick(t0 + 1999ms), IsEmpty());
  EXPECT_EQ(m.next_event(), t0 + 2000ms);
  EXPECT_THAT(m.tick(t0 + 2000ms), ElementsAre(Reply{0xF0, "ok"}));
  EXPECT_FALSE(m.light_on());
  EXPECT_THAT(m.command("M737", t0 + 2100ms), ElementsAre(Reply{0xF0, "ok"}));
  // M730S1 stops a running exposure and answers a waiting M737 too.
  m.command("M730S0T5000", t0 + 3000ms);
  EXPECT_THAT(m.command("M737", t0 + 3100ms), IsEmpty());
  EXPECT_THAT(m.command("M730S1", t0 + 3200ms), ElementsAre(Reply{0xF0, "ok"}, Reply{0xF0, "ok"}));
  // The stopped exposure would have ended at 8000 ms; a tick after that must not bring another ok.
  EXPECT_THAT(m.tick(t0 + 9000ms), IsEmpty());
}

TEST(LightEngineModel, ScriptedRepliesComeFirst) {
  board_sim::ModelOptions o;
  o.script["M999"] = {0xF0, "okv1.2.3"};
  o.script["M201"] = {0, "", true};
  LightEngineModel m(o, Clock::now());
  EXPECT_THAT(m.command("M999", Clock::now()), ElementsAre(Reply{0xF0, "okv1.2.3"}));
  EXPECT_TRUE(m.command("M201", Clock::now()).empty());  // heard, never answered
}

TEST(SimFrames, CommandParserAndReplyFrames) {
  board_sim::CommandParser p;
  const std::vector<std::uint8_t> good = {0xD5, 0x01, 0x04, 0x4D, 0x39, 0x39, 0x39, 0xFD};
  // A stray 0x00, then an M999 frame with a wrong last byte. The right one is the sum of the bytes
  // after 0xD5: 01+04+4D+39+39+39 = FD. The bad frame must be reported without swallowing the good
  // one behind it.
  std::vector<std::uint8_t> stream = {0x00, 0xD5, 0x01, 0x04, 0x4D, 0x39, 0x39, 0x39, 0x00};
  stream.insert(stream.end(), good.begin(), good.end());
  const auto in = p.feed(stream);
  ASSERT_EQ(in.size(), 2U);
  EXPECT_EQ(in[0].kind, board_sim::Incoming::Kind::kBadChecksum);
  EXPECT_EQ(in[1].kind, board_sim::Incoming::Kind::kCommand);
  EXPECT_EQ(in[1].text, "M999");
  const auto ok = board_sim::reply_frame(0xF0, "ok");
  // The checksum keeps the low byte only: F0+02+6F+6B = 1CC, sent as CC.
  EXPECT_EQ(ok, (std::vector<std::uint8_t>{0xB5, 0xF0, 0x02, 0x6F, 0x6B, 0xCC}));
  dlpc::FrameParser parser;
  EXPECT_EQ(parser.feed(board_sim::reply_frame(0xFF, "x")).at(0).payload, "x");
}

}  // namespace
