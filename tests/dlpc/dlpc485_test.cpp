// The light-engine worker against an in-process fake port.
#include "vextrel/dlpc/dlpc485.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "support/serial/port_list.h"
#include "tests/dlpc/board_answers.h"
#include "tests/dlpc/fake_port.h"
#include "tests/dlpc/link_log.h"
#include "tests/support/wait_for.h"

namespace {

using namespace std::chrono_literals;
using dlpc::DLPC485;
using test_support::FakePortState;
using test_support::LinkLog;
using testing::ElementsAre;

// Waits far shorter than the board's, where a test needs commands given up.
const dlpc::LinkTimes kShortWaits{200ms, 100ms, 200ms};

// Waits until the worker has begun and finished a whole turn after this call,
// so it has acted on everything done before (also when no port is open).
bool whole_turn(const DLPC485& link) {
  // Two turns are needed because one may be under way at the call. With the counter at 7, reaching
  // 8 may only end that turn, which could have missed the latest change; reaching 9 proves that a
  // later one ran in full.
  const std::uint64_t now = link.turns();
  return test_support::wait_for([&] { return link.turns() >= now + 2; });
}

// Walks one connection through its whole life. The inner block ends the worker before the last
// checks, so they also cover what its destructor does to the port and the log.
TEST(Dlpc485, OpenSendReceiveClose) {
  FakePortState port;
  LinkLog link_log;
  auto& events = link_log.events;
  auto& statuses = link_log.statuses;
  {
    // The last argument says whether serial support is present; WithoutSerialSupport passes false.
    DLPC485 link(link_log.sink(), test_support::fake_opener(port), true);
    EXPECT_FALSE(link.is_connected());
    link.open("COM9");
    ASSERT_TRUE(statuses.wait_for_text("已连接 COM9 @ 115200 8N1"));
    EXPECT_TRUE(link.is_connected());
    EXPECT_EQ(port.opened()[0].read_timeout, 150ms);

    link.send("M730S0");
    // The command must be logged before the reply is pushed, or the order of the two lines would
    // depend on timing.
    ASSERT_TRUE(events.wait_for_size(1));
    port.push_read({0xB5, 0xF0, 0x02, 0x6F});  // a reply split over two reads
    port.push_read({0x6B, 0xCC});
    ASSERT_TRUE(events.wait_for_size(2));
    ASSERT_TRUE(port.wait_whole_turn());  // the split reply is logged once
    // The third byte is the text's length and the last is the low byte of the sum of all bytes
    // after the first. For "ok": F0 + 02 + 6F + 6B = 1CC, so CC. For M730S0 the length is 06 and
    // the sum 171, so 71.
    EXPECT_THAT(events.lines(), ElementsAre("→ M730S0  [D5 01 06 4D 37 33 30 53 30 71]",
                                            "← ok  [B5 F0 02 6F 6B CC]"));

    link.open("COM9");  // the same settings: nothing happens
    ASSERT_TRUE(port.wait_whole_turn());
    EXPECT_EQ(port.opens(), 1);
    link.close();
    ASSERT_TRUE(statuses.wait_for_text("已断开"));
    EXPECT_FALSE(link.is_connected());
    link.close();  // nothing open: nothing reported
    // Needs the worker's own turn counter, as no port is open any more whose calls could show a
    // turn.
    ASSERT_TRUE(whole_turn(link));
  }
  // The exact list also shows that the repeated open() and the second close() reported nothing.
  EXPECT_THAT(statuses.lines(), ElementsAre("已连接 COM9 @ 115200 8N1", "已断开"));
  EXPECT_FALSE(port.is_open());
}

// A call to open() with other settings replaces the connection without a close() by the caller:
// the old port is reported closed before the new one is reported open.
TEST(Dlpc485, OtherSettingsReopenInOneTurn) {
  FakePortState port;
  LinkLog link_log;
  auto& statuses = link_log.statuses;
  DLPC485 link(link_log.sink(), test_support::fake_opener(port), true);
  link.open("COM9");
  ASSERT_TRUE(statuses.wait_for_text("已连接 COM9 @ 115200 8N1"));
  link.open("COM9", 9600, 7, "e", 2);
  ASSERT_TRUE(statuses.wait_for_text("已连接 COM9 @ 9600 7E2"));
  EXPECT_THAT(statuses.lines(),
              ElementsAre("已连接 COM9 @ 115200 8N1", "已断开", "已连接 COM9 @ 9600 7E2"));
  const serial::Settings asked = port.opened().back().settings;
  // The lower-case "e" given above reaches the port as "E".
  EXPECT_EQ(asked, (serial::Settings{"COM9", 9600, 7, "E", 2}));
  EXPECT_EQ(serial::framing_of(asked), (serial::Framing{9600, 7, serial::Parity::kEven, 2}));
}

// The worker asks for the settings as given (parity upper-cased) and reports
// them; the port is opened with 8N1 in place of what it cannot take.
TEST(Dlpc485, FramingFallBacks) {
  // bytesize, parity and stopbits are what the caller gives, asked_parity is what the opener
  // receives, and framing is what the port ends up with.
  struct Case {
    long long bytesize;
    const char* parity;
    long long stopbits;
    const char* status;
    const char* asked_parity;
    serial::Framing framing;
  };
  const Case cases[] = {
      // The status names the framing the port was opened with.
      {9, "N", 1, "已连接 COM9 @ 115200 8N1", "N", {115200, 8, serial::Parity::kNone, 1}},
      {8, "M", 1, "已连接 COM9 @ 115200 8N1", "M", {115200, 8, serial::Parity::kNone, 1}},
      {8, "even", 1, "已连接 COM9 @ 115200 8N1", "EVEN", {115200, 8, serial::Parity::kNone, 1}},
      {5, "o", 3, "已连接 COM9 @ 115200 5O1", "O", {115200, 5, serial::Parity::kOdd, 1}},
      {4, "E", 0, "已连接 COM9 @ 115200 8E1", "E", {115200, 8, serial::Parity::kEven, 1}},
  };
  // A new port, log and worker for each case: several cases expect the same status text, which a
  // shared log would already hold.
  for (const Case& c : cases) {
    FakePortState port;
    LinkLog link_log;
    auto& statuses = link_log.statuses;
    DLPC485 link(link_log.sink(), test_support::fake_opener(port), true);
    link.open("COM9", 115200, c.bytesize, c.parity, c.stopbits);
    ASSERT_TRUE(statuses.wait_for_text(c.status)) << c.status;
    const serial::Settings asked = port.opened().back().settings;
    EXPECT_EQ(asked, (serial::Settings{"COM9", 115200, c.bytesize, c.asked_parity, c.stopbits}))
        << c.status;
    EXPECT_EQ(serial::framing_of(asked), c.framing) << c.status;
  }
}

TEST(SerialFraming, RatesBeyondWhatAPortTakesAreRefused) {
  // Neither rate fits a 32-bit int: 1 << 31 is 2147483648, one more than the largest, and the low
  // 32 bits of -(1 << 40) are all zero, so a plain cast would turn it into 0. They must be
  // refused, not cut short.
  for (const long long baud : {1LL << 31, -(1LL << 40)}) {
    try {
      (void)serial::framing_of(serial::Settings{"COM9", baud});
      // Reached only if nothing was thrown.
      ADD_FAILURE() << baud;
    } catch (const serial::SerialError& e) {
      EXPECT_STREQ(e.what(), "invalid baud rate");
    }
  }
  // The largest int is still accepted and passed on unchanged.
  EXPECT_EQ(serial::framing_of(serial::Settings{"COM9", 2147483647}).baud, 2147483647);
}

TEST(Dlpc485, FailedOpenClearsTheTargetAndDoesNotRetry) {
  FakePortState port;
  port.set_refuse_open("could not open port COM7: access denied");
  LinkLog link_log;
  auto& statuses = link_log.statuses;
  DLPC485 link(link_log.sink(), test_support::fake_opener(port), true);
  link.open("COM7");
  ASSERT_TRUE(statuses.wait_for_text("连接失败: could not open port COM7: access denied"));
  // Gives the worker time for a second attempt, so that the count of 1 below means there was no
  // retry.
  ASSERT_TRUE(whole_turn(link));
  EXPECT_EQ(port.opens(), 1);
  EXPECT_FALSE(link.is_connected());
  port.set_refuse_open("");
  // While a port is open, repeating its settings does nothing. After a failure the target is
  // forgotten, so the same call is a new request.
  link.open("COM7");  // the same settings try again
  ASSERT_TRUE(statuses.wait_for_text("已连接 COM7 @ 115200 8N1"));
  EXPECT_EQ(port.opens(), 2);
}

// A failing read is taken as the loss of the port: the worker closes it, reports it once and waits
// for the user to call open() again.
TEST(Dlpc485, LostPortAndReconnect) {
  FakePortState port;
  LinkLog link_log;
  auto& statuses = link_log.statuses;
  DLPC485 link(link_log.sink(), test_support::fake_opener(port), true);
  link.open("COM9");
  ASSERT_TRUE(statuses.wait_for_text("已连接 COM9 @ 115200 8N1"));
  port.set_fail_reads(true);
  ASSERT_TRUE(statuses.wait_for_text("串口丢失(设备拔出?), 请重新连接"));
  EXPECT_FALSE(link.is_connected());
  EXPECT_FALSE(port.is_open());
  ASSERT_TRUE(whole_turn(link));
  EXPECT_EQ(port.opens(), 1);  // no automatic reconnection
  port.set_fail_reads(false);
  link.open("COM9");
  // Waits for the second such line; the first connection has already logged one.
  ASSERT_TRUE(statuses.wait_for_text("已连接 COM9 @ 115200 8N1", 2));
}

TEST(Dlpc485, CommandsQueuedBeforeCloseAreWrittenAfterTheNextOpen) {
  FakePortState port;
  port.set_answer(test_support::answer_from({{"M1", test_support::ok_frame()},
                                             {"M999", test_support::ok_frame("okv1")},
                                             {"M201", test_support::ok_frame("okTL:1")}}));
  LinkLog link_log;
  auto& statuses = link_log.statuses;
  DLPC485 link(link_log.sink(), test_support::fake_opener(port), true);
  link.open("COM9");
  ASSERT_TRUE(statuses.wait_for_text("已连接 COM9 @ 115200 8N1"));
  link.send("M1");
  link.send("M999");
  link.send("M201");
  link.close();
  ASSERT_TRUE(statuses.wait_for_text("已断开"));
  const std::size_t before = port.write_count();
  EXPECT_LE(before, 1U);  // at most one write per turn
  link.open("COM9");
  ASSERT_TRUE(test_support::wait_for([&] { return port.write_count() >= 3; }));
  std::vector<std::string> written;
  for (const auto& frame : port.writes())
    written.push_back(test_support::command_in(frame));
  EXPECT_THAT(written, ElementsAre("M1", "M999", "M201"));
  EXPECT_EQ(port.calls().find("WW"), std::string::npos);  // every write has its own turn
}

// Checks the limit and then the books: each of the 40 commands must end up refused, discarded or
// written, with none lost or counted twice.
TEST(Dlpc485, TheQueueIsBoundedAndCanBeDiscarded) {
  FakePortState port;
  LinkLog link_log;
  auto& statuses = link_log.statuses;
  DLPC485 link(link_log.sink(), test_support::fake_opener(port), true);
  link.open("COM9");
  ASSERT_TRUE(statuses.wait_for_text("已连接 COM9 @ 115200 8N1"));
  // Far faster than the worker writes (one a turn): the queue fills up.
  for (int i = 0; i < 40; ++i)
    link.send("M1");
  // Counted without waiting, as send() itself reports a full queue before it returns.
  const std::size_t refused = statuses.count("命令队列已满");
  EXPECT_GE(refused, 40 - dlpc::kMaxQueued - 2);  // a turn or two may have taken one
  EXPECT_LE(link.queued(), dlpc::kMaxQueued);
  EXPECT_GE(link.queued(), dlpc::kMaxQueued - 2);

  const std::size_t waiting = link.queued();
  const std::size_t dropped = link.discard_queued();
  EXPECT_GE(dropped + 1, waiting);  // the worker may have taken one meanwhile
  EXPECT_EQ(link.queued(), 0U);
  // A command taken just before the discard may still be on its way to the port. After a whole
  // turn it has been written, and the count can be compared.
  ASSERT_TRUE(port.wait_whole_turn());
  const std::size_t written = port.write_count();
  ASSERT_TRUE(port.wait_whole_turn());
  EXPECT_EQ(port.write_count(), written);  // nothing left to write
  EXPECT_EQ(written + dropped + refused, 40U);
}

TEST(Dlpc485, ACommandWithoutAReplyIsReportedOnce) {
  FakePortState port;
  LinkLog link_log;
  auto& events = link_log.events;
  auto& statuses = link_log.statuses;
  auto& alerts = link_log.alerts;
  DLPC485 link(link_log.sink(), test_support::fake_opener(port), true, kShortWaits);
  link.open("COM9");
  ASSERT_TRUE(statuses.wait_for_text("已连接 COM9 @ 115200 8N1"));
  link.send("M1");
  ASSERT_TRUE(events.wait_for_size(1));
  port.push_read({0xB5, 0xF0, 0x02, 0x6F, 0x6B, 0xCC});  // M1 is answered
  ASSERT_TRUE(events.wait_for_size(2));
  link.send("M737");  // may rightly answer later, at the end of an exposure
  link.send("M999");  // never answered
  ASSERT_TRUE(alerts.wait_for_text("(无应答: M999)"));
  // Reported once, and only for the one owed a prompt reply: the worker has
  // gone on well past another wait.
  const std::uint64_t seen = link.turns();
  ASSERT_TRUE(test_support::wait_for([&] { return link.turns() >= seen + 6; }));
  EXPECT_THAT(alerts.lines(), ElementsAre("(无应答: M999)"));
  EXPECT_EQ(events.size(), 4U);  // the frames' own lines are unchanged
}

TEST(Dlpc485, CommandsLeftByALostPortAreCounted) {
  FakePortState port;
  LinkLog link_log;
  auto& statuses = link_log.statuses;
  auto& alerts = link_log.alerts;
  DLPC485 link(link_log.sink(), test_support::fake_opener(port), true);
  link.open("COM9");
  ASSERT_TRUE(statuses.wait_for_text("已连接 COM9 @ 115200 8N1"));
  // Set before anything is sent, so the first write already fails: of four commands one is lost
  // with the port and three stay queued.
  port.set_fail_writes(true);
  for (int i = 0; i < 4; ++i)
    link.send("M1");
  ASSERT_TRUE(statuses.wait_for_text("串口丢失(设备拔出?), 请重新连接"));
  // The one being written is lost; the rest wait for the next connection.
  ASSERT_TRUE(alerts.wait_for_size(1));
  EXPECT_THAT(alerts.lines(), ElementsAre("(串口丢失时有 3 条命令未发送, 重新连接后继续发送)"));
  EXPECT_EQ(link.queued(), 3U);
}

// A link over a fake port whose board answers from a table, and the events
// it reported, as values.
struct PairedLink {
  explicit PairedLink(dlpc::LinkTimes times = {})
      : link(
            [this](const dlpc::LinkEvent& e) {
              {
                const std::lock_guard lock(m);
                seen.push_back(e);
              }
              log.sink()(e);
            },
            test_support::fake_opener(port), true, times) {}

  FakePortState port;
  LinkLog log;
  std::mutex m;
  std::vector<dlpc::LinkEvent> seen;
  DLPC485 link;

  void connect() {
    link.open("COM9");
    ASSERT_TRUE(log.statuses.wait_for_text("已连接 COM9 @ 115200 8N1"));
  }
  // The received frames' payloads with the command each answers ("-": none).
  std::vector<std::string> answered() {
    const std::lock_guard lock(m);
    std::vector<std::string> out;
    for (const auto& e : seen) {
      if (const auto* r = std::get_if<dlpc::Received>(&e))
        out.push_back(r->frame.payload + " <- " + (r->answers ? r->answers->cmd : "-"));
    }
    return out;
  }
  std::vector<std::string> written() {
    std::vector<std::string> out;
    for (const auto& frame : port.writes())
      out.push_back(test_support::command_in(frame));
    return out;
  }
};

TEST(Dlpc485, RepliesCarryTheCommandTheyAnswer) {
  PairedLink p(kShortWaits);
  p.port.set_answer(test_support::answer_from({{"M201", test_support::ok_frame("okTL:246")},
                                               {"M202", test_support::ok_frame("okTL:312")},
                                               {"M999", test_support::ok_frame("okv1")}}));
  p.connect();
  for (const char* cmd : {"M201", "M777", "M202", "M999"})
    p.link.send(cmd);
  ASSERT_TRUE(p.log.alerts.wait_for_text("(无应答: M777)"));
  ASSERT_TRUE(test_support::wait_for([&] { return p.answered().size() == 3; }));
  EXPECT_THAT(p.answered(), ElementsAre("okTL:246 <- M201", "okTL:312 <- M202", "okv1 <- M999"));
  // One command at a time: M202 went out only once M777 was given up.
  std::vector<std::string> order;
  {
    const std::lock_guard lock(p.m);
    for (const auto& e : p.seen) {
      if (const auto* sent = std::get_if<dlpc::Sent>(&e)) order.push_back("sent " + sent->cmd);
      if (const auto* lost = std::get_if<dlpc::NoReply>(&e)) order.push_back("lost " + lost->cmd);
    }
  }
  EXPECT_THAT(order, ElementsAre("sent M201", "sent M777", "lost M777", "sent M202", "sent M999"));
}

TEST(Dlpc485, ALateReplyIsTakenForNoCommand) {
  // A short wait, and a settle long enough that the late reply surely comes
  // inside it.
  PairedLink p({200ms, 2000ms, 200ms});
  p.connect();
  const auto first = p.link.send("M1");
  ASSERT_TRUE(p.log.alerts.wait_for_text("(无应答: M1)"));
  const auto second = p.link.send("M1");       // held while the line settles
  p.port.push_read(test_support::ok_frame());  // M1's reply, late
  ASSERT_TRUE(test_support::wait_for([&] { return p.answered().size() == 1; }));
  EXPECT_THAT(p.answered(), ElementsAre("ok <- -"));
  ASSERT_TRUE(test_support::wait_for([&] { return p.port.write_count() == 2; }));
  p.port.push_read(test_support::ok_frame());
  ASSERT_TRUE(test_support::wait_for([&] { return p.answered().size() == 2; }));
  EXPECT_EQ(p.answered()[1], "ok <- M1");
  const std::lock_guard lock(p.m);
  for (const auto& e : p.seen) {
    if (const auto* r = std::get_if<dlpc::Received>(&e); r && r->answers) {
      EXPECT_EQ(r->answers->id, *second);
    }
    if (const auto* n = std::get_if<dlpc::NoReply>(&e)) {
      EXPECT_EQ(n->id, *first);
    }
  }
}

TEST(Dlpc485, TheLightOffOvertakesTheQueueAndACommandInFlight) {
  PairedLink p;
  p.connect();
  p.link.send("M201");  // never answered: in flight for its whole wait
  ASSERT_TRUE(test_support::wait_for([&] { return p.port.write_count() == 1; }));
  for (int i = 0; i < 10; ++i)
    p.link.send("M999");
  p.link.send("M730S0");
  p.link.send(" m730s0t2000");
  while (p.link.send("M999")) {
  }
  EXPECT_EQ(p.link.queued(), dlpc::kMaxQueued);
  const auto light_off = p.link.send("m730s1 ");
  ASSERT_TRUE(light_off);  // never refused for a full queue
  EXPECT_EQ(p.log.alerts.lines(), std::vector<std::string>{"已丢弃 2 条排在关光机之前的开光命令"});
  ASSERT_TRUE(test_support::wait_for([&] { return p.port.write_count() >= 2; }));
  EXPECT_THAT(p.written(), ElementsAre("M201", "m730s1"));
  // Its "ok" settles the light-off, not the temperature query in flight.
  p.port.push_read(test_support::ok_frame());
  ASSERT_TRUE(test_support::wait_for([&] { return p.answered().size() == 1; }));
  EXPECT_THAT(p.answered(), ElementsAre("ok <- m730s1 "));
  p.link.discard_queued();
  for (const auto& cmd : p.written())
    EXPECT_FALSE(cmd.starts_with("M730S0")) << cmd;
}

TEST(Dlpc485, CloseWithTheLightOnWritesTheLightOffFirst) {
  PairedLink p;
  p.port.set_answer(test_support::answer_from(
      {{"M730S0", test_support::ok_frame()}, {"M730S1", test_support::ok_frame()}}));
  p.connect();
  p.link.send("M730S0");
  ASSERT_TRUE(test_support::wait_for([&] { return p.answered().size() == 1; }));
  p.link.close();
  ASSERT_TRUE(p.log.statuses.wait_for_text("已断开"));
  EXPECT_THAT(p.written(), ElementsAre("M730S0", "M730S1"));
  EXPECT_THAT(p.answered(), ElementsAre("ok <- M730S0", "ok <- M730S1"));
  EXPECT_TRUE(p.log.alerts.wait_for_text("(光机可能仍亮着: 断开前先关光机)"));
  // Off now: a second connection closes without a word to the board.
  p.link.open("COM9");
  ASSERT_TRUE(p.log.statuses.wait_for_size(3));
  p.link.close();
  ASSERT_TRUE(p.log.statuses.wait_for_size(4));
  EXPECT_EQ(p.port.write_count(), 2U);
}

TEST(Dlpc485, ALightOffWithoutAReplyStillLetsThePortGo) {
  PairedLink p(kShortWaits);
  p.port.set_answer(test_support::answer_from({{"M730S0", test_support::ok_frame()}}));
  p.connect();
  p.link.send("M730S0");
  ASSERT_TRUE(test_support::wait_for([&] { return p.answered().size() == 1; }));
  p.link.open("COM8");  // other settings: the light goes off on COM9 first
  ASSERT_TRUE(p.log.statuses.wait_for_text("已连接 COM8 @ 115200 8N1"));
  EXPECT_THAT(p.written(), ElementsAre("M730S0", "M730S1"));
  EXPECT_THAT(p.log.statuses.lines(),
              ElementsAre("已连接 COM9 @ 115200 8N1", "已断开", "已连接 COM8 @ 115200 8N1"));
}

TEST(Dlpc485, DestroyingTheLinkWithTheLightOnWritesTheLightOff) {
  FakePortState port;
  port.set_answer(test_support::answer_from(
      {{"M730S0T60000", test_support::ok_frame()}, {"M730S1", test_support::ok_frame()}}));
  LinkLog link_log;
  {
    DLPC485 link(link_log.sink(), test_support::fake_opener(port), true);
    link.open("COM9");
    ASSERT_TRUE(link_log.statuses.wait_for_text("已连接 COM9 @ 115200 8N1"));
    link.send("M730S0T60000");  // a minute's exposure, still running at the end
    ASSERT_TRUE(link_log.events.wait_for_size(2));
  }
  std::vector<std::string> written;
  for (const auto& frame : port.writes())
    written.push_back(test_support::command_in(frame));
  EXPECT_THAT(written, ElementsAre("M730S0T60000", "M730S1"));
  EXPECT_FALSE(port.is_open());
}

TEST(Dlpc485, WhileThePortIsLetGoOnlyALightOffIsTaken) {
  PairedLink p;
  p.connect();
  p.link.send("M730S0");  // never answered: the light may be on
  ASSERT_TRUE(test_support::wait_for([&] { return p.port.write_count() == 1; }));
  p.link.close();  // the light-off goes first; the port stays open a moment
  EXPECT_TRUE(p.link.is_connected());
  EXPECT_FALSE(p.link.send("M730S0T2000"));  // would reach the next board
  EXPECT_TRUE(p.link.send("M730S1"));
  ASSERT_TRUE(p.log.statuses.wait_for_text("已断开"));
  // The pressed light-off is the closing one, or a second one after it.
  const auto written = p.written();
  ASSERT_GE(written.size(), 2U);
  EXPECT_EQ(written[0], "M730S0");
  for (std::size_t i = 1; i < written.size(); ++i)
    EXPECT_EQ(written[i], "M730S1");
  EXPECT_EQ(p.link.queued(), 0U);
  EXPECT_EQ(p.log.statuses.count("未连接串口, 命令被丢弃"), 1U);
}

TEST(Dlpc485, ALostPortDropsItsLightOnCommands) {
  PairedLink p;
  p.connect();
  p.link.send("M201");  // in flight, never answered: the rest wait
  p.link.send("M730S0");
  p.link.send("M1");
  p.link.send("M730S0T500");
  ASSERT_TRUE(test_support::wait_for([&] { return p.port.write_count() == 1; }));
  p.port.set_fail_reads(true);
  ASSERT_TRUE(p.log.statuses.wait_for_text("串口丢失(设备拔出?), 请重新连接"));
  ASSERT_TRUE(p.log.alerts.wait_for_size(2));
  EXPECT_THAT(p.log.alerts.lines(),
              ElementsAre("已丢弃 2 条开光命令(串口丢失, 重新连接的可能是另一块板)",
                          "(串口丢失时有 1 条命令未发送, 重新连接后继续发送)"));
  EXPECT_EQ(p.link.queued(), 1U);
}

TEST(Dlpc485, ADisconnectKeepsAWaitingLightOff) {
  PairedLink p;
  p.connect();
  p.link.send("M201");  // in flight
  ASSERT_TRUE(test_support::wait_for([&] { return p.port.write_count() == 1; }));
  p.link.send("M999");
  p.link.send("M730S1");
  EXPECT_EQ(p.link.discard_queued(), 1U);
  EXPECT_LE(p.link.queued(), 1U);  // the light-off still goes (or has gone)
  ASSERT_TRUE(test_support::wait_for([&] { return p.port.write_count() == 2; }));
  EXPECT_THAT(p.written(), ElementsAre("M201", "M730S1"));
}

TEST(Dlpc485, SendRefusals) {
  FakePortState port;
  LinkLog link_log;
  auto& statuses = link_log.statuses;
  DLPC485 link(link_log.sink(), test_support::fake_opener(port), true);
  link.send("M1");
  // Read without waiting: the refusal comes from send() itself, not from the worker's thread.
  EXPECT_THAT(statuses.lines(), ElementsAre("未连接串口, 命令被丢弃"));
  link.open("COM9");
  ASSERT_TRUE(statuses.wait_for_text("已连接 COM9 @ 115200 8N1"));
  link.send("  ");
  // One byte over the limit. A frame adds four bytes to the text (start, 01, length and checksum),
  // so 28 + 4 = 32 is the most that fits.
  link.send(std::string(29, 'M'));
  EXPECT_THAT(statuses.lines(),
              ElementsAre("未连接串口, 命令被丢弃", "已连接 COM9 @ 115200 8N1", "命令非法: 空命令",
                          "命令非法: 命令过长(>28 字节, 帧上限 32)"));
  // Refused commands never reach the queue, so nothing is written although the port is open.
  EXPECT_EQ(port.write_count(), 0U);
}

TEST(Dlpc485, WithoutSerialSupport) {
  FakePortState port;
  LinkLog link_log;
  auto& statuses = link_log.statuses;
  DLPC485 link(link_log.sink(), test_support::fake_opener(port), false);
  link.open("COM9");
  link.send("M1");
  EXPECT_FALSE(link.is_connected());
  EXPECT_EQ(link.turns(), 0U);  // the worker never runs a turn, so nothing can open
  EXPECT_EQ(port.opens(), 0);
  // Both lines come from the calls themselves, as the worker runs no turn that could report them.
  EXPECT_THAT(statuses.lines(), ElementsAre(dlpc::NO_SERIAL_HINT, "未连接串口, 命令被丢弃"));
  EXPECT_TRUE(statuses.lines()[0].starts_with("未安装 "));
  // The lister would return COM1; without serial support the list must be empty all the same.
  EXPECT_TRUE(DLPC485::list_ports_info(
                  [] {
                    return std::vector<serial::PortInfo>{{"COM1", "", "", ""}};
                  },
                  false)
                  .empty());
}

TEST(PortLabels, Rules) {
  const std::vector<serial::PortInfo> ports = {
      {"COM9", "RS485 Adapter (com9)", "", ""},
      {"COM5", "COM5", "", ""},
      {"COM3", "  USB Serial Device  ", "1-4", ""},
      {"COM4", "USB Serial Device", "", "A1B2"},
      {"COM6", "Same", "1-2", "X"},
      {"COM6", "Same", "", "Y"},
      {"COM6", "Same", "", ""},
      {"/dev/ttyUSB0", "FT232R USB UART (COM12x)", "", ""},
      {"/dev/ttyS0", "ttyS0", "", ""},
      {"/dev/ttyS1", "TTYs1 (COM3)", "", ""},
      {"/dev/ttyS2", "ttyS", "", ""},
      {"/dev/", "dev", "", ""},
  };
  EXPECT_THAT(serial::port_labels(ports),
              ElementsAre(std::pair<std::string, std::string>{"COM9", "COM9  RS485 Adapter"},
                          std::pair<std::string, std::string>{"COM5", "COM5"},
                          std::pair<std::string, std::string>{"COM3", "COM3  USB Serial Device"},
                          std::pair<std::string, std::string>{"COM4", "COM4  USB Serial Device"},
                          std::pair<std::string, std::string>{"COM6", "COM6  Same  [1-2]"},
                          std::pair<std::string, std::string>{"COM6", "COM6  Same  [Y]"},
                          std::pair<std::string, std::string>{"COM6", "COM6  Same"},
                          std::pair<std::string, std::string>{
                              "/dev/ttyUSB0", "/dev/ttyUSB0  FT232R USB UART (COM12x)"},
                          std::pair<std::string, std::string>{"/dev/ttyS0", "/dev/ttyS0"},
                          std::pair<std::string, std::string>{"/dev/ttyS1", "/dev/ttyS1"},
                          std::pair<std::string, std::string>{"/dev/ttyS2", "/dev/ttyS2  ttyS"},
                          std::pair<std::string, std::string>{"/dev/", "/dev/  dev"}));
}

}  // namespace
