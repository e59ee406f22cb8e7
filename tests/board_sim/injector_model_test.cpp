// The injector simulator's line protocol: echo, results, and registers keyed
// by number whatever spelling a command uses.
#include "tools/board_sim/injector_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using board_sim::injector_byte;
using board_sim::InjectorModel;
using testing::ElementsAre;

// The result is judged by value, not by digit count: "000F" has four digits but is 15, so it
// passes, while "100" is 256, one past a byte, and gives an empty optional. Signs, spaces and a
// bare "0x" are refused.
TEST(InjectorByte, Spellings) {
  struct Case {
    const char* word;
    std::optional<std::uint8_t> value;
  };
  const Case cases[] = {
      {"07", 0x07},   {"7", 0x07},  {"0x7", 0x07},
      {"0X07", 0x07}, {"6d", 0x6D}, {"6D", 0x6D},
      {"0x6d", 0x6D}, {"FF", 0xFF}, {"0x0FF", 0xFF},
      {"000F", 0x0F}, {"100", {}},  {"0x100", {}},
      {"0x", {}},     {"", {}},     {"x7", {}},
      {"-1", {}},     {"+1", {}},   {" 7", {}},
      {"6G", {}},     {"\xff", {}}, {"99999999999999999999", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(injector_byte(c.word), c.value) << c.word;
}

TEST(InjectorModel, EverySpellingReachesTheSameRegister) {
  InjectorModel injector({});
  // The first element is the echo, exactly as sent. The second is the result, which names the
  // register in upper case and ends with the value read back.
  EXPECT_THAT(injector.command("w 60 6D 07"),
              ElementsAre("w 60 6D 07", "= OK 60 6D <- 07 读回 07"));
  struct Case {
    const char* read;
    const char* result;
  };
  // The lookup goes by number, but the result repeats the typed spelling in upper case, so "0x6d"
  // comes back as "0X6D". Registers not yet written read 00.
  const Case cases[] = {
      {"r 60 6D", "= 60 6D -> 07"},       {"r 60 6d", "= 60 6D -> 07"},
      {"r 60 0x6D", "= 60 0X6D -> 07"},   {"r 60 0x6d", "= 60 0X6D -> 07"},
      {"r 0x60 06D", "= 0X60 06D -> 07"}, {"r 60 6E", "= 60 6E -> 00"},  // another register
      {"r 61 6D", "= 61 6D -> 00"},                                      // another bank
  };
  for (const Case& c : cases)
    EXPECT_THAT(injector.command(c.read), ElementsAre(c.read, c.result)) << c.read;

  // One-digit forms are the same numbers as their two-digit ones.
  injector.command("w 0x60 0X6e 0x20");
  // The stored value keeps the spelling it was written with: 0x20 reads back as "0x20", and 5
  // below as "5", not "05".
  EXPECT_THAT(injector.command("r 60 6E"), ElementsAre("r 60 6E", "= 60 6E -> 0x20"));
  injector.command("w 6 7 5");
  EXPECT_THAT(injector.command("r 06 0x07"), ElementsAre("r 06 0x07", "= 06 0X07 -> 5"));
}

TEST(InjectorModel, UnknownCommands) {
  InjectorModel injector({});
  // Wrong argument counts, values past FF, non-hex words, an upper-case verb and a tab in place of
  // the space.
  for (const char* line :
       {"", "x", "w 60 6D", "r 60", "r 60 6D 07", "w 60 6D 07 08", "w 60 100 07", "w 60 6D 100",
        "r 0x 6D", "r zz 6D", "w 60 6D -1", "R 60 6D", "r\t60 6D"}) {
    EXPECT_THAT(injector.command(line), ElementsAre(line, std::string("? 未知命令: ") + line))
        << line;
  }
  // Nothing was written by the refused commands.
  EXPECT_THAT(injector.command("r 60 6D"), ElementsAre("r 60 6D", "= 60 6D -> 00"));
}

TEST(InjectorModel, FailingWritesAndDroppedCommands) {
  InjectorModel failing({.fail_writes = true, .drop = false});
  // A failing write leaves the register untouched, so the read after it still gives 00.
  EXPECT_THAT(failing.command("w 60 6d 07"),
              ElementsAre("w 60 6d 07", "= FAIL 60 6D <- 07 (重试3次)"));
  EXPECT_THAT(failing.command("r 60 6D"), ElementsAre("r 60 6D", "= 60 6D -> 00"));

  InjectorModel dropping({.fail_writes = false, .drop = true});
  // Dropping comes before parsing: even "junk" gets the bus-busy line, not the unknown-command
  // one.
  for (const char* line : {"w 60 6D 07", "r 60 6D", "junk"}) {
    EXPECT_THAT(dropping.command(line), ElementsAre(line, "= 丢弃 (总线持续忙, 未找到静置窗口)"));
  }
}

}  // namespace
