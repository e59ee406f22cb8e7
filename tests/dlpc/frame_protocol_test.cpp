// The frame protocol: command frames, the reply parser and describe().
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "support/text/text.h"
#include "vextrel/dlpc/frame_protocol.h"

namespace {

using dlpc::build_frame;
using dlpc::describe;
using dlpc::Frame;
using dlpc::FrameParser;
using Bytes = std::vector<std::uint8_t>;

Bytes hex(const std::string& text) {
  Bytes out;
  // The bound is simply i < text.size(). Each step of 3 skips two digits and one separator, so "D5
  // 01" (size 5) reads at 0 and 3 and stops at 6. Text that is not hex makes std::stoul throw.
  for (std::size_t i = 0; i + 1 < text.size() + 1; i += 3) {
    out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::string frame_hex(const std::string& cmd) {
  const auto f = build_frame(cmd);
  // build_frame returns either the bytes or an error text. The "error: " prefix lets one string
  // comparison cover both outcomes.
  if (const auto* e = std::get_if<std::string>(&f)) return "error: " + *e;
  return support::hex_bytes(std::get<Bytes>(f));
}

// A frame is D5 01, the length, the trimmed command and a checksum of everything after D5. For M1
// that is 01 + 02 + 4D + 31 = 81. M731S100 adds up to 1D5, of which only D5 is sent.
TEST(BuildFrame, WorkedExamples) {
  const std::pair<const char*, const char*> cases[] = {
      {"M730S0", "D5 01 06 4D 37 33 30 53 30 71"},
      {"M730S1", "D5 01 06 4D 37 33 30 53 31 72"},
      {"M731S100", "D5 01 08 4D 37 33 31 53 31 30 30 D5"},
      {"M730S0T2000", "D5 01 0B 4D 37 33 30 53 30 54 32 30 30 30 8C"},
      {"M999", "D5 01 04 4D 39 39 39 FD"},
      {"M1", "D5 01 02 4D 31 81"},
      {" M1 ", "D5 01 02 4D 31 81"},
      {"\tM8S330\r\n", "D5 01 06 4D 38 53 33 33 30 75"},
      {"\xE3\x80\x80M1\xC2\xA0", "D5 01 02 4D 31 81"},  // ideographic and no-break spaces
      {"X", "D5 01 01 58 5A"},                          // a five-byte frame
  };
  for (const auto& [cmd, expected] : cases)
    EXPECT_EQ(frame_hex(cmd), expected) << cmd;
}

TEST(BuildFrame, Failures) {
  EXPECT_EQ(frame_hex(""), "error: 空命令");
  // Trimming comes before the empty check, so blanks alone count as no command.
  EXPECT_EQ(frame_hex(" \t "), "error: 空命令");
  EXPECT_EQ(frame_hex(std::string(29, 'A')), "error: 命令过长(>28 字节, 帧上限 32)");
  // The longest command: 28 bytes plus D5, 01, length and checksum make exactly 32.
  EXPECT_EQ(std::get<Bytes>(build_frame(std::string(28, 'A'))).size(), 32U);
  // The reported position counts bytes from 1: M, 7, then E5 as the third.
  EXPECT_EQ(frame_hex("M7\xE5\x85\x89"), "error: 含非 ASCII 字符(第 3 字节)");
}

// These replies go through the parser first, so each needs a valid checksum over type, length and
// payload, without B5: 12 + 02 + 78 + 79 = 105, kept as 05.
TEST(Describe, WorkedExamples) {
  const std::pair<const char*, const char*> cases[] = {
      {"B5 F0 02 6F 6B CC", "ok"},
      {"B5 F0 08 6F 6B 54 4C 3A 32 34 36 48", "okTL:246"},
      {"B5 FD 06 65 72 72 3A 4F 4C 21", "参数越界/读回复核不一致  err:OL"},
      {"B5 FF 05 65 72 72 3A 33 BA",
       "通用错误(含 DLPC 就绪门禁拒绝)  err:3（I2C NACK(器件无应答)）"},
      {"B5 12 02 78 79 05", "TYPE=0x12  xy"},
  };
  for (const auto& [raw, text] : cases) {
    FrameParser p;
    const auto frames = p.feed(hex(raw));
    ASSERT_EQ(frames.size(), 1U) << raw;
    EXPECT_EQ(describe(frames[0]), text);
    EXPECT_EQ(support::hex_bytes(frames[0].raw), raw);
  }
}

// Frames are built directly, with raw left empty, so the expected texts depend on type and payload
// alone. An err: without digits gets no note, but a later one with digits does: "err:OL err:05" is
// explained as code 5. The twenty-digit code is too large for 64 bits and must still come out as
// unknown.
TEST(Describe, PayloadRules) {
  struct Case {
    std::uint8_t type;
    const char* payload;
    const char* text;
  };
  const Case cases[] = {
      {0xF0, "", "ok"},
      {0xF0, "err:1", "err:1（DLPC 通用错误）"},
      {0xF0, "x err:12x", "x err:12x（未知错误码）"},
      {0xF0, "err:OL err:05", "err:OL err:05（DLPC 忙）"},
      {0xF1, "", "CRC 校验错"},
      {0xFE, "err:", "未知命令  err:"},
      {0x00, "err:99999999999999999999", "TYPE=0x00  err:99999999999999999999（未知错误码）"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe(Frame{c.type, c.payload, {}}), c.text);
}

TEST(FrameParser, StreamsAndResynchronisation) {
  // One parser serves all three feeds, so bytes left over from one would change the next. The
  // leading 00 is noise to be skipped.
  FrameParser p;
  auto frames = p.feed(hex("00 B5 F0 02 6F 6B CC B5 FD 06 65 72 72 3A 4F 4C 21"));
  ASSERT_EQ(frames.size(), 2U);
  EXPECT_EQ(frames[0].payload, "ok");
  EXPECT_EQ(frames[1].payload, "err:OL");
  EXPECT_EQ(p.buffered(), 0U);

  // A bad checksum: the genuine frame that starts inside it is found.
  frames = p.feed(hex("B5 F0 02 6F 6B 00 B5 F0 02 6F 6B CC"));
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames[0].payload, "ok");

  // LEN 0 is never a frame.
  EXPECT_TRUE(p.feed(hex("B5 F0 00 F0")).empty());
  // F0 would be the right checksum for F0 00, so the length alone rules this frame out, and its
  // bytes must not stay buffered.
  EXPECT_EQ(p.buffered(), 0U);
}

TEST(FrameParser, SplitFeedsReturnTheFrameOnce) {
  const Bytes reply = hex("B5 F0 08 6F 6B 54 4C 3A 32 34 36 48");
  // The cuts run from 1 to 11 of the 12 bytes, so neither half is ever empty. A new parser for
  // each cut keeps the buffered count exact.
  for (std::size_t cut = 1; cut < reply.size(); ++cut) {
    FrameParser p;
    EXPECT_TRUE(p.feed(std::span(reply).first(cut)).empty());
    EXPECT_EQ(p.buffered(), cut);  // only B5, B5 F0, ... wait for more
    const auto frames = p.feed(std::span(reply).subspan(cut));
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0].payload, "okTL:246");
  }
}

TEST(FrameParser, PayloadDecoding) {
  FrameParser p;
  // Two spaces: empty payload, reads "ok".
  auto frames = p.feed(hex("B5 F0 02 20 20 32"));
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames[0].payload, "");
  EXPECT_EQ(describe(frames[0]), "ok");
  // A byte from 0x80 up is U+FFFD in the payload and kept in raw.
  frames = p.feed(hex("B5 F0 03 6F 80 6B 4D"));
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames[0].payload, "o\xEF\xBF\xBDk");
  // raw holds the whole frame from B5 on, so index 4 is the second payload byte. The checksum 4D
  // also counts the original 80, not its replacement.
  EXPECT_EQ(frames[0].raw[4], 0x80);
  // Control separators around the text are trimmed.
  frames = p.feed(hex("B5 F0 04 1C 6F 6B 0D F7"));
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames[0].payload, "ok");
}

TEST(FrameParser, RandomBytesStayBounded) {
  // A megabyte of noise, in random chunks: never more than 31 bytes kept.
  std::mt19937 rng(99);
  FrameParser p;
  std::size_t total = 0;
  // The size is tested before each chunk, so the last one may run up to 599 bytes past the
  // megabyte.
  while (total < (1U << 20)) {
    Bytes chunk(std::uniform_int_distribution<std::size_t>(1, 600)(rng));
    for (auto& b : chunk)
      b = static_cast<std::uint8_t>(rng());
    total += chunk.size();
    (void)p.feed(chunk);
    // 31 is one byte short of a full 32-byte frame. Checking after each feed catches a buffer that
    // grows only for a while.
    ASSERT_LE(p.buffered(), 31U);
  }
}

TEST(SumCrc, LowByteOfTheSum) {
  // The caller leaves out the leading D5. These bytes add up to 171, and the carry is dropped.
  EXPECT_EQ(dlpc::sum_crc(hex("01 06 4D 37 33 30 53 30")), 0x71);
  EXPECT_EQ(dlpc::sum_crc({}), 0);
}

}  // namespace
