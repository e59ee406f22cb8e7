// The console light-engine batch in process, over a fake port and with a
// short reply deadline.
#include "vextrel/entry/run_dlpc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "tests/dlpc/board_answers.h"
#include "tests/dlpc/fake_port.h"
#include "tests/support/wait_for.h"

namespace {

using namespace std::chrono_literals;
using test_support::answer_from;
using test_support::Bytes;
using test_support::FakePortState;
using test_support::ok_frame;

// These frames reappear byte for byte, as hex, in the expected output below, so changing one means
// changing those strings too.
const Bytes kOk = {0xB5, 0xF0, 0x02, 0x6F, 0x6B, 0xCC};
const Bytes kVersion = {0xB5, 0xF0, 0x0B, 0x6F, 0x6B, 0x76, 0x32, 0x30,
                        0x2E, 0x30, 0x2E, 0x30, 0x2E, 0x31, 0xC8};
const Bytes kOutOfRange = {0xB5, 0xFD, 0x06, 0x65, 0x72, 0x72, 0x3A, 0x4F, 0x4C, 0x21};

struct Result {
  int code;
  std::string out, err;
};

// Runs one batch against the caller's fake port, which stays available afterwards for checking
// writes and openings. BatchIo is filled by position and its last two values are both durations:
// the reply deadline, then the settle time during which late replies are collected. Swapping them
// would still compile. The "35s" in the timeout message is fixed text and does not follow the
// deadline.
Result batch(FakePortState& port, const std::vector<std::string>& cmds,
             std::chrono::milliseconds deadline = 400ms, bool has_serial = true) {
  std::ostringstream out, err;
  const entry::BatchIo io{out, err, test_support::fake_opener(port), has_serial, deadline, 300ms};
  const int code = entry::run_dlpc("COM9", 115200, cmds, io);
  return {code, out.str(), err.str()};
}

TEST(RunDlpc, WorkedExample) {
  FakePortState port;
  port.set_answer(answer_from({{"M730S0", kOk}, {"M999", kVersion}}));
  const Result r = batch(port, {"M730S0", "M999"});
  EXPECT_EQ(r.code, 0);
  // The whole output is compared, which pins the order: connection line first, then each command
  // directly followed by its reply.
  EXPECT_EQ(r.out,
            "已连接 COM9 @ 115200 (RS485 半双工, 单发单收)\n"
            "→ M730S0   [D5 01 06 4D 37 33 30 53 30 71]\n"
            "← ok   [B5 F0 02 6F 6B CC]\n"
            "→ M999   [D5 01 04 4D 39 39 39 FD]\n"
            "← okv20.0.0.1   [B5 F0 0B 6F 6B 76 32 30 2E 30 2E 30 2E 31 C8]\n");
  const test_support::OpenRequest asked = port.opened()[0];
  EXPECT_EQ(asked.settings, (serial::Settings{"COM9", 115200, 8, "N", 1}));
  // One read blocks for at most 100 ms, less than any reply deadline used in these tests.
  EXPECT_EQ(asked.read_timeout, 100ms);
  EXPECT_FALSE(port.is_open());  // closed at the end
}

TEST(RunDlpc, InvalidCommandsBlanksAndFailureReplies) {
  FakePortState port;
  port.set_answer(answer_from({{"M999", kOk}, {"M731S900", kOutOfRange}}));
  // The empty command is reported and skipped without ending the batch. " M999 " is echoed with
  // its spaces, yet the frame sent is the same as for plain M999.
  const Result r = batch(port, {"", " M999 ", "M731S900"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "已连接 COM9 @ 115200 (RS485 半双工, 单发单收)\n"
            "→    命令非法: 空命令\n"
            "→  M999    [D5 01 04 4D 39 39 39 FD]\n"
            "← ok   [B5 F0 02 6F 6B CC]\n"
            "→ M731S900   [D5 01 08 4D 37 33 31 53 39 30 30 DD]\n"
            "← 参数越界/读回复核不一致  err:OL   [B5 FD 06 65 72 72 3A 4F 4C 21]\n");
  // Three commands but two writes: the empty one never reaches the port.
  EXPECT_EQ(port.write_count(), 2U);
}

TEST(RunDlpc, OnlyTheFirstFrameOfAFeedIsTakenAndTheRestIsShownDiscarded) {
  FakePortState port;
  Bytes two = kOk;
  two.insert(two.end(), kVersion.begin(), kVersion.end());
  // Both frames arrive as one chunk in answer to M1; an empty list means the board stays silent.
  // The surplus frame is the very reply M999 would normally get, so taking it by mistake would
  // look like a success.
  port.set_answer([&](const Bytes& written) -> std::vector<Bytes> {
    if (test_support::command_in(written) == "M1") return {two};
    return {};
  });
  const Result r = batch(port, {"M1", "M999"}, 300ms);
  EXPECT_EQ(r.code, 1);  // the second reply came with M1's, so M999 times out
  EXPECT_THAT(r.out,
              testing::EndsWith("→ M1   [D5 01 02 4D 31 81]\n"
                                "← ok   [B5 F0 02 6F 6B CC]\n"
                                "(已丢弃迟到或无关的应答: okv20.0.0.1   [B5 F0 0B 6F 6B 76 32 "
                                "30 2E 30 2E 30 2E 31 C8])\n"
                                "→ M999   [D5 01 04 4D 39 39 39 FD]\n"
                                "← (35s 超时无响应)\n"));
}

// A board that answers each command after its wait: every reply is late,
// and none may be shown as the next command's.
TEST(RunDlpc, LateRepliesAreNeverTakenByTheNextCommand) {
  FakePortState port;
  std::mutex m;
  std::vector<std::string> asked;
  std::condition_variable written;
  // Only records the command and returns no answer; the board thread below pushes the reply later.
  // The mutex guards the list, which both threads use.
  port.set_answer([&](const Bytes& frame) -> std::vector<Bytes> {
    const std::lock_guard lock(m);
    asked.push_back(test_support::command_in(frame));
    written.notify_all();
    return {};
  });
  // Needs an entry for every command passed to batch: at() throws on a missing one, and an
  // exception leaving the board thread would end the process.
  const std::map<std::string, Bytes> replies = {
      {"M999", kVersion}, {"M201", ok_frame("okTL:246")}, {"M732", ok_frame("okR1G2B3")}};
  std::thread board([&] {
    for (std::size_t n = 0; n < 3; ++n) {
      std::string cmd;
      {
        std::unique_lock lock(m);
        // The predicate looks at the list itself, so a command written before this wait began is
        // not missed. The 5 s limit lets the thread finish, and join return, if fewer commands
        // arrive. The lock is released before the sleep so that the next write is not held up.
        if (!written.wait_for(lock, 5s, [&] { return asked.size() > n; })) return;
        cmd = asked[n];
      }
      std::this_thread::sleep_for(300ms);  // past the 200 ms wait, inside the settle
      port.push_read(replies.at(cmd));
    }
  });
  // Each reply comes about 300 ms after its command: later than the 200 ms deadline, but before
  // the settle ends at 200 + 300 = 500 ms. A deadline above 300 ms would make these ordinary
  // replies and defeat the test.
  const Result r = batch(port, {"M999", "M201", "M732"}, 200ms);
  board.join();
  EXPECT_EQ(r.code, 1);
  // After the last command there is no discarded line, so the late answer to M732 goes unreported.
  EXPECT_EQ(
      r.out,
      "已连接 COM9 @ 115200 (RS485 半双工, 单发单收)\n"
      "→ M999   [D5 01 04 4D 39 39 39 FD]\n"
      "← (35s 超时无响应)\n"
      "(已丢弃迟到或无关的应答: okv20.0.0.1   [B5 F0 0B 6F 6B 76 32 30 2E 30 2E 30 2E 31 C8])\n"
      "→ M201   [D5 01 04 4D 32 30 31 E5]\n"
      "← (35s 超时无响应)\n"
      "(已丢弃迟到或无关的应答: okTL:246   [B5 F0 08 6F 6B 54 4C 3A 32 34 36 48])\n"
      "→ M732   [D5 01 04 4D 37 33 32 EE]\n"
      "← (35s 超时无响应)\n");
}

TEST(RunDlpc, WhatWaitsUnreadBeforeAWriteIsShownDiscarded) {
  FakePortState port;
  port.push_read(kVersion);      // on the line before the batch asked anything
  port.push_read({0xB5, 0xF0});  // and the start of a frame that never ends
  port.set_answer(answer_from({{"M1", kOk}}));
  const Result r = batch(port, {"M1"});
  EXPECT_EQ(r.code, 0);
  // Only the complete frame gets a discarded line. The two stray bytes vanish silently and must
  // not be joined to the start of M1's reply. Discarding does not count as a failure, hence exit
  // code 0.
  EXPECT_EQ(
      r.out,
      "已连接 COM9 @ 115200 (RS485 半双工, 单发单收)\n"
      "(已丢弃迟到或无关的应答: okv20.0.0.1   [B5 F0 0B 6F 6B 76 32 30 2E 30 2E 30 2E 31 C8])\n"
      "→ M1   [D5 01 02 4D 31 81]\n"
      "← ok   [B5 F0 02 6F 6B CC]\n");
}

TEST(RunDlpc, ASuccessReplyPassesWhateverItSays) {
  FakePortState port;
  // M201 gets a bare ok without the reading seen above, and M999 gets "hello"; neither text is
  // held against the command.
  port.set_answer(answer_from({{"M201", kOk}, {"M999", ok_frame("hello")}}));
  const Result r = batch(port, {"M201", "M999"});
  EXPECT_EQ(r.code, 0) << r.out;
}

TEST(RunDlpc, PortFailures) {
  FakePortState refused;
  refused.set_refuse_open("could not open port 'COM9': FileNotFoundError");
  Result r = batch(refused, {"M1"});
  EXPECT_EQ(r.code, 1);
  // A failed open is reported on out, while the read and write failures below go to err.
  EXPECT_EQ(r.out, "打开串口失败: COM9 @ 115200: could not open port 'COM9': FileNotFoundError\n");

  FakePortState broken;
  broken.set_fail_writes(true);
  r = batch(broken, {"M1", "M999"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "write: device disconnected\n");
  // Only the connection line is printed: the batch stops at the first failed write, before echoing
  // M1, and M999 is not tried.
  EXPECT_EQ(r.out, "已连接 COM9 @ 115200 (RS485 半双工, 单发单收)\n");

  FakePortState unplugged;
  unplugged.set_fail_reads(true);
  r = batch(unplugged, {"M1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "read: device disconnected\n");
}

TEST(RunDlpc, WithoutSerialSupport) {
  FakePortState port;
  // The deadline is spelled out only to reach the has_serial parameter after it.
  const Result r = batch(port, {"M1"}, 400ms, false);
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.out.starts_with("错误: ")) << r.out;
  EXPECT_THAT(r.out, testing::HasSubstr("apt-get install"));
  // The refusal comes before any attempt to open the port, with exit code 2 rather than the 1 of
  // port failures.
  EXPECT_EQ(port.opens(), 0);
}

}  // namespace
