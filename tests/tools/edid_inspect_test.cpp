// edid-inspect in process: file reading, hex text, options and exit codes.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "support/text/text.h"
#include "tools/edid_inspect/inspect.h"
#include "vextrel/edid/edid_console.h"
#include "vextrel/edid/edid_file.h"

namespace {

namespace fs = std::filesystem;
using edid::decode_hex_text;
using edid::parse_hex_text;
using ByteVector = std::vector<std::uint8_t>;

const std::string kBom = "\xEF\xBB\xBF";  // UTF-8 byte-order mark, as Notepad saves

const fs::path kFixtures = fs::path(VEXTREL_FIXTURES) / "edid";

struct Result {
  int code;
  std::string out, err;
};

// Calls the tool's entry point directly with string streams in place of the standard ones, so
// tests can compare both outputs to the letter. `args` leaves out the program name: an empty list
// means a call without arguments.
Result run(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int code = edid_inspect::run(args, out, err);
  return {code, out.str(), err.str()};
}

// A scratch folder that lives as long as the object. Its name holds only the process id, so test
// processes running side by side stay apart, but two objects alive in one process would share the
// folder and the first to go would delete the other's files.
class TempDir {
 public:
  TempDir()
      : path_(fs::temp_directory_path() / fs::path("edid-inspect-" + std::to_string(::getpid()))) {
    fs::create_directories(path_);
  }
  // Symbolic links are removed themselves and not followed, so a link's target outside the folder
  // would survive.
  ~TempDir() { fs::remove_all(path_); }
  fs::path write(const std::string& name, const std::string& content) const {
    // The unnamed stream closes at the end of this statement, so the content is on file before the
    // path is returned. Binary mode keeps line ends and NUL bytes as given.
    std::ofstream(path_ / name, std::ios::binary) << content;
    return path_ / name;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Digits may stand in pairs or run together, in either case, and any other character voids the
// whole text. Text without a single digit gives no value rather than an empty list.
TEST(HexText, Forms) {
  using Bytes = std::vector<std::uint8_t>;
  EXPECT_EQ(parse_hex_text("00 ff FF\n0a"), (Bytes{0x00, 0xFF, 0xFF, 0x0A}));
  EXPECT_EQ(parse_hex_text("00FFff0A\r\n"), (Bytes{0x00, 0xFF, 0xFF, 0x0A}));
  EXPECT_EQ(parse_hex_text("\t00\t1\n"), std::nullopt);  // a lone digit
  EXPECT_EQ(parse_hex_text("0x00"), std::nullopt);
  EXPECT_EQ(parse_hex_text("zz"), std::nullopt);
  EXPECT_EQ(parse_hex_text(""), std::nullopt);
  EXPECT_EQ(parse_hex_text(" \n"), std::nullopt);
  // The length is passed because the literal holds a NUL, at which the string would otherwise end
  // and turn into the empty case.
  EXPECT_EQ(parse_hex_text(std::string("\x00\xFF", 2)), std::nullopt);
}

// A file that cannot be opened gives an empty string and no error, so a missing fixture shows up
// only in the checks that follow.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Expects bare line feeds: a text that already has CRLF would come out with two carriage returns
// per line.
std::string with_crlf(const std::string& text) {
  std::string out;
  for (const char c : text)
    out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// What the hex text decoder makes of each form, or the reason it gives.
std::string decoded(std::string_view text) {
  const auto result = decode_hex_text(text);
  if (const auto* e = std::get_if<edid::HexTextError>(&result)) return "error: " + e->reason;
  return support::hex_bytes(std::get<ByteVector>(result));
}

// Unlike parse_hex_text, decode_hex_text takes blank input as zero bytes and says which line and
// word it refused.
TEST(HexText, PastedAndXxdForms) {
  struct Case {
    std::string text;
    std::string result;
  };
  // Words are judged one by one, so in '0 0FF' the lone '0' is the error and is not joined with
  // its neighbour. An offset marks only its own line as xxd output: '..' after the two blanks is
  // skipped on the first line, while ':x' on a line without an offset is refused. A refused word
  // is quoted up to 32 characters, so 100 letters come back as 32 and an ellipsis.
  const Case cases[] = {
      {kBom + "00 FF ff\r\n0a", "00 FF FF 0A"},  // byte-order mark, CRLF
      {kBom, ""},
      {"", ""},
      {" \n\t\n", ""},
      // xxd: offset, groups of two bytes, and an ASCII column that holds
      // hex-looking text; the short last line is padded before its column.
      {"00000000: 00ff ffff ffff ff00 1e6d 0000 0000 0000  .........m......\n"
       "00000010: abcd ef                                 ab cd ef\n",
       "00 FF FF FF FF FF FF 00 1E 6D 00 00 00 00 00 00 AB CD EF"},
      {"00000000: 00 ff ff ff ff ff ff 00 1e 6d 00 00 00 00 00 00  .........m......\r\n",
       "00 FF FF FF FF FF FF 00 1E 6D 00 00 00 00 00 00"},
      {"00000000: 00ffffffffffff00  ........\n", "00 FF FF FF FF FF FF 00"},
      {"00000010:\n", ""},
      {"00 FF\n0 0FF\n", "error: line 2: odd number of hex digits in '0'"},
      {"00 FF F", "error: line 1: odd number of hex digits in 'F'"},
      {"00000000: 00ff fff  ...\n", "error: line 1: odd number of hex digits in 'fff'"},
      {"00 FF\n\n0x00", "error: line 3: '0x00' is not hex"},
      {"00 FF,", "error: line 1: 'FF,' is not hex"},
      {"000000: 00 ff  ..\n00 ff :x", "error: line 2: ':x' is not hex"},
      {"# EDID\n00", "error: line 1: '#' is not hex"},
      {std::string(100, 'g'), "error: line 1: '" + std::string(32, 'g') + "…' is not hex"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decoded(c.text), c.result) << c.text;
}

// A binary EDID begins with 00 FF, which is never text; hex text may carry a
// byte-order mark and any UTF-8.
TEST(HexText, WhatCountsAsText) {
  struct Case {
    std::string content;
    bool text;
  };
  // Tab, line ends, form feed and vertical tab pass, other control characters such as 0x01 and
  // 0x7F do not. Strings with a NUL need their length spelled out: without the 6, '00 FF' plus NUL
  // would shrink to plain text and the case would test nothing.
  const Case cases[] = {
      {"", true},
      {"00 FF FF\r\n\t\f\v", true},
      {kBom + "00 FF", true},
      {"00 FF # \xE6\x98\xBE\xE7\xA4\xBA\xE5\x99\xA8", true},  // UTF-8 comment
      {std::string("\x00\xFF\xFF\xFF\xFF\xFF\xFF\x00", 8), false},
      {std::string("00 FF\x00", 6), false},
      {kBom + "\xFF", false},
      {"00 \xC3", false},  // cut-short UTF-8
      {"00 \x01", false},
      {"00 \x7F", false},
  };
  // PrintToString escapes control bytes, which keeps a failure message readable.
  for (const Case& c : cases)
    EXPECT_EQ(edid::is_text(c.content), c.text) << testing::PrintToString(c.content);
}

TEST(EdidWarning, HeaderAndLength) {
  const ByteVector header = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  const std::string no_header = "does not begin with the EDID header 00 FF FF FF FF FF FF 00";
  ByteVector long_edid = header;
  // 256 * 128 + 1 is 32769, the smallest length that is too long; the table below also holds the
  // exact limit of 32768, which passes without a warning.
  long_edid.resize(256 * 128 + 1);
  ByteVector long_junk(256 * 128 + 1, 0x41);
  const std::string too_long =
      "32769 bytes is more than an EDID's 256 blocks of 128 bytes: only the first 256 blocks "
      "(32768 bytes) are decoded";
  struct Case {
    ByteVector bytes;
    std::string warning;
  };
  // Only the first eight bytes and the length matter: a bare header passes, its first seven bytes
  // do not. Empty input has no warning at all. When both faults meet, the header comes first and
  // '; ' joins them.
  const Case cases[] = {
      {{}, ""},
      {header, ""},
      {ByteVector(header.begin(), header.begin() + 7), no_header},
      {{0x01, 0x02, 0x03}, no_header},
      {{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, no_header},
      {ByteVector(header.begin(), header.end()), ""},
      {[&] {
         ByteVector b = header;
         b.resize(256 * 128);
         return b;
       }(),
       ""},
      {long_edid, too_long},
      {long_junk, no_header + "; " + too_long},
  };
  for (const Case& c : cases)
    EXPECT_EQ(edid::edid_warning(c.bytes), c.warning) << c.bytes.size();
}

TEST(EdidInspect, BinaryAndHexTextGiveTheSameDump) {
  const std::string bin = (kFixtures / "acer-ACR0053-1A54695A4B53.bin").string();
  const std::string hex = (kFixtures / "acer-ACR0053-1A54695A4B53.hex.txt").string();
  const Result r = run({bin, hex});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  const auto second = r.out.find("== " + hex + "\n");
  // Must stop the test here, since the substr calls below rely on a found position.
  ASSERT_NE(second, std::string::npos);
  // rfind with position 0 can match only at the start, so this checks what the output begins with.
  EXPECT_EQ(r.out.rfind("== " + bin + "\n", 0), 0U);
  // A heading is '== ', the name and a line feed, so the name's length plus 4. Cutting both
  // headings away leaves the two dumps, which must be equal although the file names differ.
  EXPECT_EQ(r.out.substr(bin.size() + 4, second - bin.size() - 4),
            r.out.substr(second + hex.size() + 4));
}

TEST(EdidInspect, FieldsOption) {
  const std::string bin = (kFixtures / "acer-ACR0025-2CB249CB6475.bin").string();
  const Result r = run({"--fields", bin});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.substr(0, bin.size() + 4), "== " + bin + "\n");
  // The column titles of the field table (offset and meaning) show that the option reached the
  // dump.
  EXPECT_NE(r.out.find("偏移       含义"), std::string::npos);
}

// An empty file is a monitor without EDID data and gets a dump, while the other three are errors.
// One failure sets the exit code to 1 but does not stop the files after it.
TEST(EdidInspect, EmptyFileAndUnreadableFiles) {
  TempDir dir;
  const std::string empty = dir.write("empty.bin", "").string();
  const std::string missing = (dir.path() / "missing.bin").string();
  // One byte over the limit is the smallest size refused; the noise file in a later test has
  // exactly kMaxFileBytes and is still read.
  const std::string big = dir.write("big.bin", std::string(edid::kMaxFileBytes + 1, 'x')).string();
  const Result r = run({missing, empty, dir.path().string(), big});
  EXPECT_EQ(r.code, 1);
  // Comparing the whole output also proves that no heading is printed for a file that failed.
  EXPECT_EQ(r.out, "== " + empty + "\n   EDID 读取失败(显示服务器与内核均无 EDID 数据)\n");
  EXPECT_NE(r.err.find("edid-inspect: " + missing + ": No such file or directory\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("edid-inspect: " + dir.path().string() + ": "), std::string::npos);
  EXPECT_NE(r.err.find("edid-inspect: " + big + ": file is larger than 1 MiB\n"),
            std::string::npos);
}

// Each input form of the same EDID gives the same dump as its binary file.
TEST(EdidInspect, ByteOrderMarkAndXxdOutput) {
  TempDir dir;
  const fs::path bin = kFixtures / "acer-ACR0025-2CB249CB6475.bin";
  const ByteVector bytes = [&] {
    const std::string raw = read_file(bin);
    return ByteVector(raw.begin(), raw.end());
  }();
  // xxd's own layout: 16 bytes a line in groups of two, the last line padded.
  std::string xxd;
  for (std::size_t at = 0; at < bytes.size(); at += 16) {
    std::string hex, ascii;
    for (std::size_t i = at; i < std::min(at + 16, bytes.size()); ++i) {
      // `at` is a multiple of 16, so an odd i always closes a group of two. A full line thus has
      // 32 digits and 8 blanks, the 40 columns that the padding below gives a shorter last line as
      // well.
      hex += fmt::format("{:02x}{}", bytes[i], i % 2 == 1 ? " " : "");
      // Bytes outside printable ASCII (0x20 to 0x7E) show as a dot.
      ascii += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
    }
    xxd += fmt::format("{:08x}: {:<40} {}\n", at, hex, ascii);
  }
  // Built from the raw bytes without the tool's text decoding, so a byte lost or added by any of
  // the forms below shows as a difference.
  const std::string expected = edid::edid_console_text(bytes, false);
  const std::string hex = read_file(kFixtures / "acer-ACR0053-1A54695A4B53.hex.txt");
  for (const auto& [name, content] : {std::pair<std::string, std::string>{"xxd.txt", xxd},
                                      {"crlf-xxd.txt", with_crlf(xxd)},
                                      {"bom-xxd.txt", kBom + xxd}}) {
    const std::string path = dir.write(name, content).string();
    const Result r = run({path});
    EXPECT_EQ(r.code, 0) << name;
    EXPECT_EQ(r.err, "") << name;
    EXPECT_EQ(r.out, "== " + path + "\n" + expected) << name;
  }
  // The same mark in front of plain hex, this time together with the field table.
  const std::string bom = dir.write("bom.txt", kBom + hex).string();
  const Result r = run({"--fields", bom});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "== " + bom + "\n" + edid::edid_console_text(*parse_hex_text(hex), true));
}

// Text that is not hex is an error for that file, never decoded as bytes.
TEST(EdidInspect, BadHexTextIsAnErrorForThatFile) {
  TempDir dir;
  // In the second line the two pairs and their blanks fill columns 1 to 6, so the lone F is
  // reported at column 7.
  const std::string odd = dir.write("odd.txt", "00 FF FF FF\nFF FF F 00\n").string();
  // The first word begins with the hex digits E and D but is judged as a whole, hence column 1.
  const std::string words = dir.write("words.txt", "EDID of my monitor\n").string();
  const std::string good = (kFixtures / "acer-ACR0053-1A54695A4B53.hex.txt").string();
  const Result r = run({odd, good, words});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "edid-inspect: " + odd +
                       ": hex text: line 2, column 7: an odd number of hex digits\n" +
                       "edid-inspect: " + words +
                       ": hex text: line 1, column 1: a word that is not hex\n");
  // The good file stands between two bad ones: its heading opening the output shows that the file
  // before it printed nothing and did not end the run.
  EXPECT_EQ(r.out.rfind("== " + good + "\n", 0), 0U);
  EXPECT_EQ(r.out.find("== " + odd), std::string::npos);
}

// A file given by mistake is refused with its name and the reason, never its
// content, and nothing that is not a plain file is read: a FIFO would block
// the open until someone writes to it, /dev/zero would never end.
TEST(EdidInspect, FilesThatAreNotEdidsAreNeitherEchoedNorWaitedFor) {
  TempDir dir;
  const fs::path secret = dir.write("shadow", "root:$y$j9T$secrethash:19700:0:99999:7:::\n");
  // The link leads to a regular file, so it is opened and fails only as text. The message must
  // name the link as given, not its target.
  const fs::path link = dir.path() / "edid.txt";
  fs::create_symlink(secret, link);
  const fs::path fifo = dir.path() / "edid.fifo";
  // Without the FIFO the run below would report a missing file instead.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Result r = run({link.string(), fifo.string(), "/dev/zero", dir.path().string()});
  EXPECT_EQ(r.code, 1);
  // Looks for a piece from the middle of the line and for its first word, the one that the decoder
  // stumbles over and might quote.
  EXPECT_EQ(r.err.find("secrethash"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("root"), std::string::npos) << r.err;
  EXPECT_EQ(r.err, "edid-inspect: " + link.string() +
                       ": hex text: line 1, column 1: a word that is not hex\n"
                       "edid-inspect: " +
                       fifo.string() +
                       ": not a regular file but a FIFO (named pipe)\n"
                       "edid-inspect: /dev/zero: not a regular file but a character device\n"
                       "edid-inspect: " +
                       dir.path().string() + ": not a regular file but a folder\n");
}

// A file that is no EDID at all gets one warning line and a bounded dump:
// only the first 256 blocks are decoded.
TEST(EdidInspect, WarnsAboutNonEdidAndOverlongFiles) {
  TempDir dir;
  // The standard fixes the sequence of mt19937, so seed 1 gives the same noise on every run and
  // platform.
  std::mt19937 random(1);
  std::string noise(edid::kMaxFileBytes, '\0');
  for (char& c : noise)
    c = static_cast<char>(random() & 0xFF);
  // The header begins with 00, so this byte makes sure of the header warning whatever the
  // generator gave.
  noise[0] = 0x42;
  std::string blocks = read_file(kFixtures / "acer-ACR0025-2CB249CB6475.bin");
  // The fixture's own header stays in front, so these 38400 bytes get the length warning alone.
  blocks.resize(300 * 128, '\x5A');
  const std::string short_junk = "\x01\x02\x03\x04";
  const std::string empty;

  struct Case {
    std::string name;
    // A reference spares a copy of the 1 MiB noise. The strings must therefore outlive the table,
    // which is why even the empty one is a named variable.
    const std::string& content;
    std::string warning;  // empty for none
  };
  const std::string no_header = "does not begin with the EDID header 00 FF FF FF FF FF FF 00";
  const std::string only_first =
      " blocks of 128 bytes: only the first 256 blocks (32768 bytes) are decoded";
  const Case cases[] = {
      {"noise.bin", noise, no_header + "; 1048576 bytes is more than an EDID's 256" + only_first},
      {"300-blocks.bin", blocks, "38400 bytes is more than an EDID's 256" + only_first},
      {"short.bin", short_junk, no_header},
      {"empty.bin", empty, ""},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write(c.name, c.content).string();
    const Result r = run({path});
    // A warning goes to the error output but leaves the exit code at 0, unlike a file that cannot
    // be read.
    EXPECT_EQ(r.code, 0) << c.name;
    EXPECT_EQ(r.err,
              c.warning.empty() ? "" : "edid-inspect: " + path + ": warning: " + c.warning + "\n");
    // Cuts the content the way the tool should: noise.bin shrinks from 1048576 bytes to
    // kMaxEdidBytes, while the four bytes of short.bin stay whole.
    const std::size_t decoded_bytes = std::min(c.content.size(), edid::kMaxEdidBytes);
    const ByteVector first(c.content.begin(),
                           c.content.begin() + static_cast<std::ptrdiff_t>(decoded_bytes));
    EXPECT_EQ(r.out, "== " + path + "\n" + edid::edid_console_text(first, false)) << c.name;
  }
}

TEST(EdidInspect, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  // An option without a file is as wrong as no argument at all. Help wins over what follows it, so
  // '--help --bogus' ends with 0.
  const Case cases[] = {{{}, 2},          {{"--fields"}, 2}, {{"--bogus", "x"}, 2},
                        {{"-f", "x"}, 2}, {{"-h"}, 0},       {{"--help", "--bogus"}, 0}};
  for (const Case& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.code, c.code);
    // Requested help belongs on the normal output, a usage error on the error output.
    EXPECT_NE((c.code == 0 ? r.out : r.err).find("usage: edid-inspect [--fields] FILE..."),
              std::string::npos);
  }
}

TEST(EdidInspect, DoubleDashEndsOptions) {
  TempDir dir;
  dir.write("--fields", "");
  const fs::path old = fs::current_path();
  // The file has to be named relative to its folder: a full path would not begin with dashes and
  // would prove nothing about '--'.
  fs::current_path(dir.path());
  const Result r = run({"--", "--fields"});
  // The current folder is shared by the whole process, so it is put back before any check and
  // before TempDir deletes the folder.
  fs::current_path(old);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "== --fields\n   EDID 读取失败(显示服务器与内核均无 EDID 数据)\n");
}

}  // namespace
