// board-sim's command line and script file: what is accepted, and what the
// user is told about everything else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tools/board_sim/script_file.h"
#include "tools/board_sim/sim_options.h"

namespace {

using namespace std::chrono_literals;
using board_sim::parse_command_line;
using board_sim::parse_script;
using board_sim::Reply;

// Checks the two text inputs of the simulator, its arguments and its script of canned replies.
// Both parsers return a result object with an error text instead of throwing, and an empty error
// means the rest of the result can be used. Arguments are read from left to right and the first
// one that settles the outcome wins, be it a mistake or a request for help. Most tests work on
// strings in memory; the last one goes through real files.
TEST(SimCommandLine, BadValuesNameTheOptionAndTheExpectedForm) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The middle part shared by all delay messages. The upper limit is one day, 24 * 60 * 60 * 1000
  // = 86400000 ms, so 86400001 is the first value refused.
  const std::string ms = " needs a whole number of milliseconds from 0 to 86400000, got ";
  // An empty value is quoted as '' while a missing one is reported as "nothing". Bytes that are
  // not UTF-8 are each shown as U+FFFD, so the message itself stays valid text.
  const Case cases[] = {
      {{"--reply-delay", "x"}, "--reply-delay" + ms + "'x'"},
      {{"--reply-delay", ""}, "--reply-delay" + ms + "''"},
      {{"--reply-delay", "-1"}, "--reply-delay" + ms + "'-1'"},
      {{"--reply-delay", "86400001"}, "--reply-delay" + ms + "'86400001'"},
      {{"--reply-delay", "99999999999999999999999"},
       "--reply-delay" + ms + "'99999999999999999999999'"},
      {{"--reply-delay", "0x10"}, "--reply-delay" + ms + "'0x10'"},
      {{"--reply-delay", "1.5"}, "--reply-delay" + ms + "'1.5'"},
      {{"--reply-delay", "12ms"}, "--reply-delay" + ms + "'12ms'"},
      {{"--startup-delay", "\xff\xfe"}, "--startup-delay" + ms + "'\uFFFD\uFFFD'"},
      {{"--startup-delay"}, "--startup-delay" + ms + "nothing"},
      {{"--noise", "--reply-delay"}, "--reply-delay" + ms + "nothing"},
      {{"--link"}, "--link needs a PATH for the link"},
      {{"--script", ""}, "--script needs a FILE of canned replies"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-"}, "unknown option '-'"},
      {{"--reply-delay=5"}, "unknown option '--reply-delay=5'"},
      {{"stray"}, "unexpected argument 'stray' (board-sim takes only options)"},
      {{"--bogus", "--help"}, "unknown option '--bogus'"},
  };
  for (const Case& c : cases) {
    const auto line = parse_command_line(c.args);
    EXPECT_EQ(line.error, c.error) << testing::PrintToString(c.args);
    EXPECT_FALSE(line.help);
  }
}

// Spaces around a number are accepted, and both ends of the range, 0 and 86400000, belong to it.
TEST(SimCommandLine, AcceptedValues) {
  const std::vector<std::string> args = {
      "--injector", "--fail-writes", "--drop",          "--no-reply",    "--noise",
      "--split",    "--link",        "/tmp/board",      "--reply-delay", "250",
      "--script",   "s.txt",         "--startup-delay", " 86400000 "};
  const auto line = parse_command_line(args);
  ASSERT_EQ(line.error, "");
  const auto& o = line.options;
  EXPECT_TRUE(o.injector && o.fail_writes && o.drop && o.no_reply && o.noise && o.split);
  EXPECT_EQ(o.link, "/tmp/board");
  EXPECT_EQ(o.script, "s.txt");
  EXPECT_EQ(o.reply_delay, 250ms);
  EXPECT_EQ(o.startup_delay, 86400000ms);
  EXPECT_EQ(parse_command_line(std::vector<std::string>{"--reply-delay", "0"}).options.reply_delay,
            0ms);
}

// Parsing stops at the help option, so the unknown option after it is not reported. In the other
// order, as in the bad values above, the error comes first and help stays false.
TEST(SimCommandLine, HelpWinsOverLaterArguments) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-h"}, {"--help"}, {"--noise", "--help", "--bogus"}}) {
    const auto line = parse_command_line(args);
    EXPECT_TRUE(line.help);
    EXPECT_EQ(line.error, "");
  }
}

// Every option the parser takes is in the usage line, so `board-sim -h`
// tells the whole story.
TEST(SimCommandLine, UsageLineListsEveryOption) {
  const std::string_view usage = board_sim::usage_text();
  // The synopsis is everything before the first blank line; the option details follow it.
  const std::string_view synopsis = usage.substr(0, usage.find("\n\n"));
  struct Option {
    const char* name;
    const char* value;  // nullptr for a flag
  };
  // Kept by hand: an option added to the parser needs a row here, since the loop checks only what
  // is listed. The values are placeholders that merely have to parse.
  const Option options[] = {
      {"-h", nullptr},         {"--link", "p"},
      {"--reply-delay", "1"},  {"--startup-delay", "1"},
      {"--no-reply", nullptr}, {"--noise", nullptr},
      {"--split", nullptr},    {"--script", "f"},
      {"--injector", nullptr}, {"--fail-writes", nullptr},
      {"--drop", nullptr},
  };
  for (const Option& o : options) {
    std::vector<std::string> args = {o.name};
    if (o.value) args.push_back(o.value);
    EXPECT_EQ(parse_command_line(args).error, "") << o.name;
    // The option must stand in brackets in the synopsis and, after two spaces, in the details.
    EXPECT_NE(synopsis.find(std::string("[") + o.name), std::string_view::npos) << o.name;
    EXPECT_NE(usage.find(std::string("  ") + o.name), std::string_view::npos) << o.name;
  }
}

// The command and the type are split off at runs of blanks, and hex digits may be in either case.
// Inside the payload blanks are kept, but those at the end of the line go, along with a CR: "two
// words \r\n" gives "two  words". The payload may be left out and the last line needs no newline.
TEST(SimScript, AcceptedLines) {
  const auto r = parse_script(
      "M999 F0 okv1.2.3\n"
      "# a comment\n"
      "\n"
      "  \t\n"
      "M1  f1   two  words \r\n"
      "M2 FE\n"
      "   # indented comment\n"
      "M3\tF4\terr:fmt\n"
      "M201 --\n"
      "M999 FD err:OL",
      "s.txt");
  ASSERT_EQ(r.error, "");
  const board_sim::Script expected = {{"M999", Reply{0xFD, "err:OL"}},  // the later line wins
                                      {"M1", Reply{0xF1, "two  words"}},
                                      {"M2", Reply{0xFE, ""}},
                                      {"M3", Reply{0xF4, "err:fmt"}},
                                      {"M201", Reply{0, "", true}}};  // never answered
  EXPECT_EQ(r.script, expected);
  EXPECT_EQ(parse_script("", "empty").script.size(), 0U);
}

TEST(SimScript, BadLinesNameTheLineAndTheExpectedForm) {
  struct Case {
    const char* text;
    int line;
    const char* shown;  // the line as the message quotes it
  };
  // Comment lines count, so the bad line after "# note" is number 3. In "F0 okv1" the F0 is taken
  // as the command, which leaves okv1 as a type that is not two hex digits.
  const Case cases[] = {
      {"M1\n", 1, "M1"},
      {"M1 \n", 1, "M1"},
      {"M999 F0 ok\n# note\nM2 100 x\n", 3, "M2 100 x"},
      {"M1 FFF ok", 1, "M1 FFF ok"},
      {"M1 F ok", 1, "M1 F ok"},
      {"M1 0x ok", 1, "M1 0x ok"},
      {"M1 0xF0 ok", 1, "M1 0xF0 ok"},
      {"M1 -1 ok", 1, "M1 -1 ok"},
      {"M1 G0 ok", 1, "M1 G0 ok"},
      {"M1 99999999999999999999 ok", 1, "M1 99999999999999999999 ok"},
      {"M1 \xff\xfe ok", 1, "M1 \uFFFD\uFFFD ok"},
      {"F0 okv1", 1, "F0 okv1"},
      {"M1 -- ok", 1, "M1 -- ok"},  // an unanswered command has no payload
  };
  for (const Case& c : cases) {
    const auto r = parse_script(c.text, "s.txt");
    EXPECT_EQ(
        r.error,
        "script s.txt line " + std::to_string(c.line) +
            ": expected 'COMMAND TYPE PAYLOAD' with TYPE two hex digits, or 'COMMAND --', got '" +
            c.shown + "'")
        << c.text;
  }
}

TEST(SimScript, ReadsFilesAndReportsUnreadableOnes) {
  namespace fs = std::filesystem;
  // The process id keeps test runs that go on at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("board-sim-script-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "ok.txt") << "M999 F0 okv9\n";
  const auto ok = board_sim::read_script((dir / "ok.txt").string());
  EXPECT_EQ(ok.error, "");
  EXPECT_EQ(ok.script.at("M999"), (Reply{0xF0, "okv9"}));

  const std::string missing = (dir / "missing.txt").string();
  EXPECT_EQ(board_sim::read_script(missing).error,
            "cannot read script " + missing + ": No such file or directory");
  // On Linux a folder can be opened for reading and fails only at the read itself, so this covers
  // a different error from the missing file.
  EXPECT_NE(board_sim::read_script(dir.string()).error, "");
  fs::remove_all(dir);
}

}  // namespace
